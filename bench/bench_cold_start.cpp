// Cold start: the real application binary, launched as a reader would launch it, from process
// start to its first frame, next to a minimal Qt window launched in the same run.
//
// Both programs are started with LECTIO_LAUNCHED_AT_NS set to the monotonic clock just before
// the start, and print "first frame: <ms> ms after process start, resident memory <MB> MB" when
// their first frame is out (lectio's --report-first-frame). The reader of this run is signed in
// at John 3:16, in night mode, Source Code Pro at 24, with two verses selected, so lectio's first
// frame is the reading screen with that chapter. The platform is the caller's QT_QPA_PLATFORM,
// else xcb when DISPLAY is set, else offscreen.
#include <benchmark/benchmark.h>

#include <QString>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/headless/virtual_time.h"
#include "platform/qt/qt_device_services.h"
#include "services/configuration.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct FirstFrame {
    double milliseconds = -1;
    double residentMegabytes = -1;
};

struct Sample {
    std::vector<double> ms;
    std::vector<double> mb;
};

Sample minimalSamples, lectioSamples;
fs::path home;

long long monotonicNanoseconds() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

// A reader signed in on this computer, reading John 3:16 at night in Source Code Pro 24 with
// verses 16 and 17 selected, in a home of its own.
void prepareReader() {
    home = fs::temp_directory_path() / ("lectio-cold-start-" + std::to_string(getpid()));
    fs::remove_all(home);
    fs::create_directories(home / "config" / "Lectio");
    platform::headless::VirtualClock clock;
    platform::headless::VirtualMainQueue queue(clock);
    lectio::qt::QtUserDefaults defaults(QString::fromStdString((home / "config" / "Lectio" / "Lectio.ini").string()));
    services::ServiceConfiguration configuration;
    configuration.dataDirectory = (home / "data").string();
    auto clients = services::makeServiceClients(configuration, queue, clock, defaults);
    if (!clients.auth || !clients.database) {
        std::fprintf(stderr, "bench_cold_start: no embedded services: %s\n", clients.problem.c_str());
        std::exit(1);
    }
    std::string uid;
    clients.auth->createUser("reader@example.com", "a long password",
                             [&uid](const std::optional<platform::AuthUser>& user, const std::optional<platform::AuthError>&) {
                                 if (user) uid = user->uid;
                             });
    queue.runUntilIdle();
    if (uid.empty()) {
        std::fprintf(stderr, "bench_cold_start: the reader could not sign up\n");
        std::exit(1);
    }
    clients.database->setValue("users/" + uid, platform::Value{{"night", true},
                                                               {"username", "Reader"},
                                                               {"email", "reader@example.com"},
                                                               {"bottomNavigationMode", "Verse"},
                                                               {"currentBook", 43},
                                                               {"currentChapter", 3},
                                                               {"currentVerse", 16},
                                                               {"currentPage", "bible"},
                                                               {"currentFontFamily", "SourceCodePro-Regular"},
                                                               {"currentFontSize", 24.0},
                                                               {"selectedVerses", platform::Value::array({"15", "16"})}});
    queue.runUntilIdle();
    defaults.setBool("BibleViewController", true);
    defaults.settings().sync();
}

std::string platformName() {
    if (const char* chosen = std::getenv("QT_QPA_PLATFORM"); chosen && *chosen) return chosen;
    if (const char* display = std::getenv("DISPLAY"); display && *display) return "xcb";
    return "offscreen";
}

// Starts `program` with `arguments`, reads its report and waits for it to end.
FirstFrame launch(const std::string& program, std::vector<std::string> arguments) {
    int out[2];
    if (pipe(out) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    auto replacedHere = [](const std::string& entry) {
        for (const char* name : {"HOME=", "XDG_CONFIG_HOME=", "XDG_DATA_HOME=", "QT_QPA_PLATFORM=", "LECTIO_LAUNCHED_AT_NS="})
            if (entry.rfind(name, 0) == 0) return true;
        return false;
    };
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e)
        if (!replacedHere(*e)) environment.emplace_back(*e);
    environment.push_back("HOME=" + home.string());
    environment.push_back("XDG_CONFIG_HOME=" + (home / "config").string());
    environment.push_back("XDG_DATA_HOME=" + (home / "share").string());
    environment.push_back("QT_QPA_PLATFORM=" + platformName());

    arguments.insert(arguments.begin(), program);
    std::vector<char*> argv;
    for (auto& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);

    environment.push_back("LECTIO_LAUNCHED_AT_NS=" + std::to_string(monotonicNanoseconds()));
    std::vector<char*> envp;
    for (auto& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);

    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string output;
    char buffer[512];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) output.append(buffer, static_cast<std::size_t>(n));
    close(out[0]);
    if (spawned != 0) return {};
    int status = 0;
    waitpid(pid, &status, 0);
    FirstFrame frame;
    if (std::sscanf(output.c_str(), "first frame: %lf ms after process start, resident memory %lf MB", &frame.milliseconds,
                    &frame.residentMegabytes) != 2)
        return {};
    return frame;
}

// A reader starts the program on a computer at rest. Launched back to back, each start also
// waited for the display server and the kernel to finish with the window and memory of the
// start before (20-30 ms more on this machine), so each launch comes after a pause.
constexpr auto kRestBetweenLaunches = std::chrono::milliseconds(500);

void run(benchmark::State& state, const std::string& program, const std::vector<std::string>& arguments, Sample& sample) {
    for (auto _ : state) {
        std::this_thread::sleep_for(kRestBetweenLaunches);
        const FirstFrame frame = launch(program, arguments);
        if (frame.milliseconds < 0) {
            state.SkipWithError(("no first-frame report from " + program).c_str());
            return;
        }
        sample.ms.push_back(frame.milliseconds);
        sample.mb.push_back(frame.residentMegabytes);
        state.SetIterationTime(frame.milliseconds / 1000);
    }
    state.counters["resident_MB"] = sample.mb.empty() ? 0 : *std::max_element(sample.mb.begin(), sample.mb.end());
}

void BM_MinimalQtWindow(benchmark::State& state) { run(state, LECTIO_MINIMAL_WINDOW_PATH, {}, minimalSamples); }

void BM_LectioFirstFrame(benchmark::State& state) {
    run(state, LECTIO_APP_PATH, {"--report-first-frame", "--data-dir", (home / "data").string()}, lectioSamples);
}

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

// Each program starts once untimed first, so both meet warm file caches.
BENCHMARK(BM_MinimalQtWindow)->UseManualTime()->Iterations(12)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LectioFirstFrame)->UseManualTime()->Iterations(12)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    prepareReader();
    launch(LECTIO_MINIMAL_WINDOW_PATH, {});
    launch(LECTIO_APP_PATH, {"--report-first-frame", "--data-dir", (home / "data").string()});
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const double minimal = median(minimalSamples.ms), lectio = median(lectioSamples.ms);
    const double resident = lectioSamples.mb.empty() ? 0 : *std::max_element(lectioSamples.mb.begin(), lectioSamples.mb.end());
    std::printf("\nCold start on %s, median of %zu launches each (ratio to the target; at most 1.00 meets it):\n",
                platformName().c_str(), lectioSamples.ms.size());
    std::printf("  minimal Qt window, first frame          %7.1f ms\n", minimal);
    if (minimal > 0 && lectio > 0) {
        std::printf("  lectio, first frame (John 3:16)         %7.1f ms   target 100 ms          %.2f\n", lectio, lectio / 100);
        std::printf("  lectio vs the minimal window            %7.2f x    target 2 x             %.2f\n", lectio / minimal,
                    lectio / minimal / 2);
        std::printf("  lectio, resident memory at first frame  %7.1f MB   target 80 MB           %.2f\n", resident, resident / 80);
    }
    std::error_code ignored;
    fs::remove_all(home, ignored);
    return 0;
}
