// Reading aloud, on the shipped text (run under tools/audio/with_null_audio.sh, which gives the
// Flite engine a null sound device to play into):
//   audioToSpeaking/first   from choosing Audio on John 3:16 to its first word heard, with
//                           the engine loaded for the first time (a new QtSpeech each time)
//   audioToSpeaking/warm    the same with the engine already loaded
//   borderMove/Psalm 119    the main thread's work when the engine reports a verse's end: the
//                           next verse handed over, the border moved, the verse kept in view
//   speakingMainThread      the main thread's CPU time while Flite speaks one verse, against
//                           the same time of an idle event loop
// Targets: first spoken word at most 300 ms after choosing Audio; the border moves within one
// frame (16.7 ms at 60 Hz) of the engine's signal; speaking adds no main-thread work beyond the
// border's move (the extra CPU time per verse at most one border move). The summary prints
// each figure with its ratio to its target (at most 1.00 meets it).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QThread>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "aloud/read_aloud.h"
#include "bench/summary_reporter.h"
#include "platform/qt/qt_speech.h"
#include "tests/reading/reading_device.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string resourceDirectory(const std::filesystem::path& scratch) {
    std::filesystem::path built = LECTIO_RESOURCE_DIR;
    if (std::filesystem::exists(built / "web.xml")) return built.string();
    reading_test::writeResources(scratch / "resources", 26, 20);
    return (scratch / "resources").string();
}

double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The reading screen on the shipped text, offline, with reading aloud attached.
struct Screen : reading_test::ReadingDevice {
    explicit Screen(platform::SpeechSynthesizer* speech) : ReadingDevice(resourceDirectory) {
        if (speech) device->env().speech = speech;
        showReadingScreen();
        drain();
        screen->online = false;
        attach();
    }
    void attach() { screen->attach(std::make_unique<aloud::ReadAloud>(*screen)); }
    aloud::ReadAloud& aloud() { return *dynamic_cast<aloud::ReadAloud*>(screen->attachment()); }
    void drain() {
        world.runUntilIdle();
        world.advance(0.011);
    }
    void show(int book, int chapter, int verse) {
        screen->currentBook = book;
        screen->currentChapter = chapter;
        screen->currentVerse = verse;
        screen->locate(false);
        drain();
    }
    // Runs the Qt event loop and the screen's queue until `done`, at most `seconds`.
    bool runUntil(const std::function<bool()>& done, double seconds) {
        QElapsedTimer timer;
        timer.start();
        while (!done()) {
            if (timer.elapsed() > seconds * 1000) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            world.runUntilIdle();
            if (!done()) QThread::usleep(200);
        }
        return true;
    }
    // The same wait the way the application waits: asleep in the event loop, woken by the
    // engine's reports and a check every 20 ms, so that only real work costs CPU time.
    bool waitInEventLoop(const std::function<bool()>& done, double seconds) {
        QEventLoop loop;
        QTimer check;
        QElapsedTimer timer;
        timer.start();
        QObject::connect(&check, &QTimer::timeout, [&] {
            world.runUntilIdle();
            if (done() || timer.elapsed() > seconds * 1000) loop.quit();
        });
        check.start(20);
        loop.exec();
        return done();
    }
};

void audioToSpeaking(benchmark::State& state, bool firstLoad) {
    auto speech = std::make_unique<lectio::qt::QtSpeech>();
    Screen s(speech.get());
    s.show(43, 3, 16);
    for (auto _ : state) {
        if (firstLoad) {
            s.screen->attach(nullptr);  // the reading lets go of the engine before it goes
            speech = std::make_unique<lectio::qt::QtSpeech>();
            s.device->env().speech = speech.get();
            s.attach();
        }
        const auto start = Clock::now();
        s.screen->playAudio();  // the touch menu's Audio item
        // Flite tells each word as it is heard: the first one is the first sound of the passage.
        const bool speaking = s.runUntil([&] { return s.aloud().reading() && s.aloud().reading()->word() >= 0; }, 5);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        if (!speaking) {
            state.SkipWithError("the engine did not start speaking (is a sound server running?)");
            break;
        }
        s.aloud().stop();
        s.runUntil([&] { return speech->state() == platform::SpeechState::ready; }, 5);
        s.show(43, 3, 16);
    }
}

void borderMove(benchmark::State& state) {
    Screen s(nullptr);  // the headless engine: only the main thread's own work is timed
    s.show(19, 119, 1);
    s.aloud().readAloud();
    s.world.runUntilIdle();
    for (auto _ : state) {
        const auto start = Clock::now();
        // The engine's report that the verse has been spoken.
        s.device->speech.observer()->speechFinished();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        state.PauseTiming();
        s.world.runUntilIdle();
        if (s.aloud().reading()->verse() >= 175) {
            s.aloud().stop();
            s.show(19, 119, 1);
            s.aloud().readAloud();
            s.world.runUntilIdle();
        }
        state.ResumeTiming();
    }
}

void speakingMainThread(benchmark::State& state) {
    lectio::qt::QtSpeech speech;
    Screen s(&speech);
    s.show(1, 1, 1);  // "In the beginning, God created the heavens and the earth."
    double speakingCpu = 0, idleCpu = 0, seconds = 0;
    int verses = 0;
    for (auto _ : state) {
        s.aloud().readAloud();
        if (!s.runUntil([&] { return speech.state() == platform::SpeechState::speaking; }, 5)) {
            state.SkipWithError("the engine did not start speaking (is a sound server running?)");
            break;
        }
        // From the first word to the verse's end, the main thread only waits for reports.
        const double cpu0 = threadCpuSeconds();
        const auto wall0 = Clock::now();
        s.waitInEventLoop([&] { return s.aloud().reading()->verse() != 1; }, 30);
        const double wall = std::chrono::duration<double>(Clock::now() - wall0).count();
        speakingCpu += threadCpuSeconds() - cpu0;
        seconds += wall;
        ++verses;
        s.aloud().stop();
        s.show(1, 1, 1);
        // The same time of the same loop with nothing being said.
        const double idle0 = threadCpuSeconds();
        const auto idleStart = Clock::now();
        s.waitInEventLoop([&] { return std::chrono::duration<double>(Clock::now() - idleStart).count() >= wall; }, 30);
        idleCpu += threadCpuSeconds() - idle0;
        state.SetIterationTime(wall);
    }
    if (verses) {
        state.counters["speaking_cpu_ms"] = speakingCpu / verses * 1e3;
        state.counters["idle_cpu_ms"] = idleCpu / verses * 1e3;
        state.counters["verse_seconds"] = seconds / verses;
    }
}

}  // namespace

BENCHMARK_CAPTURE(audioToSpeaking, first, true)->Name("audioToSpeaking/first")->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(audioToSpeaking, warm, false)->Name("audioToSpeaking/warm")->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(borderMove)->Name("borderMove/Psalm 119")->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(speakingMainThread)->Name("speakingMainThread")->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    bench::SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    constexpr double kFirstWord = 0.300, kFrame = 1.0 / 60;
    std::printf("\nReading aloud against its targets:\n");
    for (const char* name : {"audioToSpeaking/first", "audioToSpeaking/warm"})
        if (const auto* f = reporter.find(name))
            std::printf("  %-26s %8.1f ms   target %4.0f ms   ratio %.2f\n", name, f->real * 1e3, kFirstWord * 1e3,
                        f->real / kFirstWord);
    double border = 0;
    if (const auto* f = reporter.find("borderMove/Psalm 119")) {
        border = f->real;
        std::printf("  %-26s %8.3f ms   target %6.1f ms (one frame)   ratio %.3f\n", "border move", border * 1e3,
                    kFrame * 1e3, border / kFrame);
    }
    if (const auto* c = reporter.counters("speakingMainThread")) {
        const double speaking = c->at("speaking_cpu_ms"), idle = c->at("idle_cpu_ms");
        const double extra = speaking - idle;
        std::printf("  %-26s %8.3f ms CPU per verse of %.1f s (idle loop %.3f ms): %+.3f ms beyond idle",
                    "main thread while speaking", speaking, c->at("verse_seconds"), idle, extra);
        if (border > 0) std::printf(", ratio to one border move %.2f", extra / (border * 1e3));
        std::printf("\n");
    }
    benchmark::Shutdown();
    return 0;
}
