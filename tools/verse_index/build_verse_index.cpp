// Builds a search index resource from a verse text resource.
//
//   build_verse_index [--strip-supplied-marks] <text.xml> <index.sqlite>
//
// The reading text's index is "verses.sqlite"; each parallel text has its own beside it
// ("verses-kjv.sqlite"). --strip-supplied-marks indexes a text whose supplied words are marked
// (tools/bible_text/osis_plain_text.h) by its plain words.
#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "scripture/bible_text.h"
#include "tools/verse_index/verse_index_writer.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    bool stripMarks = false;
    if (!args.empty() && args.front() == "--strip-supplied-marks") {
        stripMarks = true;
        args.erase(args.begin());
    }
    if (args.size() != 2) {
        std::cerr << "usage: build_verse_index [--strip-supplied-marks] <text.xml> <index.sqlite>\n";
        return 2;
    }
    scripture::BibleTextParser parser;
    if (scripture::loadBibleText(args[0], parser) != scripture::LoadResult::complete) {
        std::cerr << "build_verse_index: " << args[0] << " is missing or malformed\n";
        return 1;
    }
    if (stripMarks)
        for (std::string& entry : parser.versesInBible) std::erase_if(entry, [](char c) { return c == '{' || c == '}'; });
    verse_index_writer::IndexTotals totals;
    const std::string error = verse_index_writer::writeVerseIndex(parser.versesInBible, args[1], &totals);
    if (!error.empty()) {
        std::cerr << "build_verse_index: " << error << "\n";
        return 1;
    }
    std::cout << "build_verse_index: " << args[1] << ": " << totals.verses << " verses of " << totals.chapters
              << " chapters indexed\n";
    return 0;
}
