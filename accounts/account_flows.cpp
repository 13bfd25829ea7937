// The account flows of the profile screen: sign up (with the initial record), sign in with its
// fall-back to sign-up (for an answer about the account, never for a failure of the service),
// sign out, update, password reset, the night toggle and going on to the reading screen. Every
// flow but the last two starts by reading the fields.
#include "accounts/profile_view_controller.h"
#include "password_reset/local_mail_alert.h"
#include "platform/secret.h"
#include "services/auth_errors.h"
#include "userdata/record_paths.h"
#include "userdata/record_values.h"

namespace accounts {

namespace {

// The pause between a successful sign-up or sign-in and the screen's leaving.
constexpr double kHandOverDelay = 2.0;

// Runs `done` however the enclosing flow ends.
template <class F>
struct AtExit {
    F done;
    ~AtExit() { done(); }
};
template <class F>
AtExit(F) -> AtExit<F>;

// Failures of the service rather than answers about the account.
bool isServiceFailure(const std::string& description) {
    for (const char* failure : {services::auth_errors::kNetworkError, services::auth_errors::kInternalError,
                                services::auth_errors::kInvalidApiKey, services::auth_errors::kKeychainError,
                                services::database_errors::kServiceUnavailable})
        if (description == failure) return true;
    return false;
}

}  // namespace

void ProfileViewController::writeInitialRecord(const platform::DatabaseReference& ref, const std::string& uid,
                                               const std::string& username, const std::string& email) {
    if (uid.empty() || !ref.isValid()) return;
    auto key = [&](const char* suffix) { return ref.child(userdata::recordPath(uid, suffix)); };
    key(userdata::kNight).setValue(false);
    key(userdata::kUsername).setValue(username);
    key(userdata::kEmail).setValue(email);
    key(userdata::kBottomNavigationMode).setValue("Verse");
    key(userdata::kCurrentBook).setValue(1);
    key(userdata::kCurrentChapter).setValue(1);
    key(userdata::kCurrentVerse).setValue(1);
    key(userdata::kCurrentPage).setValue("profile");
    key(userdata::kCurrentFontFamily).setValue("Poppins-Regular");
    key(userdata::kCurrentFontSize).setValue(18);  // a whole number, not 18.0
    ref.child(userdata::recordPath(uid, userdata::kSelectedVerses) + "/0").setValue("x");
}

void ProfileViewController::signUp() {
    getValues();
    AtExit letGoOfPassword{[this] { forgetPassword(); }};
    if (username.empty() || email.empty() || password.empty()) {
        alert(messages::kTypeUsernameEmailAndPassword);
        return;
    }
    if (!env().auth) return;
    platform::Environment& device = env();
    // The record is written and the page handed over even if the screen has gone by the time
    // the answer arrives; only what touches the screen waits for it to exist.
    auto alive = std::weak_ptr<int>(alive_);
    device.auth->createUser(email, password, [this, alive, &device, name = username, address = email](
                                                 const std::optional<platform::AuthUser>& user,
                                                 const std::optional<platform::AuthError>& error) {
        const bool screenExists = !alive.expired();
        if (screenExists) checkIfUserIsSignedIn();
        if (error || !user) {
            if (screenExists) alert(error ? error->description : services::auth_errors::kInternalError);
            return;
        }
        // The uid as the answer gives it; nothing is written for an empty one.
        const std::string newUid = screenExists ? uid : user->uid;
        platform::DatabaseReference root =
            device.database ? platform::DatabaseReference(*device.database) : platform::DatabaseReference{};
        writeInitialRecord(root, newUid, screenExists ? username : name, screenExists ? email : address);
        if (screenExists) userIsSignedIn = true;
        device.mainQueue.asyncAfter(kHandOverDelay, [this, alive, &device, newUid] {
            if (!newUid.empty() && device.database)
                device.database->setValue(userdata::recordPath(newUid, userdata::kCurrentPage), "bible");
            if (!alive.expired()) dismiss(false);
        });
    });
}

void ProfileViewController::signIn() {
    getValues();
    AtExit letGoOfPassword{[this] { forgetPassword(); }};
    if (email.empty() || password.empty()) {
        alert(messages::kTypeEmailAndPassword);
        return;
    }
    if (!env().auth) return;
    env().auth->signIn(email, password, whileAlive([this](const std::optional<platform::AuthUser>& user,
                                                          const std::optional<platform::AuthError>& error) {
        if (error || !user) {
            const std::string failure = error ? error->description : services::auth_errors::kInternalError;
            // A service that could not be reached or failed says nothing about the account: that
            // is shown as it is, never taken for a new reader.
            if (isServiceFailure(failure)) {
                alert(failure);
                return;
            }
            // The answer about the account is never shown: the reader may be new here.
            signUp();
            return;
        }
        env().mainQueue.asyncAfter(kHandOverDelay, whileAlive([this] { dismiss(false); }));
    }));
}

void ProfileViewController::signOut() {
    if (!userIsSignedIn) {
        alert(messages::kNoUserSignedIn);
        return;
    }
    getValues();
    forgetPassword();
    std::optional<platform::AuthError> error = env().auth ? env().auth->signOut() : std::nullopt;
    checkIfUserIsSignedIn();
    if (error) alert(error->description);
    // The record of the reader who left is no longer followed.
    if (!userIsSignedIn) stopObservingRecord();
    night = false;
    checkIfUserIsSignedIn();
    usernameTextField->text.clear();
    emailTextField->text.clear();
    platform::wipeSecret(passwordTextField->text);
    currentFontFamily = "Poppins-Regular";
    currentFontSize = 18;
    setStyle();
    layoutViews();  // the heading and the panel's rows are sized by the font
}

void ProfileViewController::update() {
    if (!userIsSignedIn) {
        alert(messages::kNoUserSignedIn);
        return;
    }
    getValues();
    forgetPassword();
    if (username.empty() || email.empty()) {
        alert(messages::kTypeUsernameAndEmail);
        return;
    }
    if (canWriteRecord()) {
        ref.child(userdata::recordPath(uid, userdata::kEmail)).setValue(email);
        ref.child(userdata::recordPath(uid, userdata::kUsername)).setValue(username);
    }
    if (env().auth && env().auth->currentUser()) {
        // The record keeps the new address either way; a refusal is reported.
        env().auth->updateEmail(email, whileAlive([this](const std::optional<platform::AuthError>& error) {
            if (error) alert(error->description);
        }));
    }
}

void ProfileViewController::resetPasswordAction(platform::View*) {
    getValues();
    forgetPassword();
    if (email.empty()) {
        alert(messages::kTypeEmail);
        return;
    }
    if (!env().auth) return;
    env().auth->sendPasswordReset(email, whileAlive([this](const std::optional<platform::AuthError>& error) {
        // Whether the address has an account is never revealed; a failure of the service is.
        if (!error || error->description == services::auth_errors::kUserNotFound) {
            alert(messages::kEmailSent);
            // A mail that stays on this computer: where it is, and a way to open it.
            if (auto whereTheMailIs = password_reset::localMailAlert(env())) presentAlert(*whereTheMailIs, true);
        } else
            alert(error->description);
    }));
}

void ProfileViewController::toggleNightAction(platform::View*) {
    if (!userIsSignedIn) {
        alert(messages::kNoUserSignedIn);
        return;
    }
    if (!canWriteRecord()) return;
    const std::string readUid = uid;
    ref.child(userdata::userRecord(uid))
        .observeSingleEvent(whileAlive([this, readUid](const platform::Value& record) {
                                night = userdata::readFlag(record, "night", false);
                                night = !night;
                                setStyle();
                                if (!readUid.empty())
                                    ref.child(userdata::recordPath(readUid, userdata::kNight)).setValue(night);
                            }),
                            whileAlive([this](const platform::DatabaseError& error) { alert(error.description); }));
}

void ProfileViewController::goToBibleAction(platform::View*) {
    if (!userIsSignedIn) {
        alert(messages::kNoUserSignedIn);
        return;
    }
    goOnToReading();
}

void ProfileViewController::goOnToReading() {
    setReadingScreenFlag();
    // The record names the page the reader is going to.
    if (online && canWriteRecord()) ref.child(userdata::recordPath(uid, userdata::kCurrentPage)).setValue("bible");
    if (delegate) delegate->presentViewControllerWithIdentifier("BibleViewController");
    currentPage = "bible";
    stopObservingRecord();
    dismiss(false);
}

}  // namespace accounts
