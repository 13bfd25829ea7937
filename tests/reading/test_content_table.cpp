// The content table: rows per mode, how each row is drawn, where a tap leads, and turning the
// chapter by pulling past either end.
#include <gtest/gtest.h>

#include <stdexcept>

#include "tests/reading/reading_harness.h"
#include "userdata/record_paths.h"

namespace reading_test {
namespace {

using platform::Color;
using platform::TextAlignment;

// Fixture that opens the reading screen before each test and gives short accessors to the screen
// controller and its content table.
class ContentTable : public ::testing::Test {
protected:
    void SetUp() override { h.open(); }
    BibleViewController& s() { return *h.screen; }
    platform::TableView& table() { return *s().content; }
    // Turns a missing cell into a std::out_of_range, so a row with no cell fails the test instead
    // of dereferencing null.
    const platform::TableCell& cell(int row) {
        const platform::TableCell* c = table().cellForRow(row);
        if (!c) throw std::out_of_range("no row " + std::to_string(row));
        return *c;
    }
    // Moves the screen to book, chapter and verse with locate(false) and lets pending work finish.
    // The haptic pulses are cleared last, so a later pulse check sees only pulses from the test's
    // own gestures.
    void show(int book, int chapter, int verse) {
        s().currentBook = book;
        s().currentChapter = chapter;
        s().currentVerse = verse;
        s().locate(false);
        h.settle();
        h.pulses().clear();
    }

    ReadingHarness h;
};

// 31 is the row count of Genesis 1 in the harness's test text. The three list modes count their
// title vectors, and Pages has no rows. Only Verses rows are left aligned; rows in every other
// non-empty mode are centred.
TEST_F(ContentTable, RowCountsFollowTheMode) {
    s().historyTitles = {"Genesis 1:1", "John 3:16"};
    s().highlightsTitles = {"Exodus 3:14"};
    s().referencesTitles = {"A", "B", "C"};
    const std::pair<const char*, int> cases[] = {
        {"Verses", 31}, {"Books", 66}, {"History", 2}, {"Highlights", 1}, {"Cross References", 3}, {"Pages", 0}};
    // reloadData follows each mode change, so the row count and the first cell reflect the new
    // mode.
    for (auto [mode, rows] : cases) {
        s().contentMode = mode;
        table().reloadData();
        EXPECT_EQ(table().numberOfRowsInSection(0), rows) << mode;
        if (rows > 0) {
            EXPECT_EQ(cell(0).textLabel.textAlignment,
                      std::string(mode) == "Verses" ? TextAlignment::left : TextAlignment::center)
                << mode;
        }
    }
}

// The expected rows fit floor(fraction × (count − 1)), and the label shows that row plus one. For
// example, 0.5 × 65 = 32.5 gives row 32 and "Books 33/66", 0.999 × 65 gives row 64 and "65/66",
// and 1 × 65 gives row 65 and "66/66".
TEST_F(ContentTable, SummoningAListScrollsToItsFractionAndShowsThePosition) {
    s().contentMode = "Books";
    const std::tuple<double, const char*, int> cases[] = {
        {0, "Books 1/66", 0}, {0.5, "Books 33/66", 32}, {0.999, "Books 65/66", 64}, {1, "Books 66/66", 65}};
    for (auto [xw, label, topRow] : cases) {
        s().summonContent(xw);
        h.settle();
        EXPECT_EQ(s().bottomLabel->text, label) << xw;
        // Rows near the end cannot reach the top, so the expected offset is capped at content
        // height minus frame height, and never below zero.
        const double maxOffset = std::max(0.0, table().contentSize().height - table().frame.height);
        EXPECT_EQ(table().contentOffset().y, std::min(table().rectForRow(topRow).y, maxOffset)) << xw;
    }
    // The History list is emptied before it is summoned, so the label still names position 1 but
    // over a total of 0.
    s().contentMode = "History";
    s().historyTitles.clear();
    s().summonContent(0.7);
    EXPECT_EQ(s().bottomLabel->text, "History 1/0") << "an empty list counts from 1";
    EXPECT_EQ(table().numberOfRowsInSection(0), 0);

    // In Verses mode summonContent reloads the 31 verse rows but leaves the bottom label as the
    // History call set it.
    s().contentMode = "Verses";
    s().summonContent(0.5);
    EXPECT_EQ(table().numberOfRowsInSection(0), 31) << "verses are reloaded";
    EXPECT_EQ(s().bottomLabel->text, "History 1/0") << "but their position is not shown here";
}

// Genesis 1:2 is current, so row 1 gets the gray border and row 0 a border in the background
// colour: white by day, black by night.
TEST_F(ContentTable, VerseRowsAreStyledForDayAndNight) {
    show(1, 1, 2);
    const platform::TableCell& current = cell(1);
    EXPECT_EQ(current.textLabel.text, "2. Text of Genesis 1:2.");
    EXPECT_EQ(current.textLabel.font, (platform::Font{"Poppins-Regular", 18}));
    EXPECT_EQ(current.textLabel.numberOfLines, 0);
    EXPECT_EQ(current.layer.cornerRadius, 17);
    EXPECT_EQ(current.layer.borderWidth, 2);
    EXPECT_TRUE(current.layer.masksToBounds);
    EXPECT_EQ(current.layer.shadowOffset, (platform::Size{-1, 1}));
    EXPECT_EQ(current.layer.borderColor, s().colorGray);
    EXPECT_EQ(cell(0).layer.borderColor, s().colorWhite);
    EXPECT_EQ(current.textLabel.textColor, s().colorBlack);
    EXPECT_EQ(current.selectedBackgroundViewColor, s().colorLightGray);
    EXPECT_EQ(table().backgroundColor, s().colorWhite);

    // The table is reloaded so every cell is drawn again with the night colours.
    s().night = true;
    table().reloadData();
    EXPECT_EQ(cell(0).layer.borderColor, s().colorBlack);
    EXPECT_EQ(cell(1).textLabel.textColor, s().colorWhite);
    EXPECT_EQ(cell(1).backgroundColor, s().colorBlack);
    EXPECT_EQ(cell(1).backgroundViewColor, s().colorBlack);
    EXPECT_EQ(cell(1).selectedBackgroundViewColor, s().colorDarkGray);
    EXPECT_EQ(table().backgroundViewColor, s().colorBlack);
}

// Genesis 2 has 25 rows in the test text (the later "Verse 1/25" check shows this). Verse 40
// matches none of rows 0 to 24, so no row gets the gray current-verse border.
TEST_F(ContentTable, NoRowHasTheBorderWhenTheVerseLiesBeyondTheChapter) {
    show(1, 2, 1);
    s().currentVerse = 40;
    table().reloadData();
    for (int row = 0; row < 25; ++row) EXPECT_NE(cell(row).layer.borderColor, s().colorGray) << row;
}

// Highlight numbers are one-based verses, so verse 3 lands on row 2. After the highlights are
// cleared, the reload must reset that cell's layer to clear and restore the day selection colour.
TEST_F(ContentTable, AReusedCellLosesItsHighlight) {
    s().highlights = {3};
    table().reloadData();
    EXPECT_EQ(cell(2).layer.backgroundColor, s().colorHighlight);
    s().highlights.clear();
    table().reloadData();
    EXPECT_EQ(cell(2).layer.backgroundColor, s().colorClear);
    EXPECT_EQ(cell(2).selectedBackgroundViewColor, s().colorLightGray);
}

TEST_F(ContentTable, ListRowsAreCentredWithoutBorderOrSelectionColour) {
    s().contentMode = "Books";
    table().reloadData();
    // Rows 0 and 65 are the first and last of the 66 books.
    EXPECT_EQ(cell(0).textLabel.text, "Genesis");
    EXPECT_EQ(cell(65).textLabel.text, "Revelation");
    EXPECT_EQ(cell(0).layer.borderColor, s().colorClear);
    EXPECT_EQ(cell(0).selectedBackgroundViewColor, s().colorClear);
}

// Scrolling row 18 to the top brings row 21 on screen so the tap can land on it. Row 21 is book
// 22. The tap switches to Verses at 22.1.1, gives one medium pulse, stores the book and puts
// "22.1.1" first in the history node.
TEST_F(ContentTable, TappingABookRowGoesToItsFirstVerse) {
    s().contentMode = "Books";
    table().reloadData();
    table().scrollToRowAtTop(18);
    h.pulses().clear();
    h.device->tap(h.rowCenter(21));
    h.settle();
    EXPECT_EQ(s().contentMode, "Verses");
    EXPECT_EQ((std::array{s().currentBook, s().currentChapter, s().currentVerse}), (std::array{22, 1, 1}));
    EXPECT_EQ(s().topLabel->text, " Song of Solomon 1:1 ");
    EXPECT_EQ(h.pulses(), std::vector{platform::ImpactStyle::medium});
    EXPECT_EQ(h.record(userdata::kCurrentBook), 22);
    EXPECT_EQ(h.record(userdata::kHistory).begin().value(), "22.1.1");
}

// There are three titles but only two of each place vector. Row 2 has a title and no place, and
// row 99 lies past every list. Selecting either leaves the mode at History, and an out-of-range
// row is drawn with empty text.
TEST_F(ContentTable, ListRowsLeadToTheirPlacesAndRowsBeyondTheListsLeadNowhere) {
    s().historyTitles = {"John 3:5", "Genesis 1:1", "Broken"};
    s().historyBooks = {43, 1};
    s().historyChapters = {3, 1};
    s().historyVerses = {5, 1};
    s().contentMode = "History";
    table().reloadData();
    EXPECT_EQ(cell(2).textLabel.text, "Broken");
    s().didSelectRowAt(table(), 2);
    s().didSelectRowAt(table(), 99);
    EXPECT_EQ(s().contentMode, "History");
    EXPECT_EQ(s().cellForRowAt(table(), 7).textLabel.text, "");

    // Row 0 pairs "John 3:5" with 43, 3 and 5, so choosing it shows that verse and records
    // "43.3.5".
    s().didSelectRowAt(table(), 0);
    h.settle();
    EXPECT_EQ(s().contentMode, "Verses");
    EXPECT_EQ(s().topLabel->text, " John 3:5 ");
    EXPECT_EQ(h.record(userdata::kHistory).begin().value(), "43.3.5");
}

// A deselect in a list mode gives exactly one medium pulse and does not change the mode.
TEST_F(ContentTable, ASecondTapOutsideVersesOnlyPulses) {
    s().contentMode = "Books";
    h.pulses().clear();
    s().didDeselectRowAt(table(), 3);
    EXPECT_EQ(h.pulses(), std::vector{platform::ImpactStyle::medium});
    EXPECT_EQ(s().contentMode, "Books");
}

// The font size here is 18, as the verse cell font shows. The pull dims at 2 × 18 = 36 and turns
// past 3 × 18 = 54. So 40 points dims the left image but turns nothing on release, and 60 points
// turns.
TEST_F(ContentTable, PullingTheTopDownDimsAtTwiceAndTurnsBeyondThriceTheFontSize) {
    show(1, 3, 1);
    Point start = h.rowCenter(2);
    // 40 points: dimmed while pulled, nothing turns on release.
    h.device->touchDown(start);
    // The pull is fed in 5-point steps so the dimmed alpha can be checked while the touch is still
    // down.
    for (int dy = 5; dy <= 40; dy += 5) h.device->touchMove({start.x, start.y + dy});
    EXPECT_EQ(s().leftImage->alpha, 0.5);
    EXPECT_EQ(s().rightImage->alpha, 1.0);
    h.device->touchUp({start.x, start.y + 40});
    h.settle();
    EXPECT_EQ(s().currentChapter, 3);
    EXPECT_EQ(s().leftImage->alpha, 1.0);

    // 60 points: the previous chapter.
    h.device->drag(start, {start.x, start.y + 60});
    // The 60-point pull passes 54, so the screen shows Genesis 2:1, scrolled to the top, with a
    // single medium pulse.
    h.settle();
    EXPECT_EQ(s().currentChapter, 2);
    EXPECT_EQ(s().topLabel->text, " Genesis 2:1 ");
    EXPECT_EQ(table().contentOffset().y, 0);
    EXPECT_EQ(h.pulses(), std::vector{platform::ImpactStyle::medium});
}

// The table is first scrolled to its end so the upward pull starts past the last row. 70 points
// exceeds 54, so the screen turns to chapter 2, shows verse 1 of its 25 and scrolls back to the
// top.
TEST_F(ContentTable, PullingPastTheEndTurnsToTheNextChapterAtItsFirstVerse) {
    show(1, 1, 1);
    platform::TableView& t = table();
    t.setContentOffset({0, t.contentSize().height});  // at the end
    Point start = h.rowCenter(30);
    h.device->drag(start, {start.x, start.y - 70});
    h.settle();
    EXPECT_EQ(s().currentChapter, 2);
    EXPECT_EQ(s().bottomLabel->text, "Verse 1/25");
    EXPECT_EQ(t.contentOffset().y, 0);
}

// The six rows fit inside the table, so it cannot scroll. Pulls of 30 points either way stay under
// 54 and keep chapter 5, while a 60-point upward pull reaches chapter 6.
TEST_F(ContentTable, ShortChaptersDoNotTurnOnASmallPull) {
    show(1, 5, 1);  // six short verses, shorter than the table
    Point start = h.rowCenter(2);
    h.device->drag(start, {start.x, start.y - 30});
    h.device->drag(start, {start.x, start.y + 30});
    h.settle();
    EXPECT_EQ(s().currentChapter, 5);
    h.device->drag(start, {start.x, start.y - 60});
    h.settle();
    EXPECT_EQ(s().currentChapter, 6);
}

// At font size 30 the turn needs more than 3 × 30 = 90 points. A pull of 80 would have turned at
// size 18 but not here, while 95 turns back to chapter 2.
TEST_F(ContentTable, OverscrollThresholdsScaleWithTheFontSize) {
    show(1, 3, 1);
    s().currentFontSize = 30;
    Point start = h.rowCenter(1);
    h.device->drag(start, {start.x, start.y + 80});  // beyond 60, short of 90
    h.settle();
    EXPECT_EQ(s().currentChapter, 3);
    h.device->drag(start, {start.x, start.y + 95});
    h.settle();
    EXPECT_EQ(s().currentChapter, 2);
}

}  // namespace
}  // namespace reading_test

// The reader's place is the last verse of a long chapter, in a font larger than the one the
// table was first measured in: once the screen has started, that verse is on screen.
TEST(ContentTableStart, TheLastVerseInALargerFontIsOnScreenAfterStart) {
    // Chapters get 75 verses so the last one lies far below the first screen. The record written
    // before open places the reader at book 40, chapter 26, verse 75, in a 24-point font.
    reading_test::ReadingHarness h({.versesPerChapter = 75});
    h.write(h.path(""), platform::Value{{"currentBook", 40}, {"currentChapter", 26}, {"currentVerse", 75},
                                        {"currentPage", "bible"}, {"currentFontFamily", "SourceCodePro-Regular"},
                                        {"currentFontSize", 24.0}, {"bottomNavigationMode", "Verse"},
                                        {"selectedVerses", platform::Value::array({"x"})}});
    reading::BibleViewController& s = h.open();
    ASSERT_EQ(s.currentVerse, 75);
    ASSERT_EQ(s.content->numberOfRowsInSection(0), 75);
    // rectForRow(74) is the 75th verse. The two checks require its whole rectangle to lie between
    // the scroll offset and the offset plus the frame height.
    const platform::Rect last = s.content->rectForRow(74);
    const double offset = s.content->contentOffset().y;
    EXPECT_GE(last.y, offset) << "the last verse begins inside the table";
    EXPECT_LE(last.y + last.height, offset + s.content->frame.height) << "and ends inside it";
}
