// Redeeming a reset code for the reset page (reset_page/): the account rules on the accounts'
// hashing lane. A new password ends every session of the account in the same transaction and
// announces it, so every server process (this one too, through its listener) signs those
// connections out.
#include <chrono>

#include "services/auth_errors.h"
#include "services/server/account_worker.h"
#include "services/server/sync_server.h"

namespace services::server {

void SyncServer::redeemResetCode(const std::string& client, const std::string& code, const std::string& password,
                                 std::function<void(std::optional<std::string>)> done) {
    if (!accounts_) return done(std::string(auth_errors::kInternalError));
    // A redeemed code costs a password hash, like a sign-in: it draws on the client's allowance
    // of account requests, whichever endpoint they come through.
    const double steady = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    if (!clientLimiter_.allow(client, steady)) return done(std::string(auth_errors::kTooManyRequests));
    accounts_->run(
        AccountWorker::Lane::hashing,
        [code, password](embedded::EmbeddedAuthService& service, PgAccountStore&) {
            const double now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
            AccountWorker::Outcome out;
            out.error = service.resetPassword(code, password, now);
            return out;
        },
        [done = std::move(done)](AccountWorker::Outcome outcome) {
            done(outcome.error ? std::optional<std::string>(outcome.error->description) : std::nullopt);
        },
        io_);
}

}  // namespace services::server
