/*
 * Adapts the shared EmbeddedAuthService to one device. Each request copies its arguments into a
 * closure that runs later on the device's main queue, calls the service with the clock's time and
 * reports through the completion. A successful createUser or signIn writes the uid and address
 * into user defaults. currentUser reads them back and checks them against the store, and signOut
 * only removes them. Password copies are wiped once the service has used them.
 */
#include "services/embedded/embedded_auth_client.h"

#include "platform/secret.h"
#include "services/auth_errors.h"

namespace services::embedded {


// owner is only held for as long as this client lives.
EmbeddedAuthClient::EmbeddedAuthClient(std::shared_ptr<EmbeddedAuthService> service, platform::MainQueue& mainQueue,
                                       platform::Clock& clock, platform::UserDefaults& userDefaults,
                                       std::shared_ptr<const void> owner)
    : owner_(std::move(owner)),
      service_(std::move(service)), mainQueue_(mainQueue), clock_(clock), userDefaults_(userDefaults) {}

std::optional<platform::AuthUser> EmbeddedAuthClient::currentUser() const {
    auto uid = userDefaults_.stringForKey(kUidKey);
    // An absent or empty stored uid means nobody is signed in.
    if (!uid || uid->empty()) return std::nullopt;
    platform::AuthUser user;
    switch (service_->lookUp(*uid, user)) {
        case EmbeddedAuthService::Lookup::found: return user;
        case EmbeddedAuthService::Lookup::missing: return std::nullopt;
        // The store could not be read: the remembered uid is returned with the remembered address,
        // or an empty one if none was stored.
        case EmbeddedAuthService::Lookup::unavailable: break;
    }
    return platform::AuthUser{*uid, userDefaults_.stringForKey(kEmailKey).value_or("")};
}

void EmbeddedAuthClient::remember(const platform::AuthUser& user) {
    userDefaults_.setString(kUidKey, user.uid);
    userDefaults_.setString(kEmailKey, user.email);
}

void EmbeddedAuthClient::later(std::function<void()> work) {
    // The closure holds only a weak reference to alive_, which is destroyed with this client, so
    // work queued for a destroyed client is dropped instead of using a dangling this.
    mainQueue_.async([alive = std::weak_ptr(alive_), work = std::move(work)] {
        if (!alive.expired()) work();
    });
}

void EmbeddedAuthClient::createUser(const std::string& email, const std::string& password,
                                    platform::AuthCompletion completion) {
    // The password is copied because the caller's string may be gone by the time the queue runs
    // this.
    later([this, email, password = std::string(password), completion = std::move(completion)]() mutable {
        AuthOutcome outcome = service_->createUser(email, password, clock_.now());
        platform::wipeSecret(password);  // the copy goes once the service has used it
        if (outcome.user) remember(*outcome.user);
        // The completion gets the user on success and the error otherwise, and may be empty.
        if (completion) completion(outcome.user, outcome.error);
    });
}

void EmbeddedAuthClient::signIn(const std::string& email, const std::string& password,
                                platform::AuthCompletion completion) {
    later([this, email, password = std::string(password), completion = std::move(completion)]() mutable {
        AuthOutcome outcome = service_->signIn(email, password, clock_.now());
        platform::wipeSecret(password);  // the copy goes once the service has used it
        if (outcome.user) remember(*outcome.user);
        if (completion) completion(outcome.user, outcome.error);
    });
}

std::optional<platform::AuthError> EmbeddedAuthClient::signOut() {
    // Only this device forgets the user; the account stays, and nothing here can fail.
    userDefaults_.removeKey(kUidKey);
    userDefaults_.removeKey(kEmailKey);
    return std::nullopt;
}

void EmbeddedAuthClient::updateEmail(const std::string& email, platform::AuthErrorCompletion completion) {
    later([this, email, completion = std::move(completion)] {
        std::optional<platform::AuthError> error;
        if (auto user = currentUser()) {
            error = service_->changeEmail(user->uid, email);
            if (!error) {
                // Reads the account back so the remembered address is the trimmed form the service
                // stored, not the text passed in.
                if (auto updated = currentUser()) remember(*updated);
            }
        } else {
            error = platform::AuthError{auth_errors::kNoCurrentUser};
        }
        if (completion) completion(error);
    });
}

void EmbeddedAuthClient::sendPasswordReset(const std::string& email, platform::AuthErrorCompletion completion) {
    later([this, email, completion = std::move(completion)] {
        auto error = service_->sendPasswordReset(email, clock_.now());
        // The service is shared by the process's devices: the mail is this request's only now.
        lastMail_ = service_->lastMailPath();
        if (completion) completion(error);
    });
}

void EmbeddedAuthClient::resetPassword(const std::string& code, const std::string& newPassword,
                                       platform::AuthErrorCompletion completion) {
    later([this, code, password = newPassword, completion = std::move(completion)]() mutable {
        auto error = service_->resetPassword(code, password, clock_.now());
        platform::wipeSecret(password);
        if (completion) completion(error);
    });
}

std::optional<platform::LocalResetMail> EmbeddedAuthClient::localResetMail() const {
    const std::string outbox = service_->outboxDirectory();
    // An empty outbox path means there is no local mail to point at.
    if (outbox.empty()) return std::nullopt;
    return platform::LocalResetMail{outbox, lastMail_};
}

}  // namespace services::embedded
