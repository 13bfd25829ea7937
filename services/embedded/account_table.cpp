/*
 * Implements AccountStore over the data file's SQLite connection. Each method prepares its
 * statement on each call, binds arguments by number and maps SQLite's outcome to a Status.
 * Addresses are matched through the email_key column, which every write fills from emailKey(),
 * while email keeps the text as given. The table's UNIQUE key on email_key is what turns a
 * duplicate address into conflict. Reset tokens are kept in password_reset by their hash:
 * addResetToken purges a uid's earlier rows before inserting, and takeResetToken deletes the row
 * it reads.
 */
#include "services/embedded/account_table.h"

#include <sqlite3.h>

#include "services/embedded/email_address.h"

namespace services::embedded {

namespace {

// readOne reads these by position, 0 to 3, so the order here must match it.
constexpr const char* kColumns = "uid, email, password_hash, created";

// Extended codes keep the primary code in their low byte, so masking puts every kind of constraint
// failure (unique, primary key, not null) under one test.
bool isConstraintFailure(SqliteConnection& connection) {
    return (sqlite3_extended_errcode(connection.handle()) & 0xff) == SQLITE_CONSTRAINT;
}

}  // namespace

// Steps once. A row gives ok and fills out; a finished statement with no row gives notFound; an
// error or an unprepared statement gives failed. list calls it again and again on the same query,
// so each call reads the next row.
AccountTable::Status AccountTable::readOne(SqliteStatement& query, Account& out) {
    if (!query.valid()) return Status::failed;
    if (!query.step()) return query.done() ? Status::notFound : Status::failed;
    out.uid = query.columnText(0);
    out.email = query.columnText(1);
    out.passwordHash = query.columnText(2);
    out.created = query.columnDouble(3);
    return Status::ok;
}

AccountTable::Status AccountTable::findByEmail(const std::string& email, Account& out) {
    // Compares keys rather than raw text, so an address typed in another case finds the stored
    // account.
    auto query = connection_.prepare(std::string("SELECT ") + kColumns + " FROM account WHERE email_key = ?1");
    query.bind(1, emailKey(email));
    return readOne(query, out);
}

AccountTable::Status AccountTable::findByUid(const std::string& uid, Account& out) {
    auto query = connection_.prepare(std::string("SELECT ") + kColumns + " FROM account WHERE uid = ?1");
    query.bind(1, uid);
    return readOne(query, out);
}

AccountTable::Status AccountTable::insert(const Account& account) {
    auto statement = connection_.prepare(
        "INSERT INTO account (uid, email, email_key, password_hash, created) VALUES (?1, ?2, ?3, ?4, ?5)");
    statement.bind(1, account.uid).bind(2, account.email).bind(3, emailKey(account.email))
        .bind(4, account.passwordHash).bind(5, account.created);
    if (statement.run()) return Status::ok;
    // A taken uid (primary key) and a taken address key (UNIQUE) both come back as conflict;
    // createUser tells them apart by looking the address up again.
    return isConstraintFailure(connection_) ? Status::conflict : Status::failed;
}

// The address is checked first because INSERT OR REPLACE would settle an email_key clash by
// deleting the other uid's row rather than failing.
AccountTable::Status AccountTable::put(const Account& account) {
    Account holder;
    const Status found = findByEmail(account.email, holder);
    if (found == Status::failed) return Status::failed;
    if (found == Status::ok && holder.uid != account.uid) return Status::conflict;
    auto statement = connection_.prepare(
        "INSERT OR REPLACE INTO account (uid, email, email_key, password_hash, created) VALUES (?1, ?2, ?3, ?4, ?5)");
    statement.bind(1, account.uid).bind(2, account.email).bind(3, emailKey(account.email))
        .bind(4, account.passwordHash).bind(5, account.created);
    return statement.run() ? Status::ok : Status::failed;
}

AccountTable::Status AccountTable::changeEmail(const std::string& uid, const std::string& email) {
    auto statement = connection_.prepare("UPDATE account SET email = ?2, email_key = ?3 WHERE uid = ?1");
    statement.bind(1, uid).bind(2, email).bind(3, emailKey(email));
    // A constraint failure here means another account already holds the new address key.
    if (!statement.run()) return isConstraintFailure(connection_) ? Status::conflict : Status::failed;
    // An UPDATE that matches no uid still succeeds in SQLite, so zero changed rows is how a
    // missing account shows.
    return sqlite3_changes(connection_.handle()) == 1 ? Status::ok : Status::notFound;
}

AccountTable::Status AccountTable::changePasswordHash(const std::string& uid, const std::string& hash) {
    auto statement = connection_.prepare("UPDATE account SET password_hash = ?2 WHERE uid = ?1");
    statement.bind(1, uid).bind(2, hash);
    if (!statement.run()) return Status::failed;
    return sqlite3_changes(connection_.handle()) == 1 ? Status::ok : Status::notFound;
}

AccountTable::Status AccountTable::list(std::vector<Account>& out) {
    // Accounts are appended to out in address-key order; whatever out already holds stays.
    auto query = connection_.prepare(std::string("SELECT ") + kColumns + " FROM account ORDER BY email_key");
    Account account;
    Status status;
    while ((status = readOne(query, account)) == Status::ok) out.push_back(account);
    // The loop stops at the first read that is not ok: notFound is the normal end of rows, and
    // anything else fails the whole listing.
    return status == Status::notFound ? Status::ok : Status::failed;
}

AccountTable::Status AccountTable::addResetToken(const std::string& hash, const std::string& uid, double expires,
                                                 double now) {
    // One statement drops every expired token and any earlier token of this uid, so only the
    // newest code for an account can be redeemed.
    auto purge = connection_.prepare("DELETE FROM password_reset WHERE expires <= ?1 OR uid = ?2");
    purge.bind(1, now).bind(2, uid);
    if (!purge.run()) return Status::failed;
    auto statement = connection_.prepare("INSERT INTO password_reset (token_hash, uid, expires) VALUES (?1, ?2, ?3)");
    statement.bind(1, hash).bind(2, uid).bind(3, expires);
    return statement.run() ? Status::ok : Status::failed;
}

AccountTable::Status AccountTable::takeResetToken(const std::string& hash, double now, std::string& uid) {
    auto query = connection_.prepare("SELECT uid, expires FROM password_reset WHERE token_hash = ?1");
    query.bind(1, hash);
    if (!query.valid()) return Status::failed;
    // An unknown hash gives notFound, the same answer as an expired one below.
    if (!query.step()) return query.done() ? Status::notFound : Status::failed;
    uid = query.columnText(0);
    const double expires = query.columnDouble(1);
    // Finishes the read statement before the DELETE runs on the same connection.
    query.reset();
    auto remove = connection_.prepare("DELETE FROM password_reset WHERE token_hash = ?1");
    remove.bind(1, hash);
    if (!remove.run()) return Status::failed;
    // The row is deleted even when expired, so a stale code is used up too. Expiry must be
    // strictly later than now: expires 1000 with now 1000 gives notFound.
    return expires > now ? Status::ok : Status::notFound;
}

}  // namespace services::embedded
