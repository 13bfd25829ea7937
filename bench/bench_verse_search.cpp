// Verse search through the index against a linear scan of every verse, for a common word
// ("God", thousands of hits) and a rare phrase; the same from Return in the reading screen's
// search field to the reloaded result table (headless, virtual time); and the size the index
// adds to the shipped resources. Targets: Return to the reloaded table within 5 ms for the
// common word and 1 ms for the phrase, the index within 15 MB.
#include <benchmark/benchmark.h>

#include <chrono>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/summary_reporter.h"
#include "scripture/bible_text.h"
#include "scripture/verse_search.h"
#include "tests/reading/reading_device.h"

namespace {

// Both resource paths are checked in main before anything is loaded. The quotes around kRarePhrase
// make it a phrase query for the index, while scanVerses strips them.
const char* const kTextResource = LECTIO_RESOURCE_DIR "/web.xml";
const char* const kIndexResource = LECTIO_RESOURCE_DIR "/verses.sqlite";
const char* const kCommonWord = "God";
const char* const kRarePhrase = "\"only born Son\"";

// Function-local statics that main fills once before RunSpecifiedBenchmarks, so every benchmark
// reads the loaded text. A hit is a verse's position in this vector.
std::vector<std::string>& verses() {
    static std::vector<std::string> list;
    return list;
}

// Default-constructed here; main replaces it with a VerseSearch opened on kIndexResource and stops
// with 1 if that does not open.
scripture::VerseSearch& index() {
    static scripture::VerseSearch search;
    return search;
}

// The baseline: every verse lower-cased and searched for the lower-cased words, each of
// which must stand as a whole word (a phrase as consecutive words).
std::vector<std::size_t> scanVerses(const std::string& query) {
    // Quotes are dropped and the rest lower-cased, so "\"only born Son\"" becomes "only born son".
    // Within a phrase, the words must then be spaced exactly as in the verse.
    std::string needle;
    for (char c : query)
        if (c != '"') needle += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::vector<std::size_t> hits;
    std::string lowered;
    for (std::size_t i = 0; i < verses().size(); ++i) {
        const std::string& v = verses()[i];
        // One buffer is reused for every verse; resize and then transform overwrite all of its
        // bytes.
        lowered.resize(v.size());
        std::transform(v.begin(), v.end(), lowered.begin(), [](unsigned char c) { return std::tolower(c); });
        // The search moves on by one character, so a later occurrence is still tried after a false
        // one. For "godly god", the match at 0 fails because 'l' follows it, and the match at 6
        // ends the string and follows a space, so it counts.
        for (std::size_t at = lowered.find(needle); at != std::string::npos; at = lowered.find(needle, at + 1)) {
            const bool startsWord = at == 0 || !std::isalnum(static_cast<unsigned char>(lowered[at - 1]));
            const std::size_t end = at + needle.size();
            const bool endsWord = end == lowered.size() || !std::isalnum(static_cast<unsigned char>(lowered[end]));
            if (startsWord && endsWord) {
                hits.push_back(i);
                // A verse is counted once, however often it matches, so the counts are of verses
                // and not of words.
                break;
            }
        }
    }
    return hits;
}

void BM_ScanCommonWord(benchmark::State& state) {
    std::size_t hits = 0;
    // Only the last iteration's count survives, reported as the "hits" counter beside the time.
    for (auto _ : state) hits = scanVerses(kCommonWord).size();
    state.counters["hits"] = static_cast<double>(hits);
}
BENCHMARK(BM_ScanCommonWord)->Unit(benchmark::kMillisecond);

void BM_IndexCommonWord(benchmark::State& state) {
    std::size_t hits = 0;
    for (auto _ : state) hits = index().search(kCommonWord).hits.size();
    state.counters["hits"] = static_cast<double>(hits);
}
BENCHMARK(BM_IndexCommonWord)->Unit(benchmark::kMillisecond);

void BM_ScanRarePhrase(benchmark::State& state) {
    std::size_t hits = 0;
    for (auto _ : state) hits = scanVerses(kRarePhrase).size();
    state.counters["hits"] = static_cast<double>(hits);
}
BENCHMARK(BM_ScanRarePhrase)->Unit(benchmark::kMillisecond);

void BM_IndexRarePhrase(benchmark::State& state) {
    std::size_t hits = 0;
    for (auto _ : state) hits = index().search(kRarePhrase).hits.size();
    state.counters["hits"] = static_cast<double>(hits);
}
// Reported in microseconds because a phrase lookup runs far shorter; the unit changes only the
// display.
BENCHMARK(BM_IndexRarePhrase)->Unit(benchmark::kMicrosecond);

void BM_IndexPrefix(benchmark::State& state) {
    std::size_t hits = 0;
    // A trailing asterisk asks for a prefix. This one is timed but left out of the summary.
    for (auto _ : state) hits = index().search("belie*").hits.size();
    state.counters["hits"] = static_cast<double>(hits);
}
BENCHMARK(BM_IndexPrefix)->Unit(benchmark::kMillisecond);

// Return in the search field until the result table is reloaded and laid out, on a reading
// screen over the shipped resources; opening the field again is not timed.
struct ScreenBench : reading_test::ReadingDevice {
    // The lambda answers every path with the resources directory, so the screen reads the shipped
    // text and index. Running the world until idle keeps set-up out of the first timed iteration.
    ScreenBench() : ReadingDevice([](const std::filesystem::path&) { return std::string(LECTIO_RESOURCE_DIR); }) {
        showReadingScreen();
        world.runUntilIdle();
    }
};

void measureReturn(benchmark::State& state, const char* query) {
    // One screen serves every iteration; reopening the field and setting its text happen before
    // the clock starts.
    ScreenBench bench;
    reading::BibleViewController& screen = *bench.screen;
    double seconds = 0;
    for (auto _ : state) {
        screen.openSearch();
        screen.searchField->text = query;
        const auto start = std::chrono::steady_clock::now();
        bench.device->pressReturn();
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // UseManualTime at registration makes this the reported time, so only pressReturn counts.
        state.SetIterationTime(seconds);
        // Checked after timing; a failed run is marked with an error, and SummaryReporter skips
        // errored runs, so its summary line disappears.
        if (screen.contentMode != "Search") state.SkipWithError("no result list");
    }
    // Read once after the loop, from the table the last Return produced.
    state.counters["rows"] = screen.content->numberOfRowsInSection(0);
}

void BM_ReturnToTableCommonWord(benchmark::State& state) { measureReturn(state, kCommonWord); }
BENCHMARK(BM_ReturnToTableCommonWord)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ReturnToTableRarePhrase(benchmark::State& state) { measureReturn(state, kRarePhrase); }
BENCHMARK(BM_ReturnToTableRarePhrase)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // Missing resources print a hint and exit 0, so the benchmark is skipped rather than failed.
    if (!std::filesystem::exists(kTextResource) || !std::filesystem::exists(kIndexResource)) {
        std::printf("bench_verse_search: no resources in %s; build lectio_resource_verse_index first\n",
                    LECTIO_RESOURCE_DIR);
        return 0;
    }
    scripture::BibleTextParser parser;
    scripture::loadBibleText(kTextResource, parser);
    verses() = std::move(parser.versesInBible);
    index() = scripture::VerseSearch(kIndexResource);
    if (!index().isOpen()) {
        std::printf("bench_verse_search: %s did not open\n", kIndexResource);
        return 1;
    }

    bench::SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::fflush(stderr);
    std::printf("\nVerse search (%zu verses):\n", verses().size());
    // The scale 1e3 turns seconds into milliseconds. The "/manual_time" suffix is optional,
    // because find strips it.
    reporter.printTimes("Return to table, \"God\"", "BM_ReturnToTableCommonWord/manual_time", 1e3, "ms", "target <= 5 ms");
    reporter.printTimes("Return to table, rare phrase", "BM_ReturnToTableRarePhrase/manual_time", 1e3, "ms", "target <= 1 ms");
    reporter.printTimes("index alone, \"God\"", "BM_IndexCommonWord", 1e3, "ms", "");
    reporter.printTimes("index alone, rare phrase", "BM_IndexRarePhrase", 1e3, "ms", "");
    reporter.printTimes("linear scan, \"God\"", "BM_ScanCommonWord", 1e3, "ms", "baseline");
    reporter.printTimes("linear scan, rare phrase", "BM_ScanRarePhrase", 1e3, "ms", "baseline");
    // printSpeedup divides the scan's time by the faster one's time and prints nothing when either
    // entry is missing.
    reporter.printSpeedup("Return vs scan, \"God\"", "BM_ScanCommonWord", "BM_ReturnToTableCommonWord/manual_time", "");
    reporter.printSpeedup("Return vs scan, rare phrase", "BM_ScanRarePhrase", "BM_ReturnToTableRarePhrase/manual_time", "");
    reporter.printSpeedup("index vs scan, \"God\"", "BM_ScanCommonWord", "BM_IndexCommonWord", "");
    reporter.printSpeedup("index vs scan, rare phrase", "BM_ScanRarePhrase", "BM_IndexRarePhrase", "");
    // The size is in MiB (1024 × 1024 bytes), compared with the 15 MB target.
    const double megabytes = static_cast<double>(std::filesystem::file_size(kIndexResource)) / (1024.0 * 1024.0);
    std::printf("  %-28s %9.2f MB        target <= 15 MB\n", "index size (verses.sqlite)", megabytes);
    return 0;
}
