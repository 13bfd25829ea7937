/*
 * Keeps accounts, sign-in sessions, password-reset codes and sign-in failure counts in PostgreSQL.
 * Each method builds one parameterised SQL statement, sends it through run() on the one
 * connection_, and turns the PgResult into a Status: failed on error, conflict on a unique
 * violation, notFound on no row. Accounts are found by email_key, made by embedded::emailKey,
 * while the address is stored as given. Password changes and revocations also delete the sessions
 * concerned and pg_notify kSessionsChannel, so that other server processes drop them too.
 * addResetToken and change() run BEGIN and COMMIT as separate statements on that same connection.
 */
#include "services/server/pg_account_store.h"

#include "services/embedded/email_address.h"
#include "services/server/server_schema.h"

namespace services::server {

namespace {

// The order of these columns is the order readOne() and list() read them by index: 0 uid, 1 email,
// 2 password_hash, 3 created.
constexpr const char* kColumns = "uid, email, password_hash, created";
// PostgreSQL's SQLSTATE for a unique violation, turned into Status::conflict by insert(), put()
// and changeEmail(), whichever unique column clashed.
constexpr const char* kUniqueViolation = "23505";

// Times go to the database as fixed six-decimal text, so 12.5 is sent as "12.500000" and any
// digits below a microsecond are rounded away.
std::string number(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.6f", value);
    return text;
}

}  // namespace

PgResult PgAccountStore::run(const std::string& sql, const std::vector<std::optional<std::string>>& parameters) {
    return connection_.exec(sql, parameters);
}

// Reads only the first row. A NULL text column becomes "" and a NULL created becomes 0, so a row
// with nulls still yields an Account.
AccountStore::Status PgAccountStore::readOne(const PgResult& result, Account& out) {
    if (!result.ok) return Status::failed;
    if (result.rows.empty()) return Status::notFound;
    const auto& row = result.rows.front();
    out.uid = row[0].value_or("");
    out.email = row[1].value_or("");
    out.passwordHash = row[2].value_or("");
    out.created = std::stod(row[3].value_or("0"));
    return Status::ok;
}

// Matches on email_key, so any spelling that emailKey maps to the same key finds the account, and
// out.email comes back as it was stored.
AccountStore::Status PgAccountStore::findByEmail(const std::string& email, Account& out) {
    return readOne(run(std::string("SELECT ") + kColumns + " FROM account WHERE email_key = $1",
                       {embedded::emailKey(email)}),
                   out);
}

AccountStore::Status PgAccountStore::findByUid(const std::string& uid, Account& out) {
    return readOne(run(std::string("SELECT ") + kColumns + " FROM account WHERE uid = $1", {uid}), out);
}

// Any unique violation, whether on uid or email_key, is reported as conflict. Every other error is
// failed.
AccountStore::Status PgAccountStore::insert(const Account& account) {
    const auto result = run("INSERT INTO account (uid, email, email_key, password_hash, created) VALUES ($1, $2, $3, $4, $5)",
                            {account.uid, account.email, embedded::emailKey(account.email), account.passwordHash,
                             number(account.created)});
    if (result.ok) return Status::ok;
    return result.sqlState == kUniqueViolation ? Status::conflict : Status::failed;
}

// An upsert keyed on uid. previous holds the old hash, if there was an old row. ended and the
// pg_notify run only when that old hash differs from $4. A new uid, or the same hash, keeps every
// session and sends no notice. An email_key taken by another uid gives conflict.
AccountStore::Status PgAccountStore::put(const Account& account) {
    // A restored account with another password hash is a password change: its sessions end.
    const auto result =
        run(std::string("WITH previous AS (SELECT password_hash FROM account WHERE uid = $1), "
                        "stored AS (INSERT INTO account (uid, email, email_key, password_hash, created) "
                        "VALUES ($1, $2, $3, $4, $5) "
                        "ON CONFLICT (uid) DO UPDATE SET email = EXCLUDED.email, email_key = EXCLUDED.email_key, "
                        "password_hash = EXCLUDED.password_hash, created = EXCLUDED.created RETURNING uid), "
                        "ended AS (DELETE FROM session WHERE uid = $1 AND "
                        "EXISTS (SELECT 1 FROM previous WHERE password_hash <> $4)) "
                        "SELECT pg_notify('") + kSessionsChannel + "', 'uid ' || $1) FROM previous "
                        "WHERE password_hash <> $4",
            {account.uid, account.email, embedded::emailKey(account.email), account.passwordHash,
             number(account.created)});
    if (result.ok) return Status::ok;
    return result.sqlState == kUniqueViolation ? Status::conflict : Status::failed;
}

// RETURNING uid tells an unknown uid (no rows, notFound) apart from a successful change.
AccountStore::Status PgAccountStore::changeEmail(const std::string& uid, const std::string& email) {
    const auto result = run("UPDATE account SET email = $2, email_key = $3 WHERE uid = $1 RETURNING uid",
                            {uid, email, embedded::emailKey(email)});
    if (!result.ok) return result.sqlState == kUniqueViolation ? Status::conflict : Status::failed;
    return result.rows.empty() ? Status::notFound : Status::ok;
}

// A new password ends every session of the account, on every server process: whoever knew
// the old one is signed out.
AccountStore::Status PgAccountStore::changePasswordHash(const std::string& uid, const std::string& hash) {
    // For an unknown uid, changed is empty, so nothing is deleted or notified and no row comes
    // back, giving notFound.
    const auto result = run(std::string("WITH changed AS (UPDATE account SET password_hash = $2 WHERE uid = $1 RETURNING uid), "
                                        "ended AS (DELETE FROM session WHERE uid IN (SELECT uid FROM changed)) "
                                        "SELECT uid, pg_notify('") + kSessionsChannel + "', 'uid ' || uid) FROM changed",
                            {uid, hash});
    if (!result.ok) return Status::failed;
    return result.rows.empty() ? Status::notFound : Status::ok;
}

// out is cleared only after the query succeeds, so on failure it keeps what it held. Rows come
// back sorted by email_key.
AccountStore::Status PgAccountStore::list(std::vector<Account>& out) {
    const auto result = run(std::string("SELECT ") + kColumns + " FROM account ORDER BY email_key", {});
    if (!result.ok) return Status::failed;
    out.clear();
    for (const auto& row : result.rows)
        out.push_back({row[0].value_or(""), row[1].value_or(""), row[2].value_or(""), std::stod(row[3].value_or("0"))});
    return Status::ok;
}

AccountStore::Status PgAccountStore::addResetToken(const std::string& hash, const std::string& uid, double expires,
                                                   double now) {
    // The account's row is locked while its codes are replaced: of two codes asked for at
    // once on different connections, only the later one stays.
    if (!run("BEGIN", {}).ok) return Status::failed;
    // The && chain stops at the first failing statement. The DELETE removes every account's
    // expired codes as well as all codes of this uid, so each account keeps one live code at most.
    const bool stored = run("SELECT 1 FROM account WHERE uid = $1 FOR UPDATE", {uid}).ok &&
                        run("DELETE FROM password_reset WHERE expires <= $1 OR uid = $2", {number(now), uid}).ok &&
                        run("INSERT INTO password_reset (token_hash, uid, expires) VALUES ($1, $2, $3)",
                            {hash, uid, number(expires)})
                            .ok;
    // ok needs both the three statements and the COMMIT to succeed. A failed ROLLBACK still ends
    // in failed.
    if (run(stored ? "COMMIT" : "ROLLBACK", {}).ok && stored) return Status::ok;
    return Status::failed;
}

// The DELETE ... RETURNING uses a code up even when it turns out expired. A code whose expires is
// at or before now gives notFound, and its uid is not set.
AccountStore::Status PgAccountStore::takeResetToken(const std::string& hash, double now, std::string& uid) {
    const auto result = run("DELETE FROM password_reset WHERE token_hash = $1 RETURNING uid, expires", {hash});
    if (!result.ok) return Status::failed;
    if (result.rows.empty() || std::stod(result.rows[0][1].value_or("0")) <= now) return Status::notFound;
    uid = result.rows[0][0].value_or("");
    return Status::ok;
}

// A new session's created and last_used are both now, so it counts as used at the moment it was
// made.
AccountStore::Status PgAccountStore::addSession(const std::string& tokenHash, const std::string& uid, double now) {
    return run("INSERT INTO session (token_hash, uid, created, last_used) VALUES ($1, $2, $3, $3)",
               {tokenHash, uid, number(now)})
                   .ok
               ? Status::ok
               : Status::failed;
}

// Checking and touching happen in one UPDATE. With now 1000 and idleSeconds 300, only a session
// last used after 700 matches and is moved to 1000. Otherwise the result is notFound, though the
// row stays until keepSessions deletes it.
AccountStore::Status PgAccountStore::findSession(const std::string& tokenHash, double now, double idleSeconds,
                                                 std::string& uid) {
    const auto result = run("UPDATE session SET last_used = $2 WHERE token_hash = $1 AND last_used > $3 RETURNING uid",
                            {tokenHash, number(now), number(now - idleSeconds)});
    if (!result.ok) return Status::failed;
    if (result.rows.empty()) return Status::notFound;
    uid = result.rows[0][0].value_or("");
    return Status::ok;
}

// The notice goes out with the token hash whether or not a session row matched.
AccountStore::Status PgAccountStore::revokeSession(const std::string& tokenHash) {
    return run(std::string("WITH ended AS (DELETE FROM session WHERE token_hash = $1) SELECT pg_notify('") +
                   kSessionsChannel + "', 'token ' || $1)",
               {tokenHash})
                   .ok
               ? Status::ok
               : Status::failed;
}

// Deletes every session of the uid and sends a 'uid ' notice, even when the uid had none.
AccountStore::Status PgAccountStore::endSessionsOf(const std::string& uid) {
    return run(std::string("WITH ended AS (DELETE FROM session WHERE uid = $1) SELECT pg_notify('") +
                   kSessionsChannel + "', 'uid ' || $1)",
               {uid})
                   .ok
               ? Status::ok
               : Status::failed;
}

// inUse is both input and output. With inUse [a, b] and only a still stored, a is touched and
// inUse becomes [a]. Then every session idle for idleSeconds or longer is deleted. The touch runs
// first, so sessions still in use survive that deletion.
AccountStore::Status PgAccountStore::keepSessions(std::vector<std::string>& inUse, double now, double idleSeconds) {
    if (!inUse.empty()) {
        // Token hashes are hexadecimal: safe inside an array literal.
        std::string array = "{";
        // Joins the hashes with commas, adding one only after the opening brace: [a, b] becomes
        // "{a,b}".
        for (const auto& hash : inUse) array += (array.size() > 1 ? "," : "") + hash;
        array += "}";
        const auto kept = run("UPDATE session SET last_used = $2 WHERE token_hash = ANY($1::text[]) RETURNING token_hash",
                              {array, number(now)});
        if (!kept.ok) return Status::failed;
        inUse.clear();
        for (const auto& row : kept.rows) inUse.push_back(row[0].value_or(""));
    }
    return run("DELETE FROM session WHERE last_used <= $1", {number(now - idleSeconds)}).ok ? Status::ok
                                                                                             : Status::failed;
}

// nullopt means either no row for the key or a failed query. The caller cannot tell the two apart.
std::optional<embedded::SignInFailures> PgAccountStore::load(const std::string& key) {
    const auto result =
        run("SELECT failures, window_start, blocked_until FROM sign_in_failure WHERE email_key = $1", {key});
    if (!result.ok || result.rows.empty()) return std::nullopt;
    const auto& row = result.rows.front();
    return embedded::SignInFailures{std::stoi(row[0].value_or("0")), std::stod(row[1].value_or("0")),
                                    std::stod(row[2].value_or("0"))};
}

// The INSERT ... ON CONFLICT DO NOTHING runs before the transaction, so that a row exists for FOR
// UPDATE to lock. Every failure returns silently, and the count is then simply not stored.
void PgAccountStore::change(const std::string& key, const std::function<void(embedded::SignInFailures&)>& change) {
    // The row is locked while it is counted: two processes counting at once count twice.
    if (!run("INSERT INTO sign_in_failure (email_key) VALUES ($1) ON CONFLICT DO NOTHING", {key}).ok) return;
    if (!run("BEGIN", {}).ok) return;
    const auto result = run(
        "SELECT failures, window_start, blocked_until FROM sign_in_failure WHERE email_key = $1 FOR UPDATE", {key});
    if (!result.ok || result.rows.empty()) {
        run("ROLLBACK", {});
        return;
    }
    const auto& row = result.rows.front();
    embedded::SignInFailures entry{std::stoi(row[0].value_or("0")), std::stod(row[1].value_or("0")),
                                   std::stod(row[2].value_or("0"))};
    // The callback runs while the row lock is held, so other processes counting the same key wait
    // for it.
    change(entry);
    const bool stored = run("UPDATE sign_in_failure SET failures = $2, window_start = $3, blocked_until = $4 "
                            "WHERE email_key = $1",
                            {key, std::to_string(entry.failures), number(entry.windowStart), number(entry.blockedUntil)})
                            .ok;
    // The result of COMMIT or ROLLBACK is not checked.
    run(stored ? "COMMIT" : "ROLLBACK", {});
    // Counts that neither block nor can still add up to a block are of no more use. The count's
    // window began at or before now, so what was stale then is stale now.
    const double asOf = entry.windowStart;
    // Cleans up rows of all keys, not just this one, outside the transaction. With windowStart
    // 1000, a row is deleted when its block ended before 1000 and its window began more than
    // kWindowSeconds before 1000.
    run("DELETE FROM sign_in_failure WHERE blocked_until < $1 AND window_start < $2",
        {number(asOf), number(asOf - embedded::SignInThrottle::kWindowSeconds)});
}

// Removes the key's row entirely, so its next failure starts a fresh count through change().
void PgAccountStore::forget(const std::string& key) {
    run("DELETE FROM sign_in_failure WHERE email_key = $1", {key});
}

}  // namespace services::server
