// Reading the text resource ahead of the screen that shows it.
//
// The program starts reading the text as soon as it knows where the file is, long before a
// window exists, on a worker thread; the first screen that loads the same file takes the result
// instead of reading it again (waiting for the worker if it is not done yet). A result is
// handed out once; a later load of the file reads as usual.
//
// Reading maps the compact form that the build wrote beside the XML (compact_text.h) when it
// is whole and made from that file, and parses the XML otherwise: either way the entries and
// the parser's state are those a fresh parse of the XML leaves.
#pragma once

#include <optional>
#include <string>

#include "scripture/bible_text.h"
#include "scripture/verse_list.h"

namespace scripture {

struct ParsedBibleText {
    LoadResult result = LoadResult::missingFile;
    VerseList versesInBible;
    // The parser's state after the last entry, as a fresh parser leaves it after loadBibleText.
    std::string element;
    std::string parsedBook = "0.";
    std::string parsedChapter = "0.";
};

// The text of the XML file at `xmlPath`, from its compact form when that can be used.
ParsedBibleText readBibleText(const std::string& xmlPath);

// Starts reading the file at `path` on a worker thread; a second call for a pending path does
// nothing.
void preloadBibleText(const std::string& path);

// The preloaded result for `path` (the same file named the same way), taken out; none when no
// preload of that path was started or it has been taken already.
std::optional<ParsedBibleText> takePreloadedBibleText(const std::string& path);

}  // namespace scripture
