/*
 * Applies the account rules on top of an AccountStore. Addresses are trimmed and checked, new
 * passwords are length-checked and hashed at the configured cost, and sign-in failures are counted
 * per address key by a throttle. One constructor builds an AccountTable on a data file and
 * delivers reset mail to its outbox. The other takes any store and a delivery function, and uses
 * the store's shared failure counter if it has one. With no store, or when libsodium cannot start,
 * table_ stays null: the operations report an internal error after their input checks, and lookUp
 * reports unavailable.
 */
#include "services/embedded/embedded_auth_service.h"

#include "services/auth_errors.h"
#include "services/embedded/email_address.h"
#include "services/embedded/password_reset_mail.h"
#include "services/password_reset.h"

namespace services::embedded {

namespace {

platform::AuthError error(const char* description) { return {description}; }

}  // namespace

EmbeddedAuthService::EmbeddedAuthService(std::shared_ptr<DataFile> file, PasswordHashCost cost)
    : file_(std::move(file)), cost_(cost) {
    // No table without libsodium, since nothing could be hashed or checked.
    if (file_ && credentialsAvailable()) table_ = std::make_unique<AccountTable>(file_->connection());
    // Writes the mail into the data directory's outbox and returns its path. An empty path means
    // it was not written, and sendPasswordReset turns that into an internal error.
    deliver_ = [this](const ResetMail& mail) -> std::optional<std::string> {
        std::string problem;
        std::string path = writeToOutbox(file_->outboxDirectory(), mail, problem);
        if (path.empty()) return std::nullopt;
        return path;
    };
}

EmbeddedAuthService::EmbeddedAuthService(std::unique_ptr<AccountStore> store, PasswordHashCost cost,
                                         MailDelivery deliver)
    : cost_(cost), deliver_(std::move(deliver)) {
    if (credentialsAvailable()) table_ = std::move(store);
    if (table_) throttle_.share(table_->sharedSignInFailures());
}

std::optional<platform::AuthError> EmbeddedAuthService::checkNewPassword(std::string_view password) const {
    if (auto problem = password_reset::passwordLengthProblem(password)) return platform::AuthError{std::move(*problem)};
    return std::nullopt;
}

AuthOutcome EmbeddedAuthService::createUser(std::string_view emailText, std::string_view password, double now) {
    const std::string email = trimmed(emailText);
    if (!isWellFormedEmail(email)) return {std::nullopt, error(auth_errors::kInvalidEmail)};
    if (!table_) return {std::nullopt, error(auth_errors::kInternalError)};
    // The throttle is checked before the store, so a blocked address costs no lookup.
    if (throttle_.isBlocked(emailKey(email), now)) return {std::nullopt, error(auth_errors::kTooManyRequests)};

    Account existing;
    switch (table_->findByEmail(email, existing)) {
        case AccountTable::Status::ok: return {std::nullopt, error(auth_errors::kEmailAlreadyInUse)};
        case AccountTable::Status::notFound: break;
        default: return {std::nullopt, error(auth_errors::kInternalError)};
    }
    // The password is checked after the address lookup, so an address already in use is reported
    // first.
    if (auto problem = checkNewPassword(password)) return {std::nullopt, problem};

    auto hash = hashPassword(password, cost_);
    if (!hash) return {std::nullopt, error(auth_errors::kInternalError)};
    Account account{randomUid(), email, *hash, now};
    // A uid collision is astronomically unlikely; one retry covers it.
    for (int attempt = 0; attempt < 2; ++attempt) {
        switch (table_->insert(account)) {
            case AccountTable::Status::ok: return {platform::AuthUser{account.uid, account.email}, std::nullopt};
            case AccountTable::Status::conflict:
                if (table_->findByEmail(email, existing) == AccountTable::Status::ok)
                    return {std::nullopt, error(auth_errors::kEmailAlreadyInUse)};
                account.uid = randomUid();
                break;
            default: return {std::nullopt, error(auth_errors::kInternalError)};
        }
    }
    // Reached after two conflicts in a row that were not the address.
    return {std::nullopt, error(auth_errors::kInternalError)};
}

AuthOutcome EmbeddedAuthService::signIn(std::string_view emailText, std::string_view password, double now) {
    const std::string email = trimmed(emailText);
    if (!isWellFormedEmail(email)) return {std::nullopt, error(auth_errors::kInvalidEmail)};
    if (!table_) return {std::nullopt, error(auth_errors::kInternalError)};
    const std::string key = emailKey(email);
    if (throttle_.isBlocked(key, now)) return {std::nullopt, error(auth_errors::kTooManyRequests)};
    dummyPasswordHash(cost_);  // made once, before any answer depends on it

    Account account;
    switch (table_->findByEmail(email, account)) {
        case AccountTable::Status::ok: break;
        case AccountTable::Status::notFound:
            // As long as a wrong password takes: the answer's time does not tell whether the
            // address has an account.
            checkPassword_(password, dummyPasswordHash(cost_));
            // An unknown address counts toward the block just as a wrong password does.
            throttle_.recordFailure(key, now);
            return {std::nullopt, error(auth_errors::kUserNotFound)};
        default: return {std::nullopt, error(auth_errors::kInternalError)};
    }
    if (!checkPassword_(password, account.passwordHash)) {
        throttle_.recordFailure(key, now);
        return {std::nullopt, error(auth_errors::kWrongPassword)};
    }
    throttle_.recordSuccess(key);
    return {platform::AuthUser{account.uid, account.email}, std::nullopt};
}

// missing means the store answered and has no such uid. unavailable covers a missing store and
// read errors, which the client answers with the remembered user.
EmbeddedAuthService::Lookup EmbeddedAuthService::lookUp(const std::string& uid, platform::AuthUser& out) {
    if (!table_) return Lookup::unavailable;
    Account account;
    switch (table_->findByUid(uid, account)) {
        case AccountTable::Status::ok: out = {account.uid, account.email}; return Lookup::found;
        case AccountTable::Status::notFound: return Lookup::missing;
        default: return Lookup::unavailable;
    }
}

std::optional<platform::AuthError> EmbeddedAuthService::changeEmail(const std::string& uid, std::string_view emailText) {
    const std::string email = trimmed(emailText);
    if (!isWellFormedEmail(email)) return error(auth_errors::kInvalidEmail);
    if (!table_) return error(auth_errors::kInternalError);
    switch (table_->changeEmail(uid, email)) {
        case AccountTable::Status::ok: return std::nullopt;
        case AccountTable::Status::conflict: return error(auth_errors::kEmailAlreadyInUse);
        case AccountTable::Status::notFound: return error(auth_errors::kUserNotFound);
        default: return error(auth_errors::kInternalError);
    }
}

std::optional<platform::AuthError> EmbeddedAuthService::sendPasswordReset(std::string_view emailText, double now) {
    // Cleared first, so a request that sends nothing leaves no earlier path behind.
    lastMailPath_.clear();
    const std::string email = trimmed(emailText);
    if (!isWellFormedEmail(email)) return error(auth_errors::kInvalidEmail);
    if (!table_) return error(auth_errors::kInternalError);
    Account account;
    switch (table_->findByEmail(email, account)) {
        case AccountTable::Status::ok: break;
        case AccountTable::Status::notFound: return std::nullopt;  // no mail, same answer
        default: return error(auth_errors::kInternalError);
    }
    const std::string token = randomToken();
    // With now 1000 the code expires at 1000 plus kResetTokenLifetime, and takeResetToken accepts
    // it only while now is still below that.
    const double expires = now + kResetTokenLifetime;
    // Only the token's hash is stored; the plain token goes out only in the mail.
    if (table_->addResetToken(tokenHash(token), account.uid, expires, now) != AccountTable::Status::ok)
        return error(auth_errors::kInternalError);
    // Without a link base the mail carries the code but no link.
    const std::string link = resetLinkBase_.empty() ? "" : password_reset::resetLink(resetLinkBase_, token);
    const auto sent = deliver_({account.email, token, now, expires, link});
    if (!sent) return error(auth_errors::kInternalError);
    lastMailPath_ = *sent;
    return std::nullopt;
}

std::optional<platform::AuthError> EmbeddedAuthService::resetPassword(std::string_view token,
                                                                      std::string_view newPassword, double now) {
    if (!table_) return error(auth_errors::kInternalError);
    // The new password is checked before the token is taken, so a password of the wrong length
    // does not use up the code.
    if (auto problem = checkNewPassword(newPassword)) return problem;
    std::string uid;
    // Trimmed, so whitespace pasted around the code does not change its hash.
    switch (table_->takeResetToken(tokenHash(trimmed(token)), now, uid)) {
        case AccountTable::Status::ok: break;
        case AccountTable::Status::notFound: return error(auth_errors::kInvalidResetToken);
        default: return error(auth_errors::kInternalError);
    }
    // The code is already used up here, so a failure below costs the user that code.
    auto hash = hashPassword(newPassword, cost_);
    if (!hash) return error(auth_errors::kInternalError);
    switch (table_->changePasswordHash(uid, *hash)) {
        case AccountTable::Status::ok: return std::nullopt;
        // The token named a uid that no longer has an account.
        case AccountTable::Status::notFound: return error(auth_errors::kUserNotFound);
        default: return error(auth_errors::kInternalError);
    }
}

}  // namespace services::embedded
