#include "services/network/wal_checkpointer.h"

#include <sqlite3.h>

namespace services::network {

std::unique_ptr<WalCheckpointer> WalCheckpointer::start(const std::string& path) {
    std::string error;
    auto connection = embedded::SqliteConnection::open(path, error);
    if (!connection) return nullptr;
    // A checkpoint waits briefly for the writer rather than giving up at once.
    sqlite3_busy_timeout(connection->handle(), 200);
    // A connection learns that the file keeps a log when it first reads the file; until then
    // a checkpoint does nothing.
    if (!connection->execute("PRAGMA journal_mode=WAL")) return nullptr;
    return std::unique_ptr<WalCheckpointer>(new WalCheckpointer(std::move(connection)));
}

WalCheckpointer::WalCheckpointer(std::unique_ptr<embedded::SqliteConnection> connection)
    : connection_(std::move(connection)), thread_([this] { run(); }) {}

WalCheckpointer::~WalCheckpointer() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void WalCheckpointer::committed() {
    {
        std::lock_guard lock(mutex_);
        pending_ = true;
    }
    wake_.notify_one();
}

void WalCheckpointer::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || pending_; });
        const bool last = stopping_;
        pending_ = false;
        lock.unlock();
        // PASSIVE: copies what it can without waiting for the writer or holding it up.
        sqlite3_wal_checkpoint_v2(connection_->handle(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        lock.lock();
        if (last) return;
        // Commits in the meantime gather for the next checkpoint.
        wake_.wait_for(lock, kPause, [this] { return stopping_; });
    }
}

}  // namespace services::network
