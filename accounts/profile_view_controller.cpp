// The profile screen's basics: construction, its alert, the sign-in state and the reading of
// the three fields.
#include "accounts/profile_view_controller.h"
#include "platform/secret.h"

namespace accounts {

namespace {

// White space and line breaks removed at both ends.
std::string trimmed(const std::string& text) {
    // Only these six ASCII blanks are trimmed, so a field of nothing but blanks reads as empty and
    // the flows then ask for it again.
    const char* blanks = " \t\n\r\v\f";
    auto first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return {};
    auto last = text.find_last_not_of(blanks);
    // For "  ab \n", first is 2 and last is 3, so substr(2, 2) gives "ab".
    return text.substr(first, last - first + 1);
}

}  // namespace

ProfileViewController::ProfileViewController(platform::Environment& env) : Screen(env) {}

ProfileViewController::~ProfileViewController() {
    // The record observer's callbacks capture this without a liveness guard, so it is removed
    // before the object goes.
    stopObservingRecord();
    forgetPassword();
    if (passwordTextField) platform::wipeSecret(passwordTextField->text);
}

void ProfileViewController::alert(const std::string& alertText) {
    presentAlert(platform::okAlert("!", alertText), true);
}

void ProfileViewController::checkIfUserIsSignedIn() {
    auto user = env().auth ? env().auth->currentUser() : std::nullopt;
    uid = user ? user->uid : "";
    // The uid alone decides the signed-in state: no auth service or no current user gives an empty
    // uid and false.
    userIsSignedIn = !uid.empty();
    setStyle();
}

void ProfileViewController::getValues() {
    checkIfUserIsSignedIn();
    username = trimmed(usernameTextField->text);
    email = trimmed(emailTextField->text);
    // The previous password is overwritten before the new text replaces it.
    forgetPassword();
    password = trimmed(passwordTextField->text);
    checkIfUserIsSignedIn();
    setStyle();
}

void ProfileViewController::forgetPassword() { platform::wipeSecret(password); }

void ProfileViewController::setReadingScreenFlag() { env().userDefaults.setBool(kReadingScreenFlag, true); }

void ProfileViewController::stopObservingRecord() {
    if (recordObservation_ && env().database) env().database->removeObserver(recordObservation_);
    // Reset even without a database, so isObservingRecord() reports false and setValues() can
    // attach again.
    recordObservation_ = 0;
}

}  // namespace accounts
