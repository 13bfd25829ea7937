#pragma once
// The application's one window: the root screen and the screens presented over it, the alert
// on screen, the text-input focus, and the dispatch of raw pointer input into touches and
// gesture recognisers. Both backends feed it the same input and read the same state, so every
// behaviour seen in the Qt window can be reproduced headless.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/alert.h"
#include "platform/geometry.h"
#include "platform/screen.h"

namespace platform {

struct Environment;
class Button;
class GestureRecognizer;
class TextField;
class View;

// The keyboard notifications of an on-screen keyboard. `frameEnd` is the user information of
// the notification (the keyboard's frame once shown, in window coordinates); a notification
// may come without it.
enum class KeyboardEvent { willShow, didHide };
struct KeyboardNotification {
    KeyboardEvent event = KeyboardEvent::willShow;
    std::optional<Rect> frameEnd;
};
using KeyboardObserver = std::function<void(const KeyboardNotification&)>;

class Window {
public:
    Window(Environment& env, Size size);
    ~Window();

    Environment& env() const { return env_; }

    // The screen the window shows first; it is loaded and appears at once.
    void setRootScreen(std::unique_ptr<Screen> screen);
    Screen* rootScreen() const { return root_.get(); }
    // Releases every screen (at shutdown, before the services they observe go away).
    void removeAllScreens();
    // The screen on top of the presentation stack (the one that gets input).
    Screen* topScreen() const;

    // The main screen's bounds and the key window's safe-area insets.
    Size size() const { return size_; }
    Rect bounds() const { return {0, 0, size_.width, size_.height}; }
    void resize(Size size);
    EdgeInsets safeAreaInsets;

    // Layout: runs viewWillLayoutSubviews / viewDidLayoutSubviews of every shown screen.
    void setNeedsLayout();
    void layoutIfNeeded();

    // Pointer input in window coordinates (the finger or the mouse).
    void touchDown(Point p);
    void touchMove(Point p);
    void touchUp(Point p);
    bool isTouchDown() const { return touch_.has_value(); }
    // The system takes the touch away (the window lost focus, a modal appeared): its control,
    // its recognisers and the screen are told it was cancelled; later moves and the lift of
    // that finger do nothing.
    void cancelTouch();
    void shake();

    // Keyboard input for the focused text field: typed (or input-method committed) text at
    // the caret, and the input method's composition shown there until committed.
    void typeText(const std::string& text);
    void setMarkedText(const std::string& composing);
    void pressBackspace();
    void pressReturn();
    // A key with its modifiers, from the desktop's keyboard or a script. With a text field
    // focused, the field's own key handler hears it first, then Return submits and the editing
    // keys edit (TextField::handleEditingKey); Tab and Shift+Tab move the focus (moveFocus);
    // Space and Return press the focused button; every other key goes to the top screen's
    // keyCommand. Nothing reaches a screen while an
    // alert is up. True when something acted on the key.
    bool pressKey(const KeyCommand& command);
    // The top screen's menu commands; none while an alert is up.
    std::vector<MenuCommand> menuCommands() const;
    TextField* focusedTextField() const { return focused_; }
    void setFocus(TextField* field);  // nullptr ends editing
    // The button that Tab moved the keyboard focus to (Button::acceptsKeyboardFocus), while it
    // is shown; a text field taking the focus takes it from the button.
    Button* focusedButton() const;
    // Ends editing in `view` or any of its subviews (the toolkit's endEditing).
    void endEditing(const View* view);
    // Tab and Shift+Tab: the focus moves to the next or previous text field, or button that
    // accepts the keyboard focus, of the top screen (in the order of the view tree, wrapping
    // around), a field with its text selected; without a focus the first or last one takes it.
    void moveFocus(bool forward);

    // The on-screen keyboard, where the device has one (height in points; none on the
    // desktop). It shows while a text field has the focus, and the keyboard notifications
    // tell the observers. An observer lives as long as its owner.
    void setOnScreenKeyboardHeight(std::optional<double> height) { keyboardHeight_ = height; }
    bool isKeyboardShown() const { return keyboardShown_; }
    void addKeyboardObserver(std::weak_ptr<const void> owner, KeyboardObserver observer);
    void postKeyboardNotification(const KeyboardNotification& notification);

    // Alerts and action sheets, shown one at a time in the order presented.
    const AlertController* currentAlert() const { return alerts_.empty() ? nullptr : &alerts_.front(); }
    // Chooses the action with this title on the alert shown; false when there is none.
    bool chooseAlertAction(const std::string& title);
    void presentAlert(AlertController alert);

    // Called by a recogniser that has begun on its own (a long press after its delay): the
    // touch's other targets are cancelled.
    void recognizerDidClaimTouch(GestureRecognizer* recognizer);

    // Called by Screen when screens come and go.
    void screenWillBeRemoved(Screen* screen);
    void screenPresented(Screen* screen);

private:
    struct ActiveTouch {
        std::uint64_t id = 0;
        Screen* screen = nullptr;
        View* control = nullptr;                       // the control that keeps this touch, if any
        std::vector<GestureRecognizer*> recognizers;   // from the hit view up to the root
        GestureRecognizer* owner = nullptr;            // a recogniser that took the touch over
        bool screenHasTouch = false;                   // raw touches go to the screen
    };

    Point toScreen(const Screen* screen, Point p) const;
    void cancelTouchTargets(ActiveTouch& t);
    void checkRecognizersClaim(ActiveTouch& t);
    bool isAttached(const View* v) const;

    Environment& env_;
    Size size_;
    std::unique_ptr<Screen> root_;
    std::optional<ActiveTouch> touch_;
    std::uint64_t nextTouchId_ = 1;
    TextField* focused_ = nullptr;
    // Compared, never followed, until found among the views shown: the button may be gone.
    Button* focusedButton_ = nullptr;
    std::vector<View*> focusTargets() const;
    std::deque<AlertController> alerts_;
    bool layoutPending_ = false;
    std::optional<double> keyboardHeight_;
    bool keyboardShown_ = false;
    std::vector<std::pair<std::weak_ptr<const void>, KeyboardObserver>> keyboardObservers_;
};

}  // namespace platform
