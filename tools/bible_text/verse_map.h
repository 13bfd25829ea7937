#pragma once
// Where a module's verses stand in the reading text's numbering, for the places where the two
// number the same words differently (the Reina-Valera's Job 40:1 is the reading text's 40:6).
//
// A map is read from lines of the form
//
//   Job 39:4-29 as 39:1      the verses 4 to 29 of Job 39 are 39:1 to 39:26, one for one
//   Rom 16:25-27 into 14:23  the verses join 14:23, after what is there already
//
// with the module's OSIS book name, a single verse or a range within one chapter, and "#"
// starting a comment. A verse no line names keeps its place.
#include <istream>
#include <optional>
#include <string>
#include <vector>

namespace bible_text {

struct VersePlace {
    int chapter = 0, verse = 0;
    bool operator==(const VersePlace&) const = default;
};

class VerseMap {
public:
    // The map the lines give; none, with `problem` naming the line, for a line that is not of
    // the form above, names an empty or backward range, or a verse another line names too.
    static std::optional<VerseMap> read(std::istream& lines, std::string& problem);

    // Where the verse of `osisBook` is in the reading text.
    VersePlace place(const std::string& osisBook, int chapter, int verse) const;

private:
    struct Shift {
        std::string book;
        int chapter = 0, first = 0, last = 0;
        VersePlace to;
        bool joins = false;  // "into": every verse of the range goes to `to`
    };
    std::vector<Shift> shifts_;
};

}  // namespace bible_text
