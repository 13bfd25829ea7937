#pragma once
// What a device keeps of one sync server between runs, in one SQLite file of its data
// directory (servers/<host>_<port>.sqlite3, readable by its owner only):
// - the values last heard from the server (the `node` table, as in the embedded store) and the
//   paths whose whole value they hold, so observers are answered at once, also offline;
// - the writes not yet acknowledged by the server, in order, with the session they belong to,
//   replayed after a restart or a reconnection;
// - the signed-in session (its token), so the reader stays signed in across restarts;
// - the device's name as a writer and the sequence of its next write, which never goes back.
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/value.h"
#include "services/embedded/node_table.h"
#include "services/embedded/sqlite_connection.h"
#include "services/network/wal_checkpointer.h"

namespace services::network {

struct Session {
    std::string token;
    std::string uid;
    std::string email;
};

// A write waiting for the server's answer. `signOut` revokes `token` on the server.
struct QueuedWrite {
    enum class Kind { set, update, remove, signOut };
    std::int64_t sequence = 0;  // increasing; assigned when queued
    std::string token;          // the session the write was made in
    Kind kind = Kind::set;
    std::string path;
    platform::Value value;      // set: the value; update: the children; otherwise null
};

class ClientFile {
public:
    // Creates the directory and the file when missing; null with `error` set when the file
    // cannot be used (another process has it open, it is damaged or from a newer version).
    static std::unique_ptr<ClientFile> open(const std::string& path, std::string& error);
    ~ClientFile();

    // This device as a writer: its name and the sequence its next write takes.
    struct Writer {
        std::string name;
        std::int64_t nextSequence = 1;
    };
    std::optional<Writer> loadWriter();

    std::optional<Session> loadSession();
    bool saveSession(const std::optional<Session>& session);

    std::vector<QueuedWrite> loadQueue();
    bool append(const QueuedWrite& write);
    bool removeWrite(std::int64_t sequence);

    embedded::NodeTable::Loaded loadCache();
    std::set<std::string> loadKnownPaths();
    // One transaction: the rows that follow the server's values, and newly complete paths.
    bool saveCache(const std::vector<embedded::RowChange>& rows, const std::vector<std::string>& knownPaths);

    std::string lastError() const { return connection_->lastError(); }

private:
    ClientFile(std::unique_ptr<embedded::SqliteConnection> connection, int lockFd);
    // After every commit: the log goes back into the file on the checkpointer's thread.
    bool committed(bool ok);

    std::unique_ptr<embedded::SqliteConnection> connection_;
    embedded::NodeTable nodes_;
    int lockFd_;  // held for the file's lifetime: one process at a time
    std::unique_ptr<WalCheckpointer> checkpointer_;
};

// A new writer name for a device (32 hexadecimal digits).
std::string newWriterName();

// servers/<host>_<port>.sqlite3 under `dataDirectory`.
std::string clientFilePath(const std::string& dataDirectory, const std::string& host, const std::string& port);

}  // namespace services::network
