// Delivery through the sync server, from the client's side: client A sets the reader's
// currentVerse, client B (another device of the same reader) observes it; the server runs in
// its own process on PostgreSQL. Writes are paced at 1,000 per second; the figures are the
// time from A's setValue to B's observer, p50 and p99 (targets 2 ms and 10 ms).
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

Latencies measure(int writes, double perSecond) {
    lectio_test::ServerProcess server;
    network_test::TemporaryDirectory data;
    network_test::Device a(server.url(), data.path() + "/a");
    network_test::Device b(server.url(), data.path() + "/b");
    const std::string email = "bench-" + std::to_string(::getpid()) + "@example.com";
    const std::string uid = a.signUpOrIn(email);
    if (uid.empty() || b.signUpOrIn(email, /*signUp=*/false) != uid)
        throw std::runtime_error("cannot sign in: " + a.lastError + b.lastError);

    const std::string path = "users/" + uid + "/currentVerse";
    std::vector<Clock::time_point> sent(writes);
    std::vector<double> seconds;
    seconds.reserve(writes);
    b.database().observe(path, [&](const platform::Value& v) {
        if (!v.is_number_integer()) return;
        const auto i = v.get<std::int64_t>();
        if (i >= 0 && i < writes) seconds.push_back(std::chrono::duration<double>(Clock::now() - sent[i]).count());
    });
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

Latencies measured;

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
    state.counters["p50_ms"] = measured.p50 * 1e3;
    state.counters["p99_ms"] = measured.p99 * 1e3;
    state.counters["max_ms"] = measured.max * 1e3;
    state.counters["delivered"] = static_cast<double>(measured.delivered);
}
BENCHMARK(SetOnAObservedOnB)->Arg(5000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    bench::runUnderServices(argc, argv);
    benchmark::Initialize(&argc, argv);
    bench::SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nDelivery A -> server -> B at 1,000 writes/s (%zu delivered of 5000):\n", measured.delivered);
    std::printf("  p50 %8.3f ms   target <= 2 ms    ratio %.2f\n", measured.p50 * 1e3, measured.p50 * 1e3 / 2.0);
    std::printf("  p99 %8.3f ms   target <= 10 ms   ratio %.2f\n", measured.p99 * 1e3, measured.p99 * 1e3 / 10.0);
    benchmark::Shutdown();
    return 0;
}
