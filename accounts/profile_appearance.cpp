// setStyle(): the profile screen's look from two flags, night mode and the signed-in state,
// and its fonts from the reader's family and size.
#include "accounts/profile_view_controller.h"

namespace accounts {

void ProfileViewController::setStyle() {
    if (!isViewLoaded()) return;
    platform::TextField* fields[] = {usernameTextField, emailTextField, passwordTextField};
    const char* placeholders[] = {"Username", "Email", "Password"};
    // In the order in which they are styled.
    platform::Button* buttons[] = {signUpButton, signInButton, signOutButton, updateButton,
                                   toggleNight,  goToBible,    resetPassword};

    for (int i = 0; i < 3; ++i) {
        fields[i]->tintColor = grayColor;
        fields[i]->layer.borderColor = blackColor;
        fields[i]->layer.borderWidth = 1;
        fields[i]->placeholder = placeholders[i];
        fields[i]->placeholderColor = grayColor;
    }

    const Color& ground = night ? blackColor : whiteColor;  // background and fields
    const Color& ink = night ? whiteColor : blackColor;     // text, borders and buttons
    toggleNight->title = night ? "NIGHT" : "DAY";
    background->backgroundColor = ground;
    headingLabel->textColor = ink;
    syncStatus->textColor = ink;
    for (auto* field : fields) {
        field->backgroundColor = ground;
        field->layer.borderColor = ink;
        field->textColor = ink;
    }
    for (auto* button : buttons) {
        button->backgroundColor = ink;
        button->titleColor = ground;
    }

    if (!userIsSignedIn) {
        // Greyed, but still answering with "No user is signed in".
        for (auto* button : {updateButton, toggleNight, goToBible}) button->backgroundColor = grayColor;
        resetPassword->backgroundColor = blackColor;
    }

    const platform::Font font{currentFontFamily, currentFontSize};
    for (auto* field : fields) field->font = font;
    for (auto* button : buttons) button->titleLabel.font = font;
}

}  // namespace accounts
