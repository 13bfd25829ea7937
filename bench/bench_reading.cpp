// The cost of one chapter move on the reading screen, headless, with virtual time:
//   offline   nextButtonTap() through goTo(): chapter selection, table reload and layout,
//             labels, the deferred re-scroll; no user, so nothing is written;
//   stored    the same with a signed-in user: the place and history written to the embedded
//             store and every delivery drained;
//   online    as stored, plus the chapter's highlights read before the chapter is shown,
//             with 10 and with 100,000 history entries already in the record. The screen's
//             three observations of the record (record, selection, highlights) are registered,
//             so every delivery of the move's writes is part of the figure;
//   copying   the online move at 100,000 entries with one more observer of the whole record
//             that takes its value as a plain copy (what every delivery cost before the store
//             handed out shared snapshots): the cost that sharing avoids.
// Budgets: 200 us for the offline move, 1 ms for the online one, and the online move at
// 100,000 history entries within 1.5x of the move at 10. The summary after the run prints each
// figure with its ratio to its budget or baseline.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "bench/reading_bench.h"

namespace {

std::map<std::string, double>& microsecondsPerMove() {
    static std::map<std::string, double> figures;
    return figures;
}

// The reading screen on one device, optionally signed in with a history already recorded.
struct Bench : bench::ReadingBench {
    explicit Bench(bool signedIn, int historyEntries = 0) : ReadingBench(bench::shippedOrSyntheticText) {
        if (signedIn) signIn("bench@example.com");
        if (!uid.empty() && historyEntries > 0) {
            platform::ValueMap history;
            for (int i = 0; i < historyEntries; ++i)
                history[std::to_string(1600000000 + i)] = "1." + std::to_string(1 + i % 50) + ".1";
            database->updateChildValues("users/" + uid + "/history", history);
            world.runUntilIdle();
        }
        showReadingScreen();
        drain();
    }

    void move() {
        if (screen->currentBook == 66 && screen->currentChapter == 22) {
            screen->currentBook = 1;
            screen->currentChapter = 1;
        }
        screen->nextButtonTap();
        drain();
    }
};

void measureMoves(benchmark::State& state, Bench& bench, const std::string& figure) {
    for (int i = 0; i < 50; ++i) bench.move();  // warm the table's cells and the store
    double seconds = 0;
    std::int64_t moves = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        bench.move();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++moves;
    }
    double us = moves ? seconds * 1e6 / moves : 0;
    microsecondsPerMove()[figure] = us;
    state.counters["us_per_move"] = us;
    state.counters["verses_in_chapter"] = static_cast<double>(bench.screen->versesInCurrentChapter.size());
}

void BM_ChapterMoveOffline(benchmark::State& state) {
    Bench bench(false);
    measureMoves(state, bench, "offline");
}

void BM_ChapterMoveOfflineStored(benchmark::State& state) {
    Bench bench(true);
    measureMoves(state, bench, "stored");
}

void BM_ChapterMoveOnline(benchmark::State& state) {
    const int entries = static_cast<int>(state.range(0));
    Bench bench(true, entries);
    bench.screen->online = true;
    measureMoves(state, bench, "online/" + std::to_string(entries));
}

void BM_ChapterMoveOnlineWithCopyingObserver(benchmark::State& state) {
    const int entries = static_cast<int>(state.range(0));
    Bench bench(true, entries);
    bench.screen->online = true;
    std::size_t copied = 0;
    bench.database->observe("users/" + bench.uid, [&copied](const platform::Value& record) { copied += record.size(); });
    bench.drain();
    measureMoves(state, bench, "copying/" + std::to_string(entries));
    benchmark::DoNotOptimize(copied);
}

BENCHMARK(BM_ChapterMoveOffline)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ChapterMoveOfflineStored)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ChapterMoveOnline)->Arg(10)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ChapterMoveOnlineWithCopyingObserver)->Arg(100000)->Unit(benchmark::kMicrosecond);

void printSummary() {
    auto& f = microsecondsPerMove();
    auto line = [](const char* what, double us, const char* baseline, double baselineUs) {
        std::printf("  %-44s %9.1f us   %-28s %6.2f\n", what, us, baseline, baselineUs > 0 ? us / baselineUs : 0.0);
    };
    std::printf("\nChapter move, per move (ratio to the named baseline; at most 1.00 meets it):\n");
    if (f.count("offline")) line("offline (no user, nothing written)", f["offline"], "budget 200 us", 200);
    if (f.count("stored")) line("offline, place and history written", f["stored"], "budget 200 us", 200);
    if (f.count("online/10")) line("online, 10 history entries", f["online/10"], "budget 1000 us", 1000);
    if (f.count("online/100000")) {
        line("online, 100,000 history entries", f["online/100000"], "budget 1000 us", 1000);
        if (f.count("online/10"))
            line("online, 100,000 vs 10 history entries", f["online/100000"], "1.5 x the move at 10 entries",
                 1.5 * f["online/10"]);
    }
    if (f.count("copying/100000") && f.count("online/100000"))
        line("with a copying record observer, 100,000", f["copying/100000"], "the move with snapshots",
             f["online/100000"]);
}

}  // namespace

int main(int argc, char** argv) { return bench::runThenSummarise(argc, argv, printSummary); }
