// Reading the text resource ahead of the screen that shows it.
//
// The program starts parsing the text file on a worker thread as soon as it knows where the
// file is, long before a window exists; the first screen that loads the same file takes the
// parsed result instead of parsing it again (waiting for the worker if it is not done yet).
// A result is handed out once; a later load of the file parses as usual.
#pragma once

#include <optional>
#include <string>

#include "scripture/bible_text.h"

namespace scripture {

struct ParsedBibleText {
    LoadResult result = LoadResult::missingFile;
    BibleTextParser parser;  // as a fresh parser leaves it after loadBibleText
};

// Starts parsing the file at `path` on a worker thread; a second call for a pending path does
// nothing.
void preloadBibleText(const std::string& path);

// The preloaded result for `path` (the same file named the same way), taken out; none when no
// preload of that path was started or it has been taken already.
std::optional<ParsedBibleText> takePreloadedBibleText(const std::string& path);

}  // namespace scripture
