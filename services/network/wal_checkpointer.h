#pragma once
// Copies a WAL-mode SQLite file's log back into the file on a thread of its own.
//
// SQLite checkpoints the log in the connection that commits, once it has grown past a limit;
// that checkpoint writes and syncs the file and can hold the committing thread for hundreds of
// milliseconds on a busy disk. The device's file is written on the main thread after every
// value from the server, so its connection leaves checkpoints to this thread (automatic
// checkpoints off) and only says when it has committed.
#include <condition_variable>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "services/embedded/sqlite_connection.h"

namespace services::network {

class WalCheckpointer {
public:
    // Opens a connection of its own to the file at `path`; null when it cannot.
    static std::unique_ptr<WalCheckpointer> start(const std::string& path);
    // Stops the thread after a last checkpoint.
    ~WalCheckpointer();

    // The writing connection has committed: the log is checkpointed soon after (at most one
    // checkpoint per kPause).
    void committed();

    static constexpr std::chrono::milliseconds kPause{50};

private:
    explicit WalCheckpointer(std::unique_ptr<embedded::SqliteConnection> connection);
    void run();

    std::unique_ptr<embedded::SqliteConnection> connection_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    bool pending_ = false;
    std::thread thread_;
};

}  // namespace services::network
