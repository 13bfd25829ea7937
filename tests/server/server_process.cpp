/*
 * Starts lectio-server as a child process for one test and stops it again. The constructor checks
 * the environment, makes a temporary outbox directory and binds a non-listening socket to a free
 * loopback port. launch() then forks and execs the server with that port and reads the server's
 * standard output until its "listening on" line, taking the ports from it. pid_ is -1 whenever no
 * child is running: terminate() and kill9() both reset it, so the destructor and restart() may
 * call them again. terminate() hands the child to terminateAndJudge and fails the test on any
 * problem that function reports; kill9() reaps the child without judging its exit.
 */
#include "server_process.h"

#include "tests/common/child_exit.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

namespace lectio_test {

std::string testDatabase() {
    // With PGDATABASE=lectio_test this gives "dbname=lectio_test"; when it is unset,
    // "dbname=postgres".
    const char* database = std::getenv("PGDATABASE");
    return std::string("dbname=") + (database ? database : "postgres");
}

void requireServices() {
    // Only whether PGHOST and LECTIO_TEST_SMTP_URL are set is checked, not their values. abort()
    // ends the whole test binary, not just the current test.
    if (!std::getenv("PGHOST") || !std::getenv("LECTIO_TEST_SMTP_URL")) {
        std::fprintf(stderr,
                     "The server tests need PostgreSQL and an SMTP sink: run them through "
                     "tests/server/with_services.sh (ctest and tools/dev test do).\n");
        std::abort();
    }
}

std::string uniqueEmail(const std::string& label) {
    static std::atomic<int> counter{0};
    static const auto seed = std::random_device{}();
    return label + "-" + std::to_string(seed) + "-" + std::to_string(getpid()) + "-" + std::to_string(counter++) +
           "@example.org";
}

namespace {

// A socket bound to a port of the kernel's choice on 127.0.0.1, with SO_REUSEADDR and never
// listening; -1 on failure.
int holdFreePort(unsigned short& port) {
    // SOCK_CLOEXEC keeps this holder socket out of the server that launch() execs.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    const int on = 1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // sin_port is left at 0, so bind lets the kernel choose the port and getsockname reads it
    // back.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
        bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // On any failed step the socket is closed and `port` is left unchanged.
        close(fd);
        return -1;
    }
    port = ntohs(address.sin_port);
    return fd;
}

}  // namespace

ServerProcess::ServerProcess(std::vector<std::string> extraArguments, bool keepLog)
    : arguments_(std::move(extraArguments)) {
    requireServices();
    char pattern[] = "/tmp/lectio-outbox.XXXXXX";
    outbox_ = mkdtemp(pattern);
    // The log sits beside the outbox directory rather than inside it, so the destructor removes it
    // on its own after remove_all.
    if (keepLog) logFile_ = outbox_ + ".log";
    // If this fails, port_ stays 0 and the server is told to listen on port 0; launch() then takes
    // whatever port the server reports.
    portHolder_ = holdFreePort(port_);
    if (portHolder_ < 0) ADD_FAILURE() << "no port to hold: " << std::strerror(errno);
    if (!launch()) ADD_FAILURE() << "lectio-server did not start";
}

ServerProcess::~ServerProcess() {
    // The server is stopped first, before its outbox and log are removed; terminate() does nothing
    // if it is already stopped.
    terminate();
    if (portHolder_ >= 0) close(portHolder_);
    // The error_code overloads keep the destructor from throwing when the files are already gone.
    std::error_code ec;
    std::filesystem::remove_all(outbox_, ec);
    if (!logFile_.empty()) std::filesystem::remove(logFile_, ec);
}

std::string ServerProcess::log() const {
    // Without keepLog, logFile_ is empty, the stream fails to open, and the result is "".
    std::ifstream in(logFile_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool ServerProcess::launch() {
    int out[2];
    // The pipe carries only the child's standard output; standard error goes to the log file, or
    // stays the test's own.
    if (pipe(out) != 0) return false;
    std::vector<std::string> args = {LECTIO_SERVER_PATH, "--database", testDatabase(),
                                     "--listen", "127.0.0.1:" + std::to_string(port_),
                                     "--password-cost", "minimum", "--outbox", outbox_,
                                     // Every test talks from loopback, many through one server:
                                     // the account limits have tests of their own.
                                     "--account-limit-client", "1000000", "--account-limit-address", "1000000"};
    // The extra arguments come after the defaults. For example, --account-limit-address 3 appears
    // after --account-limit-address 1000000.
    args.insert(args.end(), arguments_.begin(), arguments_.end());
    pid_ = fork();
    if (pid_ == 0) {
        dup2(out[1], STDOUT_FILENO);
        if (!logFile_.empty()) {
            // O_APPEND makes a restarted server add to the same log. O_CLOEXEC closes only the
            // original descriptor at exec; the dup2 copy on standard error stays open.
            const int log = open(logFile_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
            if (log >= 0) dup2(log, STDERR_FILENO);
        }
        close(out[0]);
        close(out[1]);
        std::vector<char*> argv;
        // The strings in args live until execv replaces the process, so these pointers stay valid.
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // Reached only when execv fails. _exit skips the parent's atexit handlers and stream
        // flushing in the child.
        _exit(127);
    }
    // The parent must close its write end, or read would never see end-of-file if the child exits
    // without writing.
    close(out[1]);
    // "lectio-server: reset page on 127.0.0.1:PORT" (with --reset-listen), then
    // "lectio-server: listening on 127.0.0.1:PORT"
    std::string line;
    for (;;) {
        line.clear();
        char c;
        bool more = false;
        while ((more = read(out[0], &c, 1) == 1) && c != '\n') line += c;
        if (!more || line.find("reset page on") == std::string::npos) break;
        resetPagePort_ = static_cast<unsigned short>(std::stoi(line.substr(line.rfind(':') + 1)));
    }
    close(out[0]);
    const auto colon = line.rfind(':');
    // A child whose execv failed writes nothing, so `line` is empty here and terminate() judges
    // its exit status 127.
    if (line.find("listening on") == std::string::npos || colon == std::string::npos) {
        terminate();
        return false;
    }
    // port_ is replaced by the reported port, which restart() passes to --listen the next time.
    port_ = static_cast<unsigned short>(std::stoi(line.substr(colon + 1)));
    return true;
}

bool ServerProcess::restart() {
    terminate();
    return launch();
}

void ServerProcess::kill9() {
    // waitpid reaps the killed child, and resetting pid_ makes a later terminate() or destructor
    // skip it.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

void ServerProcess::terminate() {
    if (pid_ <= 0) return;
    // pid_ is cleared before judging, so a second call, for example from the destructor, does
    // nothing even if this one reports a failure.
    const pid_t pid = pid_;
    pid_ = -1;
    // A non-empty string from terminateAndJudge fails the running test. The server's standard
    // error is attached only when keepLog made a log file.
    if (const std::string problem = terminateAndJudge(pid); !problem.empty())
        ADD_FAILURE() << "lectio-server (pid " << pid << ") " << problem
                      << (logFile_.empty() ? std::string() : "; what it wrote to its standard error:\n" + log());
}

}  // namespace lectio_test
