// The account operations of lectio-server: the embedded service's rules (EmbeddedAuthService)
// over accounts in PostgreSQL, run off the network thread (AccountWorker), the limits on how
// often they may be asked for, and the sign-in sessions whose tokens the clients keep (only
// their hashes are stored) and whose end reaches every connection that holds them.
#include <boost/asio/post.hpp>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <set>

#include "services/auth_errors.h"
#include "services/embedded/email_address.h"
#include "services/embedded/embedded_auth_service.h"
#include "services/server/account_worker.h"
#include "services/server/sync_server.h"

namespace services::server {

namespace {

// Wall-clock seconds since the epoch as a double: the time stamped on sessions and accounts in the
// store. The limiters use steadyNow instead, whose clock does not jump when the system time is
// set.
double now() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

double steadyNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The event sent to a connection whose sign-in was ended from elsewhere. It carries
// kInvalidCredential, the same error a resume with an unknown token gets.
sync::Event sessionEndedEvent() {
    sync::Event event;
    event.kind = sync::Event::Kind::sessionEnded;
    event.error = sync::kInvalidCredential;
    return event;
}

}  // namespace

// Sign-up, sign-in, the reset mail and the address change cost hashing, mail or an answer that
// tells something about an address: each is limited per client and per address (the account
// for an address change, whose "already in use" would otherwise test addresses for free).
bool SyncServer::withinAccountLimits(const WebSocketSession& session, const sync::Request& request) {
    // The client limit is checked first. When it refuses, the address limiter is not charged at
    // all.
    const double t = steadyNow();
    if (!clientLimiter_.allow(clientAddressOf(session), t)) return false;
    // The op's name is put in front of the subject, so each operation is counted on its own per
    // address or account. The address key is cut to 320 characters, so a very long typed address
    // still makes a key of bounded length.
    const std::string subject = request.op == sync::Op::updateEmail
                                    ? "account " + session.state.uid
                                    : "address " + embedded::emailKey(embedded::trimmed(request.email)).substr(0, 320);
    return addressLimiter_.allow(std::string(sync::opName(request.op)) + " " + subject, t);
}

// Checks that the op may run, then builds one worker job per op and picks its lane. The job runs
// off this thread. The completion comes back on io_, where it drops a closed or outdated
// connection, turns a resume that raced with a session's end into a refusal, updates the
// connection's sign-in and answers.
void SyncServer::handleAccount(const std::shared_ptr<WebSocketSession>& session, const sync::Request& request) {
    using Outcome = AccountWorker::Outcome;
    using Service = embedded::EmbeddedAuthService;
    using Lane = AccountWorker::Lane;
    // These are copied now because the jobs capture them by value and run on another thread while
    // the connection's state may change.
    const std::string uid = session->state.uid;
    const std::string currentTokenHash = session->state.tokenHash;
    const double idle = options_.sessionIdleSeconds;

    // Sign-out and the address change need a signed-in connection. Sign-up, sign-in, resume and
    // the reset request do not.
    if ((request.op == sync::Op::signOut || request.op == sync::Op::updateEmail) && uid.empty())
        return refuse(*session, request, auth_errors::kNoCurrentUser);
    // Only resume and sign-out skip the limits. Any other op, even one the switch below refuses as
    // unknown, is counted first.
    if (request.op != sync::Op::resume && request.op != sync::Op::signOut && !withinAccountLimits(*session, request))
        return refuse(*session, request, auth_errors::kTooManyRequests);

    AccountWorker::Job job;
    // Every op except sign-up and sign-in runs on the quick lane.
    Lane lane = Lane::quick;
    switch (request.op) {
        case sync::Op::signUp:
        case sync::Op::signIn: {
            lane = Lane::hashing;
            const bool create = request.op == sync::Op::signUp;
            job = [create, email = request.email, password = request.password](Service& service, PgAccountStore& store) {
                const double t = now();
                auto outcome = create ? service.createUser(email, password, t) : service.signIn(email, password, t);
                // If the session row cannot be stored, the answer becomes an internal error rather
                // than a sign-in the client could not resume. The token itself goes only to the
                // client; the store keeps its hash.
                Outcome out{outcome.user, outcome.error, {}, {}, {}};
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
            job = [token = request.token, idle](Service& service, PgAccountStore& store) {
                Outcome out;
                // The token is hashed before lookup because only hashes are stored. A token that
                // is unknown or idle longer than `idle`, and an owner that is gone, both give
                // kInvalidCredential. Any other store or lookup failure gives kInternalError.
                const std::string hash = embedded::tokenHash(token);
                std::string owner;
                switch (store.findSession(hash, now(), idle, owner)) {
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
                        // The hash is returned so the completion can check endedSince and record
                        // the session on the connection.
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
            // The mail goes out after the answer (MailSender): the answer is the same, and as
            // quick, whether the address has an account or the relay is down.
            job = [email = request.email](Service& service, PgAccountStore&) {
                return Outcome{std::nullopt, service.sendPasswordReset(email, now()), {}, {}, {}};
            };
            break;
        case sync::Op::signOut:
            // This revokes the hash the connection held when the request arrived, not whatever it
            // holds when the job runs.
            job = [currentTokenHash](Service&, PgAccountStore& store) {
                Outcome out;
                if (store.revokeSession(currentTokenHash) != AccountStore::Status::ok)
                    out.error = platform::AuthError{auth_errors::kInternalError};
                return out;
            };
            break;
        case sync::Op::updateEmail:
            job = [uid, email = request.email](Service& service, PgAccountStore&) {
                return Outcome{std::nullopt, service.changeEmail(uid, email), {}, {}, {}};
            };
            break;
        // An unknown op is refused only here, after the limits above have already counted it.
        default: return refuse(*session, request, sync::kPermissionDenied);
    }

    // While accountRequestsRunning_ is above zero, sessionsEnded records each ending in
    // recentlyEnded_. The last request to finish clears that list.
    session->state.busy = true;
    ++accountRequestsRunning_;
    std::weak_ptr<WebSocketSession> weak = session;
    accounts_->run(
        lane, std::move(job),
        [this, weak, request, epoch = epoch_, heardBefore = endingsHeard_, currentTokenHash](Outcome outcome) {
            // The count is lowered before any early return, so a closed connection still releases
            // its share.
            if (--accountRequestsRunning_ == 0) recentlyEnded_.clear();
            auto session = weak.lock();
            if (!session || !session->isOpen()) return;
            if (epoch != epoch_) return;  // the database went away meanwhile; the session is closing
            // A session that ended while its token was being looked up stays ended.
            if (request.op == sync::Op::resume && outcome.user &&
                endedSince(heardBefore, outcome.tokenHash, outcome.user->uid)) {
                outcome.user.reset();
                outcome.error = platform::AuthError{sync::kInvalidCredential};
            }
            sync::Response response;
            response.re = request.id;
            // An error wins. Otherwise a user means a sign-in, and only sign-up and sign-in carry
            // a new token. A sign-out signs the connection out. The reset request and the address
            // change get a bare answer with re set.
            if (outcome.error) {
                response = sync::failure(request.id, outcome.error->description);
            } else if (outcome.user) {
                response.uid = outcome.user->uid;
                response.email = outcome.user->email;
                if (!outcome.token.empty()) response.token = outcome.token;
                signedIn(*session, outcome.user->uid, outcome.tokenHash);
            } else if (request.op == sync::Op::signOut) {
                signedIn(*session, "", "");
                // Every other connection on this token hears of it at once (and the other
                // processes through the announcement).
                sessionsEnded(false, currentTokenHash);
            }
            answer(*session, response);
            finishRequest(session);
        },
        io_);
}

// Cancels any observations, then moves the connection's count from the previous uid to the new
// one. The new uid is counted before the old one is lowered. So a connection already counted once
// under uid A that signs in again as A goes from 1 to 2 to 1, and A is never forgotten.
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

// The payload is "token <hash>" or "uid <uid>"; anything else is ignored. For example, "uid 42"
// ends every connection signed in as 42.
void SyncServer::heardSessionsEnded(const std::string& payload) {
    const auto space = payload.find(' ');
    if (space == std::string::npos) return;
    const std::string kind = payload.substr(0, space);
    const std::string what = payload.substr(space + 1);
    if (what.empty() || (kind != "token" && kind != "uid")) return;
    sessionsEnded(kind == "uid", what);
}

// Each ending gets the next serial number. An ending is only recorded while account requests are
// running, since only those are checked against it. A whole-account ending matches by uid,
// otherwise by token hash. Signed-out connections are skipped.
void SyncServer::sessionsEnded(bool wholeAccount, const std::string& what) {
    ++endingsHeard_;
    if (accountRequestsRunning_ > 0) recentlyEnded_.push_back({endingsHeard_, wholeAccount, what});
    std::vector<std::shared_ptr<WebSocketSession>> ending;
    for (auto& [id, weak] : sessions_) {
        auto session = weak.lock();
        if (!session || session->state.uid.empty()) continue;
        if (wholeAccount ? session->state.uid == what : session->state.tokenHash == what) ending.push_back(session);
    }
    for (auto& session : ending) endSession(*session);
}

void SyncServer::endSession(WebSocketSession& session) {
    // Observations are cancelled here with kInvalidCredential first. That leaves signedIn none to
    // cancel again with kPermissionDenied. Only after that is the event sent.
    cancelObservations(session, sync::kInvalidCredential);
    signedIn(session, "", "");
    session.send(sync::encode(sessionEndedEvent()));
}

// Example: a resume starts with endingsHeard_ at 5, and a sign-out of its token arrives as ending
// 6. Then endedSince(5, …) is true, and the resume is answered as an invalid credential.
bool SyncServer::endedSince(std::uint64_t heard, const std::string& tokenHash, const std::string& uid) const {
    return std::any_of(recentlyEnded_.begin(), recentlyEnded_.end(), [&](const EndedSessions& ended) {
        return ended.heard > heard && (ended.wholeAccount ? ended.what == uid : ended.what == tokenHash);
    });
}

// Runs in rounds. Each round asks the store to keep every token hash held by an open connection,
// and ends those it no longer has. The pause is a quarter of the idle limit, clamped to 0.05–60 s:
// 3600 s idle gives 60 s, 0.1 s gives 0.05 s. A failed or cancelled wait stops the rounds.
void SyncServer::keepSessions() {
    const auto again = [this] {
        const double seconds = std::clamp(options_.sessionIdleSeconds / 4, 0.05, 60.0);
        sessionTimer_.expires_after(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(seconds)));
        sessionTimer_.async_wait([this](boost::system::error_code ec) {
            if (!ec) keepSessions();
        });
    };
    // While the database is down, nothing is asked and nothing ends; only the next round is
    // scheduled.
    if (!databaseUp_) return again();
    // A set, so several connections on one token ask about it once.
    std::set<std::string> held;
    for (auto& [id, weak] : sessions_)
        if (auto session = weak.lock(); session && !session->state.tokenHash.empty()) held.insert(session->state.tokenHash);
    std::vector<std::string> asked(held.begin(), held.end());
    accounts_->run(
        AccountWorker::Lane::quick,
        [asked, idle = options_.sessionIdleSeconds](embedded::EmbeddedAuthService&, PgAccountStore& store) {
            AccountWorker::Outcome out;
            out.sessions = asked;
            if (store.keepSessions(out.sessions, now(), idle) != AccountStore::Status::ok) {
                out.error = platform::AuthError{auth_errors::kInternalError};
                out.sessions = asked;  // nothing learnt: nothing ends
            }
            return out;
        },
        [this, asked, again, epoch = epoch_](AccountWorker::Outcome outcome) {
            // Sessions held here that the database no longer has (ended by hand in SQL, or an
            // announcement missed while the listener reconnected) end here too.
            if (epoch == epoch_) {
                const std::set<std::string> kept(outcome.sessions.begin(), outcome.sessions.end());
                for (const auto& hash : asked)
                    if (!kept.count(hash)) sessionsEnded(false, hash);
            }
            // The next round is scheduled only after this one's answer, so rounds never overlap.
            again();
        },
        io_);
}

}  // namespace services::server
