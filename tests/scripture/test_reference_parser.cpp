// Typed references: the forms people type, what is refused, suggestions while typing, and that
// nothing typed ever names a place outside the catalogue.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "scripture/catalogue.h"
#include "scripture/reference_parser.h"

using namespace scripture;

namespace {

// lastVerse 0 means no range was typed. chapterOnly is true when no verse was given, and verse is
// then 1.
struct Expected {
    std::string_view typed;
    int book, chapter, verse, lastVerse;
    bool chapterOnly;
};

}  // namespace

// Each form must parse to a place with exactly these numbers. The cases cover spacing, case, roman
// and spelled-out numerals, single-chapter books, dash forms, and verses that are reversed or out
// of range.
TEST(ReferenceParser, ReadsTheFormsPeopleType) {
    const Expected cases[] = {
        {"John 3:16", 43, 3, 16, 0, false},
        {"jn 3 16", 43, 3, 16, 0, false},
        {"Jn3:16", 43, 3, 16, 0, false},
        {"  JOHN 3.16  ", 43, 3, 16, 0, false},
        {"1 Cor 13", 46, 13, 1, 0, true},
        {"1co13", 46, 13, 1, 0, true},
        {"1 cor 13:4-7", 46, 13, 4, 7, false},
        {"I Corinthians 13:4-7", 46, 13, 4, 7, false},
        {"II Cor. 5:17", 47, 5, 17, 0, false},
        {"First John 1:9", 62, 1, 9, 0, false},
        {"1st Jn 4:8", 62, 4, 8, 0, false},
        {"3 John 4", 64, 1, 4, 0, false},  // one chapter: the number is the verse
        {"Song of Solomon 2", 22, 2, 1, 0, true},
        {"Song 2", 22, 2, 1, 0, true},
        {"song of songs 8:6", 22, 8, 6, 0, false},
        {"Ps 23", 19, 23, 1, 0, true},
        {"psalm 119:105", 19, 119, 105, 0, false},
        {"Phlm 1:6", 57, 1, 6, 0, false},
        {"Jude 5", 65, 1, 5, 0, false},
        {"Obadiah 1-4", 31, 1, 1, 4, false},
        {"Is 53", 23, 53, 1, 0, true},  // not "I s..."
        {"Gen", 1, 1, 1, 0, true},     // a book alone: its first chapter
        {"rev 22:21", 66, 22, 21, 0, false},
        {"ju 1", 7, 1, 1, 0, true},  // a shared prefix: the first book
        {"Ps 23-24", 19, 23, 1, 0, true},  // chapters: the first
        {"John 3:16\u201318", 43, 3, 16, 18, false},
        {"John 3:18-16", 43, 3, 18, 0, false},  // backwards: the first verse alone
        {"John 3:0", 43, 3, 1, 0, false},
        {"John 3:5000", 43, 3, kMaxVerseNumber, 0, false},
        {"John 3:", 43, 3, 1, 0, true},
    };
    for (const Expected& e : cases) {
        SCOPED_TRACE(std::string(e.typed));
        const ParsedReference r = parseReference(e.typed);
        // ASSERT stops the case here, because the numbers of a refused reference are not
        // meaningful.
        ASSERT_EQ(r.outcome, ReferenceOutcome::place);
        EXPECT_EQ(r.book, e.book);
        EXPECT_EQ(r.chapter, e.chapter);
        EXPECT_EQ(r.verse, e.verse);
        EXPECT_EQ(r.lastVerse, e.lastVerse);
        EXPECT_EQ(r.chapterOnly, e.chapterOnly);
    }
}

TEST(ReferenceParser, RefusesWhatNamesNoPlace) {
    struct Refused {
        std::string_view typed;
        ReferenceOutcome outcome;
        int book;
    };
    // A book of 0 means the case does not check the book. Nonzero values show that the book is
    // still reported when the chapter or the rest of the input is refused.
    const Refused cases[] = {
        {"", ReferenceOutcome::empty, 0},
        {"   ", ReferenceOutcome::empty, 0},
        {"Hezekiah 3", ReferenceOutcome::unknownBook, 0},
        {"3:16", ReferenceOutcome::unknownBook, 0},
        {"1 13", ReferenceOutcome::unknownBook, 0},
        {"j 3", ReferenceOutcome::unknownBook, 0},  // one letter for many books
        {"4 John 1", ReferenceOutcome::unknownBook, 0},
        {"Genesis 51", ReferenceOutcome::chapterOutOfRange, 1},
        {"Genesis 0", ReferenceOutcome::chapterOutOfRange, 1},
        {"Jude 2:1", ReferenceOutcome::chapterOutOfRange, 65},
        {"Ps 99999999999999999999", ReferenceOutcome::chapterOutOfRange, 19},
        {"John 3:16 and more", ReferenceOutcome::malformed, 43},
        {"John 3;16", ReferenceOutcome::malformed, 43},
        {"John \xC3\xA9", ReferenceOutcome::malformed, 43},
    };
    for (const Refused& e : cases) {
        SCOPED_TRACE(std::string(e.typed));
        const ParsedReference r = parseReference(e.typed);
        EXPECT_EQ(r.outcome, e.outcome);
        // Only cases that name a book check which book was recognised.
        if (e.book) {
            EXPECT_EQ(r.book, e.book);
        }
    }
}

TEST(ReferenceParser, EveryDisplayNameAndEveryChapterReadsBack) {
    for (int book = 1; book <= kBookCount; ++book)
        for (int chapter = 1; chapter <= chapterCount(book); ++chapter) {
            // Builds a reference such as "Genesis 50:2" from each catalogue display name, for
            // every chapter of every book.
            const std::string typed = std::string(bookName(book)) + " " + std::to_string(chapter) + ":2";
            const ParsedReference r = parseReference(typed);
            ASSERT_EQ(r.outcome, ReferenceOutcome::place) << typed;
            EXPECT_EQ(r.book, book) << typed;
            // A single-chapter book reads "Jude 1:2" as chapter 1, verse 2 as well.
            EXPECT_EQ(r.chapter, chapter) << typed;
            EXPECT_EQ(r.verse, 2) << typed;
        }
}

TEST(ReferenceParser, RandomInputNeverLeavesTheCatalogue) {
    // A fixed seed of 20 makes the 20000 inputs the same on every run.
    std::mt19937 engine(20);
    // Digits, separators, whitespace and the letters of common abbreviations make inputs likely to
    // parse, while multibyte, control and high bytes exercise refusal.
    const std::string alphabet = "0123456789:.-  abcdeijlmnoprstuIJMPS\xE2\x80\x93\t\x01\xFF";
    for (int round = 0; round < 20000; ++round) {
        std::string typed;
        const int length = std::uniform_int_distribution<int>(0, 24)(engine);
        for (int i = 0; i < length; ++i)
            typed += alphabet[std::uniform_int_distribution<std::size_t>(0, alphabet.size() - 1)(engine)];
        const ParsedReference r = parseReference(typed);
        // Refusals are acceptable; only accepted places must fall inside the catalogue.
        if (r.outcome != ReferenceOutcome::place) continue;
        ASSERT_TRUE(isValidChapter(r.book, r.chapter)) << typed;
        ASSERT_GE(r.verse, 1) << typed;
        ASSERT_LE(r.verse, kMaxVerseNumber) << typed;
        // A range must be absent (0) or end after its first verse within the limit, consistent
        // with a backwards range keeping only the first verse.
        ASSERT_TRUE(r.lastVerse == 0 || (r.lastVerse > r.verse && r.lastVerse <= kMaxVerseNumber)) << typed;
    }
}

TEST(ReferenceParser, LongInputIsReadOnlyToItsBound) {
    // A trailing word makes input malformed, as "John 3:16 and more" shows. The place outcome
    // therefore shows that reading stops within a bound, before the 100000 spaces end.
    const std::string typed = "John 3:16" + std::string(100000, ' ') + "x";
    EXPECT_EQ(parseReference(typed).outcome, ReferenceOutcome::place);
}

TEST(ReferenceSuggestions, NameTheBooksTheTypedNameBegins) {
    struct Case {
        std::string_view typed;
        std::vector<int> books;
    };
    const Case cases[] = {
        {"jo", {6, 18, 29, 32, 43}},           // Joshua, Job, Joel, Jonah, John
        {"1 co", {46}},
        {"1", {9, 11, 13, 46, 52}},            // the first five numbered "1" books
        {"ju", {7, 65}},                       // Judges (what "ju" opens), Jude
        {"jn", {43, 32}},                      // an abbreviation: John, then Jonah ("jnh")
        {"song of", {22}},
        {"ii ki", {12}},
        {"phil", {50, 57}},                    // Philippians; Philemon's name begins so too
        {"John 3", {}},                        // a chapter begun: no more suggestions
        {"", {}},
        {"xyz", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.typed));
        // At most 5 suggestions are asked for, so "1" returns five books although more book names
        // begin with 1.
        EXPECT_EQ(bookSuggestions(c.typed, 5), c.books);
    }
}
