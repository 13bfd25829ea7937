// An index of the verse entries by book and chapter, giving the same lists as the scan of
// chapter_selection.h in a fraction of the time.
//
// Why it is exact: a catalogue book name contains neither "_" nor ":", so an entry begins
// with the prefix name + "_" + decimal chapter + ":" exactly when the text before its first
// "_" is that name and the text from there to the next ":" is the chapter's decimal form.
// Each entry therefore belongs to at most one (book, chapter), and entries whose parts are
// no catalogue name or no canonical int decimal ("01", "+1", "-0", too large) belong to none,
// just as no chapter prefix matches them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "scripture/verse_list.h"

namespace scripture {

class ChapterIndex {
public:
    ChapterIndex() = default;
    explicit ChapterIndex(VerseSpan versesInBible) { extend(versesInBible); }

    // Indexes the entries appended to `versesInBible` since the last call; the list is
    // expected to be the same one, only ever appended to.
    void extend(VerseSpan versesInBible);

    // The verses of `chapter` of `book` from the list the index was built over, as
    // chapterVersesByScan gives them. Entries that are gone or no longer carry the prefix
    // (a different list passed by mistake) are skipped, never read out of range.
    std::vector<std::string> chapterVerses(VerseSpan versesInBible, int book, int chapter) const;

    // How many entries of the indexed list belong to `chapter` of `book` (0 for a chapter the
    // text lacks or a place outside the catalogue).
    std::size_t verseCount(int book, int chapter) const;

    // Verse `verse` of `chapter` of `book` as chapterVerses gives it, or "" when the chapter
    // has no such verse.
    std::string verseText(VerseSpan versesInBible, int book, int chapter, int verse) const;

    std::size_t indexedCount() const { return indexedCount_; }

private:
    static std::uint64_t key(int book, int chapter) {
        return (std::uint64_t(std::uint32_t(book)) << 32) | std::uint32_t(chapter);
    }

    // A chapter's entries lie in runs of consecutive positions: one run in a text that holds
    // each chapter once, more when it holds a chapter more than once.
    struct Run {
        std::size_t first;
        std::size_t count;
    };
    struct Chapter {
        std::vector<Run> runs;
        std::size_t count = 0;
    };
    // The entry at `verse` (from 1) of the chapter's runs; none past its end.
    static std::optional<std::size_t> position(const Chapter& chapter, std::size_t verse);

    std::unordered_map<std::uint64_t, Chapter> entriesByChapter_;
    std::size_t indexedCount_ = 0;
    // The key and the prefix ("Genesis_1:") of the last entry indexed: the next entry that
    // begins with the same prefix belongs to the same chapter without being parsed again.
    std::uint64_t lastKey_ = 0;
    std::string lastPrefix_;
};

}  // namespace scripture
