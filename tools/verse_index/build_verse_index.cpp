// Builds the search index resource from the verse text resource.
//
//   build_verse_index <web.xml> <verses.sqlite>
#include <iostream>

#include "scripture/bible_text.h"
#include "tools/verse_index/verse_index_writer.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: build_verse_index <web.xml> <verses.sqlite>\n";
        return 2;
    }
    scripture::BibleTextParser parser;
    if (scripture::loadBibleText(argv[1], parser) != scripture::LoadResult::complete) {
        std::cerr << "build_verse_index: " << argv[1] << " is missing or malformed\n";
        return 1;
    }
    verse_index_writer::IndexTotals totals;
    const std::string error = verse_index_writer::writeVerseIndex(parser.versesInBible, argv[2], &totals);
    if (!error.empty()) {
        std::cerr << "build_verse_index: " << error << "\n";
        return 1;
    }
    std::cout << "build_verse_index: " << totals.verses << " verses of " << totals.chapters << " chapters indexed\n";
    return 0;
}
