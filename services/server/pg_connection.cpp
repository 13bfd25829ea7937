/*
 * Wraps one libpq connection. Every synchronous result passes through toResult, which copies the
 * rows into owned strings (null cells as nullopt) or keeps the message and SQLSTATE, and always
 * frees the PGresult. reconnect is the only place that opens a connection and sets problem_; both
 * the constructor and ensureReady go through it. Scripts are drained result by result so that each
 * statement reports on its own, and forEachRow pages through a cursor so that only one chunk is in
 * memory. The LISTEN methods only read what has already arrived.
 */
#include "services/server/pg_connection.h"

#include <poll.h>

namespace services::server {

namespace {

// A null PGresult means libpq produced no result at all, so the connection's own message is the
// only error there is.
PgResult toResult(PGresult* raw, PGconn* connection) {
    PgResult result;
    if (!raw) {
        result.error = connection ? PQerrorMessage(connection) : "no connection";
        return result;
    }
    const auto status = PQresultStatus(raw);
    // A command result simply has zero rows and columns, so both success statuses share the
    // copying loop.
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) {
        result.ok = true;
        const int rows = PQntuples(raw);
        const int columns = PQnfields(raw);
        result.rows.reserve(rows);
        for (int r = 0; r < rows; ++r) {
            auto& row = result.rows.emplace_back();
            row.reserve(columns);
            for (int c = 0; c < columns; ++c) {
                // PQgetvalue gives an empty string for a null cell, so the null flag is checked
                // first to keep NULL apart from ''.
                if (PQgetisnull(raw, r, c)) row.emplace_back();
                else row.emplace_back(std::string(PQgetvalue(raw, r, c), PQgetlength(raw, r, c)));
            }
        }
    } else {
        result.error = PQresultErrorMessage(raw);
        // The SQLSTATE is kept apart from the message because commitBatch decides by it whether to
        // retry, refuse one write or give up.
        if (const char* state = PQresultErrorField(raw, PG_DIAG_SQLSTATE)) result.sqlState = state;
    }
    PQclear(raw);
    return result;
}

}  // namespace

PgConnection::PgConnection(std::string conninfo, std::string applicationName)
    : conninfo_(std::move(conninfo)), applicationName_(std::move(applicationName)) {
    reconnect();
}

PgConnection::~PgConnection() {
    if (connection_) PQfinish(connection_);
}

bool PgConnection::isOpen() const { return connection_ && PQstatus(connection_) == CONNECTION_OK; }

bool PgConnection::reconnect() {
    if (connection_) PQfinish(connection_);
    // The connection string first, expanded; the name only where it names none itself.
    const char* keywords[] = {"dbname", "fallback_application_name", nullptr};
    const char* values[] = {conninfo_.c_str(), applicationName_.c_str(), nullptr};
    // The final 1 is expand_dbname: libpq parses the conninfo_ placed under dbname as a full
    // connection string or URI, not as a bare database name.
    connection_ = PQconnectdbParams(keywords, values, 1);
    if (!isOpen()) {
        // A null PGconn comes only from a failed allocation; otherwise the failed connection is
        // kept, so isOpen stays false and ensureReady reconnects later.
        problem_ = connection_ ? PQerrorMessage(connection_) : "out of memory";
        return false;
    }
    problem_.clear();
    // Notices (e.g. "relation already exists, skipping") are not errors.
    PQsetNoticeProcessor(connection_, [](void*, const char*) {}, nullptr);
    return true;
}

bool PgConnection::ensureReady() {
    if (isOpen()) {
        // An idle connection is only ever sent something when the server ends it.
        pollfd descriptor{PQsocket(connection_), POLLIN, 0};
        // A zero timeout makes this a check that never waits; a poll error (-1) also counts as
        // ended and leads to a reconnect.
        const bool ended = ::poll(&descriptor, 1, 0) != 0;
        if (!ended) {
            rollbackIfOpen();
            // A status other than idle after the rollback, such as one left by a broken exchange,
            // is not trusted, and the connection is rebuilt.
            if (PQtransactionStatus(connection_) == PQTRANS_IDLE) return true;
        }
    }
    return reconnect();
}

void PgConnection::rollbackIfOpen() {
    if (!connection_) return;
    const auto status = PQtransactionStatus(connection_);
    // The ROLLBACK's own result is dropped; ensureReady checks the transaction status afterwards
    // anyway.
    if (status == PQTRANS_INTRANS || status == PQTRANS_INERROR) PQclear(PQexec(connection_, "ROLLBACK"));
}

PgResult PgConnection::exec(const std::string& sql, const std::vector<std::optional<std::string>>& parameters) {
    if (!connection_) return {false, "no connection", "", {}};
    std::vector<const char*> values;
    values.reserve(parameters.size());
    // A nullopt becomes a null pointer, which libpq sends as SQL NULL; the pointers borrow from
    // parameters for the length of the call.
    for (const auto& p : parameters) values.push_back(p ? p->c_str() : nullptr);
    // Null types let the server infer each parameter's type, null lengths and formats mean text
    // parameters, and the final 0 asks for text results.
    PGresult* raw = PQexecParams(connection_, sql.c_str(), static_cast<int>(values.size()), nullptr, values.data(),
                                 nullptr, nullptr, 0);
    return toResult(raw, connection_);
}

std::vector<PgResult> PgConnection::execScript(const std::string& sql) {
    std::vector<PgResult> results;
    if (!connection_ || !PQsendQuery(connection_, sql.c_str())) {
        results.push_back({false, connection_ ? PQerrorMessage(connection_) : "no connection", "", {}});
        return results;
    }
    bool failed = false;
    // PQgetResult must be drained until null before the connection takes another query, so results
    // after a failure are still read, just freed.
    while (PGresult* raw = PQgetResult(connection_)) {
        if (failed) {
            PQclear(raw);
            continue;
        }
        PgResult result = toResult(raw, connection_);
        failed = !result.ok;
        results.push_back(std::move(result));
    }
    // No result at all (an empty script, for instance) is reported as one failure, so callers
    // always get at least one entry.
    if (results.empty()) results.push_back({false, PQerrorMessage(connection_), "", {}});
    return results;
}

PgResult PgConnection::forEachRow(const std::string& query, const std::function<void(const Cells&)>& onRow,
                                  std::size_t chunk) {
    // DECLARE without WITH HOLD only works inside a transaction; the fixed cursor name allows one
    // forEachRow at a time in it.
    PgResult declared = exec("DECLARE lectio_rows NO SCROLL CURSOR FOR " + query);
    if (!declared.ok) return declared;
    const std::string fetch = "FETCH FORWARD " + std::to_string(chunk) + " FROM lectio_rows";
    Cells cells;
    while (true) {
        // The unique_ptr frees each chunk when the next pass begins; release() hands it to
        // toResult, which frees it instead.
        std::unique_ptr<PGresult, decltype(&PQclear)> raw(PQexec(connection_, fetch.c_str()), &PQclear);
        if (!raw || PQresultStatus(raw.get()) != PGRES_TUPLES_OK) return toResult(raw.release(), connection_);
        const int rows = PQntuples(raw.get());
        const int columns = PQnfields(raw.get());
        // The string_views in cells point into raw, so they stay valid only until this chunk is
        // freed.
        cells.resize(columns);
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < columns; ++c)
                cells[c] = PQgetisnull(raw.get(), r, c) ? std::nullopt
                                                        : std::optional(std::string_view(PQgetvalue(raw.get(), r, c),
                                                                                         PQgetlength(raw.get(), r, c)));
            onRow(cells);
        }
        // E.g. 4500 rows with chunk 2000 fetch 2000, 2000, then 500 and stop; with 4000 rows a
        // last, empty FETCH ends the loop.
        if (static_cast<std::size_t>(rows) < chunk) break;  // the last chunk
    }
    return exec("CLOSE lectio_rows");
}

std::string PgConnection::literal(const std::string& text) {
    // PQescapeStringConn writes at most twice the input plus a terminating zero; the one extra
    // byte leaves room for the quotes. E.g. O'Brien becomes 'O''Brien'.
    std::string out(text.size() * 2 + 3, '\0');
    int error = 0;
    out[0] = '\'';
    const std::size_t n = PQescapeStringConn(connection_, out.data() + 1, text.data(), text.size(), &error);
    // n leaves out the terminating zero, so n + 1 keeps the opening quote and the escaped text.
    out.resize(n + 1);
    out += '\'';
    return out;
}

int PgConnection::socket() const { return connection_ ? PQsocket(connection_) : -1; }

// isOpen is checked too, because reading may be what shows that the server closed the connection.
bool PgConnection::consumeInput() { return connection_ && PQconsumeInput(connection_) == 1 && isOpen(); }

std::optional<PgConnection::Notification> PgConnection::nextNotification() {
    if (!connection_) return std::nullopt;
    PGnotify* raw = PQnotifies(connection_);
    if (!raw) return std::nullopt;
    // Both strings are copied before PQfreemem releases the notification libpq allocated.
    Notification n{raw->relname, raw->extra ? raw->extra : ""};
    PQfreemem(raw);
    return n;
}

}  // namespace services::server
