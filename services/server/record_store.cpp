/*
 * Reads and writes records in PostgreSQL. loadRecord reads a record's version, writer sequences
 * and rows in one read-only repeatable-read transaction, streaming the rows into a RecordBuilder.
 * commitBatch builds one script with commitScript (version rows in uid order, node rows, writer
 * marks) and sends it as one round trip; it retries on passing failures and, when a statement's
 * data is refused, drops only the writes owning it and tries again. Each version bump also sends a
 * pg_notify whose payload parseAnnouncement reads back.
 */
#include "services/server/record_store.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "services/server/server_schema.h"

namespace services::server {

RecordSnapshot loadRecord(PgConnection& connection, const std::string& uid) {
    RecordSnapshot snapshot;
    // Every failure path rolls back first, so the connection never stays in the read-only
    // transaction; an empty error gets a general message.
    auto failed = [&](std::string error) {
        connection.rollbackIfOpen();
        snapshot.error = error.empty() ? "unexpected answer loading a record" : std::move(error);
        return snapshot;
    };
    const std::string path = "users/" + uid;
    // One snapshot of the database for the version, the writers and the rows.
    const auto head = connection.execScript(
        "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY;"
        "SELECT version FROM record_version WHERE uid = " + connection.literal(uid) + ";"
        "SELECT writer, sequence FROM record_writer WHERE uid = " + connection.literal(uid));
    // BEGIN and the two SELECTs give three results; execScript stops at the first failure, so a
    // short list or a failed last result both mean failure.
    if (head.size() != 3 || !head.back().ok) return failed(head.empty() ? "" : head.back().error);
    // Without a version row the snapshot keeps its default version.
    if (!head[1].rows.empty() && head[1].rows[0][0]) snapshot.version = std::stoll(*head[1].rows[0][0]);
    for (const auto& row : head[2].rows)
        if (row[0] && row[1]) snapshot.writers[*row[0]] = std::stoll(*row[1]);

    RecordBuilder builder(path);
    // The cursor runs inside the transaction begun above, so the rows belong to the same snapshot
    // as the version and the writers.
    const auto read = connection.forEachRow(
        "SELECT path, type, value FROM node WHERE " +
            subtreeCondition(connection.literal(path), connection.literal(path + "/"), connection.literal(path + "0")),
        [&builder](const PgConnection::Cells& row) {
            // A null path or type becomes empty and add skips the row; a null value stays null,
            // which add also skips.
            builder.add(row[0].value_or(""), row[1].value_or(""), row[2]);
        });
    if (!read.ok) return failed(read.error);
    if (const auto done = connection.exec("COMMIT"); !done.ok) return failed(done.error);
    auto loaded = builder.finish();
    snapshot.skippedRows = loaded.skippedRows;
    snapshot.node = std::move(loaded.node);
    snapshot.ok = true;
    return snapshot;
}

namespace {

// The commit script of a batch, and which writes each of its statements belongs to.
struct CommitScript {
    std::string sql;
    std::vector<std::vector<std::size_t>> owners;  // per statement; none for BEGIN and COMMIT
    std::vector<std::string> versionUids;          // the records of statements 1, 2, ...
};

CommitScript commitScript(PgConnection& connection, const Batch& batch, const std::vector<bool>& left,
                          const std::string& serverId) {
    const auto quote = [&connection](const std::string& text) { return connection.literal(text); };
    CommitScript script;
    auto statement = [&script](const std::string& sql, std::vector<std::size_t> owners) {
        script.sql += sql;
        script.sql += ';';
        script.owners.push_back(std::move(owners));
    };
    // std::map keeps uids sorted, which gives the lock order below; writes already refused
    // (left[i]) are left out.
    std::map<std::string, std::vector<std::size_t>> writesOf;  // in uid order
    for (std::size_t i = 0; i < batch.writes.size(); ++i)
        if (!left[i]) writesOf[batch.writes[i].uid].push_back(i);

    statement("BEGIN", {});
    // The records' version rows first, in uid order: every process takes them in the same order
    // before it touches a record's nodes, so two commits cannot wait for each other.
    for (const auto& [uid, indexes] : writesOf) {
        tree::Value writes = tree::Value::array();
        for (auto i : indexes) writes.push_back(batch.writes[i].write);
        // Invalid UTF-8 is replaced instead of throwing, so a write holding a bad string still
        // gives a payload.
        std::string announced = writes.dump(-1, ' ', false, tree::Value::error_handler_t::replace);
        // A list that is too long is announced as "-", which parseAnnouncement reads as no writes;
        // the version still goes out.
        if (announced.size() > kMaxAnnouncedWrites) announced = "-";
        // The first write to a uid creates version 1 and each later one adds 1; the RETURNING
        // version is both this statement's row and, with the server id and uid before it, e.g. "s1
        // u 5 [...]", the payload.
        statement("WITH v AS (INSERT INTO record_version (uid, version) VALUES (" + quote(uid) +
                      ", 1) ON CONFLICT (uid) DO UPDATE SET version = record_version.version + 1 RETURNING version) "
                      "SELECT version, pg_notify('" + std::string(kRecordsChannel) + "', " +
                      quote(serverId + " " + uid + " ") + " || version || " + quote(" " + announced) + ") FROM v",
                  indexes);
        // BEGIN is statement 0, so versionUids[i] names statement i + 1; commitBatch reads the
        // results in that order.
        script.versionUids.push_back(uid);
    }
    std::size_t firstRow = 0;
    for (std::size_t i = 0; i < batch.writes.size(); ++i) {
        // A statement never holds rows of two writes: the database may refuse one write alone.
        if (!left[i])
            for (auto& sql : sqlFor(std::span(batch.rows).subspan(firstRow, batch.writes[i].endRow - firstRow), quote))
                statement(sql, {i});
        // firstRow moves on past refused writes too, so later writes still find their own rows.
        firstRow = batch.writes[i].endRow;
    }
    // Each writer's highest sequence, so that a write resent after a lost answer is recognised
    // by every server process, also after a restart.
    for (const auto& [uid, indexes] : writesOf) {
        std::map<std::string, std::pair<std::int64_t, std::vector<std::size_t>>> highest;
        for (auto i : indexes)
            if (auto mark = writerOf(batch.writes[i].write)) {
                auto& [sequence, owners] = highest[mark->writer];
                sequence = std::max(sequence, mark->sequence);
                // Only a writer's highest sequence is stored, yet every write carrying that writer
                // owns the statement, so a refusal drops them all.
                owners.push_back(i);
            }
        // GREATEST keeps a stored sequence from going back when an older batch commits later.
        for (const auto& [writer, entry] : highest)
            statement("INSERT INTO record_writer (uid, writer, sequence) VALUES (" + quote(uid) + ", " + quote(writer) +
                          ", " + std::to_string(entry.first) +
                          ") ON CONFLICT (uid, writer) DO UPDATE SET sequence = GREATEST(record_writer.sequence, "
                          "EXCLUDED.sequence)",
                      entry.second);
    }
    statement("COMMIT", {});
    return script;
}

// Failures that another attempt may not meet: a deadlock, a serialization failure, a lock or
// statement time-out.
bool worthAnotherAttempt(const std::string& state) {
    return state == "40001" || state == "40P01" || state == "55P03" || state == "57014";
}
// The server ended the session (an administrator, a shutdown): nothing uncommitted stayed.
bool sessionEnded(const std::string& state) { return state == "57P01" || state == "57P02" || state == "57P03"; }
// The statement's data is at fault: a data exception, a constraint, a limit (a btree entry's size).
bool refusedForItsData(const std::string& state) {
    // Matches on the SQLSTATE class, its first two characters.
    return state.size() == 5 && (state.starts_with("22") || state.starts_with("23") || state.starts_with("54"));
}

}  // namespace

BatchOutcome commitBatch(PgConnection& connection, const Batch& batch, const std::string& serverId) {
    BatchOutcome outcome;
    // The writes marked here stay out of every script built afterwards.
    std::vector<bool> left(batch.writes.size(), false);
    int attempts = 1;
    while (true) {
        if (!connection.ensureReady()) {
            outcome.error = connection.problem();
            return outcome;
        }
        // The script is rebuilt on each pass, since a refusal may have changed left.
        const CommitScript script = commitScript(connection, batch, left, serverId);
        const auto results = connection.execScript(script.sql);
        const std::size_t statements = script.owners.size();
        std::size_t done = 0;
        while (done < statements && done < results.size() && results[done].ok) ++done;
        if (done == statements) {
            for (std::size_t i = 0; i < script.versionUids.size(); ++i) {
                // Version results follow BEGIN, at 1 + i.
                const auto& rows = results[1 + i].rows;
                if (rows.empty() || !rows[0][0]) {
                    outcome.error = "no version for a record";
                    return outcome;
                }
                outcome.versions[script.versionUids[i]] = std::stoll(*rows[0][0]);
            }
            outcome.ok = true;
            return outcome;
        }
        // Never leave the session in a failed transaction, nor its locks held.
        connection.rollbackIfOpen();
        const PgResult failure =
            done < results.size() ? results[done] : PgResult{false, "unexpected answer committing a batch", "", {}};
        // A failure at COMMIT itself may have been applied, so an ended session is retried only
        // before it; e.g. with 5 statements, done 3 retries and done 4 does not.
        const bool beforeCommit = done + 1 < statements;
        if ((worthAnotherAttempt(failure.sqlState) || (sessionEnded(failure.sqlState) && beforeCommit)) &&
            attempts < kCommitAttempts) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5 << attempts));  // 10, 20, ... 160 ms
            ++attempts;
            ++outcome.retries;
            continue;
        }
        // BEGIN and COMMIT have no owners and end in the error below. Each refusal drops at least
        // one write, so this loop ends without counting attempts; once every write is refused, the
        // script is only BEGIN and COMMIT.
        if (refusedForItsData(failure.sqlState) && !script.owners[done].empty()) {
            for (auto index : script.owners[done]) {
                left[index] = true;
                outcome.refused.push_back({index, failure.error});
            }
            continue;
        }
        outcome.error = failure.error.empty() ? "the commit failed" : failure.error;
        return outcome;
    }
}

// The first three spaces split server id, uid and version from the writes, so a space inside the
// id or uid would shift the fields. E.g. "s1 u 5 -" gives version 5 and no writes.
std::optional<Announcement> parseAnnouncement(const std::string& payload) {
    const auto first = payload.find(' ');
    const auto second = first == std::string::npos ? first : payload.find(' ', first + 1);
    const auto third = second == std::string::npos ? second : payload.find(' ', second + 1);
    if (third == std::string::npos) return std::nullopt;
    Announcement a;
    a.serverId = payload.substr(0, first);
    a.uid = payload.substr(first + 1, second - first - 1);
    try {
        // stoll throws on text that is not a number and on overflow; either one rejects the
        // payload.
        a.version = std::stoll(payload.substr(second + 1, third - second - 1));
    } catch (...) {
        return std::nullopt;
    }
    const std::string writes = payload.substr(third + 1);
    if (writes != "-") {
        auto parsed = tree::Value::parse(writes, nullptr, false);
        if (parsed.is_discarded() || !parsed.is_array()) return std::nullopt;
        a.writes = std::move(parsed);
    }
    return a;
}

// An announced write is an array of a kind, a path and a value; markWriter may append a writer and
// a sequence as elements 3 and 4, which writerOf reads back.
tree::Value announcedSet(const std::string& path, const tree::Value& value) { return {"s", path, value}; }
tree::Value announcedUpdate(const std::string& path, const platform::ValueMap& children) {
    return {"u", path, children};
}
tree::Value announcedRemove(const std::string& path) { return {"r", path, nullptr}; }

void markWriter(tree::Value& announced, const std::string& writer, std::int64_t sequence) {
    announced.push_back(writer);
    announced.push_back(sequence);
}

std::optional<WriterMark> writerOf(const tree::Value& announced) {
    // A write without both marks, or with marks of the wrong type, has no writer, and commitScript
    // stores no sequence for it.
    if (!announced.is_array() || announced.size() < 5 || !announced[3].is_string() || !announced[4].is_number_integer())
        return std::nullopt;
    return WriterMark{announced[3].get<std::string>(), announced[4].get<std::int64_t>()};
}

}  // namespace services::server
