// Delivery through the sync server, from the client's side: client A sets the reader's
// currentVerse, client B (another device of the same reader) observes it; the server runs in
// its own process on PostgreSQL. Writes are paced at 1,000 per second; the figures are the
// time from A's setValue to B's observer, p50 and p99 (targets 2 ms and 10 ms); once with B
// observing the verse itself, once with B observing the whole record after it has grown a
// history of 10,000 entries, as the reading screen does, at 50 writes/s.
//
//   build/bench/bench_sync_latency   (starts a throw-away PostgreSQL for the run)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <iostream>

#include "bench/summary_reporter.h"
#include "tests/network/network_device.h"
#include "bench/with_services.h"
#include "server_process.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Latencies {
    double p50 = 0, p99 = 0, max = 0;
    std::size_t delivered = 0;
};

// With `historyEntries`, the reader's record first gets that many history entries and B
// observes the whole record, as the reading screen does, taking the verse from it.
Latencies measure(int writes, double perSecond, int historyEntries = 0) {
    lectio_test::ServerProcess server;
    network_test::TemporaryDirectory data;
    network_test::Device a(server.url(), data.path() + "/a");
    network_test::Device b(server.url(), data.path() + "/b");
    static int run = 0;
    const std::string email = "bench-" + std::to_string(::getpid()) + "-" + std::to_string(++run) + "@example.com";
    const std::string uid = a.signUpOrIn(email);
    if (uid.empty() || b.signUpOrIn(email, /*signUp=*/false) != uid)
        throw std::runtime_error("cannot sign in: " + a.lastError + b.lastError);

    const std::string record = "users/" + uid;
    const std::string path = record + "/currentVerse";
    if (historyEntries > 0) {
        platform::Value history = platform::Value::object();
        for (int i = 0; i < historyEntries; ++i)
            history[std::to_string(1700000000 + i)] = "43.3." + std::to_string(i % 36 + 1);
        a.database().setValue(record + "/history", history);
    }
    std::vector<Clock::time_point> sent(writes);
    std::vector<double> seconds;
    seconds.reserve(writes);
    auto heard = [&](const platform::Value& v) {
        if (!v.is_number_integer()) return;
        const auto i = v.get<std::int64_t>();
        if (i >= 0 && i < writes) seconds.push_back(std::chrono::duration<double>(Clock::now() - sent[i]).count());
    };
    if (historyEntries > 0) {
        // As the reading screen observes it: a snapshot of the record.
        b.database().observeSnapshot(record, [&](const platform::Snapshot& snapshot) {
            if (auto verse = snapshot["currentVerse"].number()) heard(static_cast<std::int64_t>(*verse));
        });
    } else {
        b.database().observe(path, heard);
    }
    a.database().setValue(path, -1);
    if (!a.settle() || !b.settle()) throw std::runtime_error("the clients did not settle");

    // Both devices' main queues are run by this thread between writes, as each application's
    // main loop would run its own. It naps between the runs instead of spinning: a spinning loop
    // would take a core from the clients' network threads, the server and PostgreSQL.
    const auto interval = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / perSecond));
    auto next = Clock::now();
    for (int i = 0; i < writes; ++i) {
        sent[i] = Clock::now();
        a.database().setValue(path, i);
        next += interval;
        while (Clock::now() < next) {
            a.queue.runUntilIdle();
            b.queue.runUntilIdle();
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    }
    b.waitFor([&] { return seconds.size() >= static_cast<std::size_t>(writes); }, 30);

    Latencies result;
    result.delivered = seconds.size();
    if (seconds.empty()) return result;
    std::sort(seconds.begin(), seconds.end());
    auto at = [&](double q) { return seconds[std::min(seconds.size() - 1, static_cast<std::size_t>(q * seconds.size()))]; };
    result.p50 = at(0.50);
    result.p99 = at(0.99);
    result.max = seconds.back();
    return result;
}

Latencies measured, measuredInRecord;
constexpr int kHistoryEntries = 10000;
// Far faster than anyone turns pages, but every delivery hands the observer the whole record.
constexpr double kMovesPerSecond = 50;

void report(benchmark::State& state, const Latencies& latencies) {
    state.counters["p50_ms"] = latencies.p50 * 1e3;
    state.counters["p99_ms"] = latencies.p99 * 1e3;
    state.counters["max_ms"] = latencies.max * 1e3;
    state.counters["delivered"] = static_cast<double>(latencies.delivered);
}

void SetOnAObservedOnB(benchmark::State& state) {
    const int writes = static_cast<int>(state.range(0));
    for (auto _ : state) {
        try {
            measured = measure(writes, 1000);
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            return;
        }
    }
    report(state, measured);
}
BENCHMARK(SetOnAObservedOnB)->Arg(5000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The reading screen's case: the whole record observed, and a record that has grown a long
// history. Each write still costs the one key it changed.
void SetOnAObservedInTheWholeRecordOnB(benchmark::State& state) {
    const int writes = static_cast<int>(state.range(0));
    for (auto _ : state) {
        try {
            measuredInRecord = measure(writes, kMovesPerSecond, kHistoryEntries);
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            return;
        }
    }
    report(state, measuredInRecord);
}
BENCHMARK(SetOnAObservedInTheWholeRecordOnB)->Arg(500)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    bench::runUnderServices(argc, argv);
    benchmark::Initialize(&argc, argv);
    bench::SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nDelivery A -> server -> B at 1,000 writes/s (%zu delivered of 5000):\n", measured.delivered);
    std::printf("  p50 %8.3f ms   target <= 2 ms    ratio %.2f\n", measured.p50 * 1e3, measured.p50 * 1e3 / 2.0);
    std::printf("  p99 %8.3f ms   target <= 10 ms   ratio %.2f\n", measured.p99 * 1e3, measured.p99 * 1e3 / 10.0);
    std::printf("Delivery into B's whole record of %d history entries at %.0f writes/s (%zu delivered of 500):\n",
                kHistoryEntries, kMovesPerSecond, measuredInRecord.delivered);
    std::printf("  p50 %8.3f ms   target <= 2 ms    ratio %.2f\n", measuredInRecord.p50 * 1e3,
                measuredInRecord.p50 * 1e3 / 2.0);
    std::printf("  p99 %8.3f ms   target <= 10 ms   ratio %.2f\n", measuredInRecord.p99 * 1e3,
                measuredInRecord.p99 * 1e3 / 10.0);
    benchmark::Shutdown();
    return 0;
}
