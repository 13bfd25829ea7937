// The profile screen's look (day and night, signed in and out), its start-up, its keyboard
// handling and its fields: Return, Tab, the Done toolbar and the masked password.
#include "tests/accounts/account_harness.h"

namespace accounts_test {
namespace {

using accounts::ProfileViewController;
using platform::Color;

// One combination of night mode and signed-in state, with the toggle's expected title, the
// background colour (`ground`) and the text and border colour (`ink`).
struct Look {
    bool night;
    bool signedIn;
    const char* nightTitle;
    Color ground, ink;
};

// Runs the look test once for each Look.
class ProfileLook : public AccountsTest, public ::testing::WithParamInterface<Look> {};

TEST_P(ProfileLook, FollowsNightModeAndTheSignedInState) {
    const Look& c = GetParam();
    auto& a = install();
    ProfileViewController& p = *a.profile();
    // The state is set directly on the screen and then applied by setStyle. Without that call, the
    // fields keep their start-up look.
    p.night = c.night;
    p.userIsSignedIn = c.signedIn;
    p.currentFontFamily = "Iceland";
    p.currentFontSize = 26;
    p.setStyle();

    EXPECT_EQ(p.toggleNight->title, c.nightTitle);
    EXPECT_EQ(p.background->backgroundColor, c.ground);
    const char* placeholders[] = {"Username", "Email", "Password"};
    int i = 0;
    // The fields are visited in the same order as `placeholders`, so `i` pairs each field with its
    // expected placeholder.
    for (auto* field : {p.usernameTextField, p.emailTextField, p.passwordTextField}) {
        EXPECT_EQ(field->backgroundColor, c.ground);
        EXPECT_EQ(field->textColor, c.ink);
        EXPECT_EQ(field->layer.borderColor, c.ink);
        EXPECT_EQ(field->layer.borderWidth, 1);
        EXPECT_EQ(field->tintColor, Color::gray());
        EXPECT_EQ(field->placeholder, placeholders[i++]);
        EXPECT_EQ(field->placeholderColor, Color::gray());
        EXPECT_EQ(field->font, (platform::Font{"Iceland", 26}));
    }
    // These three buttons invert the colours, with ink behind and ground as title, whatever the
    // sign-in state.
    for (auto* button : {p.signUpButton, p.signInButton, p.signOutButton}) {
        EXPECT_EQ(button->backgroundColor, c.ink) << button->name;
        EXPECT_EQ(button->titleColor, c.ground) << button->name;
    }
    // These buttons follow the sign-in state: ink when signed in, gray when signed out.
    for (auto* button : {p.updateButton, p.toggleNight, p.goToBible})
        EXPECT_EQ(button->backgroundColor, c.signedIn ? c.ink : Color::gray()) << button->name;
    // Reset-password turns black rather than gray when signed out, unlike the buttons above.
    EXPECT_EQ(p.resetPassword->backgroundColor, c.signedIn ? c.ink : Color::black());
    for (auto* button : {p.signUpButton, p.signInButton, p.signOutButton, p.updateButton, p.toggleNight, p.goToBible,
                         p.resetPassword}) {
        EXPECT_EQ(button->titleLabel.font, (platform::Font{"Iceland", 26})) << button->name;
        // A signed-out look only recolours the buttons: each keeps its action.
        EXPECT_TRUE(button->action) << button->name << " stays enabled";
    }
}

// All four combinations of night and sign-in. The title is "NIGHT" exactly when night is set, and
// the two colours swap with it.
INSTANTIATE_TEST_SUITE_P(Cases, ProfileLook,
                         ::testing::Values(Look{false, true, "DAY", Color::white(), Color::black()},
                                           Look{true, true, "NIGHT", Color::black(), Color::white()},
                                           Look{false, false, "DAY", Color::white(), Color::black()},
                                           Look{true, false, "NIGHT", Color::black(), Color::white()}),
                         [](const auto& info) {
                             // Builds a readable case name, e.g. night with nobody signed in gives
                             // "NightSignedOut".
                             return std::string(info.param.night ? "Night" : "Day") +
                                    (info.param.signedIn ? "SignedIn" : "SignedOut");
                         });

// Checks what start-up gives without any input: Return labels, masking, tags, toolbar, connection
// state and layout.
TEST_F(AccountsTest, StartUpPreparesTheFieldsAndTheLayoutFitsTheWindow) {
    auto& a = install();
    ProfileViewController& p = *a.profile();
    EXPECT_EQ(p.usernameTextField->returnKeyLabel, "Next");
    EXPECT_EQ(p.emailTextField->returnKeyLabel, "Next");
    EXPECT_EQ(p.passwordTextField->returnKeyLabel, "Done");
    EXPECT_TRUE(p.passwordTextField->secureTextEntry);
    EXPECT_FALSE(p.usernameTextField->secureTextEntry);
    EXPECT_FALSE(p.emailTextField->secureTextEntry);
    // The tags run in the order Return and Tab move through the fields in the tests below.
    EXPECT_EQ(p.usernameTextField->tag + 1, p.emailTextField->tag);
    EXPECT_EQ(p.emailTextField->tag + 1, p.passwordTextField->tag);
    // Only the password field carries the toolbar: a flexible space, then "Done".
    ASSERT_NE(p.passwordTextField->inputAccessory, nullptr);
    // The toolbar is 50 tall.
    EXPECT_EQ(p.passwordTextField->inputAccessory->frame.height, 50);
    ASSERT_EQ(p.passwordTextField->inputAccessory->items.size(), 2u);
    EXPECT_EQ(p.passwordTextField->inputAccessory->items[0].kind, platform::ToolbarItem::Kind::flexibleSpace);
    EXPECT_EQ(p.passwordTextField->inputAccessory->items[1].title, "Done");
    EXPECT_EQ(p.usernameTextField->inputAccessory, nullptr);
    EXPECT_EQ(p.emailTextField->inputAccessory, nullptr);

    // The harness starts connected, so the indicator is hidden with alpha 0.
    EXPECT_TRUE(p.online);
    EXPECT_EQ(p.onlineIndicator->alpha, 0) << "the indicator hides while connected";

    // Every view lies inside the window and the panel, 14 x the font size tall, is centred.
    const platform::Rect window = a.device->window().bounds();
    // At the start-up font size of 18 the panel is 18 × 14 = 252 tall, the same height the
    // keyboard test asserts.
    EXPECT_DOUBLE_EQ(p.profile->frame.height, 18 * 14);
    EXPECT_DOUBLE_EQ(p.profile->center().y, window.height / 2);
    for (auto* v : std::initializer_list<platform::View*>{
             p.usernameTextField, p.emailTextField, p.passwordTextField, p.signUpButton, p.signInButton,
             p.signOutButton, p.updateButton, p.toggleNight, p.resetPassword, p.goToBible}) {
        // Each view's top-left and bottom-right corners are taken in window coordinates, so views
        // nested in the panel are checked against the window too.
        platform::Point topLeft = v->convertToWindow({0, 0});
        platform::Point bottomRight = v->convertToWindow({v->frame.width, v->frame.height});
        EXPECT_TRUE(window.contains(topLeft) && bottomRight.x <= window.width && bottomRight.y <= window.height)
            << v->name;
        // The 0.001 margin absorbs floating rounding from the conversion.
        EXPECT_LE(bottomRight.y, p.profile->frame.maxY() + 0.001) << v->name << " stays in the panel";
    }
}

TEST_F(AccountsTest, ReturnMovesThroughTheFieldsAndSubmitsFromThePassword) {
    auto& a = install();
    ProfileViewController& p = *a.profile();
    // Tapping the field gives it focus; the test stops if it does not.
    a.tap("usernameTextField");
    ASSERT_TRUE(p.usernameTextField->isFirstResponder());
    a.device->type("Reader");
    a.device->pressReturn();
    EXPECT_TRUE(p.emailTextField->isFirstResponder()) << "Return in the username field moves on";
    a.device->type("reader@example.com");
    a.device->pressReturn();
    EXPECT_TRUE(p.passwordTextField->isFirstResponder());
    EXPECT_EQ(a.uid(), "") << "nothing was submitted yet";
    a.device->type("correct horse");
    // Return in the password field submits, unlike Return in the two fields before it.
    a.device->pressReturn();
    EXPECT_FALSE(p.passwordTextField->isFirstResponder());
    // Nobody was signed in: Return signed in, which fell back to creating the account.
    EXPECT_FALSE(a.uid().empty());
    // The record holds the typed username, which shows the account was created from the filled
    // fields.
    EXPECT_EQ(a.record()["username"], "Reader");
}

// The toolbar's Done only ends editing, even with all three fields filled.
TEST_F(AccountsTest, DoneClosesThePasswordKeyboardWithoutSubmitting) {
    auto& a = install();
    ProfileViewController& p = *a.profile();
    a.fill("Reader", "reader@example.com", "correct horse");
    a.tap("passwordTextField");
    ASSERT_TRUE(p.passwordTextField->isFirstResponder());
    // Item 1 is the Done button; item 0 is the flexible space before it.
    p.passwordTextField->inputAccessory->items[1].action();
    // Three seconds is enough for any queued submission to land, so an empty uid really means none
    // was made.
    a.world_.advance(3);
    EXPECT_FALSE(p.passwordTextField->isFirstResponder());
    EXPECT_EQ(a.uid(), "");
}

TEST_F(AccountsTest, TabAndShiftTabMoveBetweenTheFieldsInOrder) {
    auto& a = install();
    ProfileViewController& p = *a.profile();
    // true steps forward and false steps back. With no field focused, the first forward step lands
    // on the username field.
    a.device->pressTab(true);
    EXPECT_TRUE(p.usernameTextField->isFirstResponder());
    a.device->pressTab(true);
    EXPECT_TRUE(p.emailTextField->isFirstResponder());
    a.device->pressTab(true);
    EXPECT_TRUE(p.passwordTextField->isFirstResponder());
    a.device->pressTab(true);
    EXPECT_TRUE(p.usernameTextField->isFirstResponder()) << "it wraps around";
    a.device->pressTab(false);
    EXPECT_TRUE(p.passwordTextField->isFirstResponder());
    a.device->pressTab(false);
    EXPECT_TRUE(p.emailTextField->isFirstResponder());
}

TEST_F(AccountsTest, ATapBesideTheControlsClosesTheKeyboardButTheControlsStillWork) {
    auto& a = install();
    ProfileViewController& p = *a.profile();
    a.tap("emailTextField");
    ASSERT_TRUE(p.emailTextField->isFirstResponder());
    // (5, 400) lies beside the controls: the tap only drops the focus.
    a.device->tap({5, 400});
    EXPECT_EQ(a.device->window().focusedTextField(), nullptr);
    a.tap("signUpButton");
    // With the fields empty, sign-up answers with the prompt to type all three, which shows the
    // tap still reached the button.
    EXPECT_EQ(a.takeAlert(), accounts::messages::kTypeUsernameEmailAndPassword) << "the button still answers";
}

// One keyboard height and the constraint constant it should produce.
struct KeyboardCase {
    double keyboardHeight;
    double expectedConstant;
};

class OnScreenKeyboard : public AccountsTest, public ::testing::WithParamInterface<KeyboardCase> {};

TEST_P(OnScreenKeyboard, LiftsThePanelByHalfTheKeyboardWithinItsLimit) {
    auto& a = install();
    ProfileViewController& p = *a.profile();
    // The expected constants are for the 252-tall panel of a fresh start-up. If that height
    // changes, this check fails first.
    ASSERT_DOUBLE_EQ(p.profile->frame.height, 252);
    // Sets the on-screen keyboard height before the tap that brings the keyboard up.
    a.device->window().setOnScreenKeyboardHeight(GetParam().keyboardHeight);
    a.tap("usernameTextField");
    EXPECT_TRUE(a.device->window().isKeyboardShown());
    // The constraint changes as soon as the keyboard shows, before any layout.
    EXPECT_DOUBLE_EQ(p.constraint.constant, GetParam().expectedConstant);
    a.world_.runUntilIdle();
    // 430 is the centred position, so the 300 case lifts the centre to 430 − 98 = 332.
    EXPECT_DOUBLE_EQ(p.profile->center().y, 430 + GetParam().expectedConstant) << "the next layout pass lifts it";

    // Hidden: the panel is centred again while the constraint keeps its lifted value.
    a.device->tap({5, 120});
    EXPECT_FALSE(a.device->window().isKeyboardShown());
    EXPECT_DOUBLE_EQ(p.profile->center().y, 430);
    // Hiding the keyboard moves only the panel; the constant stays, e.g. −98.
    EXPECT_DOUBLE_EQ(p.constraint.constant, GetParam().expectedConstant);
}

// 300 gives −98 and 100 gives −60. The case names are "Height300" and "Height100".
INSTANTIATE_TEST_SUITE_P(Cases, OnScreenKeyboard,
                         ::testing::Values(KeyboardCase{300, -98}, KeyboardCase{100, -60}),
                         [](const auto& info) { return "Height" + std::to_string(int(info.param.keyboardHeight)); });

// A will-show notice with no keyboard frame changes nothing. On the desktop device, a tap in a
// field brings up no keyboard at all.
TEST_F(AccountsTest, KeyboardNotificationsWithoutTheirFrameAreIgnoredAndNoneComeOnTheDesktop) {
    auto& a = install();
    ProfileViewController& p = *a.profile();
    a.device->window().postKeyboardNotification({platform::KeyboardEvent::willShow, std::nullopt});
    EXPECT_EQ(p.constraint.constant, 0);
    a.tap("usernameTextField");
    EXPECT_FALSE(a.device->window().isKeyboardShown()) << "a desktop has no on-screen keyboard";
    EXPECT_EQ(p.constraint.constant, 0);
}

// What the driver reads of a field comes from describe, not from the field's text.
TEST_F(AccountsTest, TheDriverSeesThePasswordFieldMasked) {
    auto& a = install();
    a.fill("Reader", "reader@example.com", "pässword");
    Value described;
    a.profile()->passwordTextField->describe(described);
    // "pässword" has eight characters but nine UTF-8 bytes, so eight dots show the mask counts
    // characters.
    EXPECT_EQ(described["text"], "\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022") << "one dot per character";
    Value username;
    a.profile()->usernameTextField->describe(username);
    EXPECT_EQ(username["text"], "Reader");
}

}  // namespace
}  // namespace accounts_test
