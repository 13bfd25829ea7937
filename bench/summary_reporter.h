#pragma once
// A console reporter that also remembers each benchmark's mean times, so a benchmark can close
// with a summary of its figures against their targets and baselines.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace bench {

class SummaryReporter : public benchmark::ConsoleReporter {
public:
    struct Figures {
        double real = 0;            // seconds of real time per iteration
        double cpu = 0;             // seconds of CPU time per iteration
        double itemsPerSecond = 0;  // when the benchmark counts items
    };

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.iterations == 0 || run.run_type != Run::RT_Iteration || run.error_occurred) continue;
            const auto n = static_cast<double>(run.iterations);
            Figures f{run.real_accumulated_time / n, run.cpu_accumulated_time / n, 0};
            if (auto it = run.counters.find("items_per_second"); it != run.counters.end()) f.itemsPerSecond = it->second;
            const std::string name = plainName(run.benchmark_name());
            figures_[name] = f;
            auto& counters = counters_[name];
            for (const auto& [key, counter] : run.counters) counters[key] = counter.value;
        }
    }

    // The user counters of a benchmark (for figures that are not times).
    const std::map<std::string, double>* counters(const std::string& name) const {
        auto it = counters_.find(plainName(name));
        return it == counters_.end() ? nullptr : &it->second;
    }

    // By the benchmark's name, with or without the kind of time it reports ("/real_time",
    // "/manual_time", "/process_time") and its fixed iteration count ("/iterations:8").
    const Figures* find(const std::string& name) const {
        auto it = figures_.find(plainName(name));
        return it == figures_.end() ? nullptr : &it->second;
    }

    // "  label   12.34 us real,   12.30 us CPU   note"; `scale` turns seconds into `unit`.
    void printTimes(const char* label, const char* name, double scale, const char* unit, const char* note,
                    int labelWidth = 28) const {
        const Figures* f = find(name);
        if (!f) return;
        std::printf("  %-*s %9.2f %s real, %9.2f %s CPU   %s\n", labelWidth, label, f->real * scale, unit,
                    f->cpu * scale, unit, note);
    }

    // How many times faster `fast` is than `slow`, in real and CPU time.
    void printSpeedup(const char* label, const char* slow, const char* fast, const char* note,
                      int labelWidth = 28) const {
        const Figures* s = find(slow);
        const Figures* f = find(fast);
        if (!s || !f || f->real <= 0 || f->cpu <= 0) return;
        std::printf("  %-*s %9.1fx real, %9.1fx CPU    %s\n", labelWidth, label, s->real / f->real, s->cpu / f->cpu, note);
    }

    // "BM_Scrub/manual_time" -> "BM_Scrub"; "BM_Read/100000/process_time/real_time" -> "BM_Read/100000";
    // "BM_Load/iterations:1/real_time" -> "BM_Load": the name without how it was run.
    static std::string plainName(std::string name) {
        for (bool stripped = true; stripped;) {
            stripped = false;
            for (const char* kind : {"/real_time", "/manual_time", "/process_time"}) {
                const std::string suffix = kind;
                if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
                    name.erase(name.size() - suffix.size());
                    stripped = true;
                }
            }
            if (const auto at = name.rfind("/iterations:"); at != std::string::npos &&
                name.find('/', at + 1) == std::string::npos) {
                name.erase(at);
                stripped = true;
            }
        }
        return name;
    }

private:
    std::map<std::string, Figures> figures_;
    std::map<std::string, std::map<std::string, double>> counters_;
};

}  // namespace bench
