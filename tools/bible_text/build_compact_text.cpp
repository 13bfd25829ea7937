// Builds the compact form of the verse text resource, mapped by the application at start
// (scripture/compact_text.h), from the XML through the application's own parser.
//
//   build_compact_text <web.xml> <web.verses>
#include <filesystem>
#include <iostream>

#include "scripture/bible_text.h"
#include "scripture/compact_text.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: build_compact_text <web.xml> <web.verses>\n";
        return 2;
    }
    scripture::BibleTextParser parser;
    if (scripture::loadBibleText(argv[1], parser) != scripture::LoadResult::complete) {
        std::cerr << "build_compact_text: " << argv[1] << " is missing or malformed\n";
        return 1;
    }
    std::error_code error;
    const auto xmlSize = std::filesystem::file_size(argv[1], error);
    if (error) {
        std::cerr << "build_compact_text: " << argv[1] << ": " << error.message() << "\n";
        return 1;
    }
    if (const std::string problem = scripture::writeCompactText(parser, scripture::LoadResult::complete, xmlSize, argv[2]);
        !problem.empty()) {
        std::cerr << "build_compact_text: " << problem << "\n";
        return 1;
    }
    std::cout << "build_compact_text: " << parser.versesInBible.size() << " entries\n";
    return 0;
}
