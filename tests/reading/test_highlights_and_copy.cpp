// Highlighting verses, the "×" row action that removes a highlight, and copying passages.
#include <gtest/gtest.h>

#include "tests/reading/reading_harness.h"
#include "userdata/record_paths.h"

namespace reading_test {
namespace {

using Rows = std::vector<std::string>;
// Key of the marker entry that sits beside the chapter keys in a book's highlights node.
const std::string kMarker = "\"\"";

class HighlightsAndCopy : public ::testing::Test {
protected:
    // The screen goes online so chapters are shown with highlights read back from the record.
    void SetUp() override {
        h.open();
        s().online = true;
        h.settle();
    }
    BibleViewController& s() { return *h.screen; }
    Value highlightsOfBook(int book) { return h.record("/highlights/" + std::to_string(book)); }

    ReadingHarness h;
};

TEST_F(HighlightsAndCopy, VersesAreStoredAsSortedTextWithBothMarkers) {
    // Rows 11, 2 and 6 are one-based verses 12, 3 and 7. They are stored sorted numerically as
    // "3,7,12" under chapter 1, and the marker entry is written into both book 1 and book 66.
    s().selectedVerses = {"11", "2", "6"};
    s().storeSelection();
    h.settle();
    s().highlightPassage();
    h.settle();
    EXPECT_EQ(highlightsOfBook(1), (Value{{"1", "3,7,12"}, {kMarker, ""}}));
    EXPECT_EQ(highlightsOfBook(66), (Value{{kMarker, ""}}));
    // The chapter is shown again with its highlights read back, and the selection stays.
    EXPECT_EQ(s().highlights, (std::vector{3, 7, 12}));
    EXPECT_EQ(s().selectedVerses, (Rows{"11", "2", "6"}));
    // Row 6 is both selected and highlighted: its layer takes the highlight colour and its
    // selected background the colour for selected highlights. Row 5 stays clear.
    EXPECT_EQ(s().content->selectedRows(), (std::set<int>{2, 6, 11}));
    EXPECT_EQ(s().content->cellForRow(6)->layer.backgroundColor, s().colorHighlight);
    EXPECT_EQ(s().content->cellForRow(6)->selectedBackgroundViewColor, s().colorSelected);
    EXPECT_EQ(s().content->cellForRow(5)->layer.backgroundColor, s().colorClear);
}

TEST_F(HighlightsAndCopy, AHighlightStoredElsewhereShowsOnTheChapterAtOnce) {
    // A write made straight to the record shows on screen after settling: "5" lights row 4.
    // Writing an empty value over the whole node clears them.
    h.write(h.path("/highlights/1/1"), "5");
    h.settle();
    EXPECT_EQ(s().highlights, std::vector<int>{5});
    EXPECT_EQ(s().content->cellForRow(4)->layer.backgroundColor, s().colorHighlight);
    h.write(h.path("/highlights"), Value());
    h.settle();
    EXPECT_TRUE(s().highlights.empty()) << "clearing every highlight shows the chapter without them";
    EXPECT_EQ(s().content->cellForRow(4)->layer.backgroundColor, s().colorClear);
}

TEST_F(HighlightsAndCopy, WithNothingSelectedTheCurrentVerseIsHighlighted) {
    // With no selection, currentVerse 4 is stored as "4" with no row-to-verse shift.
    s().currentVerse = 4;
    s().highlightPassage();
    h.settle();
    EXPECT_EQ(h.record("/highlights/1/1"), "4");
}

TEST_F(HighlightsAndCopy, HighlightingAgainChangesNothingButStillWrites) {
    // Rows 1 and 4 are verses 2 and 5, both already stored, so the chapter text stays "2,5". The
    // write still happens, since the marker entries now appear in books 1 and 66.
    h.write(h.path("/highlights/1"), {{"1", "2,5"}});
    s().locate(false);
    h.settle();
    s().selectedVerses = {"1", "4"};
    s().highlightPassage();
    h.settle();
    EXPECT_EQ(s().highlights, (std::vector{2, 5}));
    EXPECT_EQ(highlightsOfBook(1), (Value{{"1", "2,5"}, {kMarker, ""}}));
    EXPECT_EQ(highlightsOfBook(66), (Value{{kMarker, ""}}));
}

TEST_F(HighlightsAndCopy, OtherChaptersOfBookSixtySixStayWhenItsMarkerIsMerged) {
    // Row 0 highlights verse 1 of Genesis, and the marker is merged into book 66 rather than
    // replacing it, so chapter 22's entry remains.
    h.write(h.path("/highlights/66"), {{"22", "21"}});
    s().selectedVerses = {"0"};
    s().highlightPassage();
    h.settle();
    EXPECT_EQ(highlightsOfBook(66), (Value{{"22", "21"}, {kMarker, ""}}));
}

TEST_F(HighlightsAndCopy, RowActionOnlyOnHighlightedRowsInVerseMode) {
    h.write(h.path("/highlights/1"), {{"1", "3"}});
    s().locate(false);
    h.settle();
    // Row 2 is verse 3, highlighted, so it offers the single "×" action. Row 3 (verse 4), row 40
    // (past the chapter) and any row in a list mode offer none.
    auto actions = s().editActionsForRowAt(*s().content, 2);
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].title, "×");
    EXPECT_EQ(actions[0].style, platform::RowActionStyle::defaultStyle);
    EXPECT_TRUE(s().editActionsForRowAt(*s().content, 3).empty());
    EXPECT_TRUE(s().editActionsForRowAt(*s().content, 40).empty());
    s().contentMode = "History";
    EXPECT_TRUE(s().editActionsForRowAt(*s().content, 2).empty());
}

TEST_F(HighlightsAndCopy, SwipingAHighlightedRowAndChoosingTheActionRemovesTheHighlight) {
    h.write(h.path("/highlights/1"), {{"1", "3,5"}});
    s().locate(false);
    h.settle();
    platform::TableView& table = *s().content;
    Point row = h.rowCenter(2);
    // A 120-point leftward drag reveals row 2's action. The tap point, 10 points inside the
    // table's right edge at the row's height, is converted from table to window coordinates.
    h.device->drag(row, {row.x - 120, row.y});
    ASSERT_EQ(table.revealedActionsRow(), 2);
    // The revealed actions sit at the row's right end.
    Point action = table.convertToWindow({table.frame.width - 10, row.y - table.frame.y});
    h.device->tap(action);
    h.settle();
    EXPECT_EQ(s().highlights, std::vector{5});
    EXPECT_EQ(h.record("/highlights/1/1"), "5");

    // Row 4 is verse 5, the last highlight left.
    s().removeHighlight(4);
    h.settle();
    // The last highlight gone leaves the empty text, and both markers stay.
    EXPECT_EQ(highlightsOfBook(1), (Value{{"1", ""}, {kMarker, ""}}));
    EXPECT_EQ(highlightsOfBook(66), (Value{{kMarker, ""}}));
}

TEST_F(HighlightsAndCopy, CopyForms) {
    // One verse copies as "Book c:v" plus its text, and non-numeric entries are ignored. Rows 10,
    // 9 and 1 become verses 2, 10 and 11: the title joins runs as "2, 10-11" and each text line is
    // numbered.
    const std::pair<Rows, std::string> cases[] = {
        {{"2"}, "Genesis 1:3\nText of Genesis 1:3."},
        {{"2", "x"}, "Genesis 1:3\nText of Genesis 1:3."},
        {{"10", "9", "1"}, "Genesis 1:2, 10-11\n2. Text of Genesis 1:2.\n10. Text of Genesis 1:10.\n"
                           "11. Text of Genesis 1:11."},
    };
    for (const auto& [selection, text] : cases) {
        s().selectedVerses = selection;
        s().copyPassage();
        EXPECT_EQ(h.device->pasteboard.string(), text) << ::testing::PrintToString(selection);
    }
    // The selection is put in natural order in memory only.
    EXPECT_EQ(s().selectedVerses, (Rows{"1", "9", "10"}));
    EXPECT_TRUE(h.record(userdata::kSelectedVerses).is_null());
}

TEST_F(HighlightsAndCopy, CopyingWithNothingSelectedCopiesTheWholeChapter) {
    // John 3 has six verses in the test text, so the expected text is "John 3" followed by six
    // fixtureVerse lines. An all-junk selection and an empty one both count as nothing selected.
    s().currentBook = 43;
    s().currentChapter = 3;
    s().locate(false);
    h.settle();
    for (Rows nothing : {Rows{"x"}, Rows{}}) {
        s().selectedVerses = nothing;
        s().copyPassage();
        std::string expected = "John 3";
        for (int v = 1; v <= 6; ++v) expected += "\n" + fixtureVerse(43, 3, v);
        EXPECT_EQ(h.device->pasteboard.string(), expected);
    }
}

TEST_F(HighlightsAndCopy, ALongPressOnTheTextReachesHighlightAndCopyThroughTheMenu) {
    // The tap selects row 1, verse 2. Both menu actions then act on that selection rather than on
    // row 4, where the press began.
    h.device->tap(h.rowCenter(1));
    h.device->longPressAndSlide(h.rowCenter(4), h.centerOf("menuCopy"));
    EXPECT_EQ(h.device->window().currentAlert(), nullptr) << "no sheet any more";
    EXPECT_EQ(h.device->pasteboard.string(), "Genesis 1:2\nText of Genesis 1:2.");

    h.device->longPressAndSlide(h.rowCenter(4), h.centerOf("menuHighlight"));
    h.settle();
    EXPECT_EQ(h.record("/highlights/1/1"), "2");
}

}  // namespace
}  // namespace reading_test
