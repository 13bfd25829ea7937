// The value tree's update of many list indexes at once (the largest legal request frame holds
// about 90,000): its cost must grow with the update's size, not with size x list length.
//   - an update of every index of an N-element list, N = 1,000 to 90,000: time per child
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench/summary_reporter.h"
#include "services/tree/tree.h"

namespace {

using platform::Value;
using services::tree::Path;
using services::tree::Tree;

void BM_UpdateEveryListIndex(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    Tree tree;
    Value list = Value::array();
    for (int i = 0; i < n; ++i) list.push_back(i);
    const Path path{"users", "u", "list"};
    tree.set(path, list);
    platform::ValueMap children[2];
    for (int i = 0; i < n; ++i) {
        children[0][std::to_string(i)] = i + 1;
        children[1][std::to_string(i)] = i;
    }
    int round = 0;
    for (auto _ : state) {
        auto result = tree.update(path, children[round++ % 2]);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_UpdateEveryListIndex)->Arg(1000)->Arg(10000)->Arg(90000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    bench::SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::fflush(stdout);

    std::printf("\nSummary\n");
    const auto* small = reporter.find("BM_UpdateEveryListIndex/1000");
    const auto* large = reporter.find("BM_UpdateEveryListIndex/90000");
    if (small && large) {
        const double perSmall = small->real / 1000 * 1e9, perLarge = large->real / 90000 * 1e9;
        std::printf("  %-44s %9.3f ms (%.0f ns a child)\n", "update of 1,000 list indexes:", small->real * 1e3, perSmall);
        std::printf("  %-44s %9.3f ms (%.0f ns a child; target <= 10 ms: %.2fx of target)\n",
                    "update of 90,000 list indexes (1 MiB frame):", large->real * 1e3, perLarge,
                    large->real * 1e3 / 10);
        std::printf("  %-44s %9.2fx       (target: linear, <= 2x)\n", "cost a child, 90,000 vs 1,000:",
                    perLarge / perSmall);
    }
    return 0;
}
