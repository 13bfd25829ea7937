// Moving by chapter, book, unit and at random, and what every move shows and stores.
#include <gtest/gtest.h>

#include "platform/gestures.h"
#include "tests/reading/reading_harness.h"
#include "userdata/record_paths.h"

namespace reading_test {
namespace {

using platform::ImpactStyle;

// Checks the reading screen's moves by chapter, book, unit and at random, through device gestures
// and through direct calls to the controller's move methods. After each move it checks the labels
// and rows, the pulses, the selection and the stored record. at() writes a place and a two-row
// selection through the database as another device would; screen() opens the screen on first use;
// and the pulses are cleared so that each check sees only the move's own. Moves stop at Genesis 1
// and Revelation 22 instead of wrapping, and after a chapter change the selection reads ["x"] once
// the record's echo arrives. When online, the new chapter's rows wait for its highlights from the
// record.
struct Place {
    int book, chapter, verse;
    bool operator==(const Place&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Place& p) {
    return os << p.book << "." << p.chapter << "." << p.verse;
}
Place placeOf(const BibleViewController& s) { return {s.currentBook, s.currentChapter, s.currentVerse}; }

class ChapterNavigation : public ::testing::Test {
protected:
    // Puts `place` with a selection of two rows into the record, as another device would: the
    // screen, a mirror of the record, shows them.
    BibleViewController& at(Place place) {
        BibleViewController& s = screen();
        h.database->updateChildValues(h.path(""), {{"currentBook", place.book},
                                                   {"currentChapter", place.chapter},
                                                   {"currentVerse", place.verse},
                                                   {"selectedVerses", Value::array({"1", "2"})}});
        h.settle();
        h.pulses().clear();
        return s;
    }
    // The screen is opened lazily, so the first at() opens it before writing the place it will
    // mirror.
    BibleViewController& screen() {
        if (!h.screen) h.open();
        return *h.screen;
    }
    Place storedPlace() {
        return {h.record(userdata::kCurrentBook).get<int>(), h.record(userdata::kCurrentChapter).get<int>(),
                h.record(userdata::kCurrentVerse).get<int>()};
    }
    void tapView(const char* name) {
        h.device->tap(h.centerOf(name));
        h.settle();
    }

    ReadingHarness h;
};

TEST_F(ChapterNavigation, NextTapAfterGenesisOneShowsGenesisTwoAndStoresIt) {
    BibleViewController& s = at({1, 1, 1});
    // Genesis 2 has 25 rows. The move gives one medium pulse and adds one history entry, "1.2.1",
    // under a key chosen by the database.
    tapView("nextButton");
    EXPECT_EQ(placeOf(s), (Place{1, 2, 1}));
    EXPECT_EQ(s.topLabel->text, " Genesis 2:1 ");
    EXPECT_EQ(s.bottomLabel->text, "Verse 1/25");
    EXPECT_EQ(s.content->numberOfRowsInSection(0), 25);
    EXPECT_EQ(h.pulses(), std::vector{ImpactStyle::medium});
    EXPECT_EQ(s.selectedVerses, std::vector<std::string>{"x"});  // emptied, then ["x"] from the record
    EXPECT_EQ(storedPlace(), (Place{1, 2, 1}));
    Value history = h.record(userdata::kHistory);
    ASSERT_TRUE(history.is_object());
    EXPECT_EQ(history.size(), 1u);
    EXPECT_EQ(history.begin().value(), "1.2.1");
}

TEST_F(ChapterNavigation, ATapMovesOnceEvenWhenTheFingerWouldHaveBeenLongEnough) {
    BibleViewController& s = at({1, 1, 1});
    tapView("nextButton");
    h.world.advance(2.0);
    // Two seconds after the tap, an edge swipe back lands exactly on 1:1, which shows that the tap
    // made a single move and no long-press jump.
    h.device->drag({3, 400}, {120, 400});
    h.world.advance(2.0);
    EXPECT_EQ(placeOf(s), (Place{1, 1, 1}));
    EXPECT_EQ(h.pulses(), (std::vector{ImpactStyle::medium, ImpactStyle::medium}));
}

TEST_F(ChapterNavigation, ButtonMovesCrossBookBoundariesWithoutWrapping) {
    struct Case {
        Place from;
        // A pointer to a member function, so each case calls one button handler directly and no
        // gesture is involved.
        void (BibleViewController::*move)();
        Place to;
    } cases[] = {
        {{2, 1, 7}, &BibleViewController::previousButtonTap, {1, 50, 1}},
        {{1, 50, 3}, &BibleViewController::nextButtonTap, {2, 1, 1}},
        {{1, 7, 3}, &BibleViewController::previousButtonTap, {1, 6, 1}},
        {{1, 1, 4}, &BibleViewController::previousButtonTap, {1, 1, 4}},
        {{66, 22, 2}, &BibleViewController::nextButtonTap, {66, 22, 2}},
    };
    for (const Case& c : cases) {
        BibleViewController& s = at(c.from);
        (s.*c.move)();
        h.settle();
        EXPECT_EQ(placeOf(s), c.to) << "from " << c.from;
        // A move at a bound still gives its pulse, drops the selection and stores the place.
        EXPECT_EQ(h.pulses(), std::vector{ImpactStyle::medium}) << "from " << c.from;
        // Emptied by the move; the record's echo then clears it after a chapter change, or gives
        // the stored selection back when the move stayed in its chapter at a bound.
        const bool chapterChanged = c.from.book != c.to.book || c.from.chapter != c.to.chapter;
        const std::vector<std::string> expectedSelection =
            chapterChanged ? std::vector<std::string>{"x"} : std::vector<std::string>{"1", "2"};
        EXPECT_EQ(s.selectedVerses, expectedSelection) << "from " << c.from;
        EXPECT_EQ(storedPlace(), c.to);
    }
}

TEST_F(ChapterNavigation, LongPressOnPreviousInExodusGoesToGenesisOneOnce) {
    BibleViewController& s = at({2, 5, 3});
    Point button = h.centerOf("previousButton");
    // Pressing for 1.5 s still makes only one jump, to the first chapter of the book before
    // Exodus.
    h.device->longPress(button, 1.5);
    h.settle();
    EXPECT_EQ(placeOf(s), (Place{1, 1, 1}));
    EXPECT_EQ(h.pulses(), std::vector{ImpactStyle::heavy});
    EXPECT_EQ(s.topLabel->text, " Genesis 1:1 ");

    // At the first book the press still relocates, pulses and stores.
    h.pulses().clear();
    h.device->longPress(button, 0.8);
    EXPECT_EQ(placeOf(s), (Place{1, 1, 1}));
    EXPECT_EQ(h.pulses(), std::vector{ImpactStyle::heavy});
}

TEST_F(ChapterNavigation, LongPressOnNextGoesToTheNextBooksFirstChapter) {
    BibleViewController& s = at({65, 1, 5});
    // From Jude the press goes to Revelation 1:1; a second press at the last book leaves it there.
    h.device->longPress(h.centerOf("nextButton"));
    EXPECT_EQ(placeOf(s), (Place{66, 1, 1}));
    h.device->longPress(h.centerOf("nextButton"));
    EXPECT_EQ(placeOf(s), (Place{66, 1, 1}));
    EXPECT_EQ(storedPlace(), (Place{66, 1, 1}));
}

TEST_F(ChapterNavigation, EdgeSwipesTurnTheChapter) {
    BibleViewController& s = at({1, 3, 1});
    const double middle = 844 / 2.0;
    // A drag from the left edge turns back a chapter; each drag from the right edge at x 387 turns
    // forward one, so 2 becomes 4.
    h.device->drag({3, middle}, {120, middle});
    h.settle();
    EXPECT_EQ(placeOf(s), (Place{1, 2, 1}));
    h.device->drag({387, middle}, {250, middle});
    h.device->drag({387, middle}, {250, middle});
    h.settle();
    EXPECT_EQ(placeOf(s), (Place{1, 4, 1}));
    EXPECT_EQ(h.pulses(), (std::vector{ImpactStyle::medium, ImpactStyle::medium, ImpactStyle::medium}));
}

TEST_F(ChapterNavigation, UnitStepsFollowTheBottomBarMode) {
    struct Case {
        std::string mode;
        Place from;
        bool forward;
        Place to;
        std::vector<ImpactStyle> pulse;
        bool selectionKept;
    } cases[] = {
        {"Verse", {1, 2, 4}, true, {1, 2, 5}, {ImpactStyle::light}, true},
        {"Verse", {1, 2, 25}, true, {1, 2, 25}, {ImpactStyle::light}, true},  // never leaves the chapter
        {"Verse", {1, 2, 1}, false, {1, 2, 1}, {ImpactStyle::light}, true},
        {"Chapter", {2, 1, 3}, false, {1, 50, 1}, {ImpactStyle::medium}, false},
        {"Chapter", {1, 1, 3}, false, {1, 1, 3}, {ImpactStyle::medium}, false},
        {"Book", {1, 30, 2}, true, {2, 1, 1}, {ImpactStyle::heavy}, false},
        {"Book", {1, 30, 2}, false, {1, 30, 2}, {ImpactStyle::heavy}, false},
        {"Book", {66, 3, 2}, true, {66, 3, 2}, {ImpactStyle::heavy}, false},
        {"Pages", {1, 2, 4}, true, {1, 2, 4}, {}, true},
    };
    for (const Case& c : cases) {
        BibleViewController& s = at(c.from);
        // The unit is written to the record first, so the record's echo during settle() does not
        // reset the unit on the controller.
        h.write(h.path("/bottomNavigationMode"), c.mode);
        h.settle();
        s.bottomNavigationMode = c.mode;  // also a unit the record would not keep
        if (c.forward)
            s.nextChapter();
        else
            s.previousChapter();
        h.settle();
        EXPECT_EQ(placeOf(s), c.to) << c.mode << " from " << c.from;
        EXPECT_EQ(h.pulses(), c.pulse) << c.mode << " from " << c.from;
        const bool chapterChanged = c.from.book != c.to.book || c.from.chapter != c.to.chapter;
        // Two rows means the seeded selection survived, and one row means the ["x"] that follows a
        // chapter change.
        EXPECT_EQ(s.selectedVerses.size(), c.selectionKept || !chapterChanged ? 2u : 1u) << c.mode << " from " << c.from;
        EXPECT_EQ(storedPlace(), c.to);
    }
}

TEST_F(ChapterNavigation, BottomBarEndButtonsStepInTheUnit) {
    BibleViewController& s = at({1, 2, 4});
    tapView("right");
    EXPECT_EQ(placeOf(s), (Place{1, 2, 5}));
    h.write(h.path("/bottomNavigationMode"), "Chapter");
    h.settle();
    tapView("left");
    // After switching to the Chapter unit, the left button steps from chapter 2 back to chapter 1
    // at verse 1.
    EXPECT_EQ(placeOf(s), (Place{1, 1, 1}));
    EXPECT_EQ(s.bottomLabel->text, "Chapter 1/50");
}

TEST_F(ChapterNavigation, BottomLabelCountsInTheUnit) {
    BibleViewController& s = at({1, 3, 2});
    const std::pair<const char*, const char*> cases[] = {
        {"Verse", "Verse 2/6"}, {"Chapter", "Chapter 3/50"}, {"Book", "Book 1/66"}, {"", " 0/0"}};
    for (auto [mode, label] : cases) {
        s.bottomNavigationMode = mode;
        // locate(false) redraws the labels from the unit just set.
        s.locate(false);
        h.settle();
        EXPECT_EQ(s.bottomLabel->text, label);
    }
}

TEST_F(ChapterNavigation, MovesDoNothingWhileAListIsShown) {
    BibleViewController& s = at({1, 3, 2});
    // While a list is shown, button taps, unit steps and long presses change nothing and give no
    // pulse.
    s.contentMode = "Books";
    s.previousButtonTap();
    s.nextButtonTap();
    s.nextChapter();
    h.device->longPress(h.centerOf("nextButton"));
    EXPECT_EQ(placeOf(s), (Place{1, 3, 2}));
    EXPECT_EQ(s.contentMode, "Books");
    EXPECT_TRUE(h.pulses().empty());
}

TEST_F(ChapterNavigation, RandomMovesLandInsideTheText) {
    BibleViewController& s = at({1, 1, 1});
    // The random source is clamped into each range asked for: extremes land on the bounds.
    h.device->random.queued = {1000, 1000, 1000};
    tapView("random");
    EXPECT_EQ(placeOf(s), (Place{66, 22, 6}));
    EXPECT_EQ(h.pulses(), std::vector{ImpactStyle::heavy});
    EXPECT_EQ(s.topLabel->text, " Revelation 22:6 ");
    EXPECT_EQ(storedPlace(), (Place{66, 22, 6}));

    h.device->random.queued = {-5, -5, -5};
    // A shake draws from the same source; -5 is clamped to the first place.
    h.device->shake();
    EXPECT_EQ(placeOf(s), (Place{1, 1, 1}));

    for (int i = 0; i < 200; ++i) {
        // Each random jump must land on a valid chapter with a verse inside its rows, and it
        // empties the selection.
        s.goToRandomVerse();
        ASSERT_TRUE(scripture::isValidChapter(s.currentBook, s.currentChapter)) << placeOf(s);
        ASSERT_GE(s.currentVerse, 1);
        ASSERT_LE(s.currentVerse, static_cast<int>(s.versesInCurrentChapter.size()));
        ASSERT_TRUE(s.selectedVerses.empty());
    }
}

TEST_F(ChapterNavigation, TheCurrentVerseIsScrolledToTheTop) {
    BibleViewController& s = at({1, 1, 10});
    // Verse 10 is row index 9, and the table's offset puts that row at the top; verse 1 puts the
    // offset at 0.
    EXPECT_EQ(s.content->contentOffset().y, s.content->rectForRow(9).y);
    EXPECT_GT(s.content->contentOffset().y, 0);
    at({1, 1, 1});
    EXPECT_EQ(s.content->contentOffset().y, 0);
}

TEST_F(ChapterNavigation, OnlineTheChapterWaitsForItsHighlights) {
    BibleViewController& s = at({1, 1, 1});
    // Chapter 2 holds "3,x,7"; the extra odd key must not disturb the reading.
    h.write(h.path("/highlights/1"), {{"2", "3,x,7"}, {"\"\"", ""}});
    s.online = true;
    s.nextButtonTap();
    // The place is set and stored at once; the chapter follows the answer.
    EXPECT_EQ(placeOf(s), (Place{1, 2, 1}));
    EXPECT_EQ(s.topLabel->text, " Genesis 1:1 ");
    h.settle();
    // Only after settle() delivers the highlights do the rows and labels change to Genesis 2.
    EXPECT_EQ(s.topLabel->text, " Genesis 2:1 ");
    EXPECT_EQ(s.highlights, (std::vector{3, 7}));
}

TEST_F(ChapterNavigation, HighlightValuesOfEveryShapeAreReadSafely) {
    BibleViewController& s = at({1, 2, 1});
    s.online = true;
    const std::pair<Value, std::vector<int>> cases[] = {
        {Value(), {}},
        {Value("3,7"), {}},                            // not a map
        {Value{{"2", 5}}, {}},                          // chapter entry not text
        {Value{{"3", "1,2"}}, {}},                      // another chapter only
        {Value{{"2", ""}, {"\"\"", ""}}, {}},
        {Value{{"2", "3,x,7"}}, {3, 7}},
        {Value{{"2", ",5,,0,-1,+4,999999999999,12 "}}, {5, 0, 4}},
    };
    for (const auto& [stored, expected] : cases) {
        h.write(h.path("/highlights/1"), stored);
        s.locate(false);
        h.settle();
        EXPECT_EQ(s.highlights, expected) << stored.dump();
        EXPECT_EQ(s.content->numberOfRowsInSection(0), 25);
    }
}

}  // namespace
}  // namespace reading_test
