/*
 * Declares the SQLite AccountStore over the account and password_reset tables of an open data
 * file. It holds the connection by reference, so the connection must outlive the table. readOne is
 * the shared step that turns one result row into an Account.
 */
#pragma once
// The `account` and `password_reset` tables of the data file (docs/AUTH.md).
#include <string>
#include <vector>

#include "services/embedded/account_store.h"
#include "services/embedded/sqlite_connection.h"

namespace services::embedded {

class AccountTable : public AccountStore {
public:
    explicit AccountTable(SqliteConnection& connection) : connection_(connection) {}

    Status findByEmail(const std::string& email, Account& out) override;
    Status findByUid(const std::string& uid, Account& out) override;
    Status insert(const Account& account) override;
    Status put(const Account& account) override;
    Status changeEmail(const std::string& uid, const std::string& email) override;
    Status changePasswordHash(const std::string& uid, const std::string& hash) override;
    Status list(std::vector<Account>& out) override;

    Status addResetToken(const std::string& hash, const std::string& uid, double expires, double now) override;
    Status takeResetToken(const std::string& hash, double now, std::string& uid) override;

private:
    Status readOne(SqliteStatement& query, Account& out);
    // Borrowed, not owned; every statement is prepared on it.
    SqliteConnection& connection_;
};

}  // namespace services::embedded
