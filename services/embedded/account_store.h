#pragma once
// Where accounts and password-reset codes are kept: the data file's tables for the embedded
// service (AccountTable), PostgreSQL for lectio-server. The account rules
// (EmbeddedAuthService) work on either.
#include <string>
#include <vector>

#include "services/embedded/sign_in_throttle.h"

namespace services::embedded {

struct Account {
    std::string uid;
    std::string email;         // as the user typed it, trimmed
    std::string passwordHash;  // Argon2id, libsodium string form
    double created = 0;        // seconds since 1970
};

class AccountStore {
public:
    enum class Status { ok, notFound, conflict, failed };

    virtual ~AccountStore() = default;

    // Addresses are looked up without regard to case.
    virtual Status findByEmail(const std::string& email, Account& out) = 0;
    virtual Status findByUid(const std::string& uid, Account& out) = 0;
    // conflict: the uid or the address is taken.
    virtual Status insert(const Account& account) = 0;
    // Replaces the account with this uid (or adds it); conflict when another uid has the address.
    virtual Status put(const Account& account) = 0;
    virtual Status changeEmail(const std::string& uid, const std::string& email) = 0;
    virtual Status changePasswordHash(const std::string& uid, const std::string& hash) = 0;
    virtual Status list(std::vector<Account>& out) = 0;

    // Stores a reset token's hash in place of the account's earlier ones (only the newest code
    // works), dropping expired ones.
    virtual Status addResetToken(const std::string& hash, const std::string& uid, double expires, double now) = 0;
    // The uid of a valid token, which is used up by this call.
    virtual Status takeResetToken(const std::string& hash, double now, std::string& uid) = 0;

    // Where failed sign-ins are counted when several processes serve these accounts; null:
    // each process counts its own.
    virtual SignInFailureStore* sharedSignInFailures() { return nullptr; }
};

}  // namespace services::embedded
