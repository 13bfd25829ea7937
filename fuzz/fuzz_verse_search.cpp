// libFuzzer target for verse search input.
//
// Any bytes are typed as a search. The match expression must only ever be quoted strings,
// each perhaps followed by "*", and a search over a small index must answer with hits or
// with nothing to find: a query the database refuses (a syntax error) aborts the run, as do
// a crash or a read out of bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <unistd.h>

#include "scripture/catalogue.h"
#include "scripture/verse_search.h"
#include "tools/verse_index/verse_index_writer.h"

namespace {

const scripture::VerseSearch& index() {
    static const scripture::VerseSearch search = [] {
        const std::string path = (std::filesystem::temp_directory_path() /
                                  ("lectio-fuzz-verses-" + std::to_string(::getpid()) + ".sqlite"))
                                     .string();
        const std::vector<std::string> verses = {
            "Genesis_1:1. In the beginning, God created the heavens and the earth.",
            "Genesis_1:2. The LORD’s “word” and the Lord's ‘deed’ — naïve café.",
            "John_11:35. Jesus wept.",
            "John_3:16. For God so loved the world, that he gave his only born Son.",
            "Revelation_22:21. The grace of the Lord Jesus Christ be with all the saints. Amen.",
        };
        if (!verse_index_writer::writeVerseIndex(verses, path).empty()) std::abort();
        scripture::VerseSearch opened(path);
        std::filesystem::remove(path);  // the open database keeps the file's contents
        if (!opened.isOpen()) std::abort();
        return opened;
    }();
    return search;
}

// Quoted strings with doubled inner quotes, each optionally followed by one "*", separated
// by single blanks.
bool isWellFormed(std::string_view e) {
    std::size_t i = 0;
    while (i < e.size()) {
        if (i > 0 && e[i++] != ' ') return false;
        if (i >= e.size() || e[i++] != '"') return false;
        for (;;) {
            if (i >= e.size()) return false;
            if (e[i] == '"') {
                if (i + 1 < e.size() && e[i + 1] == '"') {
                    i += 2;
                    continue;
                }
                ++i;
                break;
            }
            ++i;
        }
        if (i < e.size() && e[i] == '*') ++i;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string expression = scripture::matchExpressionFor(input);
    if (!isWellFormed(expression)) std::abort();
    if (expression.size() > 2 * scripture::kMaxSearchInputBytes + 4 * scripture::kMaxSearchTerms) std::abort();

    const scripture::SearchResult result = index().search(input);
    switch (result.outcome) {
        case scripture::SearchOutcome::found:
            if (expression.empty()) std::abort();
            break;
        case scripture::SearchOutcome::nothingToFind:
            if (!expression.empty() || !result.hits.empty()) std::abort();
            break;
        default:
            std::abort();
    }
    for (const auto& hit : result.hits)
        if (!scripture::isValidChapter(hit.book, hit.chapter) || hit.verse < 1) std::abort();
    return 0;
}
