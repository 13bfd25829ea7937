// The profile screen's start-up, its keyboard handling (the panel kept above an on-screen
// keyboard, Return moving through the fields and submitting from the last one, the "Done"
// toolbar) and its connection state.
#include <algorithm>
#include <cmath>

#include "accounts/profile_view_controller.h"

namespace accounts {

void ProfileViewController::viewDidLoad() {
    Screen::viewDidLoad();
    if (platform::Window* w = window() ? window() : env().window) {
        w->addKeyboardObserver(alive_, [this](const platform::KeyboardNotification& notification) {
            if (notification.event == platform::KeyboardEvent::willShow)
                keyboardWillShowNotification(notification);
            else
                keyboardDidHideNotification(notification);
        });
    }
    if (env().database) ref = platform::DatabaseReference(*env().database);
    getValues();
    forgetPassword();
    checkIfUserIsSignedIn();
    if (userIsSignedIn) setValues();
    setStyle();
    addDoneButtonOnKeyboard();
    usernameTextField->returnKeyLabel = "Next";
    emailTextField->returnKeyLabel = "Next";
    passwordTextField->returnKeyLabel = "Done";
    for (auto* field : {usernameTextField, emailTextField, passwordTextField})
        field->shouldReturn = [this](platform::TextField& f) { return textFieldShouldReturn(f); };
    signUpButton->action = [this] { signUpAction(signUpButton); };
    signInButton->action = [this] { signInAction(signInButton); };
    signOutButton->action = [this] { signOutAction(signOutButton); };
    updateButton->action = [this] { updateAction(updateButton); };
    resetPassword->action = [this] { resetPasswordAction(resetPassword); };
    toggleNight->action = [this] { toggleNightAction(toggleNight); };
    goToBible->action = [this] { goToBibleAction(goToBible); };
}

void ProfileViewController::viewWillLayoutSubviews() { checkIfOnline(); }

// A tap anywhere that no button or field keeps closes the keyboard. (The screen's own touches
// stand in for a tap recogniser on the root view, which would take the taps of the controls.)
void ProfileViewController::touchesBegan(const platform::TouchSet& touches) {
    if (!touches.empty()) touchStart_ = touches.front().location;
}

void ProfileViewController::touchesEnded(const platform::TouchSet& touches) {
    if (touches.empty()) return;
    const platform::Point end = touches.front().location;
    if (std::hypot(end.x - touchStart_.x, end.y - touchStart_.y) <= kTapMovement) dismissKeyboard();
}

void ProfileViewController::viewWillDisappear(bool animated) {
    Screen::viewWillDisappear(animated);
    // A screen on its way out follows the record no longer.
    stopObservingRecord();
}

void ProfileViewController::keyboardWillShowNotification(const platform::KeyboardNotification& notification) {
    if (!notification.frameEnd) return;
    const double keyboardHeight = notification.frameEnd->height;
    layoutViews();
    const double panelHeight = profile->frame.height;
    // Half the keyboard's height plus 10 points up, but no further than 28 - H / 2.
    constraint.constant = (panelHeight - (keyboardHeight + 20)) / 2 - panelHeight / 2;
    constraint.constant = std::max(constraint.constant, 28 - panelHeight / 2);
    if (window()) window()->setNeedsLayout();
}

void ProfileViewController::keyboardDidHideNotification(const platform::KeyboardNotification&) {
    layoutViews();
    profile->setCenter({profile->center().x, view()->center().y});
}

void ProfileViewController::dismissKeyboard() {
    layoutViews();
    profile->setCenter({profile->center().x, view()->center().y});
    if (window()) window()->endEditing(view());
}

void ProfileViewController::addDoneButtonOnKeyboard() {
    const double width = window() ? window()->size().width : view()->frame.width;
    auto toolbar = std::make_unique<platform::Toolbar>();
    toolbar->frame = {0, 0, width, 50};
    toolbar->items.push_back({platform::ToolbarItem::Kind::flexibleSpace, {}, {}});
    toolbar->items.push_back({platform::ToolbarItem::Kind::button, "Done", [this] { doneButtonAction(); }});
    passwordTextField->inputAccessory = std::move(toolbar);
}

void ProfileViewController::doneButtonAction() { passwordTextField->resignFirstResponder(); }

bool ProfileViewController::textFieldShouldReturn(platform::TextField& textField) {
    if (window()) window()->endEditing(view());
    platform::View* next = textField.superview() ? textField.superview()->viewWithTag(textField.tag + 1) : nullptr;
    auto* nextField = dynamic_cast<platform::TextField*>(next);
    if (nextField && nextField->becomeFirstResponder()) return true;
    enterKey();
    textField.resignFirstResponder();
    return true;
}

void ProfileViewController::enterKey() {
    if (userIsSignedIn)
        update();
    else
        signIn();
}

void ProfileViewController::checkIfOnline() {
    connection_.follow(env().database, [this](bool isOnline) {
        online = isOnline;
        if (onlineIndicator) onlineIndicator->alpha = online ? 0 : 1;
    });
    followSyncStatus();
}

}  // namespace accounts
