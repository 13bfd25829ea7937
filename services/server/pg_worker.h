#pragma once
// Threads that each own one PostgreSQL connection and take jobs from one queue, in the order
// they were given (with one thread, one after another). Blocking libpq calls stay off the
// server's network thread; a job hands its result back by posting to the network thread's
// executor.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "services/server/pg_connection.h"

namespace services::server {

class PgWorker {
public:
    using Job = std::function<void(PgConnection&)>;

    // `applicationName`: the connections' name in pg_stat_activity (see PgConnection).
    explicit PgWorker(std::string conninfo, std::string applicationName = {}, std::size_t threads = 1);
    ~PgWorker();  // finishes the jobs already given, then stops

    void submit(Job job);

private:
    void run();

    std::string conninfo_;
    std::string applicationName_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

// Listens on channels on its own connection and hands every notification to `onNotify`, on
// its own thread. When the connection breaks it calls `onLost` once and then keeps trying to
// connect again every `retrySeconds`; `onListening` is called each time it listens.
class PgListener {
public:
    struct Callbacks {
        std::function<void(const std::string& channel, const std::string& payload)> onNotify;
        std::function<void()> onListening;
        std::function<void()> onLost;
    };
    PgListener(std::string conninfo, std::vector<std::string> channels, Callbacks callbacks,
               double retrySeconds = 0.25);
    ~PgListener();

private:
    void run();

    std::string conninfo_;
    std::vector<std::string> channels_;
    Callbacks callbacks_;
    double retrySeconds_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

}  // namespace services::server
