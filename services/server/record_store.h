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
    tree::Node::Ptr node;      // the record ("users/<uid>"), null when missing
    std::size_t skippedRows = 0;
    // The highest sequence applied to this record for each writer (sync::Request::writer).
    std::map<std::string, std::int64_t> writers;

    tree::Value value() const { return node ? node->toValue() : tree::Value(); }
};
// The rows are read a chunk at a time, straight into the record's nodes.
RecordSnapshot loadRecord(PgConnection& connection, const std::string& uid);

// One write of a batch: its record, the write as announced, and where its row changes end.
struct BatchWrite {
    std::string uid;
    tree::Value write;
    std::size_t endRow = 0;  // its rows are batch.rows[previous write's endRow, endRow)
    std::uint64_t id = 0;         // the server's number for the write
    std::uint64_t requestId = 0;  // the request it answers
};

// One batch: the row changes of its writes in write order, and the writes themselves.
struct Batch {
    std::uint64_t sequence = 0;
    std::vector<RowChange> rows;
    std::vector<BatchWrite> writes;
    void add(BatchWrite write) {
        write.endRow = rows.size();
        writes.push_back(std::move(write));
    }
};

// A write the database refused (a row it cannot take): the batch committed without it.
struct RefusedWrite {
    std::size_t index = 0;  // in batch.writes
    std::string error;      // PostgreSQL's message, for the operator
};

struct BatchOutcome {
    bool ok = false;
    std::string error;
    std::map<std::string, std::int64_t> versions;  // each record a committed write touched: its version
    std::vector<RefusedWrite> refused;
    int retries = 0;  // after deadlocks, serialization failures, a session the server ended
};
// Commits the batch in one transaction. Every record's version row is locked first, in uid
// order, so two processes never wait for each other's rows in opposite order. A failure always
// rolls back. A deadlock, a serialization failure, a lock or statement time-out and a session
// the server ended before the commit are tried again (up to kCommitAttempts in all); a
// statement that fails for its data (a row PostgreSQL cannot take) has its write left out and
// the rest is committed. Anything else (the connection lost with the outcome unknown) fails
// the batch. `serverId` names this process in the announcements.
BatchOutcome commitBatch(PgConnection& connection, const Batch& batch, const std::string& serverId);
inline constexpr int kCommitAttempts = 6;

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
