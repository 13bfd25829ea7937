#pragma once
// A real lectio-server for the tests, on the throw-away PostgreSQL that the test command starts
// (its connection string in LECTIO_TEST_DATABASE), listening on a loopback port. It can be
// killed with SIGKILL and started again on the same port, as a crashed server would be.
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace network_test {

// LECTIO_TEST_DATABASE, else LECTIO_DATABASE, else the libpq defaults when PGHOST is set (as
// under pg_virtualenv).
inline std::string testDatabase() {
    for (const char* name : {"LECTIO_TEST_DATABASE", "LECTIO_DATABASE"})
        if (const char* conninfo = std::getenv(name); conninfo && *conninfo) return conninfo;
    if (std::getenv("PGHOST")) return "postgresql://";
    throw std::runtime_error("no database: run the tests through tools/dev test, which starts a throw-away "
                             "PostgreSQL for them (or set LECTIO_TEST_DATABASE)");
}

class ServerProcess {
public:
    explicit ServerProcess(int port = 0) { start(port); }
    ~ServerProcess() { stop(SIGTERM); }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    int port() const { return port_; }
    std::string url() const { return "ws://127.0.0.1:" + std::to_string(port_) + "/v1"; }

    void kill() { stop(SIGKILL); }
    void restart() {
        stop(SIGTERM);
        start(port_);
    }
    void start(int port) {
        int out[2];
        if (pipe(out) != 0) throw std::runtime_error("pipe failed");
        const std::string listen = "127.0.0.1:" + std::to_string(port);
        const std::string database = testDatabase();
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            close(out[1]);
            execl(LECTIO_SERVER_PATH, LECTIO_SERVER_PATH, "--database", database.c_str(), "--listen", listen.c_str(),
                  "--password-cost", "minimum", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        // "lectio-server: listening on 127.0.0.1:PORT"
        // Kept open while the server runs: a closed pipe would kill it at its next line.
        output_ = fdopen(out[0], "r");
        char buffer[256] = {};
        const bool read = std::fgets(buffer, sizeof buffer, output_) != nullptr;
        const std::string line = read ? buffer : "";
        const auto colon = line.rfind(':');
        if (!read || colon == std::string::npos) {
            stop(SIGKILL);
            throw std::runtime_error("lectio-server did not start: " + line);
        }
        port_ = std::stoi(line.substr(colon + 1));
    }
    void stop(int signal) {
        if (pid_ <= 0) return;
        ::kill(pid_, signal);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        if (output_) std::fclose(output_);
        output_ = nullptr;
    }

private:
    pid_t pid_ = -1;
    int port_ = 0;
    FILE* output_ = nullptr;
};

}  // namespace network_test
