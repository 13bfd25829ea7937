#pragma once
// One parallel translation's text, read from its shipped resource ("kjv.xml", mapped from the
// compact "kjv.verses" beside it when that is whole) and looked up by book, chapter and verse.
//
// The build numbers the texts as the reading text is numbered (tools/bible_text/verse_map.h):
// a lookup by number finds the same words in every text, and a verse one text lacks (an empty
// entry, or missing at a chapter's end) is empty there without shifting others.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "scripture/chapter_index.h"
#include "scripture/verse_list.h"

namespace parallel {

class ParallelText {
public:
    // The text of the resource at `xmlPath`; null, with `problem` saying why, when it is missing,
    // cut off or holds no verse.
    static std::unique_ptr<ParallelText> open(const std::string& xmlPath, std::string& problem);

    // The words of the verse (its number left off, supplied words still marked); "" for a verse
    // the text lacks.
    std::string verse(int book, int chapter, int verse) const;
    // The words of every verse of the chapter, verse n at n - 1, as verse() gives them.
    std::vector<std::string> chapter(int book, int chapter) const;

private:
    ParallelText() = default;
    scripture::VerseList verses_;
    scripture::ChapterIndex index_;
};

}  // namespace parallel
