// libFuzzer target for typed references.
//
// Any bytes are typed as a reference. A place must lie inside the catalogue with its verses
// within bounds, a refusal must name no place (or, for a chapter out of range, only a book),
// and suggestions must name catalogue books, the one named now first and the rest in canonical
// order; a crash, a read out of bounds or anything else aborts the run. Seeds: fuzz/corpus/reference.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "scripture/catalogue.h"
#include "scripture/reference_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using scripture::ReferenceOutcome;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const scripture::ParsedReference r = scripture::parseReference(input);
    switch (r.outcome) {
        case ReferenceOutcome::place:
            if (!scripture::isValidChapter(r.book, r.chapter)) std::abort();
            if (r.verse < 1 || r.verse > scripture::kMaxVerseNumber) std::abort();
            if (r.lastVerse != 0 && (r.lastVerse <= r.verse || r.lastVerse > scripture::kMaxVerseNumber)) std::abort();
            break;
        case ReferenceOutcome::chapterOutOfRange:
        case ReferenceOutcome::malformed:
            if (!scripture::isValidBook(r.book)) std::abort();
            break;
        case ReferenceOutcome::empty:
        case ReferenceOutcome::unknownBook:
            if (r.book != 0) std::abort();
            break;
    }
    // The book the text names now comes first; the rest follow in canonical order.
    const auto books = scripture::bookSuggestions(input, 8);
    if (books.size() > 8) std::abort();
    int previous = 0;
    for (std::size_t i = 0; i < books.size(); ++i) {
        const int book = books[i];
        if (!scripture::isValidBook(book)) std::abort();
        if (i > 0 && book == books[0]) std::abort();
        if (i > 1 && book <= previous) std::abort();
        if (i > 0) previous = book;
    }
    return 0;
}
