/*
 * Runs PostgreSQL work on background threads. PgWorker's threads each build their own PgConnection
 * and take jobs from one deque under mutex_, waking on wake_; stopping_ only ends a thread once
 * the deque is empty, so queued jobs still run. PgListener has one loop on its own connection that
 * issues LISTEN for every channel (again after each loss), polls the socket and dispatches
 * notifications.
 */
#include "services/server/pg_worker.h"

#include <poll.h>

#include <algorithm>
#include <chrono>

namespace services::server {

PgWorker::PgWorker(std::string conninfo, std::string applicationName, std::size_t threads)
    : conninfo_(std::move(conninfo)), applicationName_(std::move(applicationName)) {
    // A count of zero still gets one thread, so submitted jobs always run.
    for (std::size_t i = 0; i < std::max<std::size_t>(threads, 1); ++i) threads_.emplace_back([this] { run(); });
}

PgWorker::~PgWorker() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    // notify_all, since every thread must see stopping_ to leave its wait.
    wake_.notify_all();
    for (auto& thread : threads_) thread.join();
}

void PgWorker::submit(Job job) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void PgWorker::run() {
    // The connection lives on this thread's stack: jobs on one thread share it, and it closes when
    // the thread returns.
    PgConnection connection(conninfo_, applicationName_);
    while (true) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            // With stopping_ set, the jobs still queued are taken first; only an empty queue ends
            // the thread.
            if (jobs_.empty()) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // The job runs outside the lock, so submit and the other threads are not held up by
        // database calls.
        job(connection);
    }
}

// thread_ is the last member declared, so it starts only after everything run() reads has been
// built.
PgListener::PgListener(std::string conninfo, std::vector<std::string> channels, Callbacks callbacks,
                       double retrySeconds)
    : conninfo_(std::move(conninfo)),
      channels_(std::move(channels)),
      callbacks_(std::move(callbacks)),
      retrySeconds_(retrySeconds),
      thread_([this] { run(); }) {}

PgListener::~PgListener() {
    // Each pass waits at most 100 ms in poll or retrySeconds in a sleep before it checks
    // stopping_, besides any time a connect or a callback takes.
    stopping_ = true;
    thread_.join();
}

void PgListener::run() {
    const auto retry = std::chrono::duration<double>(retrySeconds_);
    PgConnection connection(conninfo_);
    bool listening = false;
    while (!stopping_) {
        if (!listening) {
            if (!connection.isOpen() && !connection.reconnect()) {
                std::this_thread::sleep_for(retry);
                continue;
            }
            std::string listen;
            for (const auto& channel : channels_) listen += "LISTEN " + channel + ";";
            bool listened = true;
            // Every LISTEN goes in one script; a failure in any one of them rebuilds the
            // connection and tries again after retrySeconds.
            for (const auto& result : connection.execScript(listen)) listened = listened && result.ok;
            if (!listened) {
                connection.reconnect();
                std::this_thread::sleep_for(retry);
                continue;
            }
            listening = true;
            callbacks_.onListening();
        }
        pollfd descriptor{connection.socket(), POLLIN, 0};
        const int ready = ::poll(&descriptor, 1, 100);
        // A poll error, such as an interrupted call, just starts the next pass.
        if (ready < 0) continue;
        // A closed connection goes into consumeInput even with nothing to read, so its failure
        // reports the loss.
        if (ready > 0 || !connection.isOpen()) {
            if (!connection.consumeInput()) {
                // Since listening stays false until LISTEN succeeds again, onLost runs once per
                // loss and onListening once per recovery.
                listening = false;
                callbacks_.onLost();
                connection.reconnect();
                continue;
            }
            while (auto notification = connection.nextNotification())
                callbacks_.onNotify(notification->channel, notification->payload);
        }
    }
}

}  // namespace services::server
