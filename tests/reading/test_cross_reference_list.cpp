// The cross references of the verse on screen, listed in the content table.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/reading/reading_harness.h"

namespace reading_test {
namespace {

using Rows = std::vector<std::string>;

// Fixture whose openWith writes ref.csv into the harness's resources directory before opening the
// screen, so the screen is opened only after the file is written.
class CrossReferenceList : public ::testing::Test {
protected:
    // The screen over a cross-reference resource of these lines.
    BibleViewController& openWith(const std::string& lines) {
        std::ofstream(h.dir.path() / "resources" / "ref.csv") << lines;
        return h.open();
    }
    Rows rows() {
        Rows out;
        platform::TableView& table = *h.screen->content;
        // Layout runs first so every row has a cell whose text can be read.
        table.layoutIfNeeded();
        for (int r = 0; r < table.numberOfRowsInSection(0); ++r) out.push_back(table.cellForRow(r)->textLabel.text);
        return out;
    }

    ReadingHarness h;
};

TEST_F(CrossReferenceList, ListsTheVerseOnScreenBestScoreFirstTiesInFileOrder) {
    // With Genesis 1:1 on screen, only lines whose first field is exactly 1.1.1 count, so 1.1.10,
    // 1.1.11, 11.1.1 and 2.1.1 are dropped despite 99 votes. The rest sort by votes: 12, then the
    // three 5s in file order, then -4. The header, the blank line and the \r\n ending do not
    // disturb parsing, and the repeated Psalms line is listed twice.
    BibleViewController& s = openWith(
        "From Verse,To Verse,Votes\n"
        "1.1.1,19.33.6,5\r\n"
        "1.1.10,2.1.1,99\n"
        "1.1.11,2.1.2,99\n"
        "11.1.1,2.1.3,99\n"
        "2.1.1,1.1.1,99\n"
        "1.1.1,43.1.1,12\n"
        "\n"
        "1.1.1,58.11.3,-4\n"
        "1.1.1,19.33.6,5\n"
        "1.1.1,2.1.5,5\n");
    s.listReferences();
    h.settle();
    EXPECT_EQ(s.contentMode, "Cross References");
    EXPECT_EQ(rows(), (Rows{"John 1:1", "Psalms 33:6", "Psalms 33:6", "Exodus 1:5", "Hebrews 11:3"}));
    EXPECT_EQ(s.referencesBooks, (std::vector{43, 19, 19, 2, 58}));
    EXPECT_EQ(s.referencesChapters, (std::vector{1, 33, 33, 1, 11}));
    EXPECT_EQ(s.referencesVerses, (std::vector{1, 6, 6, 5, 3}));
    EXPECT_EQ(s.topLabel->text, " Genesis 1:1 Cross References ");
    EXPECT_EQ(s.bottomLabel->text, "Cross References 1/5");
    EXPECT_EQ(s.leftImage->alpha, 0);
    EXPECT_EQ(s.rightImage->alpha, 0);
    EXPECT_EQ(s.content->contentOffset().y, 0);

    // A row leads to its verse, and the lists stay for the next time the mode is shown.
    h.device->tap(h.rowCenter(3));
    h.settle();
    // Row 3 of that sorted list is Exodus 1:5.
    EXPECT_EQ(s.contentMode, "Verses");
    EXPECT_EQ(s.topLabel->text, " Exodus 1:5 ");
    EXPECT_EQ(s.referencesTitles.size(), 5u);
    EXPECT_EQ(h.record("/currentBook"), 2);
}

TEST_F(CrossReferenceList, AVerseWithoutReferencesShowsAnEmptyListUnderItsLabel) {
    // The only line belongs to Genesis 1:1, so verse 2 has an empty list. The mode and both labels
    // still switch.
    BibleViewController& s = openWith("1.1.1,43.1.1,10\n");
    s.currentVerse = 2;
    s.locate(false);
    h.settle();
    s.listReferences();
    h.settle();
    EXPECT_EQ(s.contentMode, "Cross References");
    EXPECT_TRUE(rows().empty());
    EXPECT_EQ(s.topLabel->text, " Genesis 1:2 Cross References ");
    EXPECT_EQ(s.bottomLabel->text, "Cross References 1/0");
}

TEST_F(CrossReferenceList, LinesThatNameNoVerseOfTheTextAreSkipped) {
    // Genesis 1 has 31 verses in the test text.
    BibleViewController& s = openWith(
        "1.1.1,1.1.31,1\n1.1.1,1.1.32,9\n1.1.1,67.1.1,9\n1.1.1,1.51.1,9\n1.1.1,1.1,9\n1.1.1,1.1.2,x\n1.1.1\n");
    // Only 1.1.31 survives. 1.1.32, book 67 and chapter 51 lie outside the test text, "1.1" has no
    // verse, "x" is no vote count, and the last line lacks fields.
    s.listReferences();
    h.settle();
    EXPECT_EQ(rows(), Rows{"Genesis 1:31"});
}

}  // namespace
}  // namespace reading_test
