#pragma once
// A parallel verse as shown: the words a translation supplied come marked in the shipped text
// ("{are}", tools/bible_text/osis_plain_text.h); shown, they lose the marks and are drawn in
// italics, and copied or searched, they are plain words.
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace parallel {

struct ShownVerse {
    std::string text;
    std::vector<std::pair<std::size_t, std::size_t>> supplied;  // byte ranges of `text`, in order
};

// The text without its marks and where the supplied words lie in it. A mark left open runs to
// the end; a stray closing mark is dropped.
ShownVerse withoutSuppliedMarks(std::string_view marked);

}  // namespace parallel
