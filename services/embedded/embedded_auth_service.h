#pragma once
// The account rules: accounts of one data directory, shared by every device in the process, or
// of lectio-server's database. Answers synchronously; the per-device client (EmbeddedAuthClient)
// delivers the answers through the main queue. docs/AUTH.md describes the rules and the tables.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/auth.h"
#include "services/embedded/account_table.h"
#include "services/embedded/credentials.h"
#include "services/embedded/data_file.h"
#include "services/embedded/password_reset_mail.h"
#include "services/embedded/sign_in_throttle.h"

namespace services::embedded {

struct AuthOutcome {
    std::optional<platform::AuthUser> user;
    std::optional<platform::AuthError> error;
};

class EmbeddedAuthService {
public:
    static constexpr double kResetTokenLifetime = 60 * 60;  // seconds: the mail says one hour

    // Sends a reset mail; the mail's path or address for the record, or nullopt when it
    // could not be sent.
    using MailDelivery = std::function<std::optional<std::string>(const ResetMail&)>;

    // Without a data file (or without libsodium) every operation answers the internal error.
    // Reset mails go into the data directory's outbox.
    EmbeddedAuthService(std::shared_ptr<DataFile> file, PasswordHashCost cost);
    // Accounts kept elsewhere (null: unavailable), mails delivered by `deliver`.
    EmbeddedAuthService(std::unique_ptr<AccountStore> store, PasswordHashCost cost, MailDelivery deliver);

    bool isAvailable() const { return table_ != nullptr; }

    // How a password is checked against a stored hash (passwordMatches); tests count the checks.
    using PasswordCheck = std::function<bool(std::string_view password, const std::string& hash)>;
    void checkPasswordsWith(PasswordCheck check) { checkPassword_ = std::move(check); }

    AuthOutcome createUser(std::string_view email, std::string_view password, double now);
    AuthOutcome signIn(std::string_view email, std::string_view password, double now);

    enum class Lookup { found, missing, unavailable };
    Lookup lookUp(const std::string& uid, platform::AuthUser& out);

    std::optional<platform::AuthError> changeEmail(const std::string& uid, std::string_view email);
    // An address without an account gets no mail and the same answer as one with an account.
    std::optional<platform::AuthError> sendPasswordReset(std::string_view email, double now);
    // Redeems a reset token from the mail: sets a new password and uses the token up.
    std::optional<platform::AuthError> resetPassword(std::string_view token, std::string_view newPassword, double now);

    // Where the reset mails' links lead: the code is added as the fragment ("lectio://reset",
    // the default, opens the app on this computer; lectio-server names its reset page). Empty:
    // the mail carries the code alone.
    void setResetLinkBase(std::string base) { resetLinkBase_ = std::move(base); }
    const std::string& resetLinkBase() const { return resetLinkBase_; }

    // For support tools; null when unavailable.
    AccountStore* accounts() { return table_.get(); }
    // The path of the mail written by the last reset request ("" when it wrote none), for
    // the app's "Open Mail", tests and tools.
    const std::string& lastMailPath() const { return lastMailPath_; }
    // The data directory's outbox, where the mails are written; "" for accounts kept elsewhere.
    std::string outboxDirectory() const { return file_ ? file_->outboxDirectory() : std::string(); }

private:
    std::optional<platform::AuthError> checkNewPassword(std::string_view password) const;

    std::shared_ptr<DataFile> file_;
    std::unique_ptr<AccountStore> table_;
    PasswordHashCost cost_;
    MailDelivery deliver_;
    PasswordCheck checkPassword_ = passwordMatches;
    SignInThrottle throttle_;
    std::string lastMailPath_;
    std::string resetLinkBase_ = "lectio://reset";
};

}  // namespace services::embedded
