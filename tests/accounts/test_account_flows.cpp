// The account flows on the profile screen of a fresh installation: what each flow checks, what
// it writes to the record and in which order, the hand-overs after 2.0 s and every alert text.
#include <fstream>
#include <iterator>

#include "password_reset/local_mail_alert.h"
#include "platform/headless/recording_file_opener.h"
#include "services/auth_errors.h"
#include "tests/accounts/account_harness.h"

namespace accounts_test {
namespace {

using accounts::ProfileViewController;
namespace messages = accounts::messages;

constexpr const char* kPassword = "correct horse";

using AccountFlows = AccountsTest;

TEST_F(AccountFlows, FirstLaunchShowsTheProfileScreenSignedOut) {
    auto& a = install();
    EXPECT_EQ(a.screen(), "ProfileViewController");
    ASSERT_NE(a.profile(), nullptr);
    EXPECT_FALSE(a.profile()->userIsSignedIn);
    EXPECT_EQ(a.profile()->uid, "");
    EXPECT_FALSE(a.profile()->isObservingRecord());
    EXPECT_TRUE(a.database->writes.empty()) << "nothing is written before anybody signs in";
}

struct MissingInput {
    const char* name;
    const char* username;
    const char* email;
    const char* password;
    const char* button;
    const char* message;
};

class FlowsRefuseMissingInput : public AccountsTest, public ::testing::WithParamInterface<MissingInput> {};

// Each row fills all three fields, taps one button and expects one alert. The test then runs 3 s,
// past the 2.0 s hand-over, so that any late answer, account or write would show up here.
TEST_P(FlowsRefuseMissingInput, WithTheirMessageAndWithoutAskingTheService) {
    const MissingInput& c = GetParam();
    auto& a = install();
    a.fill(c.username, c.email, c.password);
    a.tap(c.button);
    EXPECT_EQ(a.takeAlert(), c.message);
    EXPECT_EQ(a.profile()->password, "") << "the screen lets go of the password however the flow ends";
    // 3 s is longer than the 2.0 s hand-over, so anything a flow had scheduled would have run by
    // now.
    a.world_.advance(3);
    EXPECT_EQ(a.takeAlert(), "") << "nothing else answers";
    EXPECT_EQ(a.uid(), "") << "no account was made";
    EXPECT_EQ(a.screen(), "ProfileViewController");
    EXPECT_TRUE(a.database->writes.empty());
}

// Whitespace-only fields such as " \t " and "\n  " must count as blank. The last four rows press
// buttons that need a signed-in reader, so they get kNoUserSignedIn even with every field filled.
// The name lambda makes each row's name its test name, e.g. ".../SignUpBlankUsername".
INSTANTIATE_TEST_SUITE_P(
    Cases, FlowsRefuseMissingInput,
    ::testing::Values(
        MissingInput{"SignUpBlankUsername", " \t ", "reader@example.com", kPassword, "signUpButton",
                     messages::kTypeUsernameEmailAndPassword},
        MissingInput{"SignUpBlankPassword", "Reader", "reader@example.com", "\n  ", "signUpButton",
                     messages::kTypeUsernameEmailAndPassword},
        MissingInput{"SignInBlankEmail", "Reader", "  ", kPassword, "signInButton", messages::kTypeEmailAndPassword},
        MissingInput{"SignInBlankPassword", "", "reader@example.com", "", "signInButton",
                     messages::kTypeEmailAndPassword},
        MissingInput{"ResetBlankEmail", "Reader", " ", "", "resetPassword", messages::kTypeEmail},
        MissingInput{"SignOutNobody", "Reader", "reader@example.com", kPassword, "signOutButton",
                     messages::kNoUserSignedIn},
        MissingInput{"UpdateNobody", "Reader", "reader@example.com", kPassword, "updateButton",
                     messages::kNoUserSignedIn},
        MissingInput{"NightNobody", "", "", "", "toggleNight", messages::kNoUserSignedIn},
        MissingInput{"ReadingNobody", "", "", "", "goToBible", messages::kNoUserSignedIn}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AccountFlows, SignUpWritesTheInitialRecordInOrderThenHandsOverAfterTwoSeconds) {
    auto& a = install();
    a.fill("  Reader ", " reader@example.com\n", kPassword);
    ProfileViewController* first = a.profile();
    a.tap("signUpButton");
    // No world time has passed yet, so the account exists, and the record is written, before any
    // part of the 2.0 s wait.
    const std::string uid = a.uid();
    ASSERT_FALSE(uid.empty());
    EXPECT_TRUE(first->userIsSignedIn);

    // One write per key, in this order, with these types; nothing for highlights or history.
    const std::string base = "users/" + uid + "/";
    // Eleven writes in a fixed order. "selectedVerses/0" = "x" makes the stored selectedVerses an
    // array of one element, which the record read below confirms.
    std::vector<std::pair<std::string, Value>> expected = {
        {"night", false},          {"username", "Reader"},   {"email", "reader@example.com"},
        {"bottomNavigationMode", "Verse"}, {"currentBook", 1}, {"currentChapter", 1},
        {"currentVerse", 1},       {"currentPage", "profile"}, {"currentFontFamily", "Poppins-Regular"},
        {"currentFontSize", 18},   {"selectedVerses/0", "x"}};
    ASSERT_EQ(a.database->writes.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(a.database->writes[i].path, base + expected[i].first);
        EXPECT_EQ(a.database->writes[i].value, expected[i].second) << expected[i].first;
    }
    // Index 9 is currentFontSize in the list above. This checks the kind of the stored number as
    // well as its value.
    EXPECT_TRUE(a.database->writes[9].value.is_number_integer()) << "the font size is the whole number 18";
    Value record = a.record();
    EXPECT_TRUE(record["selectedVerses"].is_array());
    EXPECT_EQ(record["selectedVerses"], Value::array({"x"}));
    EXPECT_FALSE(record.contains("highlights"));
    EXPECT_FALSE(record.contains("history"));

    // The 1.9 s and 0.2 s steps bracket the 2.0 s delay: at 1.9 s nothing has moved, at 2.1 s the
    // hand-over has run.
    a.world_.advance(1.9);
    EXPECT_EQ(a.top(), first) << "the screen stays for 2.0 s";
    EXPECT_EQ(a.record()["currentPage"], "profile");
    a.world_.advance(0.2);
    // "bible" is written, the screen leaves, the root presents a new profile screen (the flag is
    // still false), whose record observer sends the reader on to the reading screen.
    EXPECT_EQ(a.screen(), "BibleViewController");
    EXPECT_TRUE(a.readingFlag());
    EXPECT_EQ(a.record()["currentPage"], "bible");
}

// Here signUp() is called directly, and the window drops every screen before the queue runs. Both
// the record and the later "bible" write must still arrive with no screen shown.
TEST_F(AccountFlows, ASignUpAnsweredAfterTheScreenHasGoneStillWritesTheRecordAndThePage) {
    auto& a = install();
    a.fill("Reader", "reader@example.com", kPassword);
    a.profile()->signUp();
    // The window lets go of every screen before the service answers.
    a.device->window().removeAllScreens();
    a.world_.runUntilIdle();
    const std::string uid = a.uid();
    ASSERT_FALSE(uid.empty());
    EXPECT_EQ(a.record()["username"], "Reader");
    EXPECT_EQ(a.record()["currentPage"], "profile");
    a.world_.advance(2.1);
    EXPECT_EQ(a.record()["currentPage"], "bible");
}

// Each case's alert is taken, which closes it, before the next fill. The service's description
// strings reach the reader unchanged.
TEST_F(AccountFlows, CreateUserErrorsAreShownUnchangedAndWriteNothing) {
    existingAccount("taken@example.com", kPassword);
    auto& a = install();
    struct Case {
        const char* email;
        const char* password;
        const char* description;
    } cases[] = {
        {"not an address", kPassword, services::auth_errors::kInvalidEmail},
        {"taken@example.com", kPassword, services::auth_errors::kEmailAlreadyInUse},
        {"new@example.com", "five5", services::auth_errors::kWeakPassword},
    };
    for (const Case& c : cases) {
        a.fill("Reader", c.email, c.password);
        a.tap("signUpButton");
        EXPECT_EQ(a.takeAlert(), c.description) << c.email;
    }
    // After three failed creations, 3 s pass to show that none of them scheduled a hand-over.
    a.world_.advance(3);
    EXPECT_EQ(a.screen(), "ProfileViewController");
    EXPECT_TRUE(a.database->writes.empty());
}

TEST_F(AccountFlows, SignInOfAnExistingAccountWritesNothingAndLeavesAfterTwoSeconds) {
    existingAccount("reader@example.com", kPassword);
    auto& a = install();
    a.fill("", "reader@example.com", kPassword);
    ProfileViewController* first = a.profile();
    a.tap("signInButton");
    EXPECT_FALSE(a.uid().empty());
    a.world_.advance(1.9);
    EXPECT_EQ(a.top(), first);
    // The screen that signed in does not start following the record. Only a screen loaded while
    // signed in does, as checked after the hand-over.
    EXPECT_FALSE(first->isObservingRecord());
    a.world_.advance(0.2);
    // The signed-in screen left; the root presented a new profile screen, which was loaded
    // with the reader signed in and so follows the record.
    ASSERT_NE(a.profile(), nullptr);
    EXPECT_TRUE(a.profile()->isObservingRecord());
    EXPECT_EQ(a.takeAlert(), "");
    // Only the new profile screen's observer wrote (night, back as it was): no sign-in write.
    for (auto& w : a.database->writes) EXPECT_EQ(w.path, "users/" + a.uid() + "/night");
}

TEST_F(AccountFlows, SignInFallsBackToSignUp) {
    existingAccount("taken@example.com", kPassword);
    auto& a = install();

    // A wrong password for an existing account meets the create-user error ...
    a.fill("Reader", "taken@example.com", "wrong password");
    // With the username field filled, the failed sign-in goes on to create an account. That meets
    // the taken address, so the reader sees the create-user error, not a wrong-password message.
    a.tap("signInButton");
    EXPECT_EQ(a.takeAlert(), services::auth_errors::kEmailAlreadyInUse);
    // ... or, with an empty username field, the sign-up's own check.
    a.fill("", "taken@example.com", "wrong password");
    a.tap("signInButton");
    EXPECT_EQ(a.takeAlert(), messages::kTypeUsernameEmailAndPassword);
    EXPECT_EQ(a.uid(), "");

    // An address without an account, all three fields filled: the account is made.
    a.fill("Newcomer", "new@example.com", kPassword);
    // A new address with all three fields filled goes the sign-up way: an account plus an initial
    // record carrying the typed username.
    a.tap("signInButton");
    ASSERT_FALSE(a.uid().empty());
    EXPECT_EQ(a.record()["username"], "Newcomer");
    a.world_.advance(2.1);
    EXPECT_EQ(a.record()["currentPage"], "bible");
    EXPECT_EQ(a.screen(), "BibleViewController");
}

// A signed-in reader on the profile screen of a device whose flag says profile.
class SignedInFlows : public AccountsTest {
protected:
    // The reader signs up, which ends on the reading screen. The fixture then clears the flag and
    // writes "profile" the way the reading screen's hand-over does, and dismisses the reading
    // screen by hand if that write alone has not brought the profile back.
    void SetUp() override {
        a = &install();
        a->signUp("Reader", "reader@example.com", kPassword);
        ASSERT_EQ(a->screen(), "BibleViewController");
        // Back to the profile screen, as the reading screen's hand-over does.
        a->device->userDefaults.setBool(accounts::kReadingScreenFlag, false);
        // This write goes through RecordingDatabase and is recorded, which is one reason the list
        // is cleared at the end.
        a->database->setValue("users/" + a->uid() + "/currentPage", "profile");
        a->world_.runUntilIdle();
        if (a->screen() == "BibleViewController") a->top()->dismiss(false);
        a->world_.runUntilIdle();
        ASSERT_EQ(a->screen(), "ProfileViewController");
        ASSERT_TRUE(a->profile()->isObservingRecord());
        // Tests count writes from zero, so the sign-up and fixture writes are dropped here.
        a->database->writes.clear();
    }
    Installation* a = nullptr;
};

TEST_F(SignedInFlows, TheFieldsFollowTheRecordButThePasswordFieldIsLeftAlone) {
    ProfileViewController& p = *a->profile();
    EXPECT_EQ(p.usernameTextField->text, "Reader");
    EXPECT_EQ(p.emailTextField->text, "reader@example.com");
    EXPECT_EQ(p.passwordTextField->text, "");
    p.passwordTextField->text = "typed";
    a->database->setValue("users/" + a->uid() + "/username", "Renamed");
    // A fractional size is stored on purpose: the screen must take 24.5 as it is, without
    // rounding.
    a->database->setValue("users/" + a->uid() + "/currentFontSize", 24.5);
    a->world_.runUntilIdle();
    EXPECT_EQ(p.usernameTextField->text, "Renamed");
    EXPECT_EQ(p.passwordTextField->text, "typed");
    EXPECT_EQ(p.currentFontSize, 24.5);
    EXPECT_EQ(p.usernameTextField->font, (platform::Font{"Poppins-Regular", 24.5}));
    // 24.5 × 14 = 343 points, the panel's height at this font size.
    EXPECT_DOUBLE_EQ(p.profile->frame.height, 24.5 * 14) << "the panel follows the font size";
}

TEST_F(SignedInFlows, SignOutClearsTheScreenLeavesTheRecordAndStopsFollowingIt) {
    ProfileViewController& p = *a->profile();
    const std::string uid = a->uid();
    // Non-default night, font family and size are set so that sign-out's return to the defaults
    // can be observed.
    a->database->setValue("users/" + uid + "/night", true);
    a->database->setValue("users/" + uid + "/currentFontFamily", "Iceland");
    a->database->setValue("users/" + uid + "/currentFontSize", 30);
    a->world_.runUntilIdle();
    ASSERT_TRUE(p.night);
    p.passwordTextField->text = kPassword;
    a->database->writes.clear();

    a->tap("signOutButton");
    EXPECT_EQ(a->takeAlert(), "");
    EXPECT_EQ(a->uid(), "");
    EXPECT_FALSE(p.userIsSignedIn);
    EXPECT_FALSE(p.night);
    EXPECT_EQ(p.toggleNight->title, "DAY");
    EXPECT_EQ(p.currentFontFamily, "Poppins-Regular");
    EXPECT_EQ(p.currentFontSize, 18);
    // The heading and the panel are laid out again for the default font, not left at 30 points.
    EXPECT_EQ(p.headingLabel->font, (platform::Font{"Poppins-Regular", 27}));
    EXPECT_DOUBLE_EQ(p.usernameTextField->frame.height, 36);
    // At the default size the panel is 18 × 14 = 252 points, against 30 × 14 = 420 for the size
    // set above.
    EXPECT_DOUBLE_EQ(p.profile->frame.height, 18 * 14);
    for (auto* field : {p.usernameTextField, p.emailTextField, p.passwordTextField}) EXPECT_EQ(field->text, "");
    EXPECT_EQ(a->screen(), "ProfileViewController") << "the screen stays";
    EXPECT_TRUE(a->database->writes.empty()) << "nothing is written at sign-out";
    EXPECT_FALSE(p.isObservingRecord());

    // A later change of the old record does not reach the signed-out screen.
    a->database->setValue("users/" + uid + "/username", "Elsewhere");
    a->database->setValue("users/" + uid + "/currentPage", "bible");
    a->world_.runUntilIdle();
    EXPECT_EQ(p.usernameTextField->text, "");
    EXPECT_EQ(a->screen(), "ProfileViewController");
    EXPECT_FALSE(a->readingFlag());
}

TEST_F(SignedInFlows, UpdateWritesTheEmailBeforeTheUsernameAndReportsARefusedAddress) {
    existingAccount("taken@example.com", kPassword);
    ProfileViewController& p = *a->profile();
    const std::string uid = a->uid();

    // A blank email refuses the update before anything is written.
    p.emailTextField->text = " ";
    a->tap("updateButton");
    EXPECT_EQ(a->takeAlert(), messages::kTypeUsernameAndEmail);
    EXPECT_TRUE(a->database->writes.empty());

    p.usernameTextField->text = "Second Name";
    p.emailTextField->text = "taken@example.com";
    a->tap("updateButton");
    ASSERT_GE(a->database->writes.size(), 2u);
    EXPECT_EQ(a->database->writes[0].path, "users/" + uid + "/email");
    EXPECT_EQ(a->database->writes[0].value, "taken@example.com");
    EXPECT_EQ(a->database->writes[1].path, "users/" + uid + "/username");
    EXPECT_EQ(a->takeAlert(), services::auth_errors::kEmailAlreadyInUse);
    EXPECT_EQ(a->record()["email"], "taken@example.com") << "the record keeps the new address";
    EXPECT_EQ(a->device->env().auth->currentUser()->email, "reader@example.com");

    // An address the service accepts changes the account's own email, with no alert.
    p.emailTextField->text = "moved@example.com";
    a->tap("updateButton");
    EXPECT_EQ(a->takeAlert(), "") << "an accepted change is not reported";
    EXPECT_EQ(a->device->env().auth->currentUser()->email, "moved@example.com");
}

TEST_F(AccountFlows, NightToggleFlipsTheStoredValueAndAMissingOneCountsAsDay) {
    // A reader who has just signed in to an account without a record: no observer yet.
    existingAccount("reader@example.com", kPassword);
    auto& a = install();
    a.fill("", "reader@example.com", kPassword);
    a.tap("signInButton");
    ProfileViewController& p = *a.profile();
    // A sign-in leaves the screen's state as it was until the next refresh.
    EXPECT_FALSE(p.userIsSignedIn);
    p.checkIfUserIsSignedIn();
    ASSERT_TRUE(p.userIsSignedIn);
    // existingAccount made only a sign-in account, so there is no record at all, and no night
    // value, yet.
    ASSERT_TRUE(a.record().is_null());

    // With night missing, the first toggle writes true: a missing value was read as day (false).
    a.tap("toggleNight");
    EXPECT_EQ(a.record()["night"], true);
    EXPECT_TRUE(p.night);
    EXPECT_EQ(p.toggleNight->title, "NIGHT");
    a.tap("toggleNight");
    EXPECT_EQ(a.record()["night"], false);
    EXPECT_EQ(p.toggleNight->title, "DAY");
    // Exactly the two toggle writes, both real booleans. No observer echoes them, because this
    // screen was loaded signed out.
    ASSERT_EQ(a.database->writes.size(), 2u);
    for (auto& w : a.database->writes) EXPECT_TRUE(w.value.is_boolean()) << w.path;
}

TEST_F(SignedInFlows, GoingOnToReadingSetsTheFlagWritesBibleAndTellsTheDelegate) {
    ProfileViewController& p = *a->profile();
    // Going on needs the root as delegate and the screen online, so both are asserted before the
    // tap.
    ASSERT_EQ(p.delegate, &a->root());
    ASSERT_TRUE(p.online);
    a->tap("goToBible");
    EXPECT_TRUE(a->readingFlag());
    ASSERT_FALSE(a->database->writes.empty());
    // The "bible" page write is the first write the tap makes. The root then switches its
    // identifier to the reading screen.
    EXPECT_EQ(a->database->writes[0].path, "users/" + a->uid() + "/currentPage");
    EXPECT_EQ(a->database->writes[0].value, "bible");
    EXPECT_EQ(a->root().identifier, "BibleViewController");
    EXPECT_EQ(a->screen(), "BibleViewController");
}

TEST_F(SignedInFlows, ARecordThatNamesTheReadingScreenSendsTheReaderOn) {
    a->database->setValue("users/" + a->uid() + "/currentPage", "bible");
    a->world_.runUntilIdle();
    EXPECT_TRUE(a->readingFlag());
    EXPECT_EQ(a->screen(), "BibleViewController");
}

TEST_F(AccountFlows, PasswordResetNeverTellsWhetherAnAddressHasAnAccountButReportsFailures) {
    existingAccount("reader@example.com", kPassword);
    auto& a = install();
    platform::headless::RecordingFileOpener files(a.device->env());
    std::vector<std::string> whereTheMailIs;
    // One address has an account and one has none. Both must get the same "sent" alert and the
    // same words about where the mail is.
    for (const char* address : {"reader@example.com", "nobody@example.com"}) {
        a.fill("", address, "");
        a.tap("resetPassword");
        EXPECT_EQ(a.takeAlert(), messages::kEmailSent) << address;
        // The mail stays on this computer: the reader is told where, in the same words either way.
        const platform::AlertController* next = a.device->window().currentAlert();
        ASSERT_NE(next, nullptr) << address;
        EXPECT_EQ(next->title, password_reset::kLocalMailTitle);
        whereTheMailIs.push_back(next->message);
        ASSERT_EQ(next->actions.size(), 2u);
        EXPECT_EQ(next->actions[0].title, password_reset::kOpenMail);
        EXPECT_EQ(next->actions[1].title, "OK");
        // "Open Mail" is chosen on each pass, so the file opener records one opening per request.
        a.device->chooseAlertAction(password_reset::kOpenMail);
    }
    const std::string outbox = (std::filesystem::path(dataDirectory()) / "outbox").string();
    EXPECT_EQ(whereTheMailIs[0], whereTheMailIs[1]);
    EXPECT_NE(whereTheMailIs[0].find(outbox), std::string::npos) << whereTheMailIs[0];
    // "Open Mail" opens the mail written for the request, or the outbox when it wrote none.
    ASSERT_EQ(files.openedFiles.size(), 2u);
    EXPECT_EQ(std::filesystem::path(files.openedFiles[0]).parent_path(), outbox);
    EXPECT_EQ(std::filesystem::path(files.openedFiles[0]).extension(), ".eml");
    EXPECT_EQ(files.openedFiles[1], outbox);
    // A malformed address is the one case the reset reports, with the service's error unchanged.
    a.fill("", "no address", "");
    a.tap("resetPassword");
    EXPECT_EQ(a.takeAlert(), services::auth_errors::kInvalidEmail);
}

TEST_F(AccountFlows, ThePasswordIsKeptInNoRecordNoFieldOfTheScreenAndNoFileAsPlainText) {
    auto& a = install();
    const std::string secret = "unmistakable-secret-42";
    a.fill("Reader", "reader@example.com", secret);
    ProfileViewController& p = *a.profile();
    a.tap("signUpButton");
    EXPECT_EQ(p.password, "") << "the screen lets go of the password once it is handed over";
    a.world_.advance(2.1);
    EXPECT_EQ(a.record().dump().find(secret), std::string::npos);
    // Every regular file under the data directory is scanned as raw bytes, so the secret must not
    // appear anywhere in stored form.
    for (auto& entry : std::filesystem::recursive_directory_iterator(dataDirectory())) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(bytes.find(secret), std::string::npos) << entry.path();
    }
}

TEST_F(AccountFlows, ASecondDeviceSignsInAndFindsTheSamePlace) {
    auto& a = install();
    a.signUp("Reader", "reader@example.com", kPassword);
    ASSERT_EQ(a.screen(), "BibleViewController");
    // Device a moves to book 43, chapter 3, so device b can be checked for the same place after
    // signing in.
    a.database->setValue("users/" + a.uid() + "/currentBook", 43);
    a.database->setValue("users/" + a.uid() + "/currentChapter", 3);
    a.world_.runUntilIdle();

    // The second installation shares the world and the services' data but has fresh user defaults,
    // so it starts on the profile screen.
    auto& b = install();
    ASSERT_EQ(b.screen(), "ProfileViewController");
    b.fill("", "reader@example.com", kPassword);
    b.tap("signInButton");
    b.world_.advance(2.1);
    EXPECT_EQ(b.uid(), a.uid());
    EXPECT_EQ(b.screen(), "BibleViewController");
    EXPECT_EQ(b.record()["currentBook"], 43);
    EXPECT_EQ(b.record()["currentChapter"], 3);
    EXPECT_EQ(b.record()["username"], "Reader") << "signing in wrote no second initial record";
}

}  // namespace
}  // namespace accounts_test
