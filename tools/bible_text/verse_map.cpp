/*
 * Parses the verse-shift lines into a list of shifts and looks verses up in that list. `read`
 * checks each line in turn for its form, its numbers, positive verses and overlap with an earlier
 * range of the same book and chapter, and stops at the first problem. `place` scans the list and
 * otherwise keeps the verse where it is.
 */
#include "tools/bible_text/verse_map.h"

#include <regex>

namespace bible_text {

std::optional<VerseMap> VerseMap::read(std::istream& lines, std::string& problem) {
    static const std::regex kLine(R"(^\s*(\w+)\s+(\d+):(\d+)(?:-(\d+))?\s+(as|into)\s+(\d+):(\d+)\s*$)");
    static const std::regex kBlank(R"(^\s*$)");
    VerseMap map;
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        // Everything from the first '#' on is a comment; with no '#', find gives npos and substr
        // keeps the whole line, so a line of only a comment or white space is skipped.
        const std::string content = line.substr(0, line.find('#'));
        if (std::regex_match(content, kBlank)) continue;
        std::smatch m;
        const std::string where = "line " + std::to_string(number) + " \"" + line + "\"";
        if (!std::regex_match(content, m, kLine)) {
            problem = where + " is not \"<book> <chapter>:<verse>[-<verse>] as|into <chapter>:<verse>\"";
            return std::nullopt;
        }
        Shift shift;
        try {
            shift.book = m[1];
            // The pattern admits only digits, so stoi can fail only by throwing out_of_range on a
            // number too large for int; that is caught below.
            shift.chapter = std::stoi(m[2]);
            shift.first = std::stoi(m[3]);
            shift.last = m[4].matched ? std::stoi(m[4]) : shift.first;
            shift.joins = m[5] == "into";
            shift.to = {std::stoi(m[6]), std::stoi(m[7])};
        } catch (const std::exception&) {
            problem = where + " has a number out of range";
            return std::nullopt;
        }
        if (shift.chapter < 1 || shift.first < 1 || shift.last < shift.first || shift.to.chapter < 1 ||
            shift.to.verse < 1) {
            problem = where + " names no verse";
            return std::nullopt;
        }
        // Two ranges of one book and chapter clash when they intersect: 39:4-29 and 39:29-30 share
        // 39:29.
        for (const Shift& other : map.shifts_) {
            if (other.book == shift.book && other.chapter == shift.chapter && other.first <= shift.last &&
                shift.first <= other.last) {
                problem = where + " names a verse an earlier line names";
                return std::nullopt;
            }
        }
        map.shifts_.push_back(std::move(shift));
    }
    return map;
}

// The first matching shift wins; `read` refuses overlapping ranges, so at most one can match.
VersePlace VerseMap::place(const std::string& osisBook, int chapter, int verse) const {
    for (const Shift& shift : shifts_) {
        if (shift.book != osisBook || shift.chapter != chapter || verse < shift.first || verse > shift.last) continue;
        if (shift.joins) return shift.to;
        // One for one: with "Job 39:4-29 as 39:1", verse 39:10 goes to 39:1 + (10 - 4) = 39:7.
        return {shift.to.chapter, shift.to.verse + (verse - shift.first)};
    }
    return {chapter, verse};
}

}  // namespace bible_text
