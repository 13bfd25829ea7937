#include "services/server/record_store.h"

#include <algorithm>

#include "services/server/server_schema.h"

namespace services::server {

RecordSnapshot loadRecord(PgConnection& connection, const std::string& uid) {
    RecordSnapshot snapshot;
    const std::string path = "users/" + uid;
    const std::string script =
        "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY;"
        "SELECT version FROM record_version WHERE uid = " + connection.literal(uid) + ";"
        "SELECT path, type, value FROM node WHERE " +
        subtreeCondition(connection.literal(path), connection.literal(path + "/"), connection.literal(path + "0")) +
        ";SELECT writer, sequence FROM record_writer WHERE uid = " + connection.literal(uid) + ";COMMIT";
    auto results = connection.execScript(script);
    if (results.size() != 5 || !results.back().ok) {
        for (const auto& r : results)
            if (!r.ok) snapshot.error = r.error;
        if (snapshot.error.empty()) snapshot.error = "unexpected answer loading a record";
        return snapshot;
    }
    if (!results[1].rows.empty() && results[1].rows[0][0]) snapshot.version = std::stoll(*results[1].rows[0][0]);
    std::vector<Row> rows;
    rows.reserve(results[2].rows.size());
    for (auto& row : results[2].rows) rows.push_back({row[0].value_or(""), row[1].value_or(""), row[2]});
    for (const auto& row : results[3].rows)
        if (row[0] && row[1]) snapshot.writers[*row[0]] = std::stoll(*row[1]);
    auto loaded = buildRecord(path, rows);
    snapshot.skippedRows = loaded.skippedRows;
    if (loaded.node) snapshot.value = loaded.node->toValue();
    snapshot.ok = true;
    return snapshot;
}

BatchOutcome commitBatch(PgConnection& connection, const Batch& batch, const std::string& serverId) {
    BatchOutcome outcome;
    if (!connection.isOpen() && !connection.reconnect()) {
        outcome.error = connection.problem();
        return outcome;
    }
    const auto quote = [&connection](const std::string& text) { return connection.literal(text); };
    std::string script = "BEGIN;";
    for (const auto& change : batch.rows) {
        script += sqlFor(change, quote);
        script += ';';
    }
    for (const auto& [uid, writes] : batch.writesByUid) {
        std::string announced = tree::Value(writes).dump(-1, ' ', false, tree::Value::error_handler_t::replace);
        if (announced.size() > kMaxAnnouncedWrites) announced = "-";
        script += "WITH v AS (INSERT INTO record_version (uid, version) VALUES (" + quote(uid) +
                  ", 1) ON CONFLICT (uid) DO UPDATE SET version = record_version.version + 1 RETURNING version) "
                  "SELECT version, pg_notify('" + std::string(kRecordsChannel) + "', " +
                  quote(serverId + " " + uid + " ") + " || version || " + quote(" " + announced) + ") FROM v;";
    }
    // Each writer's highest sequence, so that a write resent after a lost answer is recognised
    // by every server process, also after a restart.
    std::size_t writerStatements = 0;
    for (const auto& [uid, writes] : batch.writesByUid) {
        std::map<std::string, std::int64_t> highest;
        for (const auto& write : writes)
            if (auto mark = writerOf(write)) highest[mark->writer] = std::max(highest[mark->writer], mark->sequence);
        for (const auto& [writer, sequence] : highest) {
            script += "INSERT INTO record_writer (uid, writer, sequence) VALUES (" + quote(uid) + ", " + quote(writer) +
                      ", " + std::to_string(sequence) +
                      ") ON CONFLICT (uid, writer) DO UPDATE SET sequence = GREATEST(record_writer.sequence, "
                      "EXCLUDED.sequence);";
            ++writerStatements;
        }
    }
    script += "COMMIT";
    auto results = connection.execScript(script);
    for (const auto& r : results)
        if (!r.ok) {
            outcome.error = r.error;
            return outcome;
        }
    // BEGIN, one result per row change, one per record, one per writer, COMMIT.
    if (results.size() != batch.rows.size() + batch.writesByUid.size() + writerStatements + 2) {
        outcome.error = "unexpected answer committing a batch";
        return outcome;
    }
    std::size_t index = 1 + batch.rows.size();
    for (const auto& [uid, writes] : batch.writesByUid) {
        const auto& rows = results[index++].rows;
        if (rows.empty() || !rows[0][0]) {
            outcome.error = "no version for a record";
            return outcome;
        }
        outcome.versions[uid] = std::stoll(*rows[0][0]);
    }
    outcome.ok = true;
    return outcome;
}

std::optional<Announcement> parseAnnouncement(const std::string& payload) {
    const auto first = payload.find(' ');
    const auto second = first == std::string::npos ? first : payload.find(' ', first + 1);
    const auto third = second == std::string::npos ? second : payload.find(' ', second + 1);
    if (third == std::string::npos) return std::nullopt;
    Announcement a;
    a.serverId = payload.substr(0, first);
    a.uid = payload.substr(first + 1, second - first - 1);
    try {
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
    if (!announced.is_array() || announced.size() < 5 || !announced[3].is_string() || !announced[4].is_number_integer())
        return std::nullopt;
    return WriterMark{announced[3].get<std::string>(), announced[4].get<std::int64_t>()};
}

}  // namespace services::server
