// Input reaches buttons, tables, recognisers and the screen as on a touch screen.
#include <gtest/gtest.h>

#include <cmath>

#include "common/probe_screen.h"
#include "platform/headless/headless_device.h"

using namespace platform;
using probe::ProbeScreen;

namespace {

// Each test gets a fresh headless world and device with the probe screen as the window's root. The
// world runs until idle before any input, so whatever installing the screen queued has already
// run.
struct Fixture : ::testing::Test {
    headless::World world;
    headless::Device device{world, {}};
    // Non-owning pointer into the screen that the window owns once setRootScreen has taken it.
    ProbeScreen* screen = nullptr;

    void SetUp() override {
        auto s = std::make_unique<ProbeScreen>(device.env());
        // The raw pointer is taken before the move, because s is empty afterwards.
        screen = s.get();
        device.window().setRootScreen(std::move(s));
        world.runUntilIdle();
    }
    // Maps a point given relative to the table's frame into screen coordinates. For example,
    // inTable(100, 10) lies 100 points right of and 10 points below the frame's top-left corner.
    Point inTable(double x, double y) { return {ProbeScreen::kTableFrame.x + x, ProbeScreen::kTableFrame.y + y}; }
};

using Touches = Fixture;

// The drag starts on the button and lifts at (380, 800), far from it, so the count stays at 1. The
// empty rawTouches shows that neither stroke reached the screen's own touch handler.
TEST_F(Touches, ButtonRunsItsActionOnlyWhenReleasedNearIt) {
    device.tap(ProbeScreen::kButtonFrame.center());
    EXPECT_EQ(screen->buttonTaps, 1);
    device.drag(ProbeScreen::kButtonFrame.center(), {380, 800});
    EXPECT_EQ(screen->buttonTaps, 1);
    EXPECT_TRUE(screen->rawTouches.empty()) << "a control keeps its own touches";
}

// The first tap selects row 0 and the second deselects it, so each delegate list records row 0
// exactly once. Advancing a second afterwards shows that no long-press timer outlived the taps.
TEST_F(Touches, TapSelectsARowAndASecondTapDeselectsIt) {
    Point row0 = inTable(100, 10);
    device.tap(row0);
    device.tap(row0);
    EXPECT_EQ(screen->selected, std::vector<int>{0});
    EXPECT_EQ(screen->deselected, std::vector<int>{0});
    EXPECT_TRUE(screen->table->selectedRows().empty());
    world.advance(1.0);
    EXPECT_TRUE(screen->longPressStates.empty()) << "a finished tap never turns into a long press";
}

// The long-press delay falls between 0.49 s and 0.51 s of holding still. Once the press has begun,
// a 40-point move reports changed rather than ending it, the lift reports ended, and no row is
// selected.
TEST_F(Touches, HoldingStillHalfASecondIsALongPressAndSelectsNothing) {
    Point p = inTable(100, 200);
    device.touchDown(p);
    world.advance(0.49);
    EXPECT_TRUE(screen->longPressStates.empty());
    world.advance(0.02);
    device.touchMove({p.x + 40, p.y + 40});
    device.touchUp({p.x + 40, p.y + 40});
    EXPECT_EQ(screen->longPressStates,
              (std::vector<GestureState>{GestureState::began, GestureState::changed, GestureState::ended}));
    EXPECT_TRUE(screen->selected.empty());
}

// A 60-point move at 0.2 s, before the delay, turns the stroke into a scroll (offset above 0), so
// the extra second of holding starts no long press. The second stroke moves and lifts at once, and
// a pending press must not begin a second later.
TEST_F(Touches, MovingBeforeTheDelayIsNoLongPress) {
    Point p = inTable(100, 300);
    device.touchDown(p);
    world.advance(0.2);
    device.touchMove({p.x, p.y - 60});
    world.advance(1.0);
    device.touchUp({p.x, p.y - 60});
    EXPECT_GT(screen->table->contentOffset().y, 0);
    device.touchDown(inTable(100, 200));
    device.touchMove(inTable(100, 260));
    device.touchUp(inTable(100, 260));
    world.advance(1.0);
    EXPECT_TRUE(screen->longPressStates.empty()) << "a press that moved never begins after it ended";
}

// Dragging up 200 points gives offset 200. Dragging down 300 points from there gives 200 − 300 =
// −100, which is 100 points past the top. The end-drag delegate sees that −100, and then the table
// springs back to exactly 0 within a second.
TEST_F(Touches, DraggingScrollsAndPullingPastTheTopIsSeenThenSettles) {
    device.drag(inTable(100, 400), inTable(100, 200));
    EXPECT_NEAR(screen->table->contentOffset().y, 200, 0.5);

    device.drag(inTable(100, 50), inTable(100, 350));
    ASSERT_FALSE(screen->endDragOffsets.empty());
    EXPECT_NEAR(screen->endDragOffsets.back(), -100, 0.5) << "the delegate sees the pull past the top";
    world.advance(0.05);
    EXPECT_LT(screen->table->contentOffset().y, 0);
    EXPECT_GT(screen->table->contentOffset().y, -100) << "springing back";
    world.advance(1.0);
    EXPECT_EQ(screen->table->contentOffset().y, 0) << "and the table settles back";
    EXPECT_EQ(screen->scrollOffsets.back(), 0);
}

// The flick is sampled every tenth of a second for six tenths. Each sample must exceed the one
// before it, and each step must be smaller than the step before it.
TEST_F(Touches, AFlickKeepsMovingAndSlowsDownButARestingFingerStopsIt) {
    TableView& t = *screen->table;
    device.drag(inTable(100, 400), inTable(100, 200), 0.2);  // 1000 points a second
    EXPECT_NEAR(t.contentOffset().y, 200, 0.5);
    std::vector<double> seen;
    for (int frame = 0; frame < 6; ++frame) {
        world.advance(0.1);
        seen.push_back(t.contentOffset().y);
    }
    for (std::size_t i = 1; i < seen.size(); ++i) {
        EXPECT_GT(seen[i], seen[i - 1]) << "still moving after " << i << " tenths";
        if (i >= 2) {
            EXPECT_LT(seen[i] - seen[i - 1], seen[i - 1] - seen[i - 2]) << "and slowing down";
        }
    }
    world.advance(5);
    const double rest = t.contentOffset().y;
    // The expected rest treats the 1000 points a second as multiplied by the rate every
    // millisecond, so the coasted distance is 1000 / (−1000 · ln rate). With a rate of 0.998 that
    // would be about 500 points, giving a rest near 700 within 30.
    EXPECT_NEAR(rest, 200 + 1000 / (-1000 * std::log(TableView::kDecelerationRate)), 30);
    EXPECT_FALSE(t.isDecelerating());
    EXPECT_EQ(screen->scrollOffsets.back(), rest) << "the delegate heard of the coasting";

    // The same stroke, but the finger rests before it lifts: the content stays where it was put.
    device.touchDown(inTable(100, 400));
    // Ten 10-point moves 0.02 s apart cover 100 points in 0.2 s. The 0.3 s rest before lifting
    // removes the velocity, so the offset ends exactly 100 beyond rest with no coasting.
    for (int i = 1; i <= 10; ++i) {
        world.advance(0.02);
        device.touchMove(inTable(100, 400 - 10 * i));
    }
    world.advance(0.3);
    device.touchUp(inTable(100, 300));
    world.advance(2);
    EXPECT_NEAR(t.contentOffset().y, rest + 100, 0.5);
}

// A 300-point drag in 0.2 s is still coasting 0.1 s later. The first tap only stops the content,
// and that offset holds for a full second. Only the second tap, on content at rest, selects a row.
TEST_F(Touches, ATouchOnCoastingContentStopsItWithoutSelectingARow) {
    TableView& t = *screen->table;
    device.drag(inTable(100, 400), inTable(100, 100), 0.2);
    world.advance(0.1);
    ASSERT_TRUE(t.isDecelerating());
    device.tap(inTable(100, 100));
    const double stopped = t.contentOffset().y;
    world.advance(1);
    EXPECT_EQ(t.contentOffset().y, stopped);
    EXPECT_TRUE(screen->selected.empty()) << "the tap only caught the content";
    device.tap(inTable(100, 100));
    EXPECT_EQ(screen->selected.size(), 1u) << "a tap on resting content selects";
}

// A drag starting at x = 3 begins the left pan, and the screen's raw touch is cancelled when the
// pan takes it. A drag starting at x = 387 is the right pan and leaves the table unscrolled. A
// drag starting at x = 60 starts no edge pan.
TEST_F(Touches, EdgePanStartsOnlyAtItsEdgeAndTakesTheTouchOver) {
    device.drag({3, 700}, {150, 705});
    ASSERT_GE(screen->leftPanStates.size(), 3u);
    EXPECT_EQ(screen->leftPanStates.front(), GestureState::began);
    EXPECT_EQ(screen->leftPanStates.back(), GestureState::ended);
    EXPECT_TRUE(screen->rightPanStates.empty());
    EXPECT_EQ(screen->rawTouches.back(), "cancelled");

    device.drag({387, 300}, {200, 300});
    ASSERT_FALSE(screen->rightPanStates.empty());
    EXPECT_EQ(screen->rightPanStates.back(), GestureState::ended);
    EXPECT_EQ(screen->table->contentOffset().y, 0) << "the pan, not the table, had the touch";

    auto before = screen->leftPanStates.size();
    device.drag({60, 700}, {250, 700});
    EXPECT_EQ(screen->leftPanStates.size(), before) << "a drag away from the edge is no edge pan";
}

// Cancelling from the window mid-drag clears the touch state and tells the screen "cancelled". The
// same finger's later move and lift add no raw events. A cancelled press in the table also never
// fires as a long press a second later.
TEST_F(Touches, ATouchTheSystemTakesAwayIsCancelledEverywhereAndItsLiftDoesNothing) {
    device.touchDown({200, 760});
    device.touchMove({230, 760});
    device.window().cancelTouch();
    EXPECT_FALSE(device.window().isTouchDown());
    EXPECT_EQ(screen->rawTouches.back(), "cancelled");
    const auto seen = screen->rawTouches.size();
    device.touchMove({260, 760});
    device.touchUp({260, 760});
    EXPECT_EQ(screen->rawTouches.size(), seen) << "the finger's later events go nowhere";

    Point p = inTable(100, 300);
    device.touchDown(p);
    device.window().cancelTouch();
    world.advance(1.0);
    EXPECT_TRUE(screen->longPressStates.empty()) << "a cancelled press never becomes a long press";
}

// A drag with 2 steps over 0.2 s gives began, at least one move, and ended. The points are
// reported in the screen's coordinates.
TEST_F(Touches, TouchesNoControlTookReachTheScreenInItsCoordinates) {
    device.drag({200, 760}, {260, 770}, 0.2, 2);
    ASSERT_GE(screen->rawTouches.size(), 3u);
    EXPECT_EQ(screen->rawTouches.front(), "began 200,760");
    EXPECT_EQ(screen->rawTouches.back(), "ended 260,770");
}

// This goes through the device's cancelTouch rather than the window's. After 0.6 s the long press
// has begun, so the cancel yields exactly began then cancelled, and the lift that follows adds
// nothing.
TEST_F(Touches, ATouchTheSystemCancelsEndsForEveryTargetAndNoLiftFollows) {
    // A long press under way: its recogniser hears the cancel.
    Point p = inTable(100, 200);
    device.touchDown(p);
    world.advance(0.6);
    device.cancelTouch();
    EXPECT_FALSE(device.window().isTouchDown());
    device.touchUp(p);
    EXPECT_EQ(screen->longPressStates, (std::vector<GestureState>{GestureState::began, GestureState::cancelled}));
    EXPECT_TRUE(screen->selected.empty());

    // A raw touch of the screen: the screen hears it, and the next touch starts afresh.
    device.touchDown({200, 760});
    // The lift after the cancel is dropped, so rawTouches holds only began and cancelled. The
    // following tap is handled as a new touch that ends normally.
    device.cancelTouch();
    device.touchUp({200, 760});
    EXPECT_EQ(screen->rawTouches, (std::vector<std::string>{"began 200,760", "cancelled"}));
    device.tap({200, 760});
    EXPECT_EQ(screen->rawTouches.back(), "ended 200,760");
}

// A swipe 100 points left (and 2 down) on row 0 reveals that row's actions. A tap 20 points in
// from the table's right edge performs the action for row 0 and hides the actions again; −1 means
// no row shows them.
TEST_F(Touches, SwipingARowRevealsItsActionsAndATapPerformsOne) {
    device.drag(inTable(250, 10), inTable(150, 12));
    ASSERT_EQ(screen->table->revealedActionsRow(), 0);
    device.tap(inTable(ProbeScreen::kTableFrame.width - 20, 10));
    EXPECT_EQ(screen->actionRows, std::vector<int>{0});
    EXPECT_EQ(screen->table->revealedActionsRow(), -1);

    double rowOneY = screen->table->rectForRow(1).y + 5;
    device.drag(inTable(250, rowOneY), inTable(150, rowOneY));
    EXPECT_EQ(screen->table->revealedActionsRow(), -1) << "a row without actions reveals nothing";
}

// While the alert is up, a tap on the button is swallowed. Choosing a title the alert lacks
// returns false and changes nothing. Choosing "OK" runs its handler once and dismisses the alert,
// after which the button works again.
TEST_F(Touches, AnAlertTakesAllInputUntilAnActionIsChosen) {
    int ok = 0;
    screen->presentAlert({"!", "message", AlertStyle::alert, {{"OK", AlertActionStyle::defaultStyle, [&] { ++ok; }}}});
    device.tap(ProbeScreen::kButtonFrame.center());
    EXPECT_EQ(screen->buttonTaps, 0);
    EXPECT_FALSE(device.chooseAlertAction("Cancel"));
    EXPECT_TRUE(device.chooseAlertAction("OK"));
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(device.window().currentAlert(), nullptr);
    device.tap(ProbeScreen::kButtonFrame.center());
    EXPECT_EQ(screen->buttonTaps, 1);
}

}  // namespace
