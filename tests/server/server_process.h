#pragma once
// A lectio-server process for the tests, started against the throw-away cluster that
// with_services.sh provides, on a free port. Stopped (or killed) by the test or at the end, and
// its exit judged (see terminate()).
#include <sys/types.h>

#include <string>
#include <vector>

namespace lectio_test {

// The libpq connection string of the test cluster (libpq reads the rest from PG* variables).
std::string testDatabase();
// Fails the test run loudly when the services are missing: these tests never skip.
void requireServices();

class ServerProcess {
public:
    // `keepLog`: what the server writes to its standard error goes to a file (log()) instead of
    // the test's own.
    explicit ServerProcess(std::vector<std::string> extraArguments = {}, bool keepLog = false);
    ~ServerProcess();

    bool isRunning() const { return pid_ > 0; }
    unsigned short port() const { return port_; }
    std::string url() const { return "ws://127.0.0.1:" + std::to_string(port_) + "/v1"; }
    pid_t pid() const { return pid_; }
    // The reset page's port, when started with --reset-listen (0 otherwise).
    unsigned short resetPagePort() const { return resetPagePort_; }
    const std::string& outbox() const { return outbox_; }
    // Everything the server has written to its standard error so far (with keepLog).
    std::string log() const;
    // Starts it again with the same arguments (after a kill), on the same port, which nothing
    // else on the machine can have taken meanwhile (see portHolder_).
    bool restart();
    // A crash on purpose: the exit is not judged.
    void kill9();
    // Stops it as a service manager would (SIGTERM) and fails the running test unless it exits
    // cleanly with status 0 (a sanitizer's report at exit, a leak among them, fails it).
    void terminate();

private:
    bool launch();
    std::vector<std::string> arguments_;
    std::string outbox_;
    std::string logFile_;  // "" without keepLog
    pid_t pid_ = -1;
    unsigned short port_ = 0;
    unsigned short resetPagePort_ = 0;
    // A socket bound to the port (with SO_REUSEADDR, never listening) for as long as this object
    // lives: the server binds beside it, and while the server is down no other bind or outgoing
    // connection on the machine is given the port.
    int portHolder_ = -1;
};

// A unique address for one test's accounts.
std::string uniqueEmail(const std::string& label);

}  // namespace lectio_test
