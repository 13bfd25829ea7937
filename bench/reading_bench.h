#pragma once
// What the benchmarks of the reading screen share: the resources they read, a reading device
// that can be drained of a move's deferred work, and a main that closes with a summary.
// LECTIO_RESOURCE_DIR is the build's generated resources (a compile definition of each bench).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <string>

#include "tests/reading/reading_device.h"

namespace bench {

// The shipped resources when this build has generated every one of `needed`, else a synthetic
// text of the shipped size (1189 chapters, about 31,000 verses of about 150 characters).
inline std::string shippedOrSyntheticResources(const std::filesystem::path& scratch,
                                               std::initializer_list<const char*> needed) {
    const std::filesystem::path built = LECTIO_RESOURCE_DIR;
    bool all = true;
    for (const char* name : needed) all = all && std::filesystem::exists(built / name);
    if (all) return built.string();
    reading_test::writeResources(scratch / "resources", 26, 20);
    return (scratch / "resources").string();
}
// The same when the text is all a benchmark reads.
inline std::string shippedOrSyntheticText(const std::filesystem::path& scratch) {
    return shippedOrSyntheticResources(scratch, {"web.xml"});
}

// A reading device on virtual time.
struct ReadingBench : reading_test::ReadingDevice {
    using ReadingDevice::ReadingDevice;
    // Every delivery due and the 0.01 s re-scroll of a move.
    void drain() {
        world.runUntilIdle();
        world.advance(0.011);
    }
};

// Figures a program's benchmarks record for its summary, by name.
inline std::map<std::string, double>& figures() {
    static std::map<std::string, double> f;
    return f;
}

// This process's resident memory in MB, as the kernel counts it.
inline double residentMegabytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Runs the benchmarks the command line names, then prints the program's summary.
inline int runThenSummarise(int argc, char** argv, void (*printSummary)()) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printSummary();
    return 0;
}

}  // namespace bench
