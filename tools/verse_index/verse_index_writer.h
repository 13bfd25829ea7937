// Writing the search index of the verse text (the layout is described in
// scripture/verse_search.h): one FTS5 row per verse of every catalogue chapter, numbered as
// the reading screen numbers them, by position in the chapter.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace verse_index_writer {

struct IndexTotals {
    long verses = 0;
    int chapters = 0;  // catalogue chapters that have at least one verse
};

// Writes the index for `versesInBible` (entries "Genesis_1:1. In the ...") to `path`,
// replacing any file there only once the new one is complete. Returns an error message, or
// an empty string on success.
std::string writeVerseIndex(const std::vector<std::string>& versesInBible, const std::string& path,
                            IndexTotals* totals = nullptr);

}  // namespace verse_index_writer
