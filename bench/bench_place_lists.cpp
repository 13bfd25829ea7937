// The lists of the reading screen, headless, from the record to a reloaded table:
//   history      listHistory() with 100,000 history entries in the record: the once-read
//                through the embedded store, ordering, titles, and the table reloaded and
//                laid out (the rows in view get cells); budget 50 ms;
//   highlights   listHighlights() with 10,000 highlighted verses; budget 20 ms;
//   references   listReferences() for a verse on screen over the shipped cross-reference
//                table, with the table reloaded; budget 200 us.
// Each list is measured on a screen that shows it for the first time and on one that has shown
// it before (its table has cells to reuse). The summary prints each figure with
// its ratio to its budget (at most 1.00 meets it).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <thread>

#include "scripture/chapter_index.h"
#include "bench/reading_bench.h"

namespace {

constexpr double kLongPressSeconds = 0.5;

std::map<std::string, double>& millisecondsPerOpening() {
    static std::map<std::string, double> figures;
    return figures;
}

// Cross-references too: the references list reads the shipped table.
std::string resourceDirectory(const std::filesystem::path& scratch) {
    return bench::shippedOrSyntheticResources(scratch, {"web.xml", "ref.csv"});
}

struct Bench : bench::ReadingBench {
    Bench() : ReadingBench(resourceDirectory) { signIn("bench@example.com"); }

    void history(int entries) {
        platform::ValueMap history;
        for (int i = 0; i < entries; ++i)
            history[std::to_string(1600000000 + i)] =
                std::to_string(1 + i % 66) + "." + std::to_string(1 + i % 3) + "." + std::to_string(1 + i % 9);
        database->setValue("users/" + uid + "/history", history);
        world.runUntilIdle();
    }

    // `verses` highlighted verses, ten to a chapter, in chapters of at least ten verses
    // spread over the books.
    void highlights(int verses) {
        freshScreen();
        const scripture::ChapterIndex text(screen->versesInBible);
        platform::Value node = platform::Value::object();
        int chapters = 0;
        for (int round = 1; round <= 150 && chapters < verses / 10; ++round) {
            for (int book = 1; book <= scripture::kBookCount && chapters < verses / 10; ++book) {
                if (round > scripture::chapterCount(book) || text.verseCount(book, round) < 10) continue;
                node[std::to_string(book)][std::to_string(round)] = "1,2,3,4,5,6,7,8,9,10";
                node[std::to_string(book)]["\"\""] = "";
                ++chapters;
            }
        }
        database->setValue("users/" + uid + "/highlights", node);
        world.runUntilIdle();
    }

    void freshScreen() {
        showReadingScreen();
        world.runUntilIdle();
        world.advance(0.02);
        screen->online = true;
    }
};

// Times `open` followed by every delivery it waits for, on a fresh screen each time or on
// one screen again and again.
// A fresh screen may be given `pressSeconds` first, of virtual and of real time: the time a
// reader's long press takes before the touch menu can open a list, in which work started at
// load (the cross-reference table read on a worker) goes on.
template <class Open>
void measure(benchmark::State& state, Bench& bench, const std::string& figure, bool fresh, Open open,
             double pressSeconds = 0) {
    bench.freshScreen();
    if (!fresh) {  // the table's cells exist from an earlier opening
        open(*bench.screen);
        bench.world.runUntilIdle();
        bench.world.advance(0.02);
    }
    double seconds = 0;
    std::int64_t openings = 0;
    for (auto _ : state) {
        if (fresh) {
            state.PauseTiming();
            bench.freshScreen();
            if (pressSeconds > 0) {
                bench.world.advance(pressSeconds);
                std::this_thread::sleep_for(std::chrono::duration<double>(pressSeconds));
                bench.world.runUntilIdle();
            }
            state.ResumeTiming();
        }
        auto start = std::chrono::steady_clock::now();
        open(*bench.screen);
        bench.world.runUntilIdle();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++openings;
        state.PauseTiming();
        bench.world.advance(0.02);  // the deferred re-scroll, outside the figure
        state.ResumeTiming();
    }
    const double ms = openings ? seconds * 1e3 / openings : 0;
    millisecondsPerOpening()[figure] = ms;
    state.counters["ms_per_opening"] = ms;
    state.counters["rows"] = bench.screen->content->numberOfRowsInSection(0);
}

void BM_HistoryList(benchmark::State& state) {
    const bool fresh = state.range(0) != 0;
    Bench bench;
    bench.history(100000);
    measure(state, bench, fresh ? "history/first" : "history/again", fresh,
            [](reading::BibleViewController& s) { s.listHistory(); });
}

void BM_HighlightsList(benchmark::State& state) {
    const bool fresh = state.range(0) != 0;
    Bench bench;
    bench.highlights(10000);
    measure(state, bench, fresh ? "highlights/first" : "highlights/again", fresh,
            [](reading::BibleViewController& s) { s.listHighlights(); });
}

// 0: opened again on one screen; 1: first opening on a fresh screen after a long press's time;
// 2: first opening on a fresh screen at once, waiting for the table's read.
void BM_CrossReferenceList(benchmark::State& state) {
    const bool fresh = state.range(0) != 0;
    const bool atOnce = state.range(0) == 2;
    Bench bench;
    // Verses with many references and with few, cycled so that no one list flatters the figure.
    static const int verses[][3] = {{1, 1, 1}, {43, 3, 16}, {19, 23, 1}, {45, 8, 28}, {40, 5, 3}, {66, 22, 21}};
    std::size_t next = 0;
    measure(state, bench, atOnce ? "references/at once" : fresh ? "references/first" : "references/again", fresh,
            [&next](reading::BibleViewController& s) {
                const auto& v = verses[next++ % std::size(verses)];
                s.currentBook = v[0];
                s.currentChapter = v[1];
                s.currentVerse = v[2];
                s.listReferences();
            },
            fresh && !atOnce ? kLongPressSeconds : 0);
}

BENCHMARK(BM_HistoryList)->Arg(1)->Iterations(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HistoryList)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HighlightsList)->Arg(1)->Iterations(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HighlightsList)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CrossReferenceList)->Arg(1)->Iterations(8)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CrossReferenceList)->Arg(2)->Iterations(8)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CrossReferenceList)->Arg(0)->Unit(benchmark::kMicrosecond);

void printSummary() {
    auto& f = millisecondsPerOpening();
    auto line = [&f](const char* what, const std::string& figure, double budgetMs) {
        if (!f.count(figure)) return;
        const bool micro = budgetMs < 1;
        std::printf("  %-46s %9.3f %s   budget %7.3f %s   %5.2f\n", what, micro ? f[figure] * 1e3 : f[figure],
                    micro ? "us" : "ms", micro ? budgetMs * 1e3 : budgetMs, micro ? "us" : "ms", f[figure] / budgetMs);
    };
    std::printf("\nLists, record to reloaded table, per opening (ratio to the budget; at most 1.00 meets it):\n");
    line("history, 100,000 entries, first opening", "history/first", 50);
    line("history, 100,000 entries, opened again", "history/again", 50);
    line("highlights, 10,000 verses, first opening", "highlights/first", 20);
    line("highlights, 10,000 verses, opened again", "highlights/again", 20);
    line("cross references of one verse, first opening", "references/first", 0.2);
    line("cross references of one verse, opened again", "references/again", 0.2);
    std::printf("  (first opening: after the half-second press the touch menu needs; a list asked for at once\n"
                "   after load waits for the rest of the table's read on its worker: %.3f ms)\n",
                f.count("references/at once") ? f["references/at once"] : -1.0);
}

}  // namespace

int main(int argc, char** argv) { return bench::runThenSummarise(argc, argv, printSummary); }
