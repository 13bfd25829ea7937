// The profile screen's views, built in code as the storyboard's equivalent, laid out for a
// desktop window: one centred column whose panel holds the form.
//
//   onlineIndicator (offline strip along the top)
//
//                 headingLabel "Lectio"
//        +--------------------------------------+
//        | usernameTextField                    |
//        | emailTextField                       |  profile: the panel, currentFontSize x 14
//        | passwordTextField                    |  points tall, six rows of 2 x the font
//        | [Sign up]   [Sign in]   [Sign out]   |  size with gaps of 0.4 x the font size
//        | [Update]         [Reset password]    |
//        | [DAY/NIGHT]      [Go to reading]     |
//        +--------------------------------------+
//                 syncStatus "All changes saved on ..."
//
// The panel is centred vertically, offset by `constraint` (the keyboard handling lifts it).
#include <algorithm>

#include "accounts/profile_view_controller.h"

namespace accounts {

namespace {

constexpr double kMinimumColumnWidth = 240;
constexpr double kMaximumColumnWidth = 420;
constexpr double kSideMargin = 24;
constexpr double kIndicatorHeight = 4;
const Color kOfflineStripColor = Color::rgba(0.85, 0.3, 0.2, 1);

platform::TextField* addField(platform::View& panel, const char* name, int tag) {
    auto* field = panel.addNew<platform::TextField>(name);
    field->tag = tag;
    return field;
}

platform::Button* addButton(platform::View& panel, const char* name, const char* title) {
    auto* button = panel.addNew<platform::Button>(name);
    button->title = title;
    button->layer.cornerRadius = 4;
    button->titleLabel.numberOfLines = 1;
    button->titleLabel.adjustsFontSizeToFitWidth = true;
    button->titleLabel.minimumScaleFactor = 0.25;
    return button;
}

// Lays `views` side by side across one row of the panel.
void placeRow(std::initializer_list<platform::View*> views, double y, double width, double height, double gap) {
    const double each = (width - gap * static_cast<double>(views.size() - 1)) / static_cast<double>(views.size());
    double x = 0;
    for (auto* v : views) {
        v->frame = {x, y, each, height};
        x += each + gap;
    }
}

}  // namespace

void ProfileViewController::loadView() {
    auto root = std::make_unique<platform::View>("view");
    background = root->addNew<platform::View>("background");
    headingLabel = root->addNew<platform::Label>("headingLabel");
    headingLabel->text = "Lectio";
    headingLabel->textAlignment = platform::TextAlignment::center;

    profile = root->addNew<platform::View>("profile");
    // Tagged consecutively in the order in which Return moves through them.
    usernameTextField = addField(*profile, "usernameTextField", 1);
    emailTextField = addField(*profile, "emailTextField", 2);
    passwordTextField = addField(*profile, "passwordTextField", 3);
    passwordTextField->secureTextEntry = true;

    signUpButton = addButton(*profile, "signUpButton", "Sign up");
    signInButton = addButton(*profile, "signInButton", "Sign in");
    signOutButton = addButton(*profile, "signOutButton", "Sign out");
    updateButton = addButton(*profile, "updateButton", "Update");
    resetPassword = addButton(*profile, "resetPassword", "Reset password");
    toggleNight = addButton(*profile, "toggleNight", "DAY");
    goToBible = addButton(*profile, "goToBible", "Go to reading");

    syncStatus = root->addNew<platform::Label>("syncStatus");
    syncStatus->textAlignment = platform::TextAlignment::center;

    onlineIndicator = root->addNew<platform::View>("onlineIndicator");
    onlineIndicator->backgroundColor = kOfflineStripColor;
    onlineIndicator->userInteractionEnabled = false;
    setRootView(std::move(root));
}

void ProfileViewController::viewDidLayoutSubviews() { layoutViews(); }

void ProfileViewController::layoutViews() {
    if (!isViewLoaded()) return;
    const platform::Rect bounds = view()->bounds();
    const double u = currentFontSize;
    const double width = std::clamp(bounds.width - 2 * kSideMargin, kMinimumColumnWidth, kMaximumColumnWidth);
    const double height = u * 14;
    const double row = 2 * u, gap = 0.4 * u;

    background->frame = bounds;
    onlineIndicator->frame = {0, 0, bounds.width, kIndicatorHeight};
    profile->frame = {(bounds.width - width) / 2, (bounds.height - height) / 2 + constraint.constant, width, height};

    double y = 0;
    for (auto* field : {usernameTextField, emailTextField, passwordTextField}) {
        field->frame = {0, y, width, row};
        y += row + gap;
    }
    placeRow({signUpButton, signInButton, signOutButton}, y, width, row, gap);
    y += row + gap;
    placeRow({updateButton, resetPassword}, y, width, row, gap);
    y += row + gap;
    placeRow({toggleNight, goToBible}, y, width, row, gap);

    headingLabel->font = {currentFontFamily, 1.5 * u};
    headingLabel->frame = {profile->frame.x, profile->frame.y - 3.5 * u, width, 2.5 * u};
    syncStatus->font = {currentFontFamily, 0.75 * u};
    syncStatus->frame = {profile->frame.x, profile->frame.maxY() + gap, width, 1.5 * u};
}

}  // namespace accounts
