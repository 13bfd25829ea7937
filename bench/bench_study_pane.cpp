// The study pane on the reading screen, headless, over the shipped resources:
//   open         opening the pane on a verse, with all its sections (words with their lexicon
//                glosses, the commentaries, the topics, the cross references with their text),
//                on verses in turn (John 3:16, Psalm 23:1, Genesis 1:1, Romans 8:28);
//   occurrences  "All occurrences" of H3068 (Yahweh, the commonest Hebrew number: thousands of
//                verses) listed in the content table;
//   memory       the resident memory the pane adds once open and used, and what the attached
//                pane adds before it opens.
// Targets: open within 5 ms; the occurrences within 10 ms; at most 15 MB once open; nothing
// before it opens. The summary after the run prints each figure with its ratio to its target.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <tuple>

#include "study/study_view.h"
#include "bench/reading_bench.h"

namespace {

using bench::figures;
using bench::residentMegabytes;

struct Bench : bench::ReadingBench {
    Bench() : ReadingBench([](const std::filesystem::path&) { return std::string(LECTIO_RESOURCE_DIR); }, {1400, 900}) {
        showReadingScreen();
        screen->attach(std::make_unique<study::StudyView>(*screen));
        drain();
        // The cross references are read on a worker a moment after start; wait for them here,
        // as a reader does not open the pane in the first second.
        screen->crossReferenceTable();
        goTo(43, 3, 16);
    }
    study::StudyView& view() { return *screen->attachmentOf<study::StudyView>(); }
    void goTo(int book, int chapter, int verse) {
        screen->goToPlace(book, chapter, verse);
        drain();
    }
};

double millisecondsOf(auto&& step) {
    const auto start = std::chrono::steady_clock::now();
    step();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void BM_OpenPane(benchmark::State& state) {
    Bench bench;
    bench.view().open();  // the resources are mapped at the first opening
    bench.view().close();
    const int verses[][3] = {{43, 3, 16}, {19, 23, 1}, {1, 1, 1}, {45, 8, 28}};
    double total = 0;
    std::int64_t opens = 0;
    for (auto _ : state) {
        const auto& v = verses[opens % 4];
        bench.goTo(v[0], v[1], v[2]);
        total += millisecondsOf([&] { bench.view().open(); });
        state.PauseTiming();
        bench.view().close();
        state.ResumeTiming();
        ++opens;
    }
    figures()["open"] = opens ? total / static_cast<double>(opens) : 0;
    state.counters["ms_per_open"] = figures()["open"];
}

void BM_AllOccurrencesOfH3068(benchmark::State& state) {
    Bench bench;
    bench.goTo(19, 23, 1);
    bench.view().open();
    double total = 0;
    std::int64_t lists = 0;
    for (auto _ : state) {
        state.PauseTiming();
        bench.screen->locate(false);  // back to the chapter
        bench.drain();
        bench.view().chooseRow("studyBack");   // from the entry of the last round, if open
        bench.view().chooseRow("studyWord1");  // "Yahweh · H3068": its entry
        state.ResumeTiming();
        total += millisecondsOf([&] { bench.view().chooseRow("studyAllOccurrences"); });
        ++lists;
    }
    figures()["occurrences"] = lists ? total / static_cast<double>(lists) : 0;
    figures()["occurrenceRows"] = bench.screen->content->numberOfRowsInSection(0);
    state.counters["ms_per_list"] = figures()["occurrences"];
}

void BM_ResidentMemory(benchmark::State& state) {
    for (auto _ : state) {
        Bench bench;
        // Attached but never opened, the pane has read nothing.
        figures()["readBeforeOpening"] = bench.view().model() ? 1 : 0;
        const double before = residentMegabytes();
        bench.view().open();
        for (auto [book, chapter, verse] : {std::tuple{19, 23, 1}, {1, 1, 1}, {45, 8, 28}, {19, 23, 1}})
            bench.goTo(book, chapter, verse);
        bench.view().chooseRow("studyWord1");
        bench.view().chooseRow("studyAllOccurrences");
        bench.drain();
        figures()["memory"] = residentMegabytes() - before;
    }
}

BENCHMARK(BM_OpenPane)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AllOccurrencesOfH3068)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResidentMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

void printSummary() {
    auto& f = figures();
    auto line = [](const char* what, double value, const char* unit, const char* target, double targetValue) {
        std::printf("  %-48s %9.2f %-3s  %-12s %6.2f\n", what, value, unit, target, targetValue > 0 ? value / targetValue : 0.0);
    };
    std::printf("\nStudy pane (ratio to the named target; at most 1.00 meets it):\n");
    if (f.count("open")) line("opening the pane on a verse, all sections", f["open"], "ms", "5 ms", 5);
    if (f.count("occurrences"))
        line(("all occurrences of H3068 (" + std::to_string(static_cast<int>(f["occurrenceRows"])) + " verses)").c_str(),
             f["occurrences"], "ms", "10 ms", 10);
    if (f.count("memory")) line("resident memory added once open and used", f["memory"], "MB", "15 MB", 15);
    if (f.count("readBeforeOpening"))
        std::printf("  %-48s %s   (target: nothing added to start)\n", "resources read before the pane opens",
                    f["readBeforeOpening"] > 0 ? "SOME" : "none");
}

}  // namespace

int main(int argc, char** argv) { return bench::runThenSummarise(argc, argv, printSummary); }
