#pragma once
// The commands of lectio-admin, apart from argument parsing so that tests can run them.
// Each writes its answer to `out`, its complaint to `err`, and returns the exit status.
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "platform/auth.h"
#include "services/embedded/account_store.h"
#include "services/embedded/embedded_services.h"

namespace lectio_admin {

enum ExitStatus { kOk = 0, kFailed = 1, kUsage = 2 };

// Where the commands find accounts and records: an embedded data directory, or the database
// of lectio-server.
class AdminBackend {
public:
    virtual ~AdminBackend() = default;
    virtual services::embedded::AccountStore* accounts() = 0;  // null when unavailable
    virtual std::string problem() const = 0;
    // The record of `uid` (null when there is none); nullopt when it cannot be read.
    virtual std::optional<platform::Value> readRecord(const std::string& uid) = 0;
    // Replaces the record (null removes it); "" on success, else why not.
    virtual std::string writeRecord(const std::string& uid, const platform::Value& record) = 0;
    virtual std::optional<platform::AuthError> resetPassword(const std::string& token, const std::string& newPassword,
                                                             double now) = 0;
    // Ends every sign-in session of `uid`, also on the connections that hold one now; "" on
    // success, else why not.
    virtual std::string endSessions(const std::string& uid) = 0;
};

std::unique_ptr<AdminBackend> embeddedBackend(services::embedded::EmbeddedServices& services);

int listAccounts(AdminBackend& backend, std::ostream& out, std::ostream& err);
int showUser(AdminBackend& backend, const std::string& uidOrEmail, std::ostream& out, std::ostream& err);
int importUser(AdminBackend& backend, const std::string& json, std::ostream& out, std::ostream& err);
int resetPassword(AdminBackend& backend, const std::string& token, const std::string& newPassword, double now,
                  std::ostream& out, std::ostream& err);
// Signs a user (by uid or address) out everywhere.
int signOutEverywhere(AdminBackend& backend, const std::string& uidOrEmail, std::ostream& out, std::ostream& err);

// Lines of "<uid>\t<email>\t<created, UTC>", by address.
inline int listAccounts(services::embedded::EmbeddedServices& services, std::ostream& out, std::ostream& err) {
    return listAccounts(*embeddedBackend(services), out, err);
}
// One user, found by uid or by address, as the JSON that importUser reads:
//   {"uid": ..., "account": {"email", "passwordHash", "created"} or null, "record": {...} or null}
inline int showUser(services::embedded::EmbeddedServices& services, const std::string& uidOrEmail,
                    std::ostream& out, std::ostream& err) {
    return showUser(*embeddedBackend(services), uidOrEmail, out, err);
}
// Restores a user from that JSON: the account (when present) and the record (when the key is
// present; null removes it) replace what the data directory holds for that uid.
inline int importUser(services::embedded::EmbeddedServices& services, const std::string& json, std::ostream& out,
                      std::ostream& err) {
    return importUser(*embeddedBackend(services), json, out, err);
}
// Redeems the one-time code of a password-reset mail.
inline int resetPassword(services::embedded::EmbeddedServices& services, const std::string& token,
                         const std::string& newPassword, double now, std::ostream& out, std::ostream& err) {
    return resetPassword(*embeddedBackend(services), token, newPassword, now, out, err);
}

}  // namespace lectio_admin
