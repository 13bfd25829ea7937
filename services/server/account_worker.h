#pragma once
// The accounts thread of lectio-server: the embedded service's account rules over PostgreSQL,
// with the reset mails sent through the relay. Jobs run one after another on the thread;
// their outcomes are posted back to the network thread.
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "services/embedded/embedded_auth_service.h"
#include "services/server/mail_relay.h"
#include "services/server/pg_account_store.h"
#include "services/server/pg_worker.h"

namespace services::server {

struct ServerOptions;

// Lives on the accounts thread: the rules, their store and the throttle's memory.
class AccountWorker {
public:
    AccountWorker(std::string conninfo, embedded::PasswordHashCost cost, MailSettings mail)
        : cost_(cost), mail_(std::move(mail)), worker_(std::move(conninfo)) {}

    struct Outcome {
        std::optional<platform::AuthUser> user;
        std::optional<platform::AuthError> error;
        std::string token;      // a new session's token
        std::string tokenHash;  // the session the connection is signed in with
    };

    void run(std::function<Outcome(embedded::EmbeddedAuthService&, PgAccountStore&)> job,
             std::function<void(Outcome)> done, boost::asio::io_context& io) {
        worker_.submit([this, job = std::move(job), done = std::move(done), &io](PgConnection& connection) mutable {
            if (!service_) {
                auto store = std::make_unique<PgAccountStore>(connection);
                store_ = store.get();
                const MailSettings mail = mail_;
                service_ = std::make_unique<embedded::EmbeddedAuthService>(
                    std::move(store), cost_,
                    [mail](const embedded::ResetMail& m) { return deliverResetMail(mail, m); });
            }
            if (!connection.isOpen()) connection.reconnect();
            Outcome outcome = job(*service_, *store_);
            boost::asio::post(io, [done = std::move(done), outcome = std::move(outcome)]() mutable {
                done(std::move(outcome));
            });
        });
    }

private:
    embedded::PasswordHashCost cost_;
    MailSettings mail_;
    std::unique_ptr<embedded::EmbeddedAuthService> service_;
    PgAccountStore* store_ = nullptr;
    PgWorker worker_;  // last: stops before the rest goes
};


}  // namespace services::server
