// lectio-server under load, against a local PostgreSQL (a throw-away cluster: the program runs
// itself under tests/server/with_services.sh when no PostgreSQL is configured). The server is a
// separate process; the clients run here, over real sockets.
//   - a set on client A delivered to an observer on client B, at 1,000 writes/s: p50, p99
//   - acknowledged writes per second from 100 clients, each keeping 16 writes in flight
//   - the server's memory growth for 5,000 idle signed-in connections
//   - the newest-history read (round trip) at 10 and at 100,000 entries
//   - a reader's `once` (round trip) while another connection sends the worst legal frames:
//     1 MiB updates of 90,000 list indexes, several in flight: p50, p99. Either every frame
//     changes every element (each one is committed, which paces the sender), or none does after
//     the first (answered at once: the sender goes as fast as the server parses)
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <thread>

#include "bench/summary_reporter.h"
#include "bench/with_services.h"
#include "server_process.h"
#include "test_client.h"

namespace {

using namespace lectio_test;
using namespace services::sync;
using platform::Value;
using Clock = std::chrono::steady_clock;

// The one server process for every benchmark. It is started in main before any benchmark runs and
// deleted after they all finish; each connection below opens on its port.
ServerProcess* server = nullptr;

struct Account {
    std::string email;
    // Built from the uid in the sign-up answer, so the uid-derived path is the account's own
    // record.
    std::string user;  // "users/<uid>"
    std::string token;
};

// Signs up a unique email over a throw-away connection, which closes when the function returns. A
// missing uid gives the path "users/?" and a missing token gives an empty string; nothing here
// checks either.
Account newAccount(const std::string& label) {
    TestClient client(server->port());
    const std::string email = uniqueEmail(label);
    auto answer = client.signUp(email);
    return {email, "users/" + answer.uid.value_or("?"), answer.token.value_or("")};
}

// Signs a connection in with the account's token. The answer is dropped, so a failed resume goes
// unnoticed here.
void resume(TestClient& client, const Account& account) {
    Request r;
    r.op = Op::resume;
    r.token = account.token;
    client.call(r);
}

// Takes the values by copy, so sorting leaves the caller's vector as it is. The index is p·(n−1)
// rounded to the nearest and clamped. With 3,000 values, p50 gives 1499.5+0.5, so index 1500, and
// p99 gives 2969.51, so index 2969. Empty input gives 0.
double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<std::size_t>(p * (values.size() - 1) + 0.5))];
}

// std::stol skips the spaces after "VmRSS:" and stops at " kB", so the result is in kilobytes. It
// returns 0 if the status file cannot be read or has no such line.
long residentKilobytes(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

void BM_SetDeliveredToObserverAt1000PerSecond(benchmark::State& state) {
    const Account account = newAccount("latency");
    // At 1 ms apart, 3,000 writes make about three seconds of load.
    constexpr int kWrites = 3000;
    std::vector<Clock::time_point> sent(kWrites), received(kWrites);
    std::vector<double> latencies;
    for (auto _ : state) {
        TestClient observer(server->port());
        resume(observer, account);
        observer.observe(account.user + "/currentVerse");
        // Takes the first event after observing, before any write is sent, so the reader thread
        // sees only events that follow.
        observer.nextEvent();
        std::atomic<bool> ready{true};
        std::thread reader([&] {
            int got = 0;
            while (got < kWrites) {
                // The reader stops at the first wait that brings nothing, so a lost delivery ends
                // it instead of hanging the join.
                auto event = observer.nextEvent(5);
                if (!event) break;
                if (!event->value.is_number_integer()) continue;
                // Each write carries 1,000,000 plus its index. Subtracting maps a delivery back to
                // its slot, and anything outside 0..2999 is ignored.
                const auto i = event->value.get<int>() - 1000000;
                if (i >= 0 && i < kWrites) received[i] = Clock::now(), ++got;
            }
        });
        TestClient writer(server->port());
        resume(writer, account);
        const auto start = Clock::now();
        for (int i = 0; i < kWrites; ++i) {
            // Sleeps to absolute times from the start, so a late write does not push back the ones
            // after it.
            std::this_thread::sleep_until(start + std::chrono::microseconds(1000 * i));
            sent[i] = Clock::now();
            writer.send(setRequest(account.user + "/currentVerse", 1000000 + i));
        }
        reader.join();
        (void)ready;
    }
    // A slot never received keeps the default time point, which is earlier than any send time, so
    // it drops out. "delivered" therefore counts only writes the observer saw.
    for (int i = 0; i < kWrites; ++i)
        if (received[i] > sent[i]) latencies.push_back(std::chrono::duration<double, std::milli>(received[i] - sent[i]).count());
    state.counters["delivered"] = static_cast<double>(latencies.size());
    state.counters["p50_ms"] = percentile(latencies, 0.50);
    state.counters["p99_ms"] = percentile(latencies, 0.99);
}
BENCHMARK(BM_SetDeliveredToObserverAt1000PerSecond)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_AcknowledgedWritesFrom100Clients(benchmark::State& state) {
    constexpr int kClients = 100;
    constexpr int kWindow = 16;
    constexpr double kSeconds = 5;
    std::vector<Account> accounts;
    // One account per client, so each connection writes its own record.
    for (int i = 0; i < kClients; ++i) accounts.push_back(newAccount("throughput"));
    std::atomic<long> acknowledged{0};
    for (auto _ : state) {
        // Two client threads of 50 connections each; each connection keeps kWindow writes in flight.
        std::vector<std::thread> threads;
        for (int t = 0; t < 2; ++t) {
            threads.emplace_back([&, t] {
                // Each thread has its own io_context for its 50 connections, and only that thread
                // pumps it.
                boost::asio::io_context io;
                std::vector<std::unique_ptr<TestClient>> clients;
                // Thread t takes clients t, t+2, t+4 and so on, so its local client c belongs to
                // account t + 2·c, the mapping the loop below uses.
                for (int i = t; i < kClients; i += 2) {
                    clients.push_back(std::make_unique<TestClient>(server->port(), io));
                    resume(*clients.back(), accounts[i]);
                }
                std::vector<int> inFlight(clients.size(), 0);
                std::vector<int> counter(clients.size(), 0);
                const auto end = Clock::now() + std::chrono::duration<double>(kSeconds);
                while (Clock::now() < end) {
                    // Runs this thread's sockets for up to 0.5 ms, then each connection refills
                    // its window and drains what has arrived.
                    TestClient::pump(io, 0.0005);
                    for (std::size_t c = 0; c < clients.size(); ++c) {
                        const auto& user = accounts[t + 2 * c].user;
                        while (inFlight[c] < kWindow) {
                            // The per-client counter gives every write a new value.
                            clients[c]->send(setRequest(user + "/currentVerse", ++counter[c]));
                            ++inFlight[c];
                        }
                        // next(0) does not wait. Only an ok Response frees a slot and counts; any
                        // other message leaves the slot taken.
                        while (auto message = clients[c]->next(0)) {
                            if (auto* r = std::get_if<Response>(&*message); r && r->ok) {
                                --inFlight[c];
                                ++acknowledged;
                            }
                        }
                    }
                }
            });
        }
        for (auto& thread : threads) thread.join();
    }
    // Divides by the planned five seconds, not the measured time.
    state.counters["acknowledged_per_s"] = acknowledged.load() / kSeconds;
}
BENCHMARK(BM_AcknowledgedWritesFrom100Clients)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_IdleConnectionsMemory(benchmark::State& state) {
    const Account account = newAccount("idle");
    constexpr int kConnections = 5000;
    // This io_context is not run here beyond what resume itself does. The clients vector keeps
    // every connection alive until the function returns.
    boost::asio::io_context io;
    std::vector<std::unique_ptr<TestClient>> clients;
    long before = 0, after = 0;
    for (auto _ : state) {
        // Takes the server's resident memory right before and right after opening the connections.
        // For example, 51,200 KB of growth reports 50 MB and 10.24 KB per connection.
        before = residentKilobytes(server->pid());
        for (int i = 0; i < kConnections; ++i) {
            clients.push_back(std::make_unique<TestClient>(server->port(), io));
            resume(*clients.back(), account);
        }
        after = residentKilobytes(server->pid());
    }
    int open = 0;
    // Counts the connections still open at the end. per_connection_KB still divides by all 5,000.
    for (auto& c : clients) open += c->isOpen();
    state.counters["connections"] = open;
    state.counters["server_growth_MB"] = (after - before) / 1024.0;
    state.counters["per_connection_KB"] = static_cast<double>(after - before) / kConnections;
}
BENCHMARK(BM_IdleConnectionsMemory)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_NewestHistoryRead(benchmark::State& state) {
    const Account account = newAccount("history");
    TestClient client(server->port());
    resume(client, account);
    // Either 10 or 100,000 entries, from the Arg values.
    const int entries = static_cast<int>(state.range(0));
    // Writes in batches of 1,000 children per update: 100 calls for 100,000 entries, each with a
    // longer wait of 60. Keys are 1700000000 + i, which are equal-length digit strings in
    // increasing order.
    for (int start = 0; start < entries; start += 1000) {
        Request update;
        update.op = Op::update;
        update.path = account.user + "/history";
        for (int i = start; i < std::min(entries, start + 1000); ++i)
            update.children[std::to_string(1700000000 + i)] = "1.1." + std::to_string(i % 30 + 1);
        client.call(update, 60);
    }
    Request newest;
    newest.op = Op::newest;
    newest.path = account.user + "/history";
    std::string key;
    // Each timed iteration is one newest round trip. An answer without newest yields a default
    // key, which fails the check below.
    for (auto _ : state) key = client.call(newest).newest.value_or(platform::NewestChild{}).key;
    // Checks only the last answer; for 10 entries the key must be "1700000009".
    if (key != std::to_string(1700000000 + entries - 1)) state.SkipWithError("wrong newest entry");
}
BENCHMARK(BM_NewestHistoryRead)->Arg(10)->Arg(100000)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_OnceWhileWorstFramesArrive(benchmark::State& state) {
    // With Arg 0, every frame after the first repeats the stored list. With Arg 1, frames
    // alternate between the two templates.
    const bool changing = state.range(0) != 0;
    const Account hostile = newAccount("worst-frames"), bystander = newAccount("bystander");
    constexpr int kChildren = 90000;
    constexpr int kInFlight = 4;
    // Two frames that change every element of the list, ids filled in as they are sent.
    std::string templates[2];
    for (int parity = 0; parity < 2; ++parity) {
        Request update;
        update.op = Op::update;
        update.path = hostile.user + "/list";
        // Parity 0 gives 0,1,0,1… and parity 1 gives 1,0,1,0…, so switching templates flips all
        // 90,000 children.
        for (int i = 0; i < kChildren; ++i) update.children[std::to_string(i)] = (i + parity) % 2;
        // Encoded once; the id is replaced per frame as text. The replacement relies on the exact
        // text "\"id\":0,", whose length is 7.
        templates[parity] = encode(update);  // "id":0 once, outside the children
    }
    std::vector<double> latencies;
    std::atomic<long> worstFrames{0};
    for (auto _ : state) {
        // flooding turns true once the first frame is answered. stop ends the flood after the
        // reader's 300 reads.
        std::atomic<bool> stop{false}, flooding{false};
        std::thread flood([&] {
            TestClient client(server->port());
            resume(client, hostile);
            // The list exists before the flood: its first commit (90,000 rows) takes a while.
            std::string first = templates[0];
            first.replace(first.find("\"id\":0,"), 7, "\"id\":" + std::to_string(client.takeId()) + ",");
            client.sendRaw(first);
            // Waits up to 300 for each message until the response to the first commit arrives;
            // other messages are skipped.
            while (auto message = client.next(300))
                if (std::holds_alternative<Response>(*message)) break;
            flooding = true;
            int unanswered = 0;
            // Keeps at most four frames unanswered. When the window is full it waits up to 30 per
            // message, but a wait that times out lets the next frame go anyway. Every response
            // counts as an answered worst frame.
            for (long sent = 0; !stop && client.isOpen(); ++sent) {
                while (unanswered >= kInFlight && client.isOpen()) {
                    auto message = client.next(30);
                    if (!message) break;
                    if (std::holds_alternative<Response>(*message)) --unanswered, ++worstFrames;
                }
                // When changing, sent 0 uses template 0, which the list already holds. From sent 1
                // on, the templates alternate and each frame flips every element.
                std::string frame = templates[changing ? sent % 2 : 0];
                const auto at = frame.find("\"id\":0,");
                frame.replace(at, 7, "\"id\":" + std::to_string(client.takeId()) + ",");
                client.sendRaw(frame);
                ++unanswered;
            }
        });
        TestClient reader(server->port());
        resume(reader, bystander);
        // The value every once below reads back.
        reader.set(bystander.user + "/currentVerse", 1);
        while (!flooding) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::this_thread::sleep_for(std::chrono::seconds(1));  // the flood is under way
        // 300 reads, 10 ms apart. Only answered reads count, so "answered" can be below 300.
        for (int i = 0; i < 300; ++i) {
            const auto start = Clock::now();
            auto answer = reader.once(bystander.user + "/currentVerse");
            if (answer.ok) latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // The flood thread sees stop only after its current wait and send, and then it ends.
        stop = true;
        flood.join();
    }
    state.counters["answered"] = static_cast<double>(latencies.size());
    state.counters["worst_frames"] = static_cast<double>(worstFrames.load());
    state.counters["p50_ms"] = percentile(latencies, 0.50);
    state.counters["p99_ms"] = percentile(latencies, 0.99);
}
// Runs as "/0" and "/1", the names the summary looks up.
BENCHMARK(BM_OnceWhileWorstFramesArrive)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    bench::runUnderServices(argc, argv);
    // Raises the soft limit on open files to the hard limit, since 5,000 idle connections need
    // that many descriptors in this process. A failure is ignored.
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // The benchmarks' connections ask as fast as they can; the flood limit per connection
    // (5,000 requests a second) would cut them off half-way through a measurement.
    // 5,000 idle connections come from one address.
    server = new ServerProcess({"--rate", "1000000", "--max-connections-per-address", "100000"});
    bench::SummaryReporter reporter;
    // The reporter keeps each benchmark's counters and times by name for the summary below.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Deleted before the summary; the figures printed below come only from the reporter.
    delete server;
    // Flushed so the benchmark output on stderr comes out before the summary on stdout.
    std::fflush(stderr);

    std::printf("\nSummary (server and PostgreSQL on this machine, clients in this process)\n");
    // Each line prints only if its benchmark ran. The ratio is value over target, so a p50 of 1.5
    // ms prints 0.75x.
    if (auto* f = reporter.counters("BM_SetDeliveredToObserverAt1000PerSecond")) {
        std::printf("  %-44s p50 %7.2f ms (target <= 2 ms: %.2fx of target)\n", "set on A delivered on B, 1,000/s:",
                    f->at("p50_ms"), f->at("p50_ms") / 2);
        std::printf("  %-44s p99 %7.2f ms (target <= 10 ms: %.2fx of target)\n", "", f->at("p99_ms"),
                    f->at("p99_ms") / 10);
    }
    if (auto* f = reporter.counters("BM_AcknowledgedWritesFrom100Clients"))
        std::printf("  %-44s %9.0f /s   (target >= 5,000: %.2fx of target)\n", "acknowledged writes, 100 clients:",
                    f->at("acknowledged_per_s"), f->at("acknowledged_per_s") / 5000);
    if (auto* f = reporter.counters("BM_IdleConnectionsMemory"))
        std::printf("  %-44s %9.1f MB   (target <= 200 MB: %.2fx of target; %.0f connections, %.1f KB each)\n",
                    "server memory growth, 5,000 idle:", f->at("server_growth_MB"), f->at("server_growth_MB") / 200,
                    f->at("connections"), f->at("per_connection_KB"));
    // Variant "0" is the unchanging flood and "1" the flood that changes every element.
    for (const char* variant : {"0", "1"}) {
        auto* f = reporter.counters(std::string("BM_OnceWhileWorstFramesArrive/") + variant);
        if (!f) continue;
        std::printf("  %-44s p50 %7.2f ms\n",
                    variant[0] == '0' ? "once while another sends 1 MiB updates, same:" : "... updates changing all:",
                    f->at("p50_ms"));
        std::printf("  %-44s p99 %7.2f ms (target <= 20 ms: %.2fx of target; %.0f such frames answered)\n", "",
                    f->at("p99_ms"), f->at("p99_ms") / 20, f->at("worst_frames"));
    }
    // Looked up as timings rather than counters. real is in seconds, so multiplying by 1e6 turns
    // 0.00025 into 250.0 us.
    auto* small = reporter.find("BM_NewestHistoryRead/10");
    auto* large = reporter.find("BM_NewestHistoryRead/100000");
    if (small) std::printf("  %-44s %9.1f us\n", "newest history read, 10 entries:", small->real * 1e6);
    // The last ratio compares against the 10-entry read and prints 0 when that run is missing.
    if (large)
        std::printf("  %-44s %9.1f us   (target <= 1000 us: %.2fx of target; %.2fx the 10-entry read)\n",
                    "newest history read, 100,000 entries:", large->real * 1e6, large->real * 1e6 / 1000,
                    small ? large->real / small->real : 0.0);
    return 0;
}
