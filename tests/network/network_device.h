#pragma once
// A device of the network tests and the latency benchmark: its own main queue, its clients of a
// sync server and its own data directory, waited on in real time.
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "platform/headless/memory_user_defaults.h"
#include "platform/headless/virtual_time.h"
#include "services/configuration.h"
#include "services/network/network_clients.h"

namespace network_test {

using platform::Value;

class TemporaryDirectory {
public:
    TemporaryDirectory() {
        std::string pattern = (std::filesystem::temp_directory_path() / "lectio-network-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TemporaryDirectory() { std::filesystem::remove_all(path_); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// One device: its main queue, its clients of the server, and its own data directory.
class Device {
public:
    Device(const std::string& url, std::string directory) : directory_(std::move(directory)) { start(url); }

    void start(const std::string& url) {
        services::ServiceConfiguration configuration;
        configuration.kind = "server";
        configuration.url = url;
        configuration.dataDirectory = directory_;
        clients = services::makeServiceClients(configuration, queue, clock, defaults);
    }
    // The application quits and starts again on the same data directory.
    void restart(const std::string& url) {
        clients = {};
        start(url);
    }

    platform::Database& database() { return *clients.database; }
    platform::Auth& auth() { return *clients.auth; }
    services::network::SyncClient& sync() {
        return dynamic_cast<services::network::NetworkDatabaseClient&>(*clients.database).syncClient();
    }

    // Runs the main queue in real time until `done`, for at most `seconds`.
    bool waitFor(const std::function<bool()>& done, double seconds = 15) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        for (;;) {
            queue.runUntilIdle();
            if (done()) return true;
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    bool settle(double seconds = 15) {
        return waitFor([this] { return sync().isSettled(); }, seconds);
    }

    std::string signUpOrIn(const std::string& email, bool signUp = true) {
        std::optional<platform::AuthUser> user;
        std::string error;
        bool answered = false;
        auto done = [&](const auto& u, const auto& e) {
            user = u;
            error = e ? e->description : "";
            answered = true;
        };
        if (signUp) auth().createUser(email, "secret1", done);
        else auth().signIn(email, "secret1", done);
        if (!waitFor([&] { return answered; })) error = "no answer for " + email;
        lastError = error;
        return user ? user->uid : "";
    }

    Value readOnce(const std::string& path) {
        Value value;
        bool arrived = false;
        database().observeSingleEvent(path, [&](const Value& v) {
            value = v;
            arrived = true;
        });
        if (!waitFor([&] { return arrived; })) return Value("no answer reading " + path);
        return value;
    }

    std::string lastError;  // of the last signUpOrIn
    platform::headless::VirtualClock clock;
    platform::headless::VirtualMainQueue queue{clock};
    platform::headless::MemoryUserDefaults defaults;
    services::ServiceClients clients;

private:
    std::string directory_;
};

}  // namespace network_test
