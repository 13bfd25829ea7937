#pragma once
// The real window: one platform::Window shown in a QWidget. The mouse is the finger: a left
// press, its moves and its release become touchDown/touchMove/touchUp in the widget's logical
// pixels, so taps, long presses (holding still 0.5 s) and edge pans (a drag starting within
// 20 px of the left or right edge) are recognised by the Window exactly as headless. The mouse
// wheel glides the table or text view under the cursor; a touchpad moves it and coasts on.
// Typing and an input method's composition edit the focused text field; other keys are key commands for the top screen
// (Window::pressKey); Ctrl+Shift+S stands for shaking the device. A right click opens the top
// screen's menu commands. The widget paints the screens and the alert on each update; an action
// sheet comes up as a native pop-up menu.
#include <QMenu>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

#include "platform/qt/text_layout.h"
#include "platform/qt/view_painter.h"
#include "platform/window.h"

namespace lectio::qt {

class WindowWidget : public QWidget {
public:
    // `imagesDirectory` holds the named images as "<name>.svg".
    WindowWidget(platform::Environment& env, QString imagesDirectory, QSize initialSize = kDefaultSize,
                 QWidget* parent = nullptr);
    ~WindowWidget() override;

    platform::Window& window() { return *window_; }

    // Leaving: asked before the window closes. A guard that answers false keeps the window open,
    // having shown the reader why; it runs `close` if the reader still wants to leave.
    using CloseGuard = std::function<bool(std::function<void()> close)>;
    void setCloseGuard(CloseGuard guard) { closeGuard_ = std::move(guard); }

    // The top screen's menu commands as a menu (the right-click menu); each action presses
    // its command. Empty while an alert is up.
    std::unique_ptr<QMenu> commandMenu();

    // A phone-like portrait window; the user may resize it.
    static constexpr QSize kDefaultSize{430, 860};
    // The key sequence that shakes the device.
    static constexpr Qt::KeyboardModifiers kShakeModifiers{Qt::ControlModifier | Qt::ShiftModifier};
    static constexpr Qt::Key kShakeKey = Qt::Key_S;
    // Pixels a wheel notch (15 degrees) scrolls.
    static constexpr double kWheelStep = 48;
    // A touchpad stroke that rested this long (seconds) before the fingers lifted coasts no further.
    static constexpr double kStillStroke = 0.1;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // An input method's composition is shown in the focused field until it commits text.
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    // The window losing activation in the middle of a press cancels that touch. A pointer that
    // rests on a view with a tooltip (the offline strip) shows it.
    bool event(QEvent* event) override;
    // The close box and the quit key ask the close guard first (changes still waiting to be sent).
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    // Tab and Shift+Tab move between the text fields of the top screen, not between widgets.
    bool focusNextPrevChild(bool next) override;
    // Losing the keyboard focus (another window, a system dialog) takes the finger away: the
    // touch under way is cancelled rather than left hanging until a release that never comes.
    void focusOutEvent(QFocusEvent* event) override;

private:
    platform::View* scrollableViewAt(QPointF p) const;
    void scrollContentAt(QPointF p, double dy, bool glide);
    void flingContentAt(QPointF p, double velocity);
    // An action sheet with a Cancel action is shown as the desktop's own pop-up menu near the
    // bottom of the window: choosing an entry runs its action; closing the menu otherwise
    // (Escape, a click elsewhere) runs Cancel. Other alerts are drawn in the window.
    void showSheetAsMenu();
    static bool showsAsMenu(const platform::AlertController& alert);
    // The tooltip of the top screen's view under `p`: a plain view's accessible name (what an
    // offline strip says); thin views answer a few points beyond their edges, so the pointer
    // can find them.
    std::string toolTipAt(QPointF p) const;

    std::unique_ptr<platform::Window> window_;
    QString imagesDirectory_;
    TextLayoutCache textCache_;
    bool touching_ = false;      // a left press went to the Window and has not been released
    int pressedAlertButton_ = -1;
    QPointer<class QMenu> sheetMenu_;  // the menu of the action sheet on screen, if any
    const platform::AlertController* sheetMenuAlert_ = nullptr;  // the sheet it shows
    std::shared_ptr<bool> sheetMenuDone_;  // set once the menu's sheet has been answered
    bool sheetMenuPending_ = false;
    // Tells the input method when the focused field (or its caret) changed.
    void updateInputMethod();
    const platform::TextField* inputMethodField_ = nullptr;
    CloseGuard closeGuard_;
    bool closeConfirmed_ = false;  // the guard let the window close
    double strokeVelocity_ = 0;  // of a touchpad stroke, content points per second
    double lastStrokeTime_ = 0;
};

}  // namespace lectio::qt
