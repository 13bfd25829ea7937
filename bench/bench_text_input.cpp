// Typing: reading a typed reference, a keystroke in a long text field, and going to a typed
// reference against a chapter move, headless with virtual time.
//   parse       parseReference() over a mix of the forms people type;     target 5 us
//   keystroke   one typed character, then one Backspace, in a field of 1,000 characters
//               with the caret in the middle, through the window as both backends type;
//               per keystroke                                             target 1 ms
//   go to       Return in the reference field (its text typed before the clock starts) to the
//               chapter on screen, against nextButtonTap() to the chapter on screen, both
//               signed in and writing the place and history;             target 1.0 x the move
// The summary after the run prints each figure with its ratio to its target.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "platform/window.h"
#include "scripture/reference_parser.h"
#include "tests/common/probe_screen.h"
#include "bench/reading_bench.h"

namespace {

std::map<std::string, double>& microseconds() {
    static std::map<std::string, double> figures;
    return figures;
}

const char* const kReferences[] = {"John 3:16", "jn 3 16", "1 Cor 13:4-7", "I Corinthians 13", "Song of Solomon 2",
                                   "psalm 119:105", "Phlm 1:6", "1co13", "Hezekiah 3", "Revelation 22:21"};

void BM_ParseReferenceTimed(benchmark::State& state) {
    double seconds = 0;
    std::int64_t n = 0;
    std::size_t i = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int k = 0; k < 100; ++k) {
            auto r = scripture::parseReference(kReferences[i++ % std::size(kReferences)]);
            benchmark::DoNotOptimize(r);
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        n += 100;
    }
    microseconds()["parse"] = n ? seconds * 1e6 / static_cast<double>(n) : 0;
}

void BM_KeystrokeInALongField(benchmark::State& state) {
    platform::headless::World world;
    platform::headless::Device device(world, {});
    auto screen = std::make_unique<probe::ProbeScreen>(device.env());
    platform::View* root = screen->view();
    device.window().setRootScreen(std::move(screen));
    auto* field = root->addNew<platform::TextField>("field");
    field->frame = {20, 700, 350, 44};
    field->font = {"", 18};
    world.runUntilIdle();
    device.window().setFocus(field);
    device.window().typeText(std::string(1000, 'w'));
    for (int k = 0; k < 500; ++k) device.window().pressKey({"Left"});
    double seconds = 0;
    std::int64_t keystrokes = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        device.window().typeText("x");
        device.window().pressKey({"Backspace"});
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        keystrokes += 2;
    }
    if (field->text.size() != 1000) state.SkipWithError("the field lost or gained text");
    microseconds()["keystroke"] = keystrokes ? seconds * 1e6 / static_cast<double>(keystrokes) : 0;
}

struct Reader : bench::ReadingBench {
    Reader() : ReadingBench(bench::shippedOrSyntheticText) {
        signIn("bench@example.com");
        showReadingScreen();
        drain();
    }
};

void BM_ChapterMove(benchmark::State& state) {
    Reader r;
    double seconds = 0;
    std::int64_t moves = 0;
    for (auto _ : state) {
        if (r.screen->currentBook == 66) r.screen->currentBook = 1;
        const auto start = std::chrono::steady_clock::now();
        r.screen->nextButtonTap();
        r.drain();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++moves;
    }
    microseconds()["move"] = moves ? seconds * 1e6 / static_cast<double>(moves) : 0;
}

void BM_ReturnInReferenceField(benchmark::State& state) {
    Reader r;
    const char* const targets[] = {"jn 3:16", "1 cor 13:4-7", "Ps 23", "Gen 50:26", "Rev 22"};
    double seconds = 0;
    std::int64_t moves = 0;
    std::size_t i = 0;
    for (auto _ : state) {
        r.device->pressKey({"L", platform::KeyCommand::control});
        r.device->type(targets[i++ % std::size(targets)]);
        const auto start = std::chrono::steady_clock::now();
        r.device->pressKey({"Return"});
        r.drain();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++moves;
    }
    if (r.screen->referenceJump().isOpen()) state.SkipWithError("the reference field did not go");
    microseconds()["go to"] = moves ? seconds * 1e6 / static_cast<double>(moves) : 0;
}

BENCHMARK(BM_ParseReferenceTimed)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeystrokeInALongField)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ChapterMove)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReturnInReferenceField)->Unit(benchmark::kMicrosecond);

void printSummary() {
    auto& f = microseconds();
    auto line = [](const char* what, double us, const char* target, double targetUs) {
        std::printf("  %-46s %9.2f us   %-26s %6.2f\n", what, us, target, targetUs > 0 ? us / targetUs : 0.0);
    };
    std::printf("\nTyping (ratio to the target; at most 1.00 meets it):\n");
    if (f.count("parse")) line("parse a reference", f["parse"], "target 5 us", 5);
    if (f.count("keystroke")) line("keystroke in a 1,000-character field", f["keystroke"], "target 1000 us", 1000);
    if (f.count("move")) line("chapter move (next button) to the screen", f["move"], "the baseline", f["move"]);
    if (f.count("go to") && f.count("move"))
        line("Return in the reference field to the screen", f["go to"], "the chapter move", f["move"]);
}

}  // namespace

int main(int argc, char** argv) { return bench::runThenSummarise(argc, argv, printSummary); }
