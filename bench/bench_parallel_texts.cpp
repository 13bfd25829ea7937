// Parallel texts on the reading screen, headless, over the shipped resources:
//   show       putting Psalm 119 (176 verses, the longest chapter) on screen again with locate(),
//              without a parallel text and with the King James Version beneath each verse;
//   memory     the resident memory one translation adds once shown (its mapped text and its
//              index by chapter), and what an attached view adds before anything is shown;
//   index      the size on disk of the search indexes of the three texts together.
// Targets: showing with a parallel text within 1.5x of showing without; at most 10 MB per
// translation shown; nothing before one is shown; the three indexes within 25 MB. The summary after the run prints each
// figure with its ratio to its target.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "parallel/parallel_view.h"
#include "parallel/translations.h"
#include "bench/reading_bench.h"

namespace {

using bench::figures;
using bench::residentMegabytes;

struct Bench : bench::ReadingBench {
    Bench() : ReadingBench([](const std::filesystem::path&) { return std::string(LECTIO_RESOURCE_DIR); }, {1000, 900}) {
        showReadingScreen();
        screen->attach(std::make_unique<parallel::ParallelView>(*screen));
        drain();
        screen->currentBook = 19;
        screen->currentChapter = 119;
        screen->currentVerse = 1;
        screen->locate(false);
        drain();
    }
    parallel::ParallelView& view() { return *screen->attachmentOf<parallel::ParallelView>(); }
};

const parallel::Translation* named(const char* value) { return parallel::translationNamed(platform::Value(value)); }

void showPsalm119(benchmark::State& state, const char* translation, const std::string& figure) {
    Bench bench;
    bench.view().choose(translation ? named(translation) : nullptr);
    bench.drain();
    for (int i = 0; i < 5; ++i) {
        bench.screen->locate(false);
        bench.drain();
    }
    double seconds = 0;
    std::int64_t shows = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        bench.screen->locate(false);
        bench.drain();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++shows;
    }
    const double us = shows ? seconds * 1e6 / static_cast<double>(shows) : 0;
    figures()[figure] = us;
    state.counters["us_per_show"] = us;
}

void BM_ShowPsalm119Alone(benchmark::State& state) { showPsalm119(state, nullptr, "alone"); }
void BM_ShowPsalm119WithKjv(benchmark::State& state) { showPsalm119(state, "KJV", "kjv"); }
void BM_ShowPsalm119WithRv1909(benchmark::State& state) { showPsalm119(state, "RV1909", "rv1909"); }

void BM_ResidentMemory(benchmark::State& state) {
    for (auto _ : state) {
        Bench bench;
        const double before = residentMegabytes();
        bench.view().shown();  // nothing chosen: nothing read
        figures()["attached"] = residentMegabytes() - before;
        for (const char* translation : {"KJV", "RV1909"}) {
            const double start = residentMegabytes();
            bench.view().choose(named(translation));
            bench.drain();
            figures()[std::string("memory/") + translation] = residentMegabytes() - start;
        }
    }
}

void BM_SearchIndexSize(benchmark::State& state) {
    for (auto _ : state) {
        double bytes = 0;
        for (const char* name : {"verses", "verses-kjv", "verses-rv1909"}) {
            std::error_code error;
            const auto size = std::filesystem::file_size(std::string(LECTIO_RESOURCE_DIR) + "/" + name + ".sqlite", error);
            if (!error) bytes += static_cast<double>(size);
        }
        figures()["index"] = bytes / 1e6;
    }
}

BENCHMARK(BM_ShowPsalm119Alone)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ShowPsalm119WithKjv)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ShowPsalm119WithRv1909)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ResidentMemory)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchIndexSize)->Iterations(1);

void printSummary() {
    auto& f = figures();
    auto line = [](const char* what, double value, const char* unit, const char* target, double targetValue) {
        std::printf("  %-44s %9.1f %-3s  %-30s %6.2f\n", what, value, unit, target,
                    targetValue > 0 ? value / targetValue : 0.0);
    };
    std::printf("\nParallel texts (ratio to the named target; at most 1.00 meets it):\n");
    if (f.count("alone") && f.count("kjv"))
        line("Psalm 119 with the KJV", f["kjv"], "us", "1.5 x without a parallel text", 1.5 * f["alone"]);
    if (f.count("alone") && f.count("rv1909"))
        line("Psalm 119 with the RV1909", f["rv1909"], "us", "1.5 x without a parallel text", 1.5 * f["alone"]);
    for (const char* t : {"KJV", "RV1909"})
        if (f.count(std::string("memory/") + t))
            line((std::string("resident memory added by the ") + t).c_str(), f[std::string("memory/") + t], "MB",
                 "10 MB", 10);
    if (f.count("index")) line("search indexes of the three texts", f["index"], "MB", "25 MB", 25);
    if (f.count("attached"))
        std::printf("  %-44s %9.1f MB   (target: nothing before a translation is shown)\n",
                    "resident memory before one is shown", f["attached"]);
}

}  // namespace

int main(int argc, char** argv) { return bench::runThenSummarise(argc, argv, printSummary); }
