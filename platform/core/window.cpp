/*
 * Hosts one chain of screens, from the root through each presented screen, and routes layout,
 * touches, keyboard input, focus and alerts to the top screen, the last one in the chain not being
 * dismissed. A touch goes to the view found by hitTest, to the enabled gesture recognizers from
 * that view outward, and then to the nearest ancestor that handles touches or else to the screen;
 * a recognizer that claims it cancels those targets and the other recognizers. Keys go to the
 * focused text field, then to Tab and to the focused button, then to the top screen. Layout and
 * viewDidAppear run later on the main queue. While any alert is queued, new touches, keys and menu
 * commands are ignored.
 */
#include "platform/window.h"

#include <algorithm>

#include "platform/environment.h"
#include "platform/gestures.h"
#include "platform/view.h"

namespace platform {

Window::Window(Environment& env, Size size) : env_(env), size_(size) { env_.window = this; }

// Another window may have replaced this one in the environment since; only its own entry is
// cleared.
Window::~Window() {
    if (env_.window == this) env_.window = nullptr;
}

// The new root is laid out to the window's bounds at once; viewDidAppear follows later from the
// main queue.
void Window::setRootScreen(std::unique_ptr<Screen> screen) {
    root_ = std::move(screen);
    root_->attach(this, nullptr);
    screenPresented(root_.get());
}

// The touch, the focus and the alerts are dropped before the screens are destroyed, so none of
// them still points into a destroyed screen.
void Window::removeAllScreens() {
    touch_.reset();
    focused_ = nullptr;
    keyboardShown_ = false;
    alerts_.clear();
    root_.reset();
}

// Returns null without a root screen, and stops below a presented screen that is being dismissed.
Screen* Window::topScreen() const {
    Screen* s = root_.get();
    while (s && s->presentedScreen() && !s->presentedScreen()->isBeingDismissed()) s = s->presentedScreen();
    return s;
}

static bool isInChain(Screen* root, const Screen* wanted) {
    for (Screen* s = root; s; s = s->presentedScreen())
        if (s == wanted) return true;
    return false;
}

// The deferred check compares only pointers, so it skips viewDidAppear without touching a screen
// that left the chain or began dismissing before the queue ran.
void Window::screenPresented(Screen* screen) {
    View* root = screen->view();
    root->frame = bounds();
    screen->viewWillAppear(false);
    screen->viewWillLayoutSubviews();
    screen->viewDidLayoutSubviews();
    env_.mainQueue.async([this, screen] {
        if (isInChain(root_.get(), screen) && !screen->isBeingDismissed()) screen->viewDidAppear(false);
    });
}

// A touch or focus inside the leaving screen is ended first, so neither outlives it.
void Window::screenWillBeRemoved(Screen* screen) {
    if (touch_ && touch_->screen == screen) cancelTouch();
    if (focused_ && screen->isViewLoaded()) endEditing(screen->view());
}

void Window::resize(Size size) {
    size_ = size;
    setNeedsLayout();
}

// Coalesces requests: two resizes before the queue runs schedule a single layoutIfNeeded.
void Window::setNeedsLayout() {
    if (layoutPending_) return;
    layoutPending_ = true;
    env_.mainQueue.async([this] { layoutIfNeeded(); });
}

// The flag is cleared first, so a layout callback that calls setNeedsLayout schedules another
// pass. The walk stops at the first screen being dismissed.
void Window::layoutIfNeeded() {
    layoutPending_ = false;
    for (Screen* s = root_.get(); s; s = s->presentedScreen()) {
        if (s->isBeingDismissed()) break;
        s->view()->frame = bounds();
        s->viewWillLayoutSubviews();
        s->viewDidLayoutSubviews();
    }
}

Point Window::toScreen(const Screen* screen, Point p) const {
    return const_cast<Screen*>(screen)->view()->convertFromWindow(p);
}

// Only one touch is tracked at a time; a second touch down, or any touch while an alert is queued,
// is dropped.
void Window::touchDown(Point p) {
    if (!alerts_.empty() || touch_) return;
    Screen* screen = topScreen();
    if (!screen) return;
    View* root = screen->view();
    View* hit = root->hitTest(root->convertFromWindow(p));
    if (!hit) return;

    ActiveTouch t;
    t.id = nextTouchId_++;
    t.screen = screen;
    for (View* v = hit; v; v = v->superview())
        for (auto& r : v->gestureRecognizers())
            if (r->enabled) t.recognizers.push_back(r.get());
    for (View* v = hit; v; v = v->superview())
        if (v->handlesTouches()) {
            t.control = v;
            break;
        }
    touch_ = t;

    double now = env_.clock.now();
    // A recognizer's callback may end the touch, which is why touch_ is checked again before the
    // control or the screen hears of it.
    for (auto* r : touch_->recognizers) {
        r->reset();
        r->touchBegan(p, now, t.id);
    }
    if (!touch_) return;
    if (touch_->control) {
        touch_->control->touchBegan(touch_->control->convertFromWindow(p), now);
    } else {
        touch_->screenHasTouch = true;
        screen->touchesBegan({Touch{toScreen(screen, p)}});
    }
}

void Window::touchMove(Point p) {
    if (!touch_) return;
    double now = env_.clock.now();
    std::uint64_t id = touch_->id;
    // The recognizer list is copied and the touch id checked on each step, because a callback may
    // cancel the touch or start another one.
    for (auto* r : std::vector<GestureRecognizer*>(touch_->recognizers)) {
        if (!touch_ || touch_->id != id) return;
        if (r->state() != GestureState::failed && r->state() != GestureState::cancelled) r->touchMoved(p, now);
    }
    // Once a recognizer owns the touch, the control and the screen receive no more moves.
    if (!touch_ || touch_->id != id || touch_->owner) return;
    if (touch_->control)
        touch_->control->touchMoved(touch_->control->convertFromWindow(p), now);
    else if (touch_->screenHasTouch)
        touch_->screen->touchesMoved({Touch{toScreen(touch_->screen, p)}});
}

// The touch is copied and cleared before anything is delivered, so an ending handler may start a
// new touch; every recognizer is then reset.
void Window::touchUp(Point p) {
    if (!touch_) return;
    double now = env_.clock.now();
    std::uint64_t id = touch_->id;
    for (auto* r : std::vector<GestureRecognizer*>(touch_->recognizers)) {
        if (!touch_ || touch_->id != id) return;
        if (r->state() != GestureState::failed && r->state() != GestureState::cancelled) r->touchEnded(p, now);
    }
    if (!touch_ || touch_->id != id) return;
    ActiveTouch t = *touch_;
    touch_.reset();
    for (auto* r : t.recognizers) r->reset();
    if (t.owner) return;
    if (t.control)
        t.control->touchEnded(t.control->convertFromWindow(p), now);
    else if (t.screenHasTouch)
        t.screen->touchesEnded({Touch{toScreen(t.screen, p)}});
}

// Only the first claim counts, and only from a recognizer of the current touch. The touch stays
// active, so later moves still reach the recognizers, and only those still possible are cancelled.
void Window::recognizerDidClaimTouch(GestureRecognizer* recognizer) {
    if (!touch_ || touch_->owner) return;
    auto& rs = touch_->recognizers;
    if (std::find(rs.begin(), rs.end(), recognizer) == rs.end()) return;
    touch_->owner = recognizer;
    cancelTouchTargets(*touch_);
    for (auto* r : rs)
        if (r != recognizer && r->state() == GestureState::possible) r->touchCancelled();
}

// The control and the screen hear of the cancel before the recognizers.
void Window::cancelTouch() {
    if (!touch_) return;
    // The touch is over before anyone hears of the cancel, so what they do then starts afresh.
    ActiveTouch t = std::move(*touch_);
    touch_.reset();
    cancelTouchTargets(t);
    for (auto* r : t.recognizers) r->touchCancelled();
}

// The targets are cleared as they are told, so neither is cancelled twice nor gets later events.
void Window::cancelTouchTargets(ActiveTouch& t) {
    if (t.control) {
        t.control->touchCancelled();
        t.control = nullptr;
    }
    if (t.screenHasTouch) {
        t.screenHasTouch = false;
        t.screen->touchesCancelled({});
    }
}

void Window::shake() {
    Screen* s = topScreen();
    if (s && s->canBecomeFirstResponder()) s->motionEnded(Motion::shake);
}

// The keyboard notifications are posted only once a keyboard height is known, and only when the
// shown state changes. With an 800-point window and a 300-point keyboard, willShow carries y 500
// and didHide carries y 800, below the window.
void Window::setFocus(TextField* field) {
    if (field) focusedButton_ = nullptr;
    // A composition does not follow the focus: what was not committed is dropped.
    if (focused_ && focused_ != field) focused_->setMarkedText({});
    focused_ = field;
    if (!keyboardHeight_) return;
    // The on-screen keyboard follows the focus.
    if (field && !keyboardShown_) {
        keyboardShown_ = true;
        postKeyboardNotification(
            {KeyboardEvent::willShow, Rect{0, size_.height - *keyboardHeight_, size_.width, *keyboardHeight_}});
    } else if (!field && keyboardShown_) {
        keyboardShown_ = false;
        postKeyboardNotification({KeyboardEvent::didHide, Rect{0, size_.height, size_.width, *keyboardHeight_}});
    }
}

// Focus is cleared only when the focused field is the view itself or lies inside it.
void Window::endEditing(const View* view) {
    for (const View* v = focused_; v; v = v->superview())
        if (v == view) {
            setFocus(nullptr);
            return;
        }
}

// A subtree that does not accept hits is skipped whole; the order is depth-first in subview order.
static void collectFocusTargets(View& view, std::vector<View*>& out) {
    if (!view.acceptsHits()) return;
    if (auto* field = dynamic_cast<TextField*>(&view); field && field->canBecomeFirstResponder()) out.push_back(field);
    if (auto* button = dynamic_cast<Button*>(&view); button && button->acceptsKeyboardFocus) out.push_back(button);
    for (auto& child : view.subviews()) collectFocusTargets(*child, out);
}

std::vector<View*> Window::focusTargets() const {
    std::vector<View*> targets;
    if (Screen* screen = topScreen(); screen && screen->isViewLoaded()) collectFocusTargets(*screen->view(), targets);
    return targets;
}

// A button still stored but no longer among the top screen's targets reads as none, without the
// stored pointer being cleared.
Button* Window::focusedButton() const {
    if (!focusedButton_) return nullptr;
    const std::vector<View*> targets = focusTargets();
    return std::find(targets.begin(), targets.end(), focusedButton_) != targets.end() ? focusedButton_ : nullptr;
}

// With no current target, forward goes to the first and backward to the last. Otherwise, with 4
// targets, forward from index 3 gives 0 and backward from 0 gives (0+3)%4 = 3; adding n-1 keeps
// the unsigned arithmetic from going below zero.
void Window::moveFocus(bool forward) {
    if (!topScreen() || !alerts_.empty()) return;
    const std::vector<View*> targets = focusTargets();
    if (targets.empty()) return;
    View* current = focused_ ? static_cast<View*>(focused_) : static_cast<View*>(focusedButton());
    auto at = std::find(targets.begin(), targets.end(), current);
    std::size_t n = targets.size(), next;
    if (at == targets.end())
        next = forward ? 0 : n - 1;
    else
        next = (static_cast<std::size_t>(at - targets.begin()) + (forward ? 1 : n - 1)) % n;
    // A button takes focus only after any field focus is cleared, which also hides the keyboard.
    if (auto* button = dynamic_cast<Button*>(targets[next])) {
        setFocus(nullptr);
        focusedButton_ = button;
        return;
    }
    auto* field = static_cast<TextField*>(targets[next]);
    TextField* left = focused_;
    setFocus(field);
    // As on the desktop, a field that Tab moves to has its text selected: typing replaces it.
    if (field != left) field->selectAll();
}

// The observer is called only while its owner is alive; expired entries are removed on the next
// post.
void Window::addKeyboardObserver(std::weak_ptr<const void> owner, KeyboardObserver observer) {
    keyboardObservers_.emplace_back(std::move(owner), std::move(observer));
}

void Window::postKeyboardNotification(const KeyboardNotification& notification) {
    std::erase_if(keyboardObservers_, [](const auto& entry) { return entry.first.expired(); });
    // An observer may add others or release its owner while it runs.
    auto observers = keyboardObservers_;
    for (auto& [owner, observer] : observers)
        if (!owner.expired()) observer(notification);
}

void Window::typeText(const std::string& text) {
    if (focused_) focused_->insertText(text);
}

void Window::setMarkedText(const std::string& composing) {
    if (focused_) focused_->setMarkedText(composing);
}

void Window::pressBackspace() {
    if (focused_) focused_->deleteBackward();
}

void Window::pressReturn() {
    if (focused_ && focused_->shouldReturn) focused_->shouldReturn(*focused_);
}

// Returns whether anything handled the key; false while an alert is queued.
bool Window::pressKey(const KeyCommand& command) {
    if (!alerts_.empty()) return false;
    if (focused_) {
        // The field's own keys (a list of suggestions under it), then Return, then editing.
        if (focused_->keyPressed && focused_->keyPressed(*focused_, command)) return true;
        // focused_ is checked again because the field's keyPressed may have moved or cleared the
        // focus.
        if (focused_ && command.is("Return")) {
            pressReturn();
            return true;
        }
        if (focused_ && focused_->handleEditingKey(command)) return true;
    }
    // Tab with any other modifier goes on to the focused button and then to the screen.
    if (command.key == "Tab" && (command.modifiers == KeyCommand::none || command.modifiers == KeyCommand::shift)) {
        moveFocus(command.modifiers == KeyCommand::none);
        return true;
    }
    if (Button* button = focusedButton(); button && (command.is("Space") || command.is("Return"))) {
        if (button->action) button->action();
        return true;
    }
    Screen* screen = topScreen();
    return screen && screen->keyCommand(command);
}

std::vector<MenuCommand> Window::menuCommands() const {
    if (!alerts_.empty()) return {};
    Screen* screen = topScreen();
    return screen ? screen->menuCommands() : std::vector<MenuCommand>{};
}

// The touch is cancelled and the alert queued; the front alert is the one whose actions can be
// chosen.
void Window::presentAlert(AlertController alert) {
    cancelTouch();
    alerts_.push_back(std::move(alert));
}

// Matches the first action with that title. The handler is copied and the alert removed before it
// runs, so the handler may present another alert.
bool Window::chooseAlertAction(const std::string& title) {
    if (alerts_.empty()) return false;
    auto& actions = alerts_.front().actions;
    auto it = std::find_if(actions.begin(), actions.end(), [&](const AlertAction& a) { return a.title == title; });
    if (it == actions.end()) return false;
    auto handler = it->handler;
    alerts_.pop_front();
    if (handler) handler();
    return true;
}

}  // namespace platform
