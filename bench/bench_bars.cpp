// The bars and the look of the reading screen, headless with virtual time, on the shipped text:
//   scrub/Verse, /Chapter, /Book   one move of a finger along the bottom bar to a new place:
//                                   the touch routed to the screen, the place chosen, locate()
//                                   and goTo() with the table reloaded, the 0.01 s re-scroll.
//                                   Offline and nobody signed in ("nouser"), and offline with a
//                                   user, so each move also stores the place ("stored").
//   picker                          one move of the top-bar picker: book and chapter chosen,
//                                   the six labels filled, its thirteen lock checks posted and,
//                                   as the finger goes on, run.
//   setStyle/Psalm 119              a full restyle of the screen showing the longest chapter,
//                                   up to its table laid out again.
// Targets: a scrub step at most 200 us, a book step at most twice a verse step, a picker update
// at most 50 us, setStyle() on Psalm 119 at most 2 ms. The summary prints each figure with its
// ratio to its target (at most 1.00 meets it).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/summary_reporter.h"
#include "tests/reading/reading_device.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string resourceDirectory(const std::filesystem::path& scratch) {
    std::filesystem::path built = LECTIO_RESOURCE_DIR;
    if (std::filesystem::exists(built / "web.xml")) return built.string();
    reading_test::writeResources(scratch / "resources", 26, 20);
    return (scratch / "resources").string();
}

struct Screen : reading_test::ReadingDevice {
    explicit Screen(bool signedIn) : ReadingDevice(resourceDirectory) {
        if (signedIn) signIn("bench@example.com");
        showReadingScreen();
        drain();
        screen->online = false;
    }
    void drain() {
        world.runUntilIdle();
        world.advance(0.011);
    }
    void show(int book, int chapter) {
        screen->currentBook = book;
        screen->currentChapter = chapter;
        screen->currentVerse = 1;
        screen->locate(false);
        drain();
    }
    platform::Window& window() { return device->window(); }
};

// The bottom bar's label spans the middle of the bar; the scrub uses the middle 80 % of the width.
double barY(Screen& s) {
    const platform::Rect f = s.screen->bottomLabel->frame;
    return f.y + f.height / 2;
}

void scrub(benchmark::State& state, const char* unit, bool signedIn) {
    Screen s(signedIn);
    s.screen->bottomNavigationMode = unit;
    s.show(19, 119);  // 176 verses: a verse scrub has as many places as a book scrub
    const double w = s.window().size().width, y = barY(s);
    // Positions one place apart: 66 books, or every third verse of Psalm 119 (176 verses).
    const int places = std::string(unit) == "Verse" ? 58 : 60;
    auto xFor = [&](int i) { return 0.1 * w + 0.8 * w * (i + 0.5) / places; };
    s.window().touchDown({xFor(0) + 40, y});
    s.window().touchMove({xFor(0), y});  // beyond the 25 points: the scrub has begun
    s.drain();
    int i = 1, direction = 1;
    for (auto _ : state) {
        const auto start = Clock::now();
        s.window().touchMove({xFor(i), y});
        s.drain();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        if (i + direction < 0 || i + direction >= places) direction = -direction;
        i += direction;
    }
    s.window().touchUp({xFor(i), y});
    state.counters["verses"] = static_cast<double>(s.screen->versesInCurrentChapter.size());
}

void BM_Scrub_Verse_nouser(benchmark::State& state) { scrub(state, "Verse", false); }
void BM_Scrub_Book_nouser(benchmark::State& state) { scrub(state, "Book", false); }
void BM_Scrub_Verse_stored(benchmark::State& state) { scrub(state, "Verse", true); }
void BM_Scrub_Chapter_stored(benchmark::State& state) { scrub(state, "Chapter", true); }
void BM_Scrub_Book_stored(benchmark::State& state) { scrub(state, "Book", true); }

void BM_PickerMove(benchmark::State& state) {
    Screen s(true);
    s.show(1, 1);
    const platform::Rect top = s.screen->topLabel->frame;
    const double w = s.window().size().width, h = s.window().size().height;
    s.window().touchDown({top.x + top.width / 2, top.y + top.height / 2});
    int i = 0;
    for (auto _ : state) {
        // Down and up the screen and across it, as a finger looking for a book would.
        const double yh = (i % 200) / 200.0, xw = (i % 37) / 37.0;
        const auto start = Clock::now();
        s.window().touchMove({0.1 * w + 0.8 * w * xw, 0.1 * h + 0.8 * h * yh});
        s.world.advance(0.016);  // the next mouse or touch event, 60 a second; runs what is due
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        ++i;
    }
    s.window().cancelTouch();
}

void BM_SetStyle_Psalm119(benchmark::State& state) {
    Screen s(true);
    s.show(19, 119);
    bool night = false;
    for (auto _ : state) {
        night = !night;
        s.screen->night = night;
        const auto start = Clock::now();
        s.screen->setStyle();
        s.screen->content->layoutIfNeeded();  // the restyled rows measured and given cells, ready to paint
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
    state.counters["rows"] = s.screen->content->numberOfRowsInSection(0);
}

BENCHMARK(BM_Scrub_Verse_nouser)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Scrub_Book_nouser)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Scrub_Verse_stored)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Scrub_Chapter_stored)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Scrub_Book_stored)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PickerMove)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SetStyle_Psalm119)->UseManualTime()->Unit(benchmark::kMicrosecond);

void printSummary(const bench::SummaryReporter& r) {
    auto real = [&](const char* name) {
        const auto* f = r.find(name);
        return f ? f->real * 1e6 : 0.0;
    };
    auto line = [](const char* what, double us, const char* baseline, double baselineUs) {
        if (us <= 0) return;
        std::printf("  %-40s %9.1f us   %-26s %6.2f\n", what, us, baseline, baselineUs > 0 ? us / baselineUs : 0.0);
    };
    std::printf("\nBars and look (ratio to the named target or baseline; at most 1.00 meets it):\n");
    line("scrub step, verse, no user", real("BM_Scrub_Verse_nouser"), "target 200 us", 200);
    line("scrub step, book, no user", real("BM_Scrub_Book_nouser"), "target 200 us", 200);
    line("scrub step, verse, place stored", real("BM_Scrub_Verse_stored"), "target 200 us", 200);
    line("scrub step, chapter, place stored", real("BM_Scrub_Chapter_stored"), "target 200 us", 200);
    line("scrub step, book, place stored", real("BM_Scrub_Book_stored"), "target 200 us", 200);
    line("book step vs verse step, no user", real("BM_Scrub_Book_nouser"), "2 x the verse step",
         2 * real("BM_Scrub_Verse_nouser"));
    line("book step vs verse step, place stored", real("BM_Scrub_Book_stored"), "2 x the verse step",
         2 * real("BM_Scrub_Verse_stored"));
    line("picker update while dragging", real("BM_PickerMove"), "target 50 us", 50);
    line("setStyle(), Psalm 119", real("BM_SetStyle_Psalm119"), "target 2000 us", 2000);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    bench::SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    printSummary(reporter);
    return 0;
}
