/*
 * Runs lectio-admin's account and record commands over an AdminBackend, with one backend built
 * over the embedded services. Each command prints its result to `out`, prints a message beginning
 * "lectio-admin: " to `err` when it fails, and returns kOk or kFailed. Commands that name a user
 * try the name as a uid first, then as an email address if it holds an '@'. importUser checks the
 * whole input (uid, account fields, record shape and nesting) before it writes anything, then
 * writes the account before the record.
 */
#include "tools/admin/admin_commands.h"

#include "platform/headless/virtual_time.h"
#include "services/embedded/credentials.h"
#include "services/embedded/email_address.h"
#include "services/embedded/password_reset_mail.h"
#include "services/tree/node.h"
#include "services/tree/path.h"

namespace lectio_admin {

using services::embedded::Account;
using AccountTable = services::embedded::AccountStore;
using services::embedded::EmbeddedServices;
using Value = platform::Value;

namespace {

// Writes the backend's problem to `err` and returns null when the accounts cannot be used; every
// caller then returns kFailed.
AccountTable* accountsOrComplain(AdminBackend& services, std::ostream& err) {
    AccountTable* accounts = services.accounts();
    if (!accounts) err << "lectio-admin: cannot use the accounts: " << services.problem() << "\n";
    return accounts;
}

class EmbeddedBackend : public AdminBackend {
public:
    explicit EmbeddedBackend(EmbeddedServices& services) : services_(services) {}
    AccountTable* accounts() override { return services_.auth().accounts(); }
    std::string problem() const override { return services_.problem(); }
    // A Value that comes back null means there is no record for the uid, while no Value at all
    // means the read failed, as showUser handles it.
    std::optional<Value> readRecord(const std::string& uid) override {
        return services_.store().tree().valueAt({"users", uid});
    }
    // Refuses while disconnected. set() needs a main queue, so a throwaway virtual clock and queue
    // are made for this one write. A failed flush is reported with the services' problem.
    std::string writeRecord(const std::string& uid, const Value& record) override {
        if (!services_.isConnected()) return services_.problem();
        platform::headless::VirtualClock clock;
        platform::headless::VirtualMainQueue queue(clock);
        auto& store = services_.store();
        store.set(queue, "users/" + uid, record);
        return store.flush() ? std::string() : services_.problem();
    }
    std::optional<platform::AuthError> resetPassword(const std::string& token, const std::string& newPassword,
                                                     double now) override {
        return services_.auth().resetPassword(token, newPassword, now);
    }
    // Always returns a message, so signOutEverywhere fails on this backend.
    std::string endSessions(const std::string&) override {
        // Each device of the embedded service remembers its own reader; there is no token to end.
        return "a data directory keeps no sign-in sessions (only lectio-server does)";
    }

private:
    EmbeddedServices& services_;
};

// An account named by its uid, or by its address when the name holds an '@'.
AccountTable::Status findByUidOrEmail(AccountTable& accounts, const std::string& uidOrEmail, Account& account) {
    // Only notFound leads on to the address; `failed` is returned at once. "a@b" that matches no
    // uid is tried as an email.
    auto status = accounts.findByUid(uidOrEmail, account);
    if (status == AccountTable::Status::notFound && uidOrEmail.find('@') != std::string::npos)
        status = accounts.findByEmail(uidOrEmail, account);
    return status;
}

}  // namespace

// The backend keeps a reference, so `services` must outlive it.
std::unique_ptr<AdminBackend> embeddedBackend(EmbeddedServices& services) {
    return std::make_unique<EmbeddedBackend>(services);
}

int listAccounts(AdminBackend& services, std::ostream& out, std::ostream& err) {
    AccountTable* accounts = accountsOrComplain(services, err);
    if (!accounts) return kFailed;
    std::vector<Account> all;
    if (accounts->list(all) != AccountTable::Status::ok) {
        err << "lectio-admin: cannot read the accounts\n";
        return kFailed;
    }
    // One tab-separated line per account: uid, email and creation time as an RFC 5322 date.
    for (const auto& a : all) out << a.uid << '\t' << a.email << '\t' << services::embedded::rfc5322Date(a.created) << '\n';
    return kOk;
}

int showUser(AdminBackend& services, const std::string& uidOrEmail, std::ostream& out, std::ostream& err) {
    AccountTable* accounts = accountsOrComplain(services, err);
    if (!accounts) return kFailed;
    Account account;
    const auto status = findByUidOrEmail(*accounts, uidOrEmail, account);
    if (status == AccountTable::Status::failed) {
        err << "lectio-admin: cannot read the accounts\n";
        return kFailed;
    }
    // With no account, the name itself is tried as a uid, so a record with no account can still be
    // shown. An address that matched nothing fails the uid check and reports "no account".
    const std::string uid = status == AccountTable::Status::ok ? account.uid : uidOrEmail;
    if (!services::embedded::isSafeUid(uid)) {
        err << "lectio-admin: no account " << uidOrEmail << "\n";
        return kFailed;
    }
    auto stored = services.readRecord(uid);
    if (!stored) {
        err << "lectio-admin: cannot read the record: " << services.problem() << "\n";
        return kFailed;
    }
    Value record = std::move(*stored);
    // A null record is an error only when there is also no account; with an account it prints as
    // null.
    if (status != AccountTable::Status::ok && record.is_null()) {
        err << "lectio-admin: no account or record " << uidOrEmail << "\n";
        return kFailed;
    }
    // The output holds the same uid, account and record fields that importUser reads, with account
    // null when there is none, indented by two.
    Value user = {{"uid", uid}, {"account", nullptr}, {"record", std::move(record)}};
    if (status == AccountTable::Status::ok)
        user["account"] = {{"email", account.email}, {"passwordHash", account.passwordHash}, {"created", account.created}};
    out << user.dump(2) << '\n';
    return kOk;
}

int importUser(AdminBackend& services, const std::string& json, std::ostream& out, std::ostream& err) {
    // With exceptions off, bad JSON parses to a discarded value instead of throwing.
    const Value user = Value::parse(json, nullptr, /*allow_exceptions=*/false);
    if (user.is_discarded() || !user.is_object()) {
        err << "lectio-admin: the input is not a JSON object\n";
        return kFailed;
    }
    // A missing or non-string uid becomes empty and meets the same uid check.
    const auto uid = user.value("uid", Value()).is_string() ? user["uid"].get<std::string>() : std::string();
    if (!services::embedded::isSafeUid(uid)) {
        err << "lectio-admin: \"uid\" must be 1 to 128 letters, digits, \"-\" or \"_\"\n";
        return kFailed;
    }

    std::optional<Account> account;
    // An absent or null account imports the record alone. The email is trimmed, and `created`
    // stays 0 unless a number is given.
    if (auto it = user.find("account"); it != user.end() && !it->is_null()) {
        const Value& a = *it;
        if (!a.is_object() || !a.value("email", Value()).is_string() || !a.value("passwordHash", Value()).is_string()) {
            err << "lectio-admin: \"account\" needs \"email\" and \"passwordHash\" texts\n";
            return kFailed;
        }
        account = Account{uid, services::embedded::trimmed(a["email"].get<std::string>()),
                          a["passwordHash"].get<std::string>(), 0};
        if (auto created = a.find("created"); created != a.end() && created->is_number())
            account->created = created->get<double>();
        if (!services::embedded::isWellFormedEmail(account->email)) {
            err << "lectio-admin: the account's email address is badly formatted\n";
            return kFailed;
        }
        if (!services::embedded::isArgon2idHash(account->passwordHash)) {
            err << "lectio-admin: \"passwordHash\" is not an Argon2id hash\n";
            return kFailed;
        }
    }
    // An absent record is not written; null and objects are written.
    const auto recordIt = user.find("record");
    if (recordIt != user.end() && !recordIt->is_null() && !recordIt->is_object()) {
        err << "lectio-admin: \"record\" must be an object or null\n";
        return kFailed;
    }
    if (recordIt != user.end()) {
        // Checked as a new write at users/<uid>, so that neither store refuses it afterwards.
        auto conversion =
            services::tree::nodeFromValue(*recordIt, services::tree::kMaxDepth - 2, ("users/" + uid).size());
        if (!conversion.ok) {
            err << "lectio-admin: the record holds " << conversion.problem << "\n";
            return kFailed;
        }
    }

    // The account is written before the record; if the record then fails, the account stays
    // written.
    if (account) {
        AccountTable* accounts = accountsOrComplain(services, err);
        if (!accounts) return kFailed;
        switch (accounts->put(*account)) {
            case AccountTable::Status::ok: break;
            // `conflict` means another account already holds this email.
            case AccountTable::Status::conflict:
                err << "lectio-admin: " << account->email << " belongs to another account\n";
                return kFailed;
            default: err << "lectio-admin: cannot write the account\n"; return kFailed;
        }
    }
    if (recordIt != user.end()) {
        // writeRecord returns an empty string on success and the problem otherwise.
        if (auto problem = services.writeRecord(uid, *recordIt); !problem.empty()) {
            err << "lectio-admin: cannot save the record: " << problem << "\n";
            return kFailed;
        }
    }
    out << "imported " << uid << "\n";
    return kOk;
}

int resetPassword(AdminBackend& services, const std::string& token, const std::string& newPassword, double now,
                  std::ostream& out, std::ostream& err) {
    // An error from the backend is printed by its description; no error means the password
    // changed.
    if (auto error = services.resetPassword(token, newPassword, now)) {
        err << "lectio-admin: " << error->description << "\n";
        return kFailed;
    }
    out << "password changed\n";
    return kOk;
}

int signOutEverywhere(AdminBackend& services, const std::string& uidOrEmail, std::ostream& out, std::ostream& err) {
    AccountTable* accounts = accountsOrComplain(services, err);
    if (!accounts) return kFailed;
    Account account;
    const auto status = findByUidOrEmail(*accounts, uidOrEmail, account);
    if (status == AccountTable::Status::failed) {
        err << "lectio-admin: cannot read the accounts\n";
        return kFailed;
    }
    // Unlike showUser, a name with no account is refused, since sessions belong to an account.
    if (status != AccountTable::Status::ok) {
        err << "lectio-admin: no account " << uidOrEmail << "\n";
        return kFailed;
    }
    // Sessions are ended by the account's uid, even when it was found by address.
    if (auto problem = services.endSessions(account.uid); !problem.empty()) {
        err << "lectio-admin: " << problem << "\n";
        return kFailed;
    }
    out << "signed out everywhere: " << account.uid << "\n";
    return kOk;
}

}  // namespace lectio_admin
