#pragma once
// The profile screen: where a reader signs up, signs in and out, changes the user name and
// email address, asks for a password-reset mail, switches night mode and goes on to reading.
// The object owns the screen's state as the public fields below; its operations live in one
// source file per group:
//   profile_view_controller.cpp   construction, alert, sign-in state, reading the fields
//   profile_appearance.cpp        setStyle(): day and night, signed in and out
//   profile_layout.cpp            the views and their frames (the storyboard's equivalent)
//   account_flows.cpp             sign up, sign in, sign out, update, reset, night, go on
//   profile_record_observer.cpp   setValues(): the live observer of the reader's record
//   profile_startup.cpp           start-up, keyboard and Return key, connection state
//   profile_sync_status.cpp       the status line below the buttons, the strip's explanation
#include <memory>
#include <string>

#include "platform/database.h"
#include "platform/environment.h"
#include "platform/screen.h"
#include "platform/view.h"
#include "platform/window.h"
#include "syncstatus/status_observation.h"
#include "userdata/connection_state.h"

namespace accounts {

using platform::Color;

class ProfileViewControllerDelegate {
public:
    virtual ~ProfileViewControllerDelegate() = default;
    // `data`: the storyboard identifier of the screen to show next.
    virtual void presentViewControllerWithIdentifier(const std::string& data) = 0;
};

// The texts the screen shows in its alert.
namespace messages {
inline constexpr const char* kTypeUsernameEmailAndPassword = "please type username, email, and password";
inline constexpr const char* kTypeEmailAndPassword = "please type email and password";
inline constexpr const char* kTypeUsernameAndEmail = "please type username and email";
inline constexpr const char* kTypeEmail = "please type email";
inline constexpr const char* kNoUserSignedIn = "No user is signed in";
inline constexpr const char* kEmailSent = "Email sent.";
}  // namespace messages

// The key of the reading-screen flag in the device's user defaults.
inline constexpr const char* kReadingScreenFlag = "BibleViewController";

// A vertical placement: the panel's centre sits `constant` points below the root view's
// centre (negative is upwards).
struct LayoutConstraint {
    double constant = 0;
};

class ProfileViewController : public platform::Screen {
public:
    explicit ProfileViewController(platform::Environment& env);
    ~ProfileViewController() override;

    std::string storyboardIdentifier() const override { return "ProfileViewController"; }

    // ---- Views (owned by the root view; null until it loads) ----
    platform::View* background = nullptr;
    platform::View* profile = nullptr;  // the panel of the three fields
    LayoutConstraint constraint;
    platform::View* onlineIndicator = nullptr;
    platform::Label* headingLabel = nullptr;  // the application's name above the form
    platform::TextField* usernameTextField = nullptr;
    platform::TextField* emailTextField = nullptr;
    platform::TextField* passwordTextField = nullptr;
    platform::Button* signUpButton = nullptr;
    platform::Button* signInButton = nullptr;
    platform::Button* signOutButton = nullptr;
    platform::Button* updateButton = nullptr;
    platform::Button* toggleNight = nullptr;
    platform::Button* resetPassword = nullptr;
    platform::Button* goToBible = nullptr;
    // One line below the panel: where the reader's changes are ("All changes saved on ...").
    platform::Label* syncStatus = nullptr;

    // ---- Colours ----
    const Color whiteColor = Color::white();
    const Color blackColor = Color::black();
    const Color grayColor = Color::gray();

    // ---- Account state ----
    std::string uid;
    bool userIsSignedIn = false;
    std::string username;
    std::string email;
    std::string password;  // only between reading the field and handing it to the service
    bool night = false;
    std::string currentFontFamily = "Poppins-Regular";
    double currentFontSize = 18;
    std::string currentPage = "profile";
    bool online = false;
    platform::DatabaseReference ref;  // root of the database; invalid without one
    ProfileViewControllerDelegate* delegate = nullptr;  // not owned

    // ---- Basics (profile_view_controller.cpp) ----
    void alert(const std::string& alertText);
    void checkIfUserIsSignedIn();
    void getValues();

    // ---- Appearance (profile_appearance.cpp) ----
    void setStyle();

    // ---- Layout (profile_layout.cpp) ----
    void loadView() override;
    void viewDidLayoutSubviews() override;
    // Places every view from the root view's bounds, the font size and `constraint`.
    void layoutViews();

    // ---- Account flows (account_flows.cpp) ----
    void signUp();
    void signIn();
    void signOut();
    void update();
    // The interface actions; the sender is ignored.
    void signUpAction(platform::View* sender = nullptr) { signUp(); }
    void signInAction(platform::View* sender = nullptr) { signIn(); }
    void signOutAction(platform::View* sender = nullptr) { signOut(); }
    void updateAction(platform::View* sender = nullptr) { update(); }
    void resetPasswordAction(platform::View* sender = nullptr);
    void toggleNightAction(platform::View* sender = nullptr);
    void goToBibleAction(platform::View* sender = nullptr);
    // The record of a new account, one key at a time in its fixed order.
    static void writeInitialRecord(const platform::DatabaseReference& ref, const std::string& uid,
                                   const std::string& username, const std::string& email);

    // ---- Live record observer (profile_record_observer.cpp) ----
    void setValues();
    // Applies one value of the reader's record to the screen.
    void applyRecord(const platform::Value& record);
    bool isObservingRecord() const { return recordObservation_ != 0; }

    // ---- Start-up and keyboard (profile_startup.cpp) ----
    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;
    void viewWillDisappear(bool animated) override;
    void touchesBegan(const platform::TouchSet& touches) override;
    void touchesEnded(const platform::TouchSet& touches) override;
    void keyboardWillShowNotification(const platform::KeyboardNotification& notification);
    void keyboardDidHideNotification(const platform::KeyboardNotification& notification);
    void dismissKeyboard();
    void addDoneButtonOnKeyboard();
    void doneButtonAction();
    bool textFieldShouldReturn(platform::TextField& textField);
    void enterKey();
    void checkIfOnline();

    // ---- Sync status (profile_sync_status.cpp) ----
    // Follows where the changes go: the status line's text.
    void followSyncStatus();

private:
    // Record writes need a signed-in user and a database: nothing is written under "users/"
    // with an empty uid.
    bool canWriteRecord() const { return !uid.empty() && ref.isValid(); }
    void setReadingScreenFlag();
    // Hands over to the reading screen: the flag, the record's page, the delegate, dismissal.
    void goOnToReading();
    void stopObservingRecord();
    // Overwrites the password in memory before letting it go.
    void forgetPassword();
    // Runs `block` later only while this screen still exists.
    template <class F>
    auto whileAlive(F block) {
        return [alive = std::weak_ptr<int>(alive_), block = std::move(block)](auto&&... args) mutable {
            if (!alive.expired()) block(std::forward<decltype(args)>(args)...);
        };
    }

    static constexpr double kTapMovement = 10;  // points a tap may move
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    platform::ObservationHandle recordObservation_ = 0;
    platform::Point touchStart_;
    userdata::ConnectionState connection_;
    syncstatus::StatusObservation syncStatusObservation_;
};

}  // namespace accounts
