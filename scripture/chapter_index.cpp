/*
 * Maps each (book, chapter) key to where that chapter's entries lie in the flat verse list, so a
 * chapter is read without scanning the whole list. extend walks only the entries added since its
 * last call. It parses a "name_chapter:" prefix once for each stretch of entries that share it,
 * and records positions as runs of consecutive indices plus a total. The lookups read entries at
 * those positions and recheck the prefix against the list passed in, then strip every occurrence
 * of it. Lookups see only entries that extend has already covered.
 */
#include "scripture/chapter_index.h"

#include <charconv>
#include <optional>
#include <string_view>

#include "scripture/catalogue.h"
#include "scripture/chapter_selection.h"

namespace scripture {
namespace {

// Checked at compile time: a name holding '_' or ':' would let extend's split at the first '_' and
// the next ':' cut inside the name and give a wrong key.
constexpr bool catalogueNamesAreSeparable() {
    for (std::string_view name : booksOfBible) {
        if (name.find('_') != std::string_view::npos || name.find(':') != std::string_view::npos) return false;
    }
    return true;
}
static_assert(catalogueNamesAreSeparable(), "the index relies on book names without '_' and ':'");

// The int whose std::to_string form is exactly `text`, if there is one.
std::optional<int> canonicalDecimal(std::string_view text) {
    // Parses, then prints back and compares: "01" parses to 1 but prints "1", so it is refused,
    // and so is "-0", which prints "0"; from_chars rejects "+1" and values out of int range.
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    char buffer[16];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (std::string_view(buffer, static_cast<std::size_t>(written.ptr - buffer)) != text) return std::nullopt;
    return value;
}

}  // namespace

void ChapterIndex::extend(VerseSpan versesInBible) {
    for (; indexedCount_ < versesInBible.size(); ++indexedCount_) {
        const std::string_view entry = versesInBible[indexedCount_];
        std::uint64_t chapterKey;
        // An entry after "Genesis_1:1 ..." that also starts with "Genesis_1:" reuses the key; the
        // prefix ends at ':', so "Genesis_10:" never matches it.
        if (!lastPrefix_.empty() && entry.starts_with(lastPrefix_)) {
            chapterKey = lastKey_;
        } else {
            // Cleared first so that an entry that fails to parse leaves no prefix behind and the
            // next entry is parsed in full.
            lastPrefix_.clear();
            const std::size_t underscore = entry.find('_');
            // Each continue still advances indexedCount_, so an unparsable entry is passed over
            // for good and never indexed later.
            if (underscore == std::string_view::npos) continue;
            const int book = bookNumber(entry.substr(0, underscore));
            if (book == 0) continue;
            const std::size_t colon = entry.find(':', underscore + 1);
            if (colon == std::string_view::npos) continue;
            // The chapter is the text between the '_' and the ':', e.g. "12" in "Genesis_12:...".
            const auto chapter = canonicalDecimal(entry.substr(underscore + 1, colon - underscore - 1));
            if (!chapter) continue;
            chapterKey = key(book, *chapter);
            lastKey_ = chapterKey;
            lastPrefix_ = entry.substr(0, colon + 1);
        }
        Chapter& chapter = entriesByChapter_[chapterKey];
        // Position 13 after a run {10, 3} grows it to {10, 4}; position 50 then starts {50, 1},
        // and count becomes 5.
        if (!chapter.runs.empty() && chapter.runs.back().first + chapter.runs.back().count == indexedCount_)
            ++chapter.runs.back().count;
        else
            chapter.runs.push_back({indexedCount_, 1});
        ++chapter.count;
    }
}

// Walks the runs, taking each run's count off `verse`: with runs {10,3},{50,1}, verse 4 passes the
// first run, becomes 1 and gives 50; verse 0 or 5 gives none.
std::optional<std::size_t> ChapterIndex::position(const Chapter& chapter, std::size_t verse) {
    if (verse < 1) return std::nullopt;
    for (const Run& run : chapter.runs) {
        if (verse <= run.count) return run.first + verse - 1;
        verse -= run.count;
    }
    return std::nullopt;
}

std::size_t ChapterIndex::verseCount(int book, int chapter) const {
    if (!isValidBook(book)) return 0;
    const auto found = entriesByChapter_.find(key(book, chapter));
    return found == entriesByChapter_.end() ? 0 : found->second.count;
}

std::vector<std::string> ChapterIndex::chapterVerses(VerseSpan versesInBible, int book, int chapter) const {
    std::vector<std::string> verses;
    if (!isValidBook(book)) return verses;
    const auto found = entriesByChapter_.find(key(book, chapter));
    if (found == entriesByChapter_.end()) return verses;

    // The prefix is rebuilt from the catalogue so that each stored position can be checked against
    // the list actually passed.
    const std::string prefix = chapterPrefix(book, chapter);
    verses.reserve(found->second.count);
    for (const Run& run : found->second.runs) {
        for (std::size_t position = run.first; position < run.first + run.count; ++position) {
            // A list shorter than the one indexed ends this run here instead of being read out of
            // range.
            if (position >= versesInBible.size()) break;
            const std::string_view entry = versesInBible[position];
            if (!entry.starts_with(prefix)) continue;
            const std::string_view rest = entry.substr(prefix.size());
            // The leading prefix is gone; an inner occurrence is rare, so look before copying.
            if (rest.find(prefix) == std::string_view::npos) {
                verses.emplace_back(rest);
            } else {
                verses.push_back(removeEveryOccurrence(rest, prefix));
            }
        }
    }
    return verses;
}

// The verse number counts entries in run order, not any number written inside the entry; verse 0,
// a missing chapter, a stale position or a changed entry all give "".
std::string ChapterIndex::verseText(VerseSpan versesInBible, int book, int chapter, int verse) const {
    if (!isValidBook(book) || verse < 1) return {};
    const auto found = entriesByChapter_.find(key(book, chapter));
    if (found == entriesByChapter_.end()) return {};
    const auto at = position(found->second, static_cast<std::size_t>(verse));
    if (!at || *at >= versesInBible.size()) return {};
    const std::string prefix = chapterPrefix(book, chapter);
    const std::string_view entry = versesInBible[*at];
    if (!entry.starts_with(prefix)) return {};
    return removeEveryOccurrence(entry.substr(prefix.size()), prefix);
}

}  // namespace scripture
