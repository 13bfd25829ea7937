// The bars' raw touches: the bottom bar's unit switch and scrub, the top-bar picker with its
// book lock, the corner zones, the short taps, summonContent() and a touch the system cancels.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/reading/reading_harness.h"
#include "userdata/record_paths.h"

namespace reading_test {
namespace {

using platform::ImpactStyle;

// The default window: 390 x 844, no insets; the top zone ends at y 114, the bottom bar's label
// spans x 44...346 around y 794.
constexpr double kW = 390, kH = 844;
// Drives raw touches on the reading screen's bars through the harness device, then checks the
// place, navigation unit, labels, haptic pulses and stored record after each one. A tap in the
// middle of the bottom bar cycles the unit, and a drag there of more than 25 points scrubs the
// place in that unit. A top-bar touch that is held and moved becomes a picker: height chooses the
// book, width chooses the chapter, and release commits the choice. The corner zones toggle night
// mode, jump at random or step in the unit. at() seeds the record as another device would, and
// settle() lets deferred work finish before any check. kTopBarY is the middle of the top zone, and
// kBottomBarY is the height of the bottom label.
constexpr double kBottomBarY = 794;
constexpr double kTopBarY = 57;

// The finger's position for a fraction of the middle 80 % of the window.
double xAt(double fraction) { return 0.1 * kW + 0.8 * kW * fraction; }
// The middle 80 % runs from xAt(0) = 39 to xAt(1) = 351 at width 390, and from yAt(0) = 84.4 to
// yAt(1) = 759.6 at height 844.
double yAt(double fraction) { return 0.1 * kH + 0.8 * kH * fraction; }
// Where the picker chooses book b (not the last) and chapter c of n.
double yForBook(int book) { return yAt((book + 0.5) / 66); }
// Each helper aims at the middle of a band. Book 19 sits at height fraction 19.5/66, and chapter 3
// of 150 sits at width fraction 2.5/150. For book 66 the fraction goes past 1, which is why
// yForBook is not used for the last book.
double xForChapter(int chapter, int chapters) { return xAt((chapter - 0.5) / chapters); }

// Equality and printing let EXPECT_EQ compare places and report them as book.chapter.verse.
struct Place {
    int book, chapter, verse;
    bool operator==(const Place&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Place& p) { return os << p.book << "." << p.chapter << "." << p.verse; }

class BottomNavigation : public ::testing::Test {
protected:
    // The options are passed on to the harness, so SignedOutBottomNavigation can reuse this
    // fixture with a signed-out user.
    explicit BottomNavigation(HarnessOptions options = {}) : h(options) {}
    void SetUp() override {
        h.open();
        // Pulses left over from opening the screen are dropped, so every test counts only its own.
        h.pulses().clear();
    }
    BibleViewController& s() { return *h.screen; }
    Place place() { return {s().currentBook, s().currentChapter, s().currentVerse}; }
    Place storedPlace() {
        return {h.record(userdata::kCurrentBook).get<int>(), h.record(userdata::kCurrentChapter).get<int>(),
                h.record(userdata::kCurrentVerse).get<int>()};
    }
    // Puts the place, the unit and a selection into the record, as another device would: the
    // screen, a mirror of the record, shows them.
    void at(Place p, const std::string& unit = "Verse", std::vector<std::string> selection = {"x"}) {
        Value rows = Value::array();
        for (const std::string& row : selection) rows.push_back(row);
        // All five fields go in one update, so the screen mirrors a consistent state once settle()
        // has run. The pulses are cleared afterwards so that the mirroring does not count as a
        // touch.
        h.database->updateChildValues(h.path(""), {{"currentBook", p.book},
                                                   {"currentChapter", p.chapter},
                                                   {"currentVerse", p.verse},
                                                   {"bottomNavigationMode", unit},
                                                   {"selectedVerses", rows}});
        h.settle();
        h.pulses().clear();
    }
    void tap(Point p) {
        h.device->tap(p);
        h.settle();
    }
    void drag(Point from, Point to, double seconds = 0.3) {
        h.device->drag(from, to, seconds);
        h.settle();
    }
    // A picker touch: press the top bar's middle, hold, move through `points`, lift.
    void pick(std::vector<Point> points, double secondsPerMove = 0.05) {
        // The touch must begin on the top bar to become a picker. The clock moves forward before
        // each move and before the lift, so the touch lasts long enough not to count as a short
        // tap. `points` must not be empty, because the lift uses its last point.
        h.device->touchDown({kW / 2, kTopBarY});
        for (Point p : points) {
            h.world.advance(secondsPerMove);
            h.device->touchMove(p);
        }
        h.world.advance(secondsPerMove);
        h.device->touchUp(points.back());
        h.settle();
    }
    std::string label(platform::Label* l) { return l->text; }

    ReadingHarness h;
};

TEST_F(BottomNavigation, ATapOnTheBottomBarCyclesTheUnitForwardOnTheRightBackwardOnTheLeft) {
    struct Case {
        std::string from;
        double x;
        std::string to;
        std::string label;
    } cases[] = {
        {"Verse", 300, "Chapter", "Chapter 2/50"}, {"Verse", 100, "Book", "Book 1/66"},
        {"Chapter", 300, "Book", "Book 1/66"},     {"Chapter", 100, "Verse", "Verse 5/25"},
        {"Book", 300, "Verse", "Verse 5/25"},      {"Book", 196, "Verse", "Verse 5/25"},
        {"Book", 100, "Chapter", "Chapter 2/50"},
    };
    // Each case is seeded afresh, so a case never starts from the unit the previous one left
    // behind. Genesis 2:5 gives the labels "Chapter 2/50" and "Verse 5/25".
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from + " at x " + std::to_string(c.x));
        at({1, 2, 5}, c.from, {"1"});
        // x 300 and x 196 lie right of the centre 195 and step forward (Verse, Chapter, Book,
        // Verse); x 100 lies left of it and steps backward.
        tap({c.x, kBottomBarY});
        EXPECT_EQ(s().bottomNavigationMode, c.to);
        EXPECT_EQ(h.record(userdata::kBottomNavigationMode), c.to);
        EXPECT_EQ(place(), (Place{1, 2, 5})) << "the place stays";
        EXPECT_EQ(storedPlace(), (Place{1, 2, 5}));
        EXPECT_EQ(s().bottomLabel->text, c.label);
        EXPECT_EQ(s().selectedVerses, std::vector<std::string>{"1"});
        // Each unit switch gives a light pulse and then a heavy one.
        EXPECT_EQ(h.pulses(), (std::vector{ImpactStyle::light, ImpactStyle::heavy}));
    }
}

TEST_F(BottomNavigation, ScrubbingStartsBeyondTwentyFivePointsAndFollowsTheFingerInEachUnit) {
    at({1, 2, 5});
    // This drag moves only 25 points, so it stays at or under the threshold and leaves the place
    // alone.
    drag({200, kBottomBarY}, {225, kBottomBarY});
    EXPECT_EQ(place(), (Place{1, 2, 5})) << "25 points never scrub";

    struct Case {
        std::string unit;
        double toX;
        Place expected;
        bool selectionKept;
    } cases[] = {
        {"Verse", 10, {1, 1, 1}, true},            // the left 10 % pin verse 1
        {"Verse", 385, {1, 1, 31}, true},          // the right 10 % the last verse
        {"Verse", xAt(0.5), {1, 1, 15}, true},     // 0.5 x 31 verses
        {"Chapter", xAt(0.5), {1, 25, 1}, false},  // no + 1: chapter 1 covers the first 2/50
        {"Chapter", xAt(0.99), {1, 49, 1}, false},
        {"Chapter", 385, {1, 50, 1}, false},       // the last chapter only at the right end
        {"Book", 5, {1, 1, 1}, false},             // 0 is raised to book 1
        {"Book", xAt(0.5), {33, 1, 1}, false},
        {"Book", 389, {66, 1, 1}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unit + " to x " + std::to_string(c.toX));
        at({1, 1, 3}, c.unit, {"2"});
        // The drag starts 100 points away, on whichever side stays inside the window, so it always
        // passes the 25-point threshold.
        const double fromX = c.toX < 200 ? c.toX + 100 : c.toX - 100;
        drag({fromX, kBottomBarY}, {c.toX, kBottomBarY});
        EXPECT_EQ(place(), c.expected);
        EXPECT_EQ(storedPlace(), c.expected) << "every scrub move stores the place";
        EXPECT_EQ(s().topLabel->text, " " + scripture::referenceTitle(c.expected.book, c.expected.chapter,
                                                                      c.expected.verse) + " ");
        EXPECT_EQ(s().bottomNavigationMode, c.unit) << "a scrub never switches the unit";
        // A chapter change empties the selection; the record's echo may then store the cleared ["x"].
        const auto& selection = s().selectedVerses;
        if (c.selectionKept)
            EXPECT_EQ(selection, std::vector<std::string>{"2"});
        else
            EXPECT_TRUE(selection.empty() || selection == std::vector<std::string>{"x"}) << testing::PrintToString(selection);
    }
}

TEST_F(BottomNavigation, TheScrubShowsEachPlaceWhileTheFingerMoves) {
    at({1, 1, 1}, "Book");
    h.device->touchDown({60, kBottomBarY});
    // Moving 30 points every 0.03 s, and draining the queue after each move, shows that the rows
    // follow the scrub during the drag and not only when the finger lifts.
    std::vector<int> books;
    for (double x = 60; x <= 360; x += 30) {
        h.world.advance(0.03);
        h.device->touchMove({x, kBottomBarY});
        h.world.runUntilIdle();
        books.push_back(s().currentBook);
        EXPECT_EQ(s().content->cellForRow(0)->textLabel.text,
                  "1. Text of " + scripture::referenceTitle(s().currentBook, 1, 1) + ".");
    }
    h.device->touchUp({360, kBottomBarY});
    EXPECT_TRUE(std::is_sorted(books.begin(), books.end()));
    // From x 60 to 360 the finger crosses most of the middle band, so the book must climb by more
    // than 50.
    EXPECT_GT(books.back(), books.front() + 50);
}

TEST_F(BottomNavigation, ThePickerChoosesBookByHeightAndChapterByWidthAndCommitsOnRelease) {
    at({1, 1, 7});
    // The first move starts the picker away from the bar, and the second lands on chapter 3 of
    // Psalms' 150 at the height of book 19. Release commits verse 1 and hides the panel, so the
    // background alpha returns to 0.
    pick({{200, 300}, {xForChapter(3, 150), yForBook(19)}}, 0.1);
    EXPECT_EQ(place(), (Place{19, 3, 1}));
    EXPECT_EQ(storedPlace(), (Place{19, 3, 1}));
    EXPECT_EQ(s().topLabel->text, " Psalms 3:1 ");
    EXPECT_EQ(s().content->cellForRow(0)->textLabel.text, "1. Text of Psalms 3:1.");
    EXPECT_EQ(s().displayBackground->alpha, 0.0);
    // Light and heavy come from the picker starting; medium marks the committed choice.
    EXPECT_EQ(h.pulses(), (std::vector{ImpactStyle::light, ImpactStyle::heavy, ImpactStyle::medium}));

    // The far corners of the middle band choose the ends: the bottom right gives Revelation 22 and
    // the top left gives Genesis 1.
    pick({{xAt(1), yAt(1)}}, 0.3);
    EXPECT_EQ(place(), (Place{66, 22, 1})) << "the bottom 10 % give the last book, the right end its last chapter";
    pick({{xAt(0), yAt(0)}}, 0.3);
    EXPECT_EQ(place(), (Place{1, 1, 1}));
}

TEST_F(BottomNavigation, ThePickerShowsTheNeighboursWithDotsAtTheEnds) {
    struct Case {
        int book, chapter;
        std::string previousBook, currentBook, nextBook, previousChapter, currentChapter, nextChapter;
    } cases[] = {
        {1, 1, "•", "Genesis", "Exodus", "•", "1", "2"},
        {1, 50, "•", "Genesis", "Exodus", "49", "50", "•"},
        {65, 1, "3 John", "Jude", "Revelation", "•", "1", "•"},
        {66, 12, "Jude", "Revelation", "•", "11", "12", "13"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.currentBook + " " + std::to_string(c.chapter));
        h.device->touchDown({kW / 2, kTopBarY});
        h.world.advance(0.1);
        // The first and last books are reached through the bounds of the middle band, because
        // yForBook overshoots for book 66.
        const double y = c.book == 66 ? yAt(1) : c.book == 1 ? yAt(0) : yForBook(c.book);
        h.device->touchMove({xForChapter(c.chapter, scripture::chapterCount(c.book)), y});
        EXPECT_EQ(s().displayBackground->alpha, 0.9);
        EXPECT_EQ(label(s().previousBookLabel), c.previousBook);
        EXPECT_EQ(label(s().currentBookLabel), c.currentBook);
        EXPECT_EQ(label(s().nextBookLabel), c.nextBook);
        EXPECT_EQ(label(s().previousChapterLabel), c.previousChapter);
        EXPECT_EQ(label(s().currentChapterLabel), c.currentChapter);
        EXPECT_EQ(label(s().nextChapterLabel), c.nextChapter);
        for (platform::Label* l : {s().previousBookLabel, s().nextBookLabel, s().previousChapterLabel,
                                   s().nextChapterLabel})
            EXPECT_EQ(l->alpha, l->text == "•" ? 0.25 : 0.5) << l->name;
        EXPECT_EQ(s().currentBookLabel->alpha, 1.0);
        // Later books move the panel to the top, out of the finger's way.
        if (c.book >= 40) EXPECT_EQ(s().displayContainer->frame.y, s().currentFontSize);
        else EXPECT_EQ(s().displayContainer->frame.y, kH - (5 * s().currentFontSize + 40));
        h.world.advance(0.3);  // a picker touch of 0.2 s or less would open the book list
        h.device->touchUp({200, y});
        h.settle();
    }
}

TEST_F(BottomNavigation, APickerDragRightAfterABottomBarTapStillPicks) {
    // Genesis 2:5 in the Verse unit, so two left-half taps step backward to Book and then to
    // Chapter.
    at({1, 2, 5});
    // Two quick taps (to "Book", then "Chapter"): their deferred checks fall due during the
    // picker's touch, the second after the first has used up the handshake flag.
    tap({100, kBottomBarY});
    tap({100, kBottomBarY});
    ASSERT_EQ(s().bottomNavigationMode, "Chapter");
    // The last point is repeated and each move takes 0.25 s, which keeps the picker touch going
    // while the deferred checks of the taps fall due. Acts (book 42) has 24 chapters.
    pick({{200, 300}, {200, 400}, {xForChapter(2, 24), yForBook(42)}, {xForChapter(2, 24), yForBook(42)}}, 0.25);
    EXPECT_EQ(place(), (Place{42, 2, 1}));
    EXPECT_EQ(storedPlace(), (Place{42, 2, 1}));
}

TEST_F(BottomNavigation, RestingOnOneBookLocksItWithOneMediumPulseUntilTheNextTouch) {
    at({1, 1, 1});
    h.device->touchDown({kW / 2, kTopBarY});
    // The x position moves a point at a time while the height stays on Judges, so the finger rests
    // on one book without standing still.
    for (int i = 0; i < 30; ++i) {  // 1.5 s of small moves over Judges (7)
        h.world.advance(0.05);
        h.device->touchMove({100.0 + i, yForBook(7)});
    }
    EXPECT_TRUE(s().bookFreeze);
    // The lock fires once in the held touch, so later checks while it stays locked give no second
    // medium pulse.
    EXPECT_EQ(std::count(h.pulses().begin(), h.pulses().end(), ImpactStyle::medium), 1);
    h.world.advance(0.05);
    // Book 50's height would change the book if the lock were off; chapter 4 of Judges' 21 is
    // still chosen by width.
    h.device->touchMove({xForChapter(4, 21), yForBook(50)});
    EXPECT_EQ(s().currentBook, 7) << "locked: height no longer changes the book";
    EXPECT_EQ(s().currentChapter, 4) << "but width still picks the chapter";
    h.world.advance(0.3);
    h.device->touchUp({xForChapter(4, 21), yForBook(50)});
    h.settle();
    EXPECT_EQ(place(), (Place{7, 4, 1}));

    // A new touch releases the lock; a touch that has ended never locks.
    pick({{100, yForBook(20)}, {101, yForBook(20)}, {102, yForBook(20)}}, 0.4);
    EXPECT_FALSE(s().bookFreeze);
    h.pulses().clear();
    h.world.advance(2.0);
    EXPECT_FALSE(s().bookFreeze);
    EXPECT_TRUE(h.pulses().empty()) << "the late lock checks of an ended touch give no pulse";
}

TEST_F(BottomNavigation, AShortTopBarTapOpensTheBookListAndAShortTapOnEitherBarClosesIt) {
    at({1, 2, 5});
    // A short top-bar tap changes the content to the 66-row book list instead of starting the
    // picker. The left image and the panel background are hidden.
    tap({kW / 2, kTopBarY});
    EXPECT_EQ(s().contentMode, "Books");
    EXPECT_EQ(s().topLabel->text, "Books");
    EXPECT_EQ(s().bottomLabel->text, "Books 1/66");
    EXPECT_EQ(s().content->numberOfRowsInSection(0), 66);
    EXPECT_EQ(s().content->rowAtPoint({10, 1}), 0);
    EXPECT_EQ(s().leftImage->alpha, 0.0);
    EXPECT_EQ(s().displayBackground->alpha, 0.0);

    // Scrubbing the bottom bar scrolls the list and tells the position.
    drag({100, kBottomBarY}, {xAt(0.5), kBottomBarY});
    EXPECT_EQ(s().bottomLabel->text, "Books 33/66");
    EXPECT_EQ(s().content->rowAtPoint({10, 1}), 32);
    EXPECT_EQ(s().contentMode, "Books");

    // A short bottom-bar tap leaves the list in place of the right-half unit switch, so the unit
    // stays Verse and the label again reads "Verse 5/25".
    tap({300, kBottomBarY});
    EXPECT_EQ(s().contentMode, "Verses");
    EXPECT_EQ(s().bottomNavigationMode, "Verse") << "closing a list is no unit switch";
    EXPECT_EQ(s().bottomLabel->text, "Verse 5/25");

    tap({kW / 2, kTopBarY});
    ASSERT_EQ(s().contentMode, "Books");
    tap({kW / 2, kTopBarY});
    EXPECT_EQ(s().contentMode, "Verses");
    EXPECT_EQ(place(), (Place{1, 2, 5}));
}

TEST_F(BottomNavigation, TheCornerZonesToggleNightJumpAtRandomAndStepInTheUnit) {
    at({1, 2, 5});
    // The top-left zone toggles night mode. The top-right zone takes book, chapter and verse in
    // turn from the queued random values, here Psalms 23:4.
    tap({40, 100});
    EXPECT_TRUE(s().night);
    h.device->random.queued = {19, 23, 4};
    tap({355, 100});
    EXPECT_EQ(place(), (Place{19, 23, 4}));

    at({1, 2, 5}, "Verse");
    // The bottom end zones step backward (x 40) and forward (x 350) in the current unit: 5 goes to
    // 4, then to 6 after two steps forward.
    tap({40, kBottomBarY});
    EXPECT_EQ(place(), (Place{1, 2, 4}));
    tap({350, kBottomBarY});
    tap({350, kBottomBarY});
    EXPECT_EQ(place(), (Place{1, 2, 6}));
    EXPECT_EQ(s().bottomNavigationMode, "Verse");
    at({1, 2, 5}, "Book");
    tap({350, kBottomBarY});
    // In the Book unit a forward step goes to the next book's first chapter and verse. Since the
    // last at() cleared the pulses, these three come from that one step.
    EXPECT_EQ(place(), (Place{2, 1, 1}));
    EXPECT_EQ(h.pulses(), (std::vector{ImpactStyle::light, ImpactStyle::heavy, ImpactStyle::heavy}));
}

TEST_F(BottomNavigation, OnlyATapThatBeganInTheMiddleOfTheBottomBarSwitchesTheUnit) {
    at({1, 2, 5});
    const Value storedUnit = h.record(userdata::kBottomNavigationMode);
    // A picker drag that ends on the bottom bar: the picker's choice, no switch.
    pick({{200, 400}, {xForChapter(2, 22), kBottomBarY}}, 0.2);  // Revelation 2
    EXPECT_EQ(s().bottomNavigationMode, "Verse");
    EXPECT_EQ(s().currentChapter, 2);
    EXPECT_EQ(s().currentBook, 66) << "the picker's book, not the place of touch-down";
    const Place chosen = place();
    EXPECT_EQ(storedPlace(), chosen);

    // An end-zone step whose finger slides into the middle before lifting.
    h.device->touchDown({40, kBottomBarY});
    h.device->touchMove({50, kBottomBarY});
    h.device->touchUp({60, kBottomBarY});
    h.settle();
    EXPECT_EQ(s().bottomNavigationMode, "Verse");
    EXPECT_EQ(place(), (Place{chosen.book, chosen.chapter, 1}));
    EXPECT_EQ(h.record(userdata::kBottomNavigationMode), storedUnit) << "never written";
}

TEST_F(BottomNavigation, WhileFullscreenIsUpTheBarsIgnoreEveryTouch) {
    at({1, 2, 5});
    // Pulses from entering fullscreen are cleared, so the empty list below proves that the bars
    // gave none.
    s().setFullscreen();
    h.pulses().clear();
    tap({300, kBottomBarY});
    drag({100, kBottomBarY}, {300, kBottomBarY});
    tap({40, 100});
    EXPECT_TRUE(h.pulses().empty());
    EXPECT_EQ(s().bottomNavigationMode, "Verse");
    EXPECT_EQ(place(), (Place{1, 2, 5}));
    EXPECT_FALSE(s().night);
}

TEST_F(BottomNavigation, ATouchTheSystemCancelsRestoresThePlaceAndCommitsNothing) {
    at({1, 2, 5});
    h.device->touchDown({kW / 2, kTopBarY});
    h.world.advance(0.3);
    // The picker has already shown book 30 on screen before the system cancels the touch.
    h.device->touchMove({200, yForBook(30)});
    ASSERT_EQ(s().currentBook, 30);
    h.device->window().cancelTouch();
    h.settle();
    EXPECT_EQ(place(), (Place{1, 2, 5}));
    EXPECT_EQ(s().topLabel->text, " Genesis 2:5 ");
    EXPECT_EQ(s().displayBackground->alpha, 0.0);
    EXPECT_FALSE(s().touchTopNavigationIsActive);
    EXPECT_FALSE(s().touchBottomNavigationIsActive);
    EXPECT_TRUE(s().touchesHaveEnded);
    EXPECT_EQ(storedPlace(), (Place{1, 2, 5}));
    h.world.advance(2.0);
    EXPECT_FALSE(s().bookFreeze);
    // A highlight made now goes to the chapter on screen.
    s().highlightPassage();
    h.settle();
    EXPECT_EQ(h.record("/highlights/1/2"), "5");
    EXPECT_TRUE(h.record("/highlights/30").is_null() || !h.record("/highlights/30").contains("1"));

    // A scrub taken away mid-way puts the place of touch-down back on screen and in the record.
    at({1, 2, 5}, "Chapter");
    // A scrub in the Chapter unit, drained so the chapter has really moved before the cancel.
    h.device->touchDown({100, kBottomBarY});
    h.device->touchMove({300, kBottomBarY});
    h.world.runUntilIdle();
    ASSERT_NE(s().currentChapter, 2);
    h.device->window().cancelTouch();
    h.settle();
    EXPECT_EQ(place(), (Place{1, 2, 5}));
    EXPECT_EQ(storedPlace(), (Place{1, 2, 5}));
    EXPECT_EQ(s().bottomLabel->text, "Chapter 2/50");
    EXPECT_EQ(s().bottomNavigationMode, "Chapter");
}

TEST_F(BottomNavigation, PositionsFollowTheWindowWhenItIsResized) {
    at({1, 1, 1}, "Book");
    h.device->window().resize({800, 600});
    h.settle();
    // At 390 points wide, x 380 was the right end zone; now it is the middle of the bar.
    const double barY = 600 - 100 + 50;
    drag({300, barY}, {400, barY});
    EXPECT_EQ(s().currentBook, std::max(1, static_cast<int>((400 - 80.0) / 640 * 66)));
    // x 700 is right of the new centre 400 and is no longer an end zone, so it steps forward from
    // Book to Verse.
    tap({700, barY});
    EXPECT_EQ(s().bottomNavigationMode, "Verse") << "a right-half tap at the new width";
}

TEST_F(BottomNavigation, SummonContentScrollsAListToItsFractionAndNamesThePosition) {
    struct Case {
        std::string mode;
        double xw;
        std::string label;
        int topRow;
    } cases[] = {
        {"Books", 0, "Books 1/66", 0},   {"Books", 0.5, "Books 33/66", 32}, {"Books", 1, "Books 66/66", -2},
        {"Books", -3, "Books 1/66", 0},  {"Books", 7, "Books 66/66", -2},   {"History", 0.7, "History 1/0", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode + " " + std::to_string(c.xw));
        s().contentMode = c.mode;
        s().summonContent(c.xw);
        h.settle();
        EXPECT_EQ(s().bottomLabel->text, c.label);
        const int top = s().content->rowAtPoint({10, 1});
        if (c.topRow >= 0) EXPECT_EQ(top, c.topRow);
        if (c.topRow == -1) EXPECT_EQ(top, -1) << "an empty list scrolls nowhere";
        if (c.topRow == -2) EXPECT_GT(top, 50) << "the end of the list is in view";
    }
}

class SignedOutBottomNavigation : public BottomNavigation {
protected:
    // Designated initialisers keep every other harness option at its default.
    SignedOutBottomNavigation() : BottomNavigation(HarnessOptions{.signedIn = false}) {}
};

TEST_F(SignedOutBottomNavigation, TheBarsWorkOnScreenWithoutTouchingTheRecord) {
    tap({300, kBottomBarY});
    EXPECT_EQ(s().bottomNavigationMode, "Chapter");
    drag({100, kBottomBarY}, {xAt(0.5), kBottomBarY});
    // The scrub runs in the Chapter unit the tap just chose: 0.5 x 50 gives 25.
    EXPECT_EQ(s().currentChapter, 25);
    pick({{200, yForBook(19)}}, 0.3);
    EXPECT_EQ(s().currentBook, 19);
    // No "users" node exists, so none of the touches wrote to the database.
    EXPECT_TRUE(h.read("users").is_null()) << h.read("users").dump();
}

}  // namespace
}  // namespace reading_test
