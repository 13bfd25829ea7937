#include "platform/qt/accessibility.h"

#include <QAccessible>
#include <QWidget>
#include <functional>

#include "platform/screen.h"
#include "platform/table_view.h"
#include "platform/view.h"
#include "platform/qt/window_widget.h"

namespace lectio::qt {

namespace {

using platform::View;

bool isVisible(const View& v) { return !v.hidden && v.alpha >= 0.01; }

// The children a screen reader sees: visible subviews; an image inside a button is part of the
// button, and a table's rows are its cells.
std::vector<View*> accessibleChildren(const View& view) {
    std::vector<View*> out;
    if (dynamic_cast<const platform::Button*>(&view)) return out;
    if (auto* table = dynamic_cast<const platform::TableView*>(&view)) {
        const int rows = std::min(table->numberOfRowsInSection(0), static_cast<int>(table->cells().size()));
        for (int r = 0; r < rows; ++r) out.push_back(table->cells()[r].get());
        return out;
    }
    if (dynamic_cast<const platform::TableCell*>(&view)) return out;
    for (const auto& child : view.subviews())
        if (isVisible(*child)) out.push_back(child.get());
    return out;
}

const std::string& ownText(const View& view) {
    static const std::string none;
    if (!view.accessibilityLabel.empty()) return view.accessibilityLabel;
    if (auto* label = dynamic_cast<const platform::Label*>(&view)) return label->text;
    if (auto* button = dynamic_cast<const platform::Button*>(&view)) return button->title;
    if (auto* cell = dynamic_cast<const platform::TableCell*>(&view)) return cell->textLabel.text;
    if (auto* field = dynamic_cast<const platform::TextField*>(&view)) return field->placeholder;
    if (auto* text = dynamic_cast<const platform::TextView*>(&view)) return text->text;
    return none;
}

class ViewAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    ViewAccessible(const WindowAccessible& window, View* view) : window_(window), view_(view) {}

    bool isValid() const override { return window_.isShown(view_); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return window_.window(); }

    QAccessibleInterface* parent() const override {
        if (!isValid()) return nullptr;
        for (View* root : window_.shownRoots())
            if (root == view_) return const_cast<WindowAccessible*>(&window_);
        // A row's parent is its table; every other view's is its superview.
        if (dynamic_cast<const platform::TableCell*>(view_))
            return window_.interfaceFor(const_cast<platform::TableView*>(tableOfCell()));
        return window_.interfaceFor(view_->superview());
    }
    int childCount() const override { return isValid() ? static_cast<int>(accessibleChildren(*view_).size()) : 0; }
    QAccessibleInterface* child(int index) const override {
        if (!isValid()) return nullptr;
        auto children = accessibleChildren(*view_);
        return index >= 0 && index < static_cast<int>(children.size()) ? window_.interfaceFor(children[index]) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (!isValid() || !child) return -1;
        auto children = accessibleChildren(*view_);
        for (int i = 0; i < static_cast<int>(children.size()); ++i)
            if (window_.interfaceFor(children[i]) == child) return i;
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        for (int i = 0, n = childCount(); i < n; ++i)
            if (QAccessibleInterface* c = child(i); c && c->rect().contains(x, y)) return c;
        return nullptr;
    }

    QString text(QAccessible::Text t) const override {
        if (!isValid()) return {};
        if (t == QAccessible::Name) return QString::fromStdString(ownText(*view_));
        if (t == QAccessible::Value) {
            if (auto* field = dynamic_cast<const platform::TextField*>(view_))
                return field->secureTextEntry ? QString(static_cast<int>(field->text.size()), QChar(0x2022))
                                              : QString::fromStdString(field->text);
        }
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override {
        if (!isValid()) return {};
        QWidget* widget = window_.windowWidget();
        platform::Rect r = view_->frame;
        platform::Point topLeft = view_->superview() ? view_->superview()->convertToWindow({r.x, r.y}) : platform::Point{r.x, r.y};
        if (auto* cell = dynamic_cast<const platform::TableCell*>(view_)) topLeft = cellOrigin(*cell);
        QPoint global = widget->mapToGlobal(QPointF(topLeft.x, topLeft.y)).toPoint();
        return {global, QSize(static_cast<int>(r.width), static_cast<int>(r.height))};
    }

    QAccessible::Role role() const override {
        if (!isValid()) return QAccessible::NoRole;
        if (dynamic_cast<const platform::Button*>(view_)) return QAccessible::Button;
        if (dynamic_cast<const platform::TableView*>(view_)) return QAccessible::List;
        if (dynamic_cast<const platform::TableCell*>(view_)) return QAccessible::ListItem;
        if (dynamic_cast<const platform::TextField*>(view_)) return QAccessible::EditableText;
        if (dynamic_cast<const platform::Label*>(view_) || dynamic_cast<const platform::TextView*>(view_))
            return QAccessible::StaticText;
        if (dynamic_cast<const platform::ImageView*>(view_)) return QAccessible::Graphic;
        return QAccessible::Grouping;
    }

    QAccessible::State state() const override {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        if (auto* cell = dynamic_cast<const platform::TableCell*>(view_)) {
            s.selectable = true;
            s.multiSelectable = true;
            s.selected = cell->selected;
            s.focusable = false;
        }
        if (auto* field = dynamic_cast<const platform::TextField*>(view_)) {
            s.focusable = true;
            s.focused = field->isFirstResponder();
            s.passwordEdit = field->secureTextEntry;
        }
        if (!view_->userInteractionEnabled) s.disabled = dynamic_cast<const platform::Button*>(view_) != nullptr;
        if (auto* table = dynamic_cast<const platform::TableView*>(view_)) s.multiSelectable = table->allowsMultipleSelection;
        return s;
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface && isPressable() ? static_cast<QAccessibleActionInterface*>(this)
                                                                       : nullptr;
    }

    QStringList actionNames() const override {
        return isPressable() ? QStringList{QAccessibleActionInterface::pressAction()} : QStringList{};
    }
    void doAction(const QString& name) override {
        if (name != QAccessibleActionInterface::pressAction() || !isPressable() || !isValid()) return;
        // A tap at the centre, through the same path as the mouse: recognisers, controls, rows.
        platform::Window& w = window_.windowWidget()->window();
        if (w.isTouchDown() || w.currentAlert()) return;
        scrollRowIntoView();
        platform::Point centre = viewCentreInWindow();
        w.touchDown(centre);
        w.touchUp(centre);
        window_.windowWidget()->update();
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    bool isPressable() const {
        return isValid() && (dynamic_cast<const platform::Button*>(view_) || dynamic_cast<const platform::TableCell*>(view_));
    }
    const platform::TableView* tableOfCell() const {
        for (View* root : window_.shownRoots()) {
            const platform::TableView* found = nullptr;
            std::function<void(View&)> walk = [&](View& v) {
                if (found) return;
                if (auto* t = dynamic_cast<platform::TableView*>(&v)) {
                    for (const auto& c : t->cells())
                        if (c.get() == view_) found = t;
                }
                for (const auto& s : v.subviews()) walk(*s);
            };
            walk(*root);
            if (found) return found;
        }
        return nullptr;
    }
    platform::Point cellOrigin(const platform::TableCell& cell) const {
        const platform::TableView* table = tableOfCell();
        if (!table) return {cell.frame.x, cell.frame.y};
        return table->convertToWindow({cell.frame.x, cell.frame.y - table->contentOffset().y});
    }
    // A row out of sight is brought to the top of its table before it is tapped.
    void scrollRowIntoView() const {
        auto* table = const_cast<platform::TableView*>(tableOfCell());
        if (!table) return;
        const double top = view_->frame.y - table->contentOffset().y;
        if (top >= 0 && top + view_->frame.height <= table->frame.height) return;
        const auto& cells = table->cells();
        for (int row = 0; row < static_cast<int>(cells.size()); ++row)
            if (cells[row].get() == view_) table->scrollToRowAtTop(row);
    }
    platform::Point viewCentreInWindow() const {
        if (auto* cell = dynamic_cast<const platform::TableCell*>(view_)) {
            platform::Point o = cellOrigin(*cell);
            return {o.x + cell->frame.width / 2, o.y + cell->frame.height / 2};
        }
        return view_->convertToWindow({view_->frame.width / 2, view_->frame.height / 2});
    }

    const WindowAccessible& window_;
    View* view_;
};

QAccessibleInterface* viewTreeFactory(const QString&, QObject* object) {
    if (auto* widget = dynamic_cast<WindowWidget*>(object)) return new WindowAccessible(widget);
    return nullptr;
}

}  // namespace

void installViewAccessibility() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    QAccessible::installFactory(viewTreeFactory);
}

WindowAccessible::WindowAccessible(WindowWidget* widget) : QAccessibleWidget(widget, QAccessible::Window) {}

WindowAccessible::~WindowAccessible() {
    for (QAccessible::Id id : std::as_const(ids_)) QAccessible::deleteAccessibleInterface(id);
}

WindowWidget* WindowAccessible::windowWidget() const { return static_cast<WindowWidget*>(widget()); }

std::vector<platform::View*> WindowAccessible::shownRoots() const {
    std::vector<platform::View*> roots;
    platform::Window& w = windowWidget()->window();
    // As painted: from the last full-screen screen up; only the top one takes input, but a
    // reader may read what is shown beneath a sheet.
    platform::Screen* bottom = w.rootScreen();
    for (platform::Screen* s = bottom; s && !s->isBeingDismissed(); s = s->presentedScreen())
        if (s->modalPresentationStyle == platform::ModalPresentationStyle::fullScreen) bottom = s;
    for (platform::Screen* s = bottom; s && !s->isBeingDismissed(); s = s->presentedScreen())
        if (s->isViewLoaded()) roots.push_back(s->view());
    return roots;
}

bool WindowAccessible::isShown(const platform::View* view) const {
    if (!view) return false;
    std::function<bool(const platform::View&)> contains = [&](const platform::View& v) {
        if (&v == view) return true;
        for (platform::View* c : accessibleChildren(v))
            if (contains(*c)) return true;
        return false;
    };
    for (platform::View* root : shownRoots())
        if (contains(*root)) return true;
    return false;
}

QAccessibleInterface* WindowAccessible::interfaceFor(platform::View* view) const {
    if (!view) return nullptr;
    auto it = ids_.find(view);
    if (it != ids_.end())
        if (QAccessibleInterface* existing = QAccessible::accessibleInterface(*it)) return existing;
    auto* created = new ViewAccessible(*this, view);
    ids_.insert(view, QAccessible::registerAccessibleInterface(created));
    return created;
}

int WindowAccessible::childCount() const { return static_cast<int>(shownRoots().size()); }

QAccessibleInterface* WindowAccessible::child(int index) const {
    auto roots = shownRoots();
    return index >= 0 && index < static_cast<int>(roots.size()) ? interfaceFor(roots[index]) : nullptr;
}

int WindowAccessible::indexOfChild(const QAccessibleInterface* child) const {
    auto roots = shownRoots();
    for (int i = 0; i < static_cast<int>(roots.size()); ++i)
        if (interfaceFor(roots[i]) == child) return i;
    return -1;
}

QAccessibleInterface* WindowAccessible::childAt(int x, int y) const {
    auto roots = shownRoots();
    for (auto it = roots.rbegin(); it != roots.rend(); ++it)
        if (QAccessibleInterface* c = interfaceFor(*it); c && c->rect().contains(x, y)) return c;
    return nullptr;
}

}  // namespace lectio::qt
