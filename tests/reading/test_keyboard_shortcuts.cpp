// Keyboard shortcuts run the operations of the touches they stand for: after the key and after
// the touch the place, the stored record and history, the mode, the fullscreen view, the
// pasteboard and the haptic pulses are the same.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "platform/key_command.h"
#include "tests/reading/reading_harness.h"
#include "userdata/record_paths.h"

namespace reading_test {
namespace {

using platform::ImpactStyle;
using platform::KeyCommand;

// What a move leaves behind.
struct Outcome {
    // The place as the screen holds it, kept apart from `stored`, so a move that updates the
    // screen but writes a different place or history to the record still fails the comparison.
    int book = 0, chapter = 0, verse = 0;
    std::string contentMode;
    bool fullscreen = false;
    std::vector<std::string> selection;
    Value stored;   // the place and the history as the record has them
    std::string pasteboard;
    std::vector<ImpactStyle> pulses;
    // The defaulted equality compares every field, and the pulse list in order, so a shortcut that
    // pulses in a different order than its touch also fails.
    bool operator==(const Outcome&) const = default;
};

// EXPECT_EQ uses this printer to show both outcomes when they differ; pulses print as the integer
// values of their ImpactStyle.
std::ostream& operator<<(std::ostream& os, const Outcome& o) {
    os << o.book << "." << o.chapter << "." << o.verse << " " << o.contentMode << (o.fullscreen ? " fullscreen" : "")
       << " selection [";
    for (const auto& s : o.selection) os << s << " ";
    os << "] stored " << o.stored.dump() << " pasteboard \"" << o.pasteboard << "\" pulses";
    for (ImpactStyle p : o.pulses) os << " " << static_cast<int>(p);
    return os;
}

// Where the move begins; with no arguments it is 1.1.1, and an empty `prepare` means nothing is
// done beyond showing the place.
struct Start {
    int book = 1, chapter = 1, verse = 1;
    std::function<void(ReadingHarness&)> prepare;  // after the place is shown, before the move
};

// One row of the table: the key text goes through KeyCommand::parse, and `touch` is the gesture
// whose outcome the key must match.
struct Case {
    const char* shortcut;
    Start start;
    std::function<void(ReadingHarness&)> touch;
    bool sameHaptics = true;  // false where the touch itself adds pulses of its own (the bars)
};

// Taps the centre of the view found under that name, the same name the screen gives the view's
// property.
void tap(ReadingHarness& h, const char* view) {
    h.device->tap(h.centerOf(view));
}

// Runs one move on a fresh reading screen at `start` and reports what it left.
Outcome outcomeOf(const Start& start, const std::function<void(ReadingHarness&)>& move) {
    // Each call builds its own harness, so the key run and the touch run start from identical
    // state and share no screen, record or clock.
    ReadingHarness h;
    BibleViewController& s = h.open();
    s.currentBook = start.book;
    s.currentChapter = start.chapter;
    s.currentVerse = start.verse;
    // Showing the place and storing it first puts the start place in the record, so the move
    // changes the record from a known place rather than from its defaults.
    s.locate(false);
    s.storeLocation();
    h.settle();
    if (start.prepare) start.prepare(h);
    h.settle();
    // Pulses and the pasteboard are cleared only after preparation, so any pulse from preparing
    // (such as the top-bar tap in openBookList) is left out of the outcome.
    h.pulses().clear();
    h.device->pasteboard.setString("");

    move(h);
    h.settle();
    // Advancing the harness clock one step and settling again lets work the move scheduled for
    // later finish before anything is read.
    h.world.advance(1);
    h.settle();
    // The record's place and history are gathered into one Value, so a single comparison covers
    // everything the move wrote.
    Value stored = {{"book", h.record(userdata::kCurrentBook)},
                    {"chapter", h.record(userdata::kCurrentChapter)},
                    {"verse", h.record(userdata::kCurrentVerse)},
                    {"history", h.record(userdata::kHistory)}};
    return {s.currentBook,      s.currentChapter, s.currentVerse, s.contentMode,   s.fullscreenIsActive,
            s.selectedVerses,   stored,           h.device->pasteboard.string(), h.pulses()};
}

void pressKey(ReadingHarness& h, const char* shortcut) {
    // An ASSERT in a helper that returns void ends only the helper; the test goes on, but the
    // failure is recorded with the shortcut text.
    auto command = KeyCommand::parse(shortcut);
    ASSERT_TRUE(command) << shortcut;
    h.device->pressKey(*command);
}

// Sets the selection directly, with no touch and so no pulse; the outcome then shows whether the
// move keeps or clears rows "1" and "3".
void selectRows(ReadingHarness& h) { h.screen->selectedVerses = {"1", "3"}; }
void openBookList(ReadingHarness& h) {
    // A short tap on the middle of the top bar opens the list of books.
    platform::Rect label = h.screen->topLabel->frame;
    h.device->tap({label.center().x, label.center().y});
    // Confirms the list of books is open before the move, so the last table row really tests a
    // chapter button over a list.
    ASSERT_EQ(h.screen->contentMode, "Books");
}
void scrollToEnd(ReadingHarness& h) {
    // An infinite offset asks the list for its farthest point down; the PageDown row starts there
    // so both runs test the turn at the chapter's end.
    h.screen->content->setContentOffset({0, std::numeric_limits<double>::infinity()});
}
void enterFullscreen(ReadingHarness& h) {
    // The fullscreen view is turned on directly, and the assertion confirms it took before the
    // back button or key is tried.
    h.screen->setFullscreen();
    ASSERT_TRUE(h.screen->fullscreenIsActive);
}

// Pulls the list past its top or end by five times the font size and lets go.
void pull(ReadingHarness& h, double direction) {
    platform::TableView& t = *h.screen->content;
    // The drag starts at the list's centre, converted to window coordinates because the device
    // takes points in the window.
    Point from = t.convertToWindow({t.frame.width / 2, t.frame.height / 2});
    // At the default font size of 18 the finger travels 5 × 18 = 90 points in half a unit of time;
    // a direction of -1 moves it up, pulling past the end, and +1 moves it down, past the top.
    h.device->drag(from, {from.x, from.y + direction * 5 * h.screen->currentFontSize}, 0.5);
}

TEST(KeyboardShortcuts, EachShortcutEndsAsTheTouchItStandsFor) {
    // Several shortcuts appear more than once from different starts, such as 1.1.1 and 66.22.1 at
    // the two ends of the books, so the edges are covered where the touch may do nothing at all;
    // the key must then do nothing too.
    const Case cases[] = {
        {"Right", {1, 1, 3, selectRows}, [](ReadingHarness& h) { tap(h, "nextButton"); }},
        {"Right", {1, 50, 1}, [](ReadingHarness& h) { tap(h, "nextButton"); }},
        {"Right", {66, 22, 1}, [](ReadingHarness& h) { tap(h, "nextButton"); }},
        {"Left", {2, 1, 4, selectRows}, [](ReadingHarness& h) { tap(h, "previousButton"); }},
        {"Left", {1, 1, 1}, [](ReadingHarness& h) { tap(h, "previousButton"); }},
        {"Ctrl+Right", {1, 7, 5, selectRows}, [](ReadingHarness& h) { h.device->longPress(h.centerOf("nextButton")); }},
        {"Ctrl+Left", {2, 3, 2}, [](ReadingHarness& h) { h.device->longPress(h.centerOf("previousButton")); }},
        {"Ctrl+Left", {1, 3, 2}, [](ReadingHarness& h) { h.device->longPress(h.centerOf("previousButton")); }},
        {"Down", {1, 1, 3, selectRows}, [](ReadingHarness& h) { tap(h, "right"); }},
        {"Down", {1, 1, 6}, [](ReadingHarness& h) { tap(h, "right"); }},
        {"Up", {1, 1, 3}, [](ReadingHarness& h) { tap(h, "left"); }},
        {"Up", {1, 1, 1}, [](ReadingHarness& h) { tap(h, "left"); }},
        {"Ctrl+R", {1, 1, 1}, [](ReadingHarness& h) { h.device->shake(); }},
        {"PageDown", {1, 2, 1, scrollToEnd}, [](ReadingHarness& h) { pull(h, -1); }},
        {"PageUp", {1, 2, 1}, [](ReadingHarness& h) { pull(h, +1); }},
        {"F11", {1, 4, 2},
         [](ReadingHarness& h) {
             // The settings call puts up an alert, and choosing its "Fullscreen" action is the
             // touch path that F11 must match.
             h.screen->settings();
             h.device->chooseAlertAction("Fullscreen");
         }},
        {"F11", {1, 4, 2, enterFullscreen}, [](ReadingHarness& h) { tap(h, "fullscreenBackButton"); }},
        {"Escape", {1, 4, 2, enterFullscreen}, [](ReadingHarness& h) { tap(h, "fullscreenBackButton"); }},
        // The bars' touches add pulses of their own (light down, heavy up).
        {"Escape", {1, 4, 2, openBookList}, [](ReadingHarness& h) { tap(h, "bottomLabel"); }, false},
        // Lists ignore the chapter buttons.
        {"Right", {1, 4, 2, openBookList}, [](ReadingHarness& h) { tap(h, "nextButton"); }},
    };
    for (const Case& c : cases) {
        // The trace names the shortcut and the start place, because the same shortcut appears on
        // several rows and a bare failure would not say which.
        SCOPED_TRACE(std::string(c.shortcut) + " from " + std::to_string(c.start.book) + "." +
                     std::to_string(c.start.chapter) + "." + std::to_string(c.start.verse));
        Outcome byKey = outcomeOf(c.start, [&](ReadingHarness& h) { pressKey(h, c.shortcut); });
        Outcome byTouch = outcomeOf(c.start, c.touch);
        // Both pulse lists are emptied together, so these rows still compare place, record, mode,
        // selection and pasteboard.
        if (!c.sameHaptics) byKey.pulses = byTouch.pulses = {};
        EXPECT_EQ(byKey, byTouch);
    }
}

TEST(KeyboardShortcuts, CopyPutsThePassageOnThePasteboardAsTheMenuDoes) {
    Start start{1, 1, 1, selectRows};
    Outcome byKey = outcomeOf(start, [](ReadingHarness& h) { pressKey(h, "Ctrl+C"); });
    Outcome byOperation = outcomeOf(start, [](ReadingHarness& h) {
        h.screen->lightFeedback();  // the menu item's pulse as the finger lifts on it
        h.screen->copyPassage();
    });
    EXPECT_EQ(byKey, byOperation);
    // Without this, both runs copying nothing would still compare equal.
    EXPECT_NE(byKey.pasteboard, "");
}

TEST(KeyboardShortcuts, UpAndDownStepTheVerseWhateverTheBarsUnit) {
    ReadingHarness h;
    BibleViewController& s = h.open();
    // With the bottom bar set to step chapters, Down still moves verse 3 to 4 and the chapter
    // stays 1.
    s.bottomNavigationMode = "Chapter";
    s.currentVerse = 3;
    s.locate(false);
    h.settle();
    pressKey(h, "Down");
    h.settle();
    EXPECT_EQ(s.currentChapter, 1);
    EXPECT_EQ(s.currentVerse, 4);
    pressKey(h, "Up");
    // Two presses with no settle between them still take the verse from 4 to 2, and the record
    // ends at 2.
    pressKey(h, "Up");
    h.settle();
    EXPECT_EQ(s.currentVerse, 2);
    EXPECT_EQ(h.record(userdata::kCurrentVerse), 2);
}

TEST(KeyboardShortcuts, PageKeysScrollALongChapterAndTurnOnlyAtItsEnds) {
    ReadingHarness h(HarnessOptions{.versesPerChapter = 80});
    BibleViewController& s = h.open();
    s.currentChapter = 3;  // Genesis 1 and 2 keep their real lengths
    s.locate(false);
    h.settle();
    platform::TableView& t = *s.content;
    // The largest offset the list can reach: the height of its content less the height it shows.
    const double end = t.contentSize().height - t.frame.height;
    // More than two visible heights of room make sure several PageDown steps happen before the
    // end.
    ASSERT_GT(end, 2 * t.frame.height) << "the chapter must be several pages long";

    pressKey(h, "PageDown");
    h.world.advance(1);
    EXPECT_EQ(s.currentChapter, 3);
    // One press moves by the list's height less 40, within half a point.
    EXPECT_NEAR(t.contentOffset().y, t.frame.height - 40, 0.5) << "one page, less a line of context";
    // The loop stops after 20 presses, so a key that stops scrolling cannot keep the test running.
    for (int i = 0; i < 20 && t.contentOffset().y < end; ++i) {
        pressKey(h, "PageDown");
        h.world.advance(1);
    }
    EXPECT_EQ(s.currentChapter, 3) << "reaching the end turns nothing";
    // Exact equality: the last step stops at the end rather than going past it.
    EXPECT_EQ(t.contentOffset().y, end);
    pressKey(h, "PageDown");
    h.settle();
    EXPECT_EQ(s.currentChapter, 4) << "a page key at the end turns";

    pressKey(h, "PageUp");
    h.settle();
    EXPECT_EQ(s.currentChapter, 3) << "and at the top turns back";
}

TEST(KeyboardShortcuts, TheFullscreenViewTakesOnlyItsWayOut) {
    ReadingHarness h;
    BibleViewController& s = h.open();
    s.setFullscreen();
    // pressKey reports whether anything took the key; in the fullscreen view each of these reading
    // keys returns false and changes nothing.
    for (const char* key : {"Right", "Left", "Ctrl+Right", "Down", "Ctrl+R", "Ctrl+F"}) {
        auto command = KeyCommand::parse(key);
        EXPECT_FALSE(h.device->pressKey(*command)) << key;
    }
    h.settle();
    EXPECT_EQ(s.currentBook, 1);
    EXPECT_EQ(s.currentChapter, 1);
    EXPECT_TRUE(s.fullscreenIsActive);
    // Ctrl+F returned false above, and no search field opened under the fullscreen view.
    EXPECT_FALSE(s.searchIsOpen()) << "no search field under the fullscreen view";
    EXPECT_TRUE(h.device->pressKey(*KeyCommand::parse("Esc")));
    EXPECT_FALSE(s.fullscreenIsActive);
    // Once fullscreen is closed, Esc finds nothing to close and returns false.
    EXPECT_FALSE(h.device->pressKey(*KeyCommand::parse("Esc"))) << "nothing to close on the verses";
}

TEST(KeyboardShortcuts, WhileASearchIsTypedTheReadingKeysLeaveThePlaceAlone) {
    ReadingHarness h;
    BibleViewController& s = h.open();
    s.currentVerse = 3;
    s.locate(false);
    h.settle();
    ASSERT_TRUE(h.device->pressKey(*KeyCommand::parse("Ctrl+F")));
    ASSERT_TRUE(s.searchIsOpen());
    // The arrows move the field's caret; the other reading keys are nobody's.
    for (const char* key : {"Right", "Left", "Ctrl+Left"})
        EXPECT_TRUE(h.device->pressKey(*KeyCommand::parse(key))) << key;
    for (const char* key : {"Up", "Down", "PageDown", "Ctrl+R", "F11"})
        EXPECT_FALSE(h.device->pressKey(*KeyCommand::parse(key))) << key;
    h.settle();
    EXPECT_EQ(s.currentChapter, 1);
    EXPECT_EQ(s.currentVerse, 3);
    EXPECT_FALSE(s.fullscreenIsActive);
    EXPECT_TRUE(s.searchIsOpen());

    EXPECT_TRUE(h.device->pressKey(*KeyCommand::parse("Esc")));
    EXPECT_FALSE(s.searchIsOpen());
    // After Esc closes the field, Right is taken again and turns chapter 1 to 2.
    EXPECT_TRUE(h.device->pressKey(*KeyCommand::parse("Right")));
    h.settle();
    EXPECT_EQ(s.currentChapter, 2) << "with the field closed the keys read again";
}

}  // namespace
}  // namespace reading_test
