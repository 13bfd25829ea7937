/*
 * Holds the linear chapter scan and the prefix-removal helper that ChapterIndex also uses to strip
 * its entries.
 */
#include "scripture/chapter_selection.h"

#include "scripture/catalogue.h"

namespace scripture {

std::string removeEveryOccurrence(std::string_view text, std::string_view pattern) {
    if (pattern.empty()) return std::string(text);
    std::string result;
    result.reserve(text.size());
    std::size_t from = 0;
    // Each search resumes after the last match, so matches never overlap: removing "aa" from "aaa"
    // gives "a".
    for (std::size_t at = text.find(pattern); at != std::string_view::npos; at = text.find(pattern, from)) {
        result.append(text, from, at - from);
        from = at + pattern.size();
    }
    result.append(text, from, std::string_view::npos);
    return result;
}

std::vector<std::string> chapterVersesByScan(VerseSpan versesInBible, int book, int chapter) {
    std::vector<std::string> verses;
    if (!isValidBook(book)) return verses;
    const std::string prefix = chapterPrefix(book, chapter);
    for (std::size_t i = 0; i < versesInBible.size(); ++i) {
        const std::string_view entry = versesInBible[i];
        // The whole entry is passed, so the leading prefix is removed along with any inner copies.
        if (entry.starts_with(prefix)) verses.push_back(removeEveryOccurrence(entry, prefix));
    }
    return verses;
}

}  // namespace scripture
