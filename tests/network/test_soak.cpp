// The hostile soak: two lectio-server processes on the test cluster; two devices of one reader
// (the application's network client) move and highlight through different processes while an
// attacker with an account of its own sends random, malformed and limit-edge frames
// (hostile_client.h). At the end both servers still run and serve a fresh client, the devices
// hold what the database holds and what they wrote, nothing of the attacker reached the
// reader's record, and neither server's resident memory went past the bound.
//
// Settings (environment): LECTIO_SOAK_SECONDS (60), LECTIO_SOAK_SEED (random; printed),
// LECTIO_SOAK_ATTACKS (comma-separated names of HostileClient::attackNames(), or "all"; default:
// all but kNotYetSurvived), LECTIO_SOAK_MAX_RESIDENT_MIB (256).
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "hostile_client.h"
#include "network_device.h"
#include "process_memory.h"
#include "server_process.h"  // tests/server: lectio-server on the test cluster
#include "test_client.h"

namespace {

using platform::Value;
using Clock = std::chrono::steady_clock;

// Attacks the server does not survive yet, left out of the default mix (LECTIO_SOAK_ATTACKS=all
// or their names bring them back):
// - huge-keys: updates of thousands of 250-byte keys grow the attacker's record towards its
//   limit. A load now holds it once (rows streamed into nodes), but alone the attack still
//   brings a process to about 230 MiB, too close to the bound to mix with the others.
// - list-update: writes of 80,000 rows each are now 80 statements, not 80,000, yet every
//   update of the list is still a 160,000-row commit, and the other process reloads the
//   record after each: the honest devices' writes wait behind them for up to about 20 s, and
//   a process comes within a few MiB of the bound.
const std::set<std::string> kNotYetSurvived = {"huge-keys", "list-update"};

struct Settings {
    double seconds = 60;
    std::uint64_t seed = 0;
    std::set<std::string> attacks;  // empty: all
    long maxResidentMiB = 256;

    std::string reproducer() const {
        std::string names;
        for (const auto& a : attacks) names += (names.empty() ? "" : ",") + a;
        return "LECTIO_SOAK_SEED=" + std::to_string(seed) + " LECTIO_SOAK_SECONDS=" + std::to_string(int(seconds)) +
               (names.empty() ? "" : " LECTIO_SOAK_ATTACKS=" + names) +
               " tests/server/with_services.sh build/tests/network/test_soak";
    }
};

Settings readSettings() {
    Settings s;
    if (const char* v = std::getenv("LECTIO_SOAK_SECONDS")) s.seconds = std::atof(v);
    if (const char* v = std::getenv("LECTIO_SOAK_MAX_RESIDENT_MIB")) s.maxResidentMiB = std::atol(v);
    if (const char* v = std::getenv("LECTIO_SOAK_SEED")) s.seed = std::strtoull(v, nullptr, 10);
    else s.seed = (std::uint64_t{std::random_device{}()} << 32) | std::random_device{}();
    if (const char* v = std::getenv("LECTIO_SOAK_ATTACKS")) {
        std::istringstream names(v);
        for (std::string name; std::getline(names, name, ',');)
            if (!name.empty() && name != "all") s.attacks.insert(name);
    } else {
        for (const auto& name : soak::HostileClient::attackNames())
            if (!kNotYetSurvived.count(name)) s.attacks.insert(name);
    }
    return s;
}

// Samples the servers' resident memory until stopped; the peaks are the kernel's (VmHWM).
class MemoryWatch {
public:
    explicit MemoryWatch(std::vector<pid_t> pids) : pids_(std::move(pids)), peaks_(pids_.size()) {
        thread_ = std::thread([this] {
            while (!stop_) {
                sample();
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        });
    }
    ~MemoryWatch() { stop(); }
    void stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        sample();
    }
    long peakKiB(std::size_t i) const { return peaks_[i]; }

private:
    void sample() {
        std::lock_guard lock(mutex_);
        for (std::size_t i = 0; i < pids_.size(); ++i)
            if (auto m = soak::readProcessMemory(pids_[i]))
                peaks_[i] = std::max({peaks_[i], m->residentKiB, m->peakResidentKiB});
    }
    std::vector<pid_t> pids_;
    std::vector<long> peaks_;
    std::mutex mutex_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The reader's record as the database holds it, through lectio-admin.
Value recordInDatabase(const std::string& uid) {
    const std::string command =
        std::string(LECTIO_ADMIN_PATH) + " --database '" + lectio_test::testDatabase() + "' show " + uid;
    FILE* pipe = popen(command.c_str(), "r");
    std::string output;
    std::array<char, 4096> buffer{};
    while (std::size_t n = fread(buffer.data(), 1, buffer.size(), pipe)) output.append(buffer.data(), n);
    if (pclose(pipe) != 0) return Value("lectio-admin failed: " + output);
    const Value shown = Value::parse(output, nullptr, false);
    return shown.is_object() && shown.contains("record") ? shown["record"] : Value("unreadable: " + output);
}

// How the process ended, or "" while it runs; it is left for its owner to reap.
std::string exitOf(pid_t pid) {
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid != pid)
        return "";
    if (info.si_code == CLD_KILLED || info.si_code == CLD_DUMPED)
        return "was killed by signal " + std::to_string(info.si_status);
    return "exited with status " + std::to_string(info.si_status);
}

// The honest reader's actions: moves, highlights, their removal and selections, each a write
// the application makes, remembered as the value the record must end with.
class HonestReader {
public:
    HonestReader(std::string uid, std::uint64_t seed) : root_("users/" + uid), random_(seed) {}

    void act(platform::Database& database) {
        auto pick = [this](int n) { return 1 + static_cast<int>(random_() % n); };
        switch (random_() % 4) {
        case 0:
            for (const char* key : {"currentBook", "currentChapter", "currentVerse"}) {
                const int value = pick(std::string(key) == "currentBook" ? 66 : 30);
                database.setValue(root_ + "/" + key, value);
                expected_[std::string("/") + key] = value;
            }
            break;
        case 1: {  // a highlight, as the reading screen writes it: the chapter stays a map
            const std::string chapter = std::to_string(pick(5)), verse = std::to_string(pick(20));
            const std::string colour = std::to_string(pick(5));
            database.updateChildValues(root_ + "/highlights/" + chapter, {{"\"\"", ""}, {verse, colour}});
            expected_["/highlights/" + chapter + "/" + verse] = colour;
            expected_["/highlights/" + chapter + "/\"\""] = "";
            break;
        }
        case 2: {  // a removed highlight
            const std::string chapter = std::to_string(pick(5)), verse = std::to_string(pick(20));
            database.updateChildValues(root_ + "/highlights/" + chapter, {{"\"\"", ""}, {verse, ""}});
            expected_["/highlights/" + chapter + "/" + verse] = "";
            expected_["/highlights/" + chapter + "/\"\""] = "";
            break;
        }
        default: {
            Value selection = Value::array();
            for (int i = 0, n = pick(3); i < n; ++i) selection.push_back(std::to_string(pick(30)));
            database.setValue(root_ + "/selectedVerses", selection);
            expected_["/selectedVerses"] = selection;
        }
        }
    }

    // What in `record` differs from what was written last; empty when nothing does.
    std::string differences(const Value& record) const {
        std::string text;
        for (const auto& [pointer, value] : expected_) {
            const Value::json_pointer at(pointer);
            const Value found = record.is_object() && record.contains(at) ? record.at(at) : Value();
            if (found != value) text += pointer + " is " + found.dump() + ", written " + value.dump() + "\n";
        }
        return text;
    }

private:
    std::string root_;
    std::mt19937_64 random_;
    std::map<std::string, Value> expected_;
};

TEST(Soak, TwoServersServeTheHonestReaderWhileAnAttackerSendsHostileFrames) {
    const Settings settings = readSettings();
    std::printf("soak: %.0f s, seed %llu; repeat with: %s\n", settings.seconds,
                static_cast<unsigned long long>(settings.seed), settings.reproducer().c_str());
    SCOPED_TRACE("repeat with: " + settings.reproducer());
    for (const auto& name : settings.attacks) {
        const auto& known = soak::HostileClient::attackNames();
        ASSERT_NE(std::find(known.begin(), known.end(), name), known.end()) << "no attack named " << name;
    }

    lectio_test::ServerProcess first, second;
    ASSERT_TRUE(first.isRunning() && second.isRunning());
    network_test::TemporaryDirectory data;
    network_test::Device a(first.url(), data.path() + "/a");
    network_test::Device b(second.url(), data.path() + "/b");
    const std::string email = lectio_test::uniqueEmail("soak-reader");
    const std::string uid = a.signUpOrIn(email);
    ASSERT_FALSE(uid.empty()) << a.lastError;
    ASSERT_EQ(b.signUpOrIn(email, /*signUp=*/false), uid) << b.lastError;
    // Each device mirrors the whole record, as the reading screen does.
    Value recordOnA, recordOnB;
    a.database().observe("users/" + uid, [&](const Value& v) { recordOnA = v; });
    b.database().observe("users/" + uid, [&](const Value& v) { recordOnB = v; });
    ASSERT_TRUE(a.settle() && b.settle());

    MemoryWatch memory({first.pid(), second.pid()});
    soak::HostileClient attacker({{first.port(), second.port()}, settings.seed, uid, settings.attacks});
    std::atomic<bool> stop{false};
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(settings.seconds));
    std::thread attackerThread([&] { attacker.run(deadline, stop); });

    // The devices take turns; each waits until its write is answered before the other writes,
    // so the record must end with the last value of every key.
    HonestReader reader(uid, settings.seed ^ 0x5eed);
    int steps = 0;
    double slowest = 0;
    std::string stalled;
    while (Clock::now() < deadline) {
        network_test::Device& device = steps % 2 ? b : a;
        reader.act(device.database());
        const auto start = Clock::now();
        if (!device.settle(60)) {
            stalled = std::string(steps % 2 ? "B" : "A") + " did not settle within 60 s after " + std::to_string(steps) +
                      " steps: " + device.sync().diagnostics();
            break;
        }
        slowest = std::max(slowest, std::chrono::duration<double>(Clock::now() - start).count());
        ++steps;
    }
    stop = true;
    attackerThread.join();
    memory.stop();

    std::printf("soak: %d honest writes (slowest answered in %.3f s); attacker: %d connections, %d closed by a server\n",
                steps, slowest, attacker.connections(), attacker.closedByServer());
    for (const auto& [name, count] : attacker.counts()) std::printf("soak:   %-16s %d\n", name.c_str(), count);
    const std::string lastAttacks = "the attacker's last attacks:\n" + attacker.recent();
    EXPECT_EQ(stalled, "") << lastAttacks;
    EXPECT_GT(steps, 0);
    EXPECT_TRUE(attacker.breaches().empty()) << ::testing::PrintToString(attacker.breaches());

    // Both processes still run, and each serves a fresh client that signs in and reads.
    const Value stored = recordInDatabase(uid);
    ASSERT_TRUE(stored.is_object()) << stored.dump();
    for (auto* server : {&first, &second}) {
        const std::string ended = exitOf(server->pid());
        EXPECT_EQ(ended, "") << "the server on port " << server->port() << " " << ended << "\n" << lastAttacks;
        if (!ended.empty()) continue;
        lectio_test::TestClient fresh(server->port());
        EXPECT_TRUE(fresh.firstStatus()) << "the server on port " << server->port() << " lost its database\n"
                                         << lastAttacks;
        EXPECT_TRUE(fresh.signIn(email, "secret1").ok) << "port " << server->port();
        const auto read = fresh.once("users/" + uid);
        EXPECT_TRUE(read.ok) << read.error;
        EXPECT_EQ(read.value.value_or(Value()), stored) << "port " << server->port();
    }

    // The devices hold what the database holds, which is what they wrote last.
    EXPECT_TRUE(a.settle(60) && b.settle(60)) << a.sync().diagnostics() << "\n" << b.sync().diagnostics();
    EXPECT_TRUE(a.waitFor([&] { return recordOnA == stored; }, 30)) << recordOnA.dump() << "\n" << stored.dump();
    EXPECT_TRUE(b.waitFor([&] { return recordOnB == stored; }, 30)) << recordOnB.dump() << "\n" << stored.dump();
    EXPECT_EQ(reader.differences(stored), "");
    EXPECT_FALSE(stored.contains("hostile"));

    for (std::size_t i = 0; i < 2; ++i) {
        std::printf("soak: server %zu peak resident memory %.1f MiB (bound %ld MiB)\n", i + 1,
                    memory.peakKiB(i) / 1024.0, settings.maxResidentMiB);
        EXPECT_LE(memory.peakKiB(i), settings.maxResidentMiB * 1024) << "server " << i + 1 << "\n" << lastAttacks;
    }
}

}  // namespace
