// Values that only a damaged record could bring: each gets the outcome described in
// docs/DAMAGED_RECORDS.md, and nothing is read outside a table.
#include <gtest/gtest.h>

#include "tests/reading/reading_harness.h"
#include "userdata/record_paths.h"

namespace reading_test {
namespace {

using Rows = std::vector<std::string>;

// Fixture that opens the screen and exposes its controller; each test then writes out-of-range
// values straight into its fields.
class DamagedRecords : public ::testing::Test {
protected:
    void SetUp() override { h.open(); }
    BibleViewController& s() { return *h.screen; }
    ReadingHarness h;
};

TEST_F(DamagedRecords, APlaceOutsideTheCatalogueIsBroughtIntoItWhenShown) {
    struct Case {
        // In each case a book outside 1 to 66 falls back to 1.1.1. A chapter is clamped into the
        // book's range (Genesis to 50, Psalms to 150, at least 1). A verse is clamped into the
        // chapter's range (Genesis 2 to 25, at least 1). Every case is run both offline and
        // online.
        std::array<int, 3> given, shown;
    } cases[] = {
        {{0, 1, 1}, {1, 1, 1}},         {{67, 3, 3}, {1, 1, 1}},    {{-5, -5, -5}, {1, 1, 1}},
        {{1, 99, 4}, {1, 50, 4}},       {{1, 0, 5}, {1, 1, 5}},     {{1, 2, 999}, {1, 2, 25}},
        {{1, 2, 0}, {1, 2, 1}},         {{19, 151, 2}, {19, 150, 2}},
    };
    for (bool online : {false, true}) {
        s().online = online;
        for (const Case& c : cases) {
            s().currentBook = c.given[0];
            s().currentChapter = c.given[1];
            s().currentVerse = c.given[2];
            s().locate(false);
            h.settle();
            EXPECT_EQ((std::array{s().currentBook, s().currentChapter, s().currentVerse}), c.shown)
                << c.given[0] << "." << c.given[1] << "." << c.given[2];
            EXPECT_EQ(s().topLabel->text, " " + scripture::referenceTitle(c.shown[0], c.shown[1], c.shown[2]) + " ");
            EXPECT_GT(s().content->numberOfRowsInSection(0), 0);
        }
    }
}

TEST_F(DamagedRecords, MovesFromAPlaceOutsideTheCatalogueStayInsideIt) {
    using Move = void (BibleViewController::*)();
    // Next and previous from an out-of-range book at chapter 500 must land on a valid chapter.
    // nextChapter in Chapter mode from book 99 must land on a valid book, and a Books row past 66
    // draws empty text.
    for (Move move : {&BibleViewController::nextButtonTap, &BibleViewController::previousButtonTap}) {
        for (int book : {0, 67, -1000, 1000}) {
            s().currentBook = book;
            s().currentChapter = 500;
            (s().*move)();
            EXPECT_TRUE(scripture::isValidChapter(s().currentBook, s().currentChapter)) << book;
        }
    }
    s().bottomNavigationMode = "Chapter";
    s().currentBook = 99;
    s().nextChapter();
    EXPECT_TRUE(scripture::isValidBook(s().currentBook));
    s().contentMode = "Books";
    s().currentBook = 0;
    EXPECT_EQ(s().cellForRowAt(*s().content, 70).textLabel.text, "");
}

TEST_F(DamagedRecords, SelectionEntriesThatAreNotRowsOfTheChapterAreSkipped) {
    // Only "3" names one of Genesis 1's rows 0 to 30. "31" is one past, "2.5" is no integer,
    // "99999999999" exceeds int, and the rest are not numbers. Row 3 is verse 4, so the reference,
    // the copy and the stored highlight all say 4.
    s().selectedVerses = {"a", "-1", "3", "31", "999", "", "2.5", "x", "99999999999"};
    s().setSelection();
    EXPECT_EQ(s().content->selectedRows(), std::set<int>{3});
    EXPECT_EQ(s().selectedReference(), "4");

    s().copyPassage();
    EXPECT_EQ(h.device->pasteboard.string(), "Genesis 1:4\nText of Genesis 1:4.");

    s().highlightPassage();
    h.settle();
    EXPECT_EQ(h.record("/highlights/1/1"), "4");

    // Only junk: nothing that names a verse, so the whole chapter is copied.
    s().selectedVerses = {"seven", "40"};
    // Neither "seven" nor row 40 is a row of Genesis 1, so the copy falls back to the whole
    // chapter, checked as a prefix.
    s().copyPassage();
    EXPECT_EQ(h.device->pasteboard.string().rfind("Genesis 1\n1. Text of Genesis 1:1.", 0), 0u);
}

TEST_F(DamagedRecords, HighlightNumbersOutsideTheChapterAreHarmless) {
    // Only 2 lights a cell (row 1). The record keeps all four numbers sorted numerically.
    // removeHighlight(998) drops 999, so it takes a row and removes that row plus one.
    s().highlights = {0, -3, 999, 2};
    s().content->reloadData();
    EXPECT_EQ(s().content->cellForRow(1)->layer.backgroundColor, s().colorHighlight);
    s().storeHighlights();
    h.settle();
    EXPECT_EQ(h.record("/highlights/1/1"), "-3,0,2,999");
    s().removeHighlight(998);
    EXPECT_EQ(s().highlights, (std::vector{-3, 0, 2}));
}

TEST_F(DamagedRecords, AChapterMissingFromTheTextShowsNoRowsAndDrawsVerseOne) {
    // With the verse table emptied, a random verse falls back to verse 1 with no rows. Copying
    // then yields only the chapter title.
    s().versesInBible.clear();
    s().goToRandomVerse();
    h.settle();
    EXPECT_EQ(s().currentVerse, 1);
    EXPECT_EQ(s().content->numberOfRowsInSection(0), 0);
    s().bottomNavigationMode = "Verse";
    s().nextChapter();
    s().copyPassage();
    EXPECT_EQ(h.device->pasteboard.string(), scripture::chapterTitle(s().currentBook, s().currentChapter));
}

}  // namespace
}  // namespace reading_test
