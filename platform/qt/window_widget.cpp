#include "platform/qt/window_widget.h"

#include <QAccessible>
#include <QCloseEvent>
#include <functional>
#include <string_view>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QHelpEvent>
#include <QToolTip>
#include <QKeyEvent>
#include <QMenu>
#include <QTimer>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "platform/environment.h"
#include "platform/qt/accessibility.h"
#include "platform/qt/alert_box.h"
#include "platform/qt/key_translation.h"
#include "platform/screen.h"
#include "platform/table_view.h"
#include "platform/view.h"

namespace lectio::qt {

using platform::Point;

static Point toPoint(QPointF p) { return {p.x(), p.y()}; }

WindowWidget::WindowWidget(platform::Environment& env, QString imagesDirectory, QSize initialSize, QWidget* parent)
    : QWidget(parent),
      window_(std::make_unique<platform::Window>(
          env, platform::Size{static_cast<double>(initialSize.width()), static_cast<double>(initialSize.height())})),
      imagesDirectory_(std::move(imagesDirectory)) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(200, 200);
    resize(initialSize);
    installViewAccessibility();
}

WindowWidget::~WindowWidget() = default;

void WindowWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    painter.fillRect(rect(), Qt::white);

    updateInputMethod();
    ViewPainter views(painter, imagesDirectory_, textCache_);
    views.focusedField = window_->focusedTextField();
    views.focusedButton = window_->focusedButton();
    // The shown screens from the last full-screen one up: a full-screen presentation takes the
    // screens beneath it out of the window, as the toolkit does.
    platform::Screen* bottom = window_->rootScreen();
    for (platform::Screen* s = bottom; s && !s->isBeingDismissed(); s = s->presentedScreen())
        if (s->modalPresentationStyle == platform::ModalPresentationStyle::fullScreen) bottom = s;
    for (platform::Screen* s = bottom; s && !s->isBeingDismissed(); s = s->presentedScreen())
        views.paint(*s->view());

    // A menu whose sheet was answered some other way (by the program) goes without answering.
    if (sheetMenu_ && window_->currentAlert() != sheetMenuAlert_) {
        *sheetMenuDone_ = true;
        sheetMenu_->close();
        sheetMenu_ = nullptr;
    }
    if (const platform::AlertController* alert = window_->currentAlert()) {
        if (showsAsMenu(*alert)) {
            // The menu is its own window; the screen beneath is only dimmed.
            painter.fillRect(rect(), QColor(0, 0, 0, 60));
            if (!sheetMenu_ && !sheetMenuPending_) {
                sheetMenuPending_ = true;
                QTimer::singleShot(0, this, [this] { showSheetAsMenu(); });
            }
        } else {
            QSizeF size(width(), height());
            paintAlertBox(painter, *alert, layoutAlertBox(*alert, size), size, pressedAlertButton_);
        }
    }
}

bool WindowWidget::showsAsMenu(const platform::AlertController& alert) {
    if (alert.style != platform::AlertStyle::actionSheet) return false;
    for (const platform::AlertAction& action : alert.actions)
        if (action.style == platform::AlertActionStyle::cancel) return true;
    return false;
}

void WindowWidget::showSheetAsMenu() {
    sheetMenuPending_ = false;
    const platform::AlertController* alert = window_->currentAlert();
    if (sheetMenu_ || !alert || !showsAsMenu(*alert)) return;

    auto* menu = new QMenu(this);
    if (!alert->title.empty()) menu->addSection(QString::fromStdString(alert->title));
    std::string cancelTitle;
    auto chosen = std::make_shared<bool>(false);
    sheetMenuDone_ = chosen;
    sheetMenuAlert_ = alert;
    for (const platform::AlertAction& action : alert->actions) {
        if (action.style == platform::AlertActionStyle::cancel) {
            cancelTitle = action.title;
            continue;
        }
        QAction* item = menu->addAction(QString::fromStdString(action.title));
        connect(item, &QAction::triggered, this, [this, chosen, title = action.title] {
            *chosen = true;
            window_->chooseAlertAction(title);  // may present the next sheet
            update();
        });
    }
    menu->addSeparator();
    QAction* cancel = menu->addAction(QString::fromStdString(cancelTitle));
    QFont bold = cancel->font();
    bold.setBold(true);
    cancel->setFont(bold);
    connect(cancel, &QAction::triggered, this, [this, chosen, cancelTitle] {
        *chosen = true;
        window_->chooseAlertAction(cancelTitle);
        update();
    });
    // Closed without a choice: the sheet's Cancel. The choice, if any, is signalled after the
    // menu hides, so this waits a turn of the event loop.
    connect(menu, &QMenu::aboutToHide, this, [this, menu, chosen, cancelTitle] {
        if (sheetMenu_ == menu) sheetMenu_ = nullptr;
        menu->deleteLater();
        QTimer::singleShot(0, this, [this, chosen, cancelTitle] {
            if (*chosen) return;
            *chosen = true;
            window_->chooseAlertAction(cancelTitle);
            update();
        });
    });
    sheetMenu_ = menu;
    const QSize hint = menu->sizeHint();
    const QPoint at((width() - hint.width()) / 2, std::max(0, height() - hint.height() - 16));
    menu->popup(mapToGlobal(at));
}

void WindowWidget::resizeEvent(QResizeEvent*) {
    window_->resize({static_cast<double>(width()), static_cast<double>(height())});
    update();
}

void WindowWidget::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    if (const platform::AlertController* alert = window_->currentAlert()) {
        if (showsAsMenu(*alert)) return;  // the menu takes its own clicks
        // While an alert is up only its buttons take clicks.
        pressedAlertButton_ = alertButtonAt(layoutAlertBox(*alert, QSizeF(width(), height())), event->position());
    } else if (!touching_) {
        touching_ = true;
        window_->touchDown(toPoint(event->position()));
    }
    update();
}

void WindowWidget::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton) || !touching_) return;
    window_->touchMove(toPoint(event->position()));
    update();
}

void WindowWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    if (touching_) {
        // An alert that came up during the touch has already cancelled it; the Window ignores this.
        touching_ = false;
        window_->touchUp(toPoint(event->position()));
    } else if (const platform::AlertController* alert = window_->currentAlert()) {
        AlertBoxLayout layout = layoutAlertBox(*alert, QSizeF(width(), height()));
        int released = alertButtonAt(layout, event->position());
        int pressed = pressedAlertButton_;
        pressedAlertButton_ = -1;
        if (released >= 0 && released == pressed && released < static_cast<int>(alert->actions.size())) {
            std::string title = alert->actions[released].title;
            window_->chooseAlertAction(title);  // may present another alert or replace the screen
        }
    }
    update();
}

bool WindowWidget::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const std::string text = window_->currentAlert() ? std::string() : toolTipAt(help->pos());
        if (text.empty()) QToolTip::hideText();
        else QToolTip::showText(help->globalPos(), QString::fromStdString(text), this);
        return true;
    }
    if (event->type() == QEvent::WindowDeactivate && touching_) {
        touching_ = false;
        window_->cancelTouch();
        update();
    }
    return QWidget::event(event);
}

std::string WindowWidget::toolTipAt(QPointF p) const {
    constexpr double kSlack = 6;  // points beyond a thin view's edges
    platform::Screen* screen = window_->topScreen();
    if (!screen) return {};
    std::string found;
    std::function<void(const platform::View&)> visit = [&](const platform::View& v) {
        if (v.hidden || v.alpha < 0.01) return;
        const platform::Point local = v.convertFromWindow(toPoint(p));
        const double slack = v.frame.height < 2 * kSlack ? kSlack : 0;
        if (!v.accessibilityLabel.empty() && std::string_view(v.kind()) == "view" && local.x >= 0 &&
            local.x <= v.frame.width && local.y >= -slack && local.y <= v.frame.height + slack)
            found = v.accessibilityLabel;  // the last one drawn, the one on top, wins
        for (const auto& child : v.subviews()) visit(*child);
    };
    visit(*screen->view());
    return found;
}

void WindowWidget::closeEvent(QCloseEvent* event) {
    if (!closeConfirmed_ && closeGuard_ && !closeGuard_([this] {
            closeConfirmed_ = true;
            QTimer::singleShot(0, this, [this] { close(); });
        })) {
        event->ignore();
        update();
        return;
    }
    QWidget::closeEvent(event);
}

void WindowWidget::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    if (!touching_) return;
    touching_ = false;
    window_->cancelTouch();
    update();
}

void WindowWidget::wheelEvent(QWheelEvent* event) {
    event->accept();
    if (window_->currentAlert() || touching_) return;
    // A touchpad sends pixels, step by step, and its own momentum where the system has one; a
    // wheel sends notches, which glide. Where the system gives no momentum, a touchpad stroke
    // still coasts on when the fingers lift while moving.
    const bool pixels = !event->pixelDelta().isNull() || event->phase() == Qt::ScrollEnd;
    const double dy = pixels ? -event->pixelDelta().y() : -event->angleDelta().y() / 120.0 * kWheelStep;
    const double seconds = static_cast<double>(event->timestamp()) / 1000;
    if (event->phase() == Qt::ScrollBegin) strokeVelocity_ = 0;
    if (pixels && event->phase() == Qt::ScrollUpdate && seconds > lastStrokeTime_ && lastStrokeTime_ > 0)
        strokeVelocity_ = 0.8 * dy / (seconds - lastStrokeTime_) + 0.2 * strokeVelocity_;
    if (event->phase() == Qt::ScrollEnd) {
        if (seconds - lastStrokeTime_ < kStillStroke) flingContentAt(event->position(), strokeVelocity_);
        strokeVelocity_ = 0;
    } else if (dy != 0) {
        scrollContentAt(event->position(), dy, !pixels);
    }
    lastStrokeTime_ = seconds;
    update();
}

platform::View* WindowWidget::scrollableViewAt(QPointF p) const {
    platform::Screen* screen = window_->topScreen();
    if (!screen) return nullptr;
    platform::View* root = screen->view();
    for (platform::View* v = root->hitTest(root->convertFromWindow(toPoint(p))); v; v = v->superview())
        if (dynamic_cast<platform::TableView*>(v) || dynamic_cast<platform::TextView*>(v)) return v;
    return nullptr;
}

void WindowWidget::flingContentAt(QPointF p, double velocity) {
    if (auto* table = dynamic_cast<platform::TableView*>(scrollableViewAt(p))) table->fling(velocity);
}

// The wheel moves the content of the table (or text view) under the cursor, within its
// content; a table's delegate hears of each step as of a drag.
void WindowWidget::scrollContentAt(QPointF p, double dy, bool glide) {
    platform::View* v = scrollableViewAt(p);
    if (auto* table = dynamic_cast<platform::TableView*>(v)) return table->scrollBy(dy, glide);
    if (auto* text = dynamic_cast<platform::TextView*>(v)) {
        // The same bound as a drag on the text view: its wrapped text less its height.
        double contentHeight = window_->env().textMeasurer.measure(text->text, text->font, text->frame.width, 0).height;
        double maxY = std::max(0.0, contentHeight - text->frame.height);
        double y = std::isfinite(text->contentOffset.y) ? text->contentOffset.y : 0;
        text->contentOffset.y = std::clamp(y + dy, 0.0, maxY);
    }
}

bool WindowWidget::focusNextPrevChild(bool next) {
    window_->moveFocus(next);
    // A screen reader follows the keyboard's place.
    platform::View* focused = window_->focusedTextField();
    if (!focused) focused = window_->focusedButton();
    if (focused && QAccessible::isActive())
        if (auto* tree = dynamic_cast<WindowAccessible*>(QAccessible::queryAccessibleInterface(this)))
            if (QAccessibleInterface* view = tree->interfaceFor(focused)) {
                QAccessibleEvent event(view, QAccessible::Focus);
                QAccessible::updateAccessibility(&event);
            }
    update();
    return true;
}

void WindowWidget::keyPressEvent(QKeyEvent* event) {
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    // The desktop's quit key closes the window as its close box does, even over an alert, so the
    // window's placement is saved on the one way out.
    // Ctrl+Q is named as well: not every platform theme binds the standard Quit sequence.
    if (event->matches(QKeySequence::Quit) || (event->key() == Qt::Key_Q && mods == Qt::ControlModifier)) {
        close();
        return;
    }
    if (event->key() == kShakeKey && mods == kShakeModifiers) {
        window_->shake();
        update();
        return;
    }
    if (const platform::AlertController* alert = window_->currentAlert()) {
        // The alert is modal: typing does not reach the field behind it. As in a desktop
        // message box, Return chooses its only button and Escape its cancel button.
        const bool isReturn = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
        std::string chosen;
        if (isReturn && alert->actions.size() == 1) chosen = alert->actions[0].title;
        if (event->key() == Qt::Key_Escape)
            for (const auto& action : alert->actions)
                if (action.style == platform::AlertActionStyle::cancel) chosen = action.title;
        if (!chosen.empty()) window_->chooseAlertAction(chosen);
        update();
        return;
    }

    // Printable text without Ctrl, Alt or Meta is typing when a text field has the focus;
    // every other key, and any key while no field has the focus, is a key command.
    const QString text = event->text();
    bool printable = !text.isEmpty();
    for (QChar c : text) printable = printable && c.isPrint();
    const bool typing = printable && !(mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) &&
                        event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter;
    if (typing && window_->focusedTextField()) {
        window_->typeText(text.toStdString());
    } else {
        const auto command = keyCommandFor(event->key(), mods);
        if (!command || !window_->pressKey(*command)) return QWidget::keyPressEvent(event);
    }
    update();
}

void WindowWidget::inputMethodEvent(QInputMethodEvent* event) {
    event->accept();
    if (window_->currentAlert() || !window_->focusedTextField()) return;
    // What the method commits is typed; what it still composes is shown at the caret.
    if (!event->commitString().isEmpty()) window_->typeText(event->commitString().toStdString());
    window_->setMarkedText(event->preeditString().toStdString());
    update();
}

QVariant WindowWidget::inputMethodQuery(Qt::InputMethodQuery query) const {
    const platform::TextField* field = window_->focusedTextField();
    if (!field) return query == Qt::ImEnabled ? QVariant(false) : QWidget::inputMethodQuery(query);
    const platform::TextEditing& editing = field->editing();
    switch (query) {
        case Qt::ImEnabled: return true;
        case Qt::ImCursorRectangle: {
            const platform::Point origin = field->convertToWindow({field->xForOffset(editing.caret()), 0});
            return QRectF(origin.x, origin.y, 2, field->frame.height);
        }
        case Qt::ImHints:
            // A password is neither predicted nor remembered by the method.
            return field->secureTextEntry ? int(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText)
                                          : int(Qt::ImhNone);
        case Qt::ImSurroundingText:
            return field->secureTextEntry ? QString() : QString::fromStdString(field->text);
        case Qt::ImCursorPosition:
        case Qt::ImAnchorPosition:
            if (field->secureTextEntry) return 0;
            return static_cast<int>(QString::fromStdString(field->text.substr(
                                                               0, query == Qt::ImCursorPosition ? editing.caret() : editing.anchor()))
                                        .size());
        default: return QWidget::inputMethodQuery(query);
    }
}

void WindowWidget::updateInputMethod() {
    const platform::TextField* field = window_->focusedTextField();
    if (field != inputMethodField_) {
        inputMethodField_ = field;
        // Qt asks again whether the widget takes input-method text at all.
        QGuiApplication::inputMethod()->update(Qt::ImEnabled | Qt::ImHints);
    }
    if (field) QGuiApplication::inputMethod()->update(Qt::ImCursorRectangle | Qt::ImCursorPosition | Qt::ImSurroundingText);
}

std::unique_ptr<QMenu> WindowWidget::commandMenu() {
    auto menu = std::make_unique<QMenu>(this);
    for (const platform::MenuCommand& item : window_->menuCommands()) {
        QAction* action = menu->addAction(QString::fromStdString(item.title));
        action->setShortcut(QKeySequence(QString::fromStdString(item.command.text())));
        const platform::KeyCommand command = item.command;
        connect(action, &QAction::triggered, this, [this, command] {
            window_->pressKey(command);
            update();
        });
    }
    return menu;
}

void WindowWidget::contextMenuEvent(QContextMenuEvent* event) {
    if (touching_) return;
    std::unique_ptr<QMenu> menu = commandMenu();
    if (!menu->isEmpty()) menu->exec(event->globalPos());
}

}  // namespace lectio::qt
