// The account operations of lectio-server: the embedded service's rules (EmbeddedAuthService)
// over accounts in PostgreSQL, run on the accounts thread, and the sign-in sessions whose
// tokens the clients keep (only their hashes are stored).
#include <boost/asio/post.hpp>

#include <chrono>

#include "services/auth_errors.h"
#include "services/embedded/embedded_auth_service.h"
#include "services/server/account_worker.h"
#include "services/server/sync_server.h"

namespace services::server {

namespace {

double now() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace


void SyncServer::handleAccount(const std::shared_ptr<WebSocketSession>& session, const sync::Request& request) {
    using Outcome = AccountWorker::Outcome;
    using Service = embedded::EmbeddedAuthService;
    const std::string uid = session->state.uid;
    const std::string currentTokenHash = session->state.tokenHash;

    std::function<Outcome(Service&, PgAccountStore&)> job;
    switch (request.op) {
        case sync::Op::signUp:
        case sync::Op::signIn: {
            const bool create = request.op == sync::Op::signUp;
            job = [create, email = request.email, password = request.password](Service& service, PgAccountStore& store) {
                const double t = now();
                auto outcome = create ? service.createUser(email, password, t) : service.signIn(email, password, t);
                Outcome out{outcome.user, outcome.error, {}, {}};
                if (out.user) {
                    out.token = embedded::randomToken();
                    out.tokenHash = embedded::tokenHash(out.token);
                    if (store.addSession(out.tokenHash, out.user->uid, t) != AccountStore::Status::ok) {
                        out.user.reset();
                        out.error = platform::AuthError{auth_errors::kInternalError};
                    }
                }
                return out;
            };
            break;
        }
        case sync::Op::resume:
            job = [token = request.token](Service& service, PgAccountStore& store) {
                Outcome out;
                const std::string hash = embedded::tokenHash(token);
                std::string owner;
                switch (store.findSession(hash, owner)) {
                    case AccountStore::Status::ok: break;
                    case AccountStore::Status::notFound:
                        out.error = platform::AuthError{sync::kInvalidCredential};
                        return out;
                    default: out.error = platform::AuthError{auth_errors::kInternalError}; return out;
                }
                platform::AuthUser user;
                switch (service.lookUp(owner, user)) {
                    case Service::Lookup::found:
                        out.user = user;
                        out.tokenHash = hash;
                        break;
                    case Service::Lookup::missing: out.error = platform::AuthError{sync::kInvalidCredential}; break;
                    case Service::Lookup::unavailable:
                        out.error = platform::AuthError{auth_errors::kInternalError};
                        break;
                }
                return out;
            };
            break;
        case sync::Op::sendPasswordReset:
            job = [email = request.email](Service& service, PgAccountStore&) {
                return Outcome{std::nullopt, service.sendPasswordReset(email, now()), {}, {}};
            };
            break;
        case sync::Op::signOut:
            if (uid.empty()) return refuse(*session, request, auth_errors::kNoCurrentUser);
            job = [currentTokenHash](Service&, PgAccountStore& store) {
                Outcome out;
                if (store.revokeSession(currentTokenHash) != AccountStore::Status::ok)
                    out.error = platform::AuthError{auth_errors::kInternalError};
                return out;
            };
            break;
        case sync::Op::updateEmail:
            if (uid.empty()) return refuse(*session, request, auth_errors::kNoCurrentUser);
            job = [uid, email = request.email](Service& service, PgAccountStore&) {
                return Outcome{std::nullopt, service.changeEmail(uid, email), {}, {}};
            };
            break;
        default: return refuse(*session, request, sync::kPermissionDenied);
    }

    session->state.busy = true;
    std::weak_ptr<WebSocketSession> weak = session;
    accounts_->run(std::move(job),
                   [this, weak, request, epoch = epoch_](Outcome outcome) {
                       auto session = weak.lock();
                       if (!session || !session->isOpen()) return;
                       if (epoch != epoch_) return;  // the database went away meanwhile; the session is closing
                       sync::Response response;
                       response.re = request.id;
                       if (outcome.error) {
                           response = sync::failure(request.id, outcome.error->description);
                       } else if (outcome.user) {
                           response.uid = outcome.user->uid;
                           response.email = outcome.user->email;
                           if (!outcome.token.empty()) response.token = outcome.token;
                           signedIn(*session, outcome.user->uid, outcome.tokenHash);
                       } else if (request.op == sync::Op::signOut) {
                           signedIn(*session, "", "");
                       }
                       answer(*session, response);
                       finishRequest(session);
                   },
                   io_);
}

void SyncServer::signedIn(WebSocketSession& session, const std::string& uid, const std::string& tokenHash) {
    if (!session.state.observations.empty()) cancelObservations(session, sync::kPermissionDenied);
    const std::string previous = session.state.uid;
    session.state.uid = uid;
    session.state.tokenHash = tokenHash;
    if (!uid.empty()) ++connectionsOf_[uid];
    if (!previous.empty() && --connectionsOf_[previous] == 0) {
        connectionsOf_.erase(previous);
        forgetIfUnused(previous);
    }
}

}  // namespace services::server
