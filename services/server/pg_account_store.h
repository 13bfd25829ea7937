#pragma once
// Accounts, sign-in sessions and password-reset codes in PostgreSQL (docs/SERVER.md). Used on
// one accounts thread, whose worker makes the connection ready before each request
// (AccountWorker). A statement is sent once: one whose connection broke may have been applied,
// and sent again it could answer wrongly (a new account "already in use") or run the rest of a
// transaction outside it.
#include <optional>
#include <string>
#include <vector>

#include "services/embedded/account_store.h"
#include "services/server/pg_connection.h"

namespace services::server {

using embedded::Account;
using embedded::AccountStore;

class PgAccountStore : public AccountStore, public embedded::SignInFailureStore {
public:
    explicit PgAccountStore(PgConnection& connection) : connection_(connection) {}

    Status findByEmail(const std::string& email, Account& out) override;
    Status findByUid(const std::string& uid, Account& out) override;
    Status insert(const Account& account) override;
    Status put(const Account& account) override;
    Status changeEmail(const std::string& uid, const std::string& email) override;
    Status changePasswordHash(const std::string& uid, const std::string& hash) override;
    Status list(std::vector<Account>& out) override;
    Status addResetToken(const std::string& hash, const std::string& uid, double expires, double now) override;
    Status takeResetToken(const std::string& hash, double now, std::string& uid) override;

    // Failed sign-ins, counted in the database so that every server process sees them.
    embedded::SignInFailureStore* sharedSignInFailures() override { return this; }
    std::optional<embedded::SignInFailures> load(const std::string& key) override;
    void change(const std::string& key, const std::function<void(embedded::SignInFailures&)>& change) override;
    void forget(const std::string& key) override;

    // Sign-in sessions: only the hash of a token is kept. A session not used for
    // `idleSeconds` has expired. Ending sessions announces it on kSessionsChannel in the same
    // transaction, so every server process signs their connections out.
    Status addSession(const std::string& tokenHash, const std::string& uid, double now);
    // The owner of a session that has not expired, whose use is noted (now).
    Status findSession(const std::string& tokenHash, double now, double idleSeconds, std::string& uid);
    Status revokeSession(const std::string& tokenHash);
    // Ends every session of `uid` (sign out everywhere).
    Status endSessionsOf(const std::string& uid);
    // Notes the use of the sessions that open connections hold, and removes the expired ones;
    // `inUse` is left with those of `inUse` that still exist.
    Status keepSessions(std::vector<std::string>& inUse, double now, double idleSeconds);

private:
    PgResult run(const std::string& sql, const std::vector<std::optional<std::string>>& parameters);
    Status readOne(const PgResult& result, Account& out);

    PgConnection& connection_;
};

}  // namespace services::server
