// Verse search on the reading screen: Ctrl+F opens the field, Return lists the verses found
// as the "Search" list, the bottom bar and the arrow keys move through it, choosing a row goes
// to the verse, Escape returns to the chapter; empty and fruitless searches leave the chapter.
#include "tests/reading/reading_harness.h"

#include "platform/key_command.h"
#include "platform/window.h"

namespace reading_test {
namespace {

using platform::KeyCommand;

class VerseSearchList : public ::testing::Test {
protected:
    // The harness is built with the search index, which the search tests need. Without it, search
    // reports that it is unavailable.
    ReadingHarness h{HarnessOptions{.searchIndex = true}};
    BibleViewController& s = h.open();

    bool key(const char* shortcut) { return h.device->pressKey(*KeyCommand::parse(shortcut)); }
    // Sets the field's text directly instead of typing, so any text left from an earlier search is
    // replaced. The Ctrl+F result is not checked.
    void search(const std::string& text) {
        key("Ctrl+F");
        h.device->window().focusedTextField()->text = text;
        h.device->pressReturn();
        h.settle();
    }
    std::string rowText(int row) {
        // Lays out the table first so the cell exists. A missing cell gives an empty string.
        s.content->layoutIfNeeded();
        const platform::TableCell* cell = s.content->cellForRow(row);
        return cell ? cell->textLabel.text : "";
    }
};

TEST_F(VerseSearchList, CtrlFOpensTheFieldWithTheFocusAndReturnListsTheVersesFound) {
    EXPECT_TRUE(s.searchField->hidden);
    ASSERT_TRUE(key("Ctrl+F"));
    EXPECT_FALSE(s.searchField->hidden);
    EXPECT_EQ(h.device->window().focusedTextField(), s.searchField);
    h.device->type("\"John 11 3\"");
    h.device->pressReturn();
    h.settle();

    EXPECT_EQ(s.contentMode, "Search");
    EXPECT_EQ(s.searchTitles, std::vector<std::string>{"John 11:3 Text of John 11:3."});
    EXPECT_EQ(s.content->numberOfRowsInSection(0), 1);
    // One hit gives the singular "1 verse found". The left and right images are hidden at alpha 0
    // while the list shows.
    EXPECT_EQ(s.topLabel->text, "1 verse found");
    EXPECT_EQ(s.bottomLabel->text, "Search 1/1");
    EXPECT_EQ(s.leftImage->alpha, 0);
    EXPECT_EQ(s.rightImage->alpha, 0);
    EXPECT_TRUE(s.searchField->hidden) << "the field gives way to the list";
    EXPECT_EQ(h.device->window().focusedTextField(), nullptr);
}

TEST_F(VerseSearchList, ChoosingARowGoesToTheVerseAndStoresItWithItsHistory) {
    search("\"John 11 3\"");
    h.device->tap(h.rowCenter(0));
    h.settle();
    EXPECT_EQ(s.contentMode, "Verses");
    EXPECT_EQ((std::array{s.currentBook, s.currentChapter, s.currentVerse}), (std::array{43, 11, 3}));
    EXPECT_EQ(s.topLabel->text, " John 11:3 ");
    EXPECT_EQ(h.record("/currentBook"), Value(43));
    EXPECT_EQ(h.record("/currentVerse"), Value(3));
    bool inHistory = false;
    const Value history = h.record("/history");
    // The history is scanned for a "43.11.3" entry, whatever key it is stored under.
    for (const auto& entry : history.items()) inHistory = inHistory || entry.value() == "43.11.3";
    EXPECT_TRUE(inHistory);
}

TEST_F(VerseSearchList, TheBarAndTheArrowKeysMoveThroughTheListAndReturnOpensTheRowNamed) {
    // Every verse of John (21 chapters of 6) and of the three letters says "John"; the shorter
    // verses of the Gospel rank first, in canonical order among themselves.
    search("john");
    // Every verse of John has the word: 21 chapters of 6 give 126. The three letters, 5 + 1 + 1
    // chapters of 6, give 42, so the total is 168.
    const int total = 21 * 6 + (5 + 1 + 1) * 6;
    ASSERT_EQ(static_cast<int>(s.searchTitles.size()), total);
    EXPECT_EQ(rowText(0), "John 1:1 Text of John 1:1.");
    EXPECT_EQ(s.bottomLabel->text, "Search 1/" + std::to_string(total));

    // The scrub to the middle shows row 84 of 168, counted from one.
    s.summonContent(0.5);  // the bottom bar's scrub
    EXPECT_EQ(s.bottomLabel->text, "Search " + std::to_string(total / 2) + "/" + std::to_string(total));
    EXPECT_TRUE(key("Down"));
    EXPECT_TRUE(key("Down"));
    EXPECT_TRUE(key("Up"));
    // Down, Down and Up end one below the scrubbed row, at 0-based row 84, shown as 85/168.
    const int row = total / 2;  // 0-based: one below the scrubbed row
    EXPECT_EQ(s.bottomLabel->text, "Search " + std::to_string(row + 1) + "/" + std::to_string(total));
    // searchBooks, searchChapters and searchVerses are indexed by row alongside searchTitles.
    const int book = s.searchBooks[row], chapter = s.searchChapters[row], verse = s.searchVerses[row];
    EXPECT_TRUE(key("Return"));
    h.settle();
    EXPECT_EQ(s.contentMode, "Verses");
    EXPECT_EQ((std::array{s.currentBook, s.currentChapter, s.currentVerse}), (std::array{book, chapter, verse}));
}

TEST_F(VerseSearchList, EscapeClosesTheFieldAndReturnsFromTheListToTheChapter) {
    key("Ctrl+F");
    EXPECT_TRUE(key("Escape"));
    EXPECT_TRUE(s.searchField->hidden);
    EXPECT_EQ(h.device->window().focusedTextField(), nullptr);

    search("john");
    ASSERT_EQ(s.contentMode, "Search");
    EXPECT_TRUE(key("Escape"));
    h.settle();
    EXPECT_EQ(s.contentMode, "Verses");
    EXPECT_EQ((std::array{s.currentBook, s.currentChapter, s.currentVerse}), (std::array{1, 1, 1}));
    EXPECT_EQ(s.topLabel->text, " Genesis 1:1 ");
    EXPECT_EQ(s.leftImage->alpha, 1);
    EXPECT_EQ(rowText(0), "1. Text of Genesis 1:1.");
    // With the field closed and no list, Escape is not handled and pressKey returns false.
    EXPECT_FALSE(key("Escape")) << "on the chapter, Escape has nothing to close";
}

TEST_F(VerseSearchList, EmptyFruitlessAndMalformedSearchesSaySoAndLeaveTheChapter) {
    struct Case {
        const char* query;
        const char* label;
    };
    // Blank, lone-star and empty quoted queries give the empty-search label. A query with no hit,
    // and one that cannot be parsed, give the no-hits label.
    for (const Case& c : {Case{"   ", BibleViewController::kEmptySearchLabel},
                          Case{"*", BibleViewController::kEmptySearchLabel},
                          Case{"\" ** \"", BibleViewController::kEmptySearchLabel},
                          Case{"zebra", BibleViewController::kNoHitsLabel},
                          Case{"\"John 1\" NOT AND (", BibleViewController::kNoHitsLabel}}) {
        // A list is put on screen first, so the test checks that a failed search takes it away.
        search("john");  // a list on screen first: it gives way to the chapter
        search(c.query);
        EXPECT_EQ(s.topLabel->text, c.label) << c.query;
        EXPECT_EQ(s.contentMode, "Verses") << c.query;
        EXPECT_EQ(rowText(0), "1. Text of Genesis 1:1.") << c.query;
        EXPECT_EQ(s.leftImage->alpha, 1) << c.query;
        // The chapter comes back at Genesis 1:1 with its verse count on the bottom bar, and no
        // alert.
        EXPECT_EQ(s.bottomLabel->text, "Verse 1/31") << c.query;
        EXPECT_FALSE(s.searchField->hidden) << "the query stays for another try: " << c.query;
        EXPECT_EQ(h.device->window().currentAlert(), nullptr) << c.query;
        // Closes the still-open field before the next case opens it again.
        key("Escape");
    }
}

TEST_F(VerseSearchList, RowsDrawTheWordsTheQueryMatchedInBoldAndTheLabelCountsTheVerses) {
    search("john");
    EXPECT_EQ(s.topLabel->text, std::to_string(s.searchTitles.size()) + " verses found");
    s.content->layoutIfNeeded();
    // Only "John" in the words is bold. The reference before the verse text is not.
    EXPECT_EQ(s.content->cellForRow(0)->textLabel.boldWords(), Value::array({"John"}))
        << "the reference before the words is never bold";
    struct Case {
        const char* query;
        Value bold;  // of the first row
    };
    for (const Case& c : {Case{"\"John 11 3\"", Value::array({"John", "11", "3"})},
                          Case{"\"text OF john 11\" 3*", Value::array({"Text", "of", "John", "11", "3"})}}) {
        search(c.query);
        s.content->layoutIfNeeded();
        EXPECT_EQ(s.content->cellForRow(0)->textLabel.boldWords(), c.bold) << c.query;
    }
    key("Escape");
    // Back on the chapter, verse rows have no bold.
    EXPECT_TRUE(s.content->cellForRow(0)->textLabel.boldRanges.empty()) << "verse rows have no bold";
}

TEST_F(VerseSearchList, CtrlFOpensWithTheLastQuerySelectedSoTypingReplacesIt) {
    search("Jesus wept");
    ASSERT_TRUE(key("Ctrl+F"));
    EXPECT_EQ(s.searchField->text, "Jesus wept");
    // The field reopens with the last query selected in full, so typing replaces it.
    EXPECT_EQ(s.searchField->editing().selectedText(), "Jesus wept");
    h.device->type("Melchizedek");
    EXPECT_EQ(s.searchField->text, "Melchizedek") << "not \"Jesus weptMelchizedek\"";
    ASSERT_TRUE(key("Escape"));
    ASSERT_TRUE(key("Ctrl+F"));
    // End moves the cursor to the end and clears the selection, so the typed " son" is added to
    // the query.
    EXPECT_TRUE(key("End"));
    h.device->type(" son");
    EXPECT_EQ(s.searchField->text, "Melchizedek son") << "an arrow key keeps the query for mending";
}

TEST(VerseSearchWithoutIndex, SaysSearchIsUnavailable) {
    ReadingHarness h;  // no index among the resources
    BibleViewController& s = h.open();
    // Builds the Ctrl+F key command directly instead of parsing a shortcut.
    h.device->pressKey({"F", KeyCommand::control});
    h.device->type("john");
    h.device->pressReturn();
    // With no index, Return reports on the top label that search is unavailable and leaves the
    // chapter.
    EXPECT_EQ(s.topLabel->text, BibleViewController::kSearchUnavailableLabel);
    EXPECT_EQ(s.contentMode, "Verses");
}

TEST_F(VerseSearchList, TheWindowsRightClickMenuOffersTheSearch) {
    const auto commands = h.device->window().menuCommands();
    // The window menu has two commands. The first, "Search the Bible…", sends the same key as
    // Ctrl+F.
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0].title, "Search the Bible…");
    EXPECT_TRUE(h.device->window().pressKey(commands[0].command));
    EXPECT_FALSE(s.searchField->hidden);
}

}  // namespace
}  // namespace reading_test
