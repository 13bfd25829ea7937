#pragma once
// The accounts side of lectio-server: the embedded service's account rules over PostgreSQL, run
// off the network thread, with their outcomes posted back to it.
//
// Two lanes, so that nothing quick waits behind password hashing (Argon2id takes a tenth of a
// second and 64 MiB per hash): sign-up and sign-in run on a small pool of `hashingThreads`;
// resume, sign-out, the reset request, the address change and the sessions' upkeep run on a
// thread of their own. Reset mails are handed to the mail sender and go out after the answer.
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "services/embedded/embedded_auth_service.h"
#include "services/server/mail_relay.h"
#include "services/server/pg_account_store.h"
#include "services/server/pg_worker.h"

namespace services::server {

class AccountWorker {
public:
    enum class Lane { hashing, quick };

    AccountWorker(std::string conninfo, embedded::PasswordHashCost cost, MailSettings mail, std::size_t hashingThreads)
        : cost_(cost), resetLinkBase_(mail.resetLinkBase), mail_(std::move(mail)), quick_(conninfo, {}, 1), hashing_(conninfo, {}, hashingThreads) {}

    struct Outcome {
        std::optional<platform::AuthUser> user;
        std::optional<platform::AuthError> error;
        std::string token;      // a new session's token
        std::string tokenHash;  // the session the connection is signed in with
        std::vector<std::string> sessions;  // the sessions' upkeep: those that still exist
    };
    using Job = std::function<Outcome(embedded::EmbeddedAuthService&, PgAccountStore&)>;

    void run(Lane lane, Job job, std::function<void(Outcome)> done, boost::asio::io_context& io) {
        (lane == Lane::hashing ? hashing_ : quick_)
            .submit([this, job = std::move(job), done = std::move(done), &io](PgConnection& connection) mutable {
                // As the store's connection: a transaction a failure left open is rolled back, and a
                // connection PostgreSQL ended (a restart) is made again, before the request.
                connection.ensureReady();
                Context& context = contextOf(connection);
                Outcome outcome = job(*context.service, *context.store);
                boost::asio::post(io, [done = std::move(done), outcome = std::move(outcome)]() mutable {
                    done(std::move(outcome));
                });
            });
    }

private:
    // Each thread's own rules over its own connection (the rules keep no shared state in
    // memory: failed sign-ins are counted in the database).
    struct Context {
        std::unique_ptr<embedded::EmbeddedAuthService> service;
        PgAccountStore* store = nullptr;
    };
    Context& contextOf(PgConnection& connection) {
        std::lock_guard lock(mutex_);
        Context& context = contexts_[&connection];
        if (!context.service) {
            auto store = std::make_unique<PgAccountStore>(connection);
            context.store = store.get();
            context.service = std::make_unique<embedded::EmbeddedAuthService>(
                std::move(store), cost_, [this](const embedded::ResetMail& mail) {
                    mail_.post(mail);
                    return std::optional<std::string>("queued");
                });
            context.service->setResetLinkBase(resetLinkBase_);
        }
        return context;
    }

    embedded::PasswordHashCost cost_;
    std::string resetLinkBase_;
    MailSender mail_;
    std::mutex mutex_;
    std::map<PgConnection*, Context> contexts_;
    PgWorker quick_;    // the workers stop first, before what they use goes
    PgWorker hashing_;
};

}  // namespace services::server
