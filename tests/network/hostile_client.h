#pragma once
// A signed-in attacker for the soak test: under an account of its own it sends random,
// malformed and limit-edge frames to lectio-server processes, drawn from a seeded generator so
// that a failing run can be repeated with the same frames. It reconnects (to either server)
// whenever a server closes its connection, and counts what it did.
//
// Besides its own record it probes the honest reader's record: every write or read there must
// be refused, and one that is not is kept as a breach.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace soak {

struct HostileOptions {
    std::vector<unsigned short> ports;  // the servers, all on 127.0.0.1
    std::uint64_t seed = 1;
    std::string victimUid;              // the honest reader's record must stay out of reach
    std::set<std::string> attacks;      // the attacks to use; empty: all of attackNames()
};

class HostileClient {
public:
    explicit HostileClient(HostileOptions options);

    // The attacks it knows, by the names HostileOptions::attacks takes.
    static const std::vector<std::string>& attackNames();

    // Attacks until `until` or until `stop` is set. Runs on a thread of its own.
    void run(std::chrono::steady_clock::time_point until, const std::atomic<bool>& stop);

    // Attacks carried out, by name.
    const std::map<std::string, int>& counts() const { return counts_; }
    // Requests on the honest reader's record that were not refused.
    const std::vector<std::string>& breaches() const { return breaches_; }
    // The last attacks, oldest first, to tell what preceded a failure.
    std::string recent() const;
    int connections() const { return connections_; }
    int closedByServer() const { return closedByServer_; }

private:
    class Connection;
    void attack(Connection& connection, const std::string& name);
    bool signIn(Connection& connection);

    HostileOptions options_;
    std::uint64_t state_;  // splitmix64: the same frames for the same seed on every platform
    std::uint64_t random();
    std::size_t below(std::size_t n) { return n ? static_cast<std::size_t>(random() % n) : 0; }
    std::string randomKey(std::size_t length);

    std::string email_;
    std::string token_;
    std::string uid_;
    std::map<std::string, int> counts_;
    std::vector<std::string> breaches_;
    std::deque<std::string> recent_;
    int connections_ = 0;
    int closedByServer_ = 0;
    int accounts_ = 0;
};

}  // namespace soak
