/*
 * Implements the admin backend against a PostgreSQL database through one shared PgConnection.
 * serverBackend builds the backend, then rejects it with an error when the connection did not open
 * or ensureSchema reports a problem. Accounts, record reads, record writes, password resets and
 * session endings all use that single connection. A record write replaces every node row under the
 * user's path, bumps the record version and sends a notification on kRecordsChannel, all inside
 * one transaction.
 */
#include "tools/admin/server_backend.h"

#include "services/embedded/embedded_auth_service.h"
#include "services/embedded/node_table.h"
#include "services/server/pg_account_store.h"
#include "services/server/record_store.h"
#include "services/server/server_schema.h"
#include "services/tree/tree.h"

namespace lectio_admin {

namespace {

using namespace services::server;
using platform::Value;

class ServerBackend : public AdminBackend {
public:
    explicit ServerBackend(const std::string& conninfo) : connection_(conninfo), accounts_(connection_) {}

    PgConnection& connection() { return connection_; }
    services::embedded::AccountStore* accounts() override { return &accounts_; }
    // The error of a failed record read takes precedence over the connection's own problem.
    std::string problem() const override { return problem_.empty() ? connection_.problem() : problem_; }

    std::optional<Value> readRecord(const std::string& uid) override {
        auto snapshot = loadRecord(connection_, uid);
        if (!snapshot.ok) {
            problem_ = snapshot.error;
            return std::nullopt;
        }
        return snapshot.value();
    }

    std::string writeRecord(const std::string& uid, const Value& record) override {
        // The record's rows, as the server would write them into an empty tree.
        services::tree::Tree scratch;
        // Setting the record into an empty tree yields the effects the server would produce; a
        // refused value returns its problem text before anything touches the database.
        auto result = scratch.set({"users", uid}, record);
        if (result.refused) return result.problem;
        std::vector<RowChange> rows;
        services::embedded::NodeTable::rowChangesFor(scratch, result.effects, rows);
        // Every text put into the script goes through the connection's literal quoting.
        const auto quote = [this](const std::string& text) { return connection_.literal(text); };
        const std::string path = "users/" + uid;
        // The three literals are the path, the path followed by '/', and the path followed by '0',
        // the character after '/' in ASCII.
        std::string script = "BEGIN;DELETE FROM node WHERE " +
                             subtreeCondition(quote(path), quote(path + "/"), quote(path + "0")) + ";";
        // Only puts under the user's path survive: the DELETE above already removed the old rows,
        // and rows the scratch tree created outside the path, such as its parents, are dropped.
        std::erase_if(rows, [&](const RowChange& change) {
            return change.kind != RowChange::Kind::put || change.path.rfind(path, 0) != 0;
        });
        for (const auto& sql : sqlFor(rows, quote)) script += sql + ";";
        // A new uid starts at version 1 and an existing one is incremented; the payload then
        // reads, for example, "lectio-admin u1 3 -". PostgreSQL delivers the notification only
        // when the transaction commits.
        script += "WITH v AS (INSERT INTO record_version (uid, version) VALUES (" + quote(uid) +
                  ", 1) ON CONFLICT (uid) DO UPDATE SET version = record_version.version + 1 RETURNING version) "
                  "SELECT pg_notify('" + std::string(kRecordsChannel) + "', " + quote("lectio-admin " + uid + " ") +
                  " || version || ' -') FROM v;COMMIT";
        // Reports the first failed statement's error.
        for (const auto& r : connection_.execScript(script))
            if (!r.ok) return r.error;
        return {};
    }

    std::optional<platform::AuthError> resetPassword(const std::string& token, const std::string& newPassword,
                                                     double now) override {
        // A fresh account store on the same connection, with a mail sender that returns nothing;
        // only resetPassword is called here.
        services::embedded::EmbeddedAuthService rules(
            std::make_unique<PgAccountStore>(connection_), services::embedded::PasswordHashCost::interactive,
            [](const services::embedded::ResetMail&) { return std::optional<std::string>(); });
        return rules.resetPassword(token, newPassword, now);
    }

    std::string endSessions(const std::string& uid) override {
        return accounts_.endSessionsOf(uid) == services::embedded::AccountStore::Status::ok ? std::string()
                                                                                            : "cannot end the sessions";
    }

private:
    // Declared before accounts_ because members are constructed in declaration order, and
    // accounts_ is built on this connection.
    PgConnection connection_;
    PgAccountStore accounts_;
    std::string problem_;
};

}  // namespace

// The backend is built before checking, so the connection's own problem text becomes the error.
std::unique_ptr<AdminBackend> serverBackend(const std::string& conninfo, std::string& error) {
    auto backend = std::make_unique<ServerBackend>(conninfo);
    if (!backend->connection().isOpen()) {
        error = backend->connection().problem();
        return nullptr;
    }
    if (auto problem = ensureSchema(backend->connection()); !problem.empty()) {
        error = problem;
        return nullptr;
    }
    return backend;
}

}  // namespace lectio_admin
