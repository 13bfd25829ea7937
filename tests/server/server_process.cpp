#include "server_process.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>

namespace lectio_test {

std::string testDatabase() {
    const char* database = std::getenv("PGDATABASE");
    return std::string("dbname=") + (database ? database : "postgres");
}

void requireServices() {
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

ServerProcess::ServerProcess(std::vector<std::string> extraArguments) : arguments_(std::move(extraArguments)) {
    requireServices();
    char pattern[] = "/tmp/lectio-outbox.XXXXXX";
    outbox_ = mkdtemp(pattern);
    if (!launch()) ADD_FAILURE() << "lectio-server did not start";
}

ServerProcess::~ServerProcess() {
    terminate();
    std::error_code ec;
    std::filesystem::remove_all(outbox_, ec);
}

bool ServerProcess::launch() {
    int out[2];
    if (pipe(out) != 0) return false;
    std::vector<std::string> args = {LECTIO_SERVER_PATH, "--database", testDatabase(),
                                     "--listen", "127.0.0.1:" + std::to_string(port_),
                                     "--password-cost", "minimum", "--outbox", outbox_,
                                     // Every test talks from loopback, many through one server:
                                     // the account limits have tests of their own.
                                     "--account-limit-client", "1000000", "--account-limit-address", "1000000"};
    args.insert(args.end(), arguments_.begin(), arguments_.end());
    pid_ = fork();
    if (pid_ == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(out[1]);
    // "lectio-server: listening on 127.0.0.1:PORT"
    std::string line;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
    close(out[0]);
    const auto colon = line.rfind(':');
    if (line.find("listening on") == std::string::npos || colon == std::string::npos) {
        terminate();
        return false;
    }
    port_ = static_cast<unsigned short>(std::stoi(line.substr(colon + 1)));
    return true;
}

bool ServerProcess::restart() {
    terminate();
    // The port may linger a moment after a kill.
    for (int attempt = 0; attempt < 50; ++attempt) {
        if (launch()) return true;
        usleep(100000);
    }
    return false;
}

void ServerProcess::kill9() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

void ServerProcess::terminate() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

}  // namespace lectio_test
