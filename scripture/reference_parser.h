// Reading a typed reference ("John 3:16", "jn 3 16", "1co13", "I Corinthians 13:4-7",
// "Song 2", "psalm 119:105") into a place of the catalogue.
//
// A reference is a book, then optionally a chapter, a verse and a last verse:
//   book     a display name, a prefix of one ("Gen", "Rev", "Song") or a common abbreviation
//            ("Jn", "Mt", "Phlm", "Pss"), in any case, with blanks and full stops ignored;
//            a numbered book takes its number before the name as a digit, a Roman numeral
//            or a word ("1 Cor", "1co", "I Corinthians", "First John")
//   chapter  digits; blanks may stand between the name and the chapter, or none ("Jn3")
//   verse    after ":", "." or blanks ("3:16", "3.16", "3 16")
//   last     after "-", an en or em dash ("13:4-7")
// A book alone is its first chapter; a single-chapter book (Obadiah, Philemon, 2 and 3 John,
// Jude) takes a lone number as the verse ("Jude 5"). A prefix shared by several books means
// the first of them in canonical order ("Ju" is Judges), once it has two letters.
//
// The parser is total: any bytes give either a place inside the catalogue or a reason for
// refusing, never more. It does not know verse counts: a verse past a chapter's end is the
// caller's to bring back (to the chapter's last verse).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace scripture {

enum class ReferenceOutcome {
    place,              // book, chapter and verses are set
    empty,              // nothing but blanks
    unknownBook,        // no book goes by that name
    chapterOutOfRange,  // the book has no such chapter (`book` is set)
    malformed,          // a known book followed by something that is not chapter and verse
};

struct ParsedReference {
    ReferenceOutcome outcome = ReferenceOutcome::empty;
    int book = 0;         // 1-66 when outcome is place or chapterOutOfRange
    int chapter = 0;      // within the book when outcome is place
    int verse = 1;        // from 1; at most kMaxVerseNumber
    int lastVerse = 0;    // the range's last verse (>= verse), or 0 for no range
    bool chapterOnly = false;  // no verse was given
};

// Verses are read up to this number; larger ones are taken as this (past any chapter's end).
inline constexpr int kMaxVerseNumber = 999;
// Input beyond this many bytes is not read (no reference is anywhere near as long).
inline constexpr std::size_t kMaxReferenceInputBytes = 64;

ParsedReference parseReference(std::string_view input);

// The books whose name or abbreviation begins with what is typed as the book so far ("1 co",
// "jn", "song of"): the one the text names now first, then the others in canonical order, at
// most `limit`; none once a chapter is typed or when
// nothing is. Used to suggest names while the reader types.
std::vector<int> bookSuggestions(std::string_view input, std::size_t limit);

}  // namespace scripture
