#pragma once
// The record side of the server's database work, run on the store thread: loading one user's
// record with its version, and committing a batch of writes (group commit) that bumps the
// version of every record it touches and announces the writes to the other server processes.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "services/server/pg_connection.h"
#include "services/server/record_rows.h"

namespace services::server {

struct RecordSnapshot {
    bool ok = false;
    std::string error;
    std::int64_t version = 0;  // 0: never written
    tree::Value value;         // the record ("users/<uid>"), null when missing
    std::size_t skippedRows = 0;
    // The highest sequence applied to this record for each writer (sync::Request::writer).
    std::map<std::string, std::int64_t> writers;
};
RecordSnapshot loadRecord(PgConnection& connection, const std::string& uid);

// One batch: the row changes of its writes in write order, and per record the writes
// themselves (as JSON, for the announcement).
struct Batch {
    std::uint64_t sequence = 0;
    std::vector<RowChange> rows;
    std::map<std::string, std::vector<tree::Value>> writesByUid;
    std::size_t writeCount = 0;
};

struct BatchOutcome {
    bool ok = false;
    std::string error;
    std::map<std::string, std::int64_t> versions;  // each touched record's version after the commit
};
// `serverId` names this process in the announcements, so it can tell its own from others'.
BatchOutcome commitBatch(PgConnection& connection, const Batch& batch, const std::string& serverId);

// An announcement of committed writes: "<server id> <uid> <version> <writes as JSON>", the
// writes left out ("-") when they would not fit into a notification (the listener then reloads).
struct Announcement {
    std::string serverId;
    std::string uid;
    std::int64_t version = 0;
    std::optional<tree::Value> writes;
};
std::optional<Announcement> parseAnnouncement(const std::string& payload);
inline constexpr std::size_t kMaxAnnouncedWrites = 7000;  // bytes; PostgreSQL allows 8000

// A write as announced: ["s", path, value], ["u", path, children], ["r", path, null]; a write
// that names its writer has the writer and its sequence after those: [..., writer, sequence].
// The commit keeps each writer's highest sequence per record (record_writer).
tree::Value announcedSet(const std::string& path, const tree::Value& value);
tree::Value announcedUpdate(const std::string& path, const platform::ValueMap& children);
tree::Value announcedRemove(const std::string& path);
void markWriter(tree::Value& announced, const std::string& writer, std::int64_t sequence);
struct WriterMark {
    std::string writer;
    std::int64_t sequence = 0;
};
std::optional<WriterMark> writerOf(const tree::Value& announced);

}  // namespace services::server
