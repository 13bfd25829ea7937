#pragma once
// A libpq connection with the few things the server needs: commands with parameters, a batch
// of statements sent as one round trip, literal quoting, LISTEN notifications.
#include <libpq-fe.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace services::server {

// One result: rows of text cells (null cells as nullopt), or the error.
struct PgResult {
    bool ok = false;
    std::string error;
    std::string sqlState;
    std::vector<std::vector<std::optional<std::string>>> rows;
};

class PgConnection {
public:
    // Connects at once; check isOpen(). `applicationName` names the connection in
    // pg_stat_activity unless the connection string names it itself.
    explicit PgConnection(std::string conninfo, std::string applicationName = {});
    ~PgConnection();
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    bool isOpen() const;
    const std::string& problem() const { return problem_; }
    // Drops the connection and makes a new one.
    bool reconnect();
    // Makes the connection fit for a new transaction: rolls back one that a failure left open,
    // and connects again when the connection is broken, also when the server ended it while it
    // was idle (there is then something to read on it). False when the database is out of reach.
    bool ensureReady();
    // Ends an open transaction (an aborted one too), so that its locks go at once.
    void rollbackIfOpen();

    PgResult exec(const std::string& sql, const std::vector<std::optional<std::string>>& parameters = {});
    // Several statements separated by ";", sent as one query; the results of each statement
    // that returns rows, in order. Stops at the first failure (PostgreSQL then rolls the
    // implicit transaction back).
    std::vector<PgResult> execScript(const std::string& sql);

    // Runs a query of many rows inside the caller's transaction through a cursor, handing each
    // row to `onRow` as it is read, `chunk` rows at a time: the rows are never all held at once.
    // The cells are valid during the call only. The outcome has no rows.
    using Cells = std::vector<std::optional<std::string_view>>;
    PgResult forEachRow(const std::string& query, const std::function<void(const Cells&)>& onRow,
                        std::size_t chunk = 2000);

    std::string literal(const std::string& text);

    // LISTEN support: the socket to wait on, and the notifications that have arrived.
    int socket() const;
    struct Notification {
        std::string channel;
        std::string payload;
    };
    // Reads what the socket holds; false when the connection is broken.
    bool consumeInput();
    std::optional<Notification> nextNotification();

private:
    std::string conninfo_;
    std::string applicationName_;
    PGconn* connection_ = nullptr;
    std::string problem_;
};

}  // namespace services::server
