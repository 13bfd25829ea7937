// Going to a typed reference on the reading screen: Ctrl+L and the right-click menu open the
// field, Return moves as any move does (place, history, chapter), a range is selected and
// stored, a verse past the end is the last one, a wrong book or chapter moves nothing, and
// book names are suggested while typed. The synthetic text has six verses a chapter.
#include "tests/reading/reading_harness.h"

#include <array>
#include <set>

#include "platform/key_command.h"
#include "platform/window.h"

namespace reading_test {
namespace {

using platform::KeyCommand;

// h is declared before s, so the harness exists before s is initialised from h.open().
class ReferenceJump : public ::testing::Test {
protected:
    ReadingHarness h;
    BibleViewController& s = h.open();
    platform::TextField* field = nullptr;

    // If the reference field is missing, the ASSERT ends the test before any case uses the null
    // pointer.
    void SetUp() override {
        field = dynamic_cast<platform::TextField*>(s.view()->findView("referenceField"));
        ASSERT_NE(field, nullptr);
    }
    // Dereferences the parsed shortcut, so the shortcut text must parse. Returns whether the key
    // was handled.
    bool key(const char* shortcut) { return h.device->pressKey(*KeyCommand::parse(shortcut)); }
    // Open, type, Return, then settle, so the record's echo of the move has arrived before any
    // check.
    void goTo(const std::string& typed) {
        ASSERT_TRUE(key("Ctrl+L"));
        h.device->type(typed);
        h.device->pressReturn();
        h.settle();
    }
    std::array<int, 3> place() const { return {s.currentBook, s.currentChapter, s.currentVerse}; }
    // Searches the history values for a "book.chapter.verse" string. The keys of the history
    // entries are ignored.
    bool historyHas(const std::string& entry) {
        const Value history = h.record("/history");
        for (const auto& item : history.items())
            if (item.value() == entry) return true;
        return false;
    }
};

TEST_F(ReferenceJump, ReturnGoesThereAsAnyMoveDoes) {
    EXPECT_TRUE(field->hidden);
    goTo("jn 3:4");
    EXPECT_EQ(place(), (std::array{43, 3, 4}));
    EXPECT_EQ(s.topLabel->text, " John 3:4 ");
    // The whole of John 3 is loaded, starting at verse 1, even though the place is verse 4.
    EXPECT_EQ(s.versesInCurrentChapter.front(), "1. Text of John 3:1.");
    EXPECT_EQ(h.record("/currentBook"), Value(43));
    EXPECT_EQ(h.record("/currentChapter"), Value(3));
    EXPECT_EQ(h.record("/currentVerse"), Value(4));
    EXPECT_TRUE(historyHas("43.3.4"));
    EXPECT_TRUE(field->hidden) << "the field closes once it has moved";
    EXPECT_EQ(h.device->window().focusedTextField(), nullptr);
}

TEST_F(ReferenceJump, AChapterOpensAtItsFirstVerseAndAVersePastItsEndAtItsLast) {
    goTo("1co13");
    // A reference with no verse opens at verse 1. Verse 40 of Psalm 23 becomes 6, the last of the
    // six verses a chapter.
    EXPECT_EQ(place(), (std::array{46, 13, 1}));
    goTo("Ps 23:40");
    EXPECT_EQ(place(), (std::array{19, 23, 6}));
    EXPECT_EQ(s.topLabel->text, " Psalms 23:6 ");
}

TEST_F(ReferenceJump, ARangeOpensAtItsFirstVerseWithTheRangeSelectedAndStored) {
    goTo("1 cor 13:2-4");
    EXPECT_EQ(place(), (std::array{46, 13, 2}));
    // Rows are verse numbers minus one, so verses 2 to 4 are rows 1 to 3. The record's echo keeps
    // that selection.
    EXPECT_EQ(s.content->selectedRows(), (std::set<int>{1, 2, 3}));
    EXPECT_EQ(h.record("/selectedVerses"), Value::array({"1", "2", "3"})) << "the record's echo keeps the range";
    goTo("John 1:5-9");
    // Verses 5 to 9 of a six-verse chapter stop at 6, which leaves rows 4 and 5.
    EXPECT_EQ(s.content->selectedRows(), (std::set<int>{4, 5})) << "a range past the end stops at the last verse";
    goTo("John 2");
    EXPECT_EQ(h.record("/selectedVerses"), Value::array({"x"})) << "another chapter without a range drops it";
}

TEST_F(ReferenceJump, AWrongBookOrChapterIsSaidAndMovesNothing) {
    const auto before = place();
    const Value storedBefore = h.record("/currentBook");
    struct Case {
        const char* typed;
        const char* label;
    };
    // Each case shows its message on the top label instead of the place, and moves nothing.
    for (const Case& c : {Case{"Hezekiah 3", "No such book"}, Case{"Genesis 51", "Genesis has 50 chapters"},
                          Case{"Jude 2:1", "Jude has 1 chapter"}, Case{"John 3:16 x", "Not a reference"},
                          Case{"", "Type a reference"}}) {
        SCOPED_TRACE(c.typed);
        goTo(c.typed);
        EXPECT_EQ(s.topLabel->text, c.label);
        EXPECT_EQ(place(), before);
        EXPECT_FALSE(field->hidden) << "the field stays for another try";
        // Escape closes the field and puts " Genesis 1:1 " back on the label before the next case
        // types again.
        ASSERT_TRUE(key("Escape"));
        EXPECT_TRUE(field->hidden);
        EXPECT_EQ(s.topLabel->text, " Genesis 1:1 ") << "Escape puts the place back on the label";
    }
    EXPECT_EQ(h.record("/currentBook"), storedBefore) << "nothing was stored";
}

TEST_F(ReferenceJump, BookNamesAreSuggestedWhileTypedAndChosenWithTheArrowsAndTab) {
    ASSERT_TRUE(key("Ctrl+L"));
    h.device->type("jo");
    auto label = [&](int i) {
        return static_cast<platform::Label*>(s.view()->findView("referenceSuggestion" + std::to_string(i)));
    };
    // Book numbers whose names match "jo", with 6, Joshua, first. Two Downs and one Up leave index
    // 1, which is book 18.
    EXPECT_EQ(s.referenceJump().suggestions(), (std::vector<int>{6, 18, 29, 32, 43}));
    EXPECT_EQ(label(0)->text, "Joshua");
    EXPECT_FALSE(s.view()->findView("referenceSuggestions")->hidden);
    EXPECT_TRUE(key("Down"));
    EXPECT_TRUE(key("Down"));
    EXPECT_TRUE(key("Up"));
    EXPECT_EQ(s.referenceJump().chosenSuggestion(), 1);
    EXPECT_NE(label(1)->backgroundColor, platform::Color::clear()) << "the chosen name is marked";
    EXPECT_TRUE(key("Tab"));
    // Tab fills in the chosen name with a trailing space. A name typed out in full hides the
    // suggestions.
    EXPECT_EQ(field->text, "Job ");
    EXPECT_TRUE(s.view()->findView("referenceSuggestions")->hidden) << "a name typed out suggests nothing more";
    h.device->type("38:7");
    h.device->pressReturn();
    h.settle();
    // Job 38:7 lands on verse 6, the last verse of the chapter.
    EXPECT_EQ(place(), (std::array{18, 38, 6}));
}

TEST_F(ReferenceJump, CtrlLSelectsTheLastTextAndSearchAndReferenceTakeTurns) {
    goTo("Genesis 51");
    ASSERT_TRUE(key("Escape"));
    ASSERT_TRUE(key("Ctrl+L"));
    // After Escape, Ctrl+L brings back the failed text "Genesis 51", selected, so the typed "Gen
    // 5" replaces it.
    EXPECT_EQ(field->text, "Genesis 51");
    h.device->type("Gen 5");
    EXPECT_EQ(field->text, "Gen 5") << "the last text was selected and typing replaced it";
    // Only one of the two fields is open at a time: Ctrl+F hides the reference field and focuses
    // search, and Ctrl+L hides search.
    ASSERT_TRUE(key("Ctrl+F"));
    EXPECT_TRUE(field->hidden);
    EXPECT_EQ(h.device->window().focusedTextField(), s.searchField);
    ASSERT_TRUE(key("Ctrl+L"));
    EXPECT_TRUE(s.searchField->hidden);
    // Left is taken by the open field, so the reading screen does not move to the previous place.
    EXPECT_TRUE(key("Left")) << "the field's arrow keys";
    EXPECT_EQ(place(), (std::array{1, 1, 1})) << "reading keys do nothing while the field is open";
    const auto menu = h.device->window().menuCommands();
    // The window menu has two commands, and the second one sends Ctrl+L.
    ASSERT_EQ(menu.size(), 2u);
    EXPECT_EQ(menu[1].command, *KeyCommand::parse("Ctrl+L")) << "the right-click menu reaches it too";
}

}  // namespace
}  // namespace reading_test
