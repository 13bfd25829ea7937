// The touch menu: a long press on the text opens the 3 x 3 grid, the item under the finger is
// highlighted while it slides, and lifting the finger runs that item's action.
#include <gtest/gtest.h>

#include "platform/alert.h"
#include "tests/reading/reading_harness.h"
#include "userdata/record_paths.h"

namespace reading_test {
namespace {

using platform::Color;
using platform::ImpactStyle;
using Pulses = std::vector<ImpactStyle>;

// The background highlightedItems compares against to find the item under the finger.
const Color kUnderFinger = Color::rgba(0.5, 0.5, 0.5, 0.25);

class TouchMenu : public ::testing::Test {
protected:
    // Pulses from opening the screen are cleared, so each test counts only the ticks its own
    // touches cause.
    void SetUp() override {
        h.open();
        s().online = true;
        h.settle();
        h.pulses().clear();
    }
    BibleViewController& s() { return *h.screen; }
    platform::View* item(const std::string& name) { return h.device->findView(name); }
    // The names of the items whose background shows the finger.
    std::vector<std::string> highlightedItems() {
        std::vector<std::string> names;
        // Listed row by row as the 3 x 3 grid: profile, settings, versions on top; history, view
        // highlights, references in the middle; audio, highlight, copy at the bottom.
        for (const char* name : {"menuProfile", "menuSettings", "menuVersions", "menuHistory", "menuViewHighlights",
                                 "menuReferences", "menuAudio", "menuHighlight", "menuCopy"})
            if (item(name)->backgroundColor == kUnderFinger) names.push_back(name);
        return names;
    }
    // A press on the text that rests until the menu opens, still down.
    void pressAndHold(Point p) {
        h.device->touchDown(p);
        // 0.6 s of holding still is enough for the menu to open; the tests expect it at alpha 0.95
        // afterwards.
        h.world.advance(0.6);
    }
    void slideTo(Point to) {
        h.device->touchMove(to);
        // Runs what is queued without advancing the clock.
        h.world.runUntilIdle();
    }
    void lift(Point at) {
        h.device->touchUp(at);
        h.settle();
    }
    // The middle of a 390 x 844 window, in the centre cell, where the view-highlights item is.
    Point centre() { return {195, 422}; }
    std::string lastOpened() {
        auto& urls = h.device->browser.openedUrls;
        return urls.empty() ? "(nothing opened)" : urls.back();
    }

    ReadingHarness h;
};

TEST_F(TouchMenu, APressOpensTheMenuTheItemFollowsTheFingerAndTheLiftRunsIt) {
    // Row 2 is verse 3. Its tap's pulses are cleared so the menu's ticks are counted alone.
    h.device->tap(h.rowCenter(2));  // select verse 3
    h.settle();
    h.pulses().clear();
    pressAndHold(centre());
    EXPECT_EQ(s().menuBackground->alpha, 0.95);
    EXPECT_EQ(highlightedItems(), std::vector<std::string>{"menuViewHighlights"});
    // The slide ends in the bottom-right cell, so copy is highlighted. The finger passes through
    // other items on the way, yet only one heavy tick is made, when the menu opens.
    for (Point p : {Point{300, 500}, Point{380, 700}, Point{385, 830}}) slideTo(p);
    EXPECT_EQ(highlightedItems(), std::vector<std::string>{"menuCopy"});
    EXPECT_EQ(h.pulses(), Pulses{ImpactStyle::heavy}) << "one heavy tick however much the finger moves";
    // Lifting hides the menu, adds a light tick and copies the selected verse with its reference.
    // hapticsDidFire goes back to false for the next press.
    lift({385, 830});
    EXPECT_EQ(s().menuBackground->alpha, 0);
    EXPECT_EQ(h.pulses(), (Pulses{ImpactStyle::heavy, ImpactStyle::light}));
    EXPECT_EQ(h.device->pasteboard.string(), "Genesis 1:3\nText of Genesis 1:3.");
    EXPECT_FALSE(s().hapticsDidFire);

    // The next press has its own opening tick.
    h.pulses().clear();
    // (200, 800) is in the bottom-centre cell, the highlight item, which stores the selected verse
    // 3 for Genesis 1.
    h.device->longPressAndSlide(centre(), {200, 800});
    h.settle();
    EXPECT_EQ(h.pulses(), (Pulses{ImpactStyle::heavy, ImpactStyle::light}));
    EXPECT_EQ(h.record("/highlights/1/1"), "3") << "the bottom-centre item highlights the selection";
}

TEST_F(TouchMenu, TheGridSplitsTheScreenInThirdsWithTheLinesBelongingToTheCentre) {
    // A 390 x 844 window: thirds at x 130 / 260 and y 281.33 / 562.67.
    const double w = 390, third = 844.0 / 3;
    // The boundary values show which cell owns a grid line: x 130 and 260, and y one third and two
    // thirds, all fall in the middle column or row, while 129.9, 260.1 and one hundredth past the
    // lines fall outside it.
    const std::pair<Point, const char*> cases[] = {
        {{0, 0}, "menuProfile"},          {{129.9, 10}, "menuProfile"},       {{130, 10}, "menuSettings"},
        {{260, 10}, "menuSettings"},      {{260.1, 10}, "menuVersions"},      {{w - 1, 10}, "menuVersions"},
        {{10, third - 0.1}, "menuProfile"}, {{10, third}, "menuHistory"},     {{10, 2 * third}, "menuHistory"},
        {{200, 2 * third + 0.1}, "menuHighlight"}, {{w - 1, 843}, "menuCopy"}, {{300, 400}, "menuReferences"},
        {{10, 800}, "menuAudio"},
    };
    // Sets the screen size that menuItemAt divides into thirds, so call it before asking for
    // items.
    s().setScreenSize();
    for (const auto& [point, name] : cases) EXPECT_EQ(s().menuItemAt(point).view->name, name) << point.x << "," << point.y;
}

TEST_F(TouchMenu, EveryItemRunsItsAction) {
    // Audio builds its address from this base. Versions uses the screen's own
    // kVersionsBaseAddress.
    h.device->env().linkBaseAddresses.audio = "https://audio.test/hw/";  // Audio opens the service
    // Genesis 1:2 becomes the place through the record, so every link and title below names verse
    // 2.
    h.write(h.path("/currentVerse"), 2);  // the screen mirrors the record's place
    h.settle();
    h.write(h.path("/history"), {{"1765000000", "2.1.1"}});
    // An existing highlight "4" in Genesis 1, so view highlights has an entry and highlight adds
    // to it.
    h.write(h.path("/highlights"), {{"1", {{"1", "4"}}}});
    struct Case {
        const char* item;
        std::function<void()> check;
    };
    const Case cases[] = {
        {"menuVersions", [&] { EXPECT_EQ(lastOpened(), std::string(BibleViewController::kVersionsBaseAddress) + "genesis/1-2.htm"); }},
        {"menuAudio", [&] { EXPECT_EQ(lastOpened(), "https://audio.test/hw/01001002-01001031"); }},
        {"menuHistory", [&] { EXPECT_EQ(s().contentMode, "History"); }},
        {"menuViewHighlights", [&] { EXPECT_EQ(s().highlightsTitles, std::vector<std::string>{"Genesis 1:4"}); }},
        {"menuReferences", [&] { EXPECT_EQ(s().topLabel->text, " Genesis 1:2 Cross References "); }},
        {"menuSettings", [&] {
             const platform::AlertController* sheet = h.device->window().currentAlert();
             ASSERT_NE(sheet, nullptr);
             EXPECT_EQ(sheet->style, platform::AlertStyle::actionSheet);
             // Cancelling the action sheet closes it before the next case.
             h.device->chooseAlertAction("Cancel");
         }},
        {"menuCopy", [&] { EXPECT_EQ(h.device->pasteboard.string().substr(0, 14), "Genesis 1\n1. T"); }},
        {"menuHighlight", [&] { EXPECT_EQ(h.record("/highlights/1/1"), "2,4"); }},
    };
    for (const Case& c : cases) {
        // locate(false) puts the verses back, since history and the other lists replace them.
        s().locate(false);  // back to the verses
        h.settle();
        h.device->longPressAndSlide(h.centerOf("content"), h.centerOf(c.item));
        h.settle();
        SCOPED_TRACE(c.item);
        c.check();
        EXPECT_EQ(s().menuBackground->alpha, 0);
    }
}

// The press starts over copy and is cancelled by the system before the finger lifts.
TEST_F(TouchMenu, APressTheSystemCancelsHidesTheMenuAndRunsNothing) {
    pressAndHold(h.centerOf("menuCopy"));
    ASSERT_EQ(s().menuBackground->alpha, 0.95);
    h.device->cancelTouch();
    h.settle();
    EXPECT_EQ(s().menuBackground->alpha, 0);
    EXPECT_TRUE(highlightedItems().empty());
    EXPECT_EQ(h.device->pasteboard.string(), "");
    // The opening tick is the only pulse: nothing ran, so no light tick follows.
    EXPECT_EQ(h.pulses(), Pulses{ImpactStyle::heavy});
    EXPECT_FALSE(s().hapticsDidFire) << "the next press gets its opening tick";
}

// Keeps each identifier the screen asks to present, in order.
class RecordingDelegate : public reading::BibleViewControllerDelegate {
public:
    void presentViewControllerWithIdentifier(const std::string& data) override { identifiers.push_back(data); }
    std::vector<std::string> identifiers;
};

TEST_F(TouchMenu, TheProfileItemHandsOverToTheProfileScreen) {
    for (bool signedIn : {true, false}) {
        // A new delegate for each pass. It is detached at the end of the pass, before it goes out
        // of scope.
        RecordingDelegate delegate;
        s().delegate = &delegate;
        h.device->userDefaults.setBool("BibleViewController", true);
        if (!signedIn) {
            // currentPage is written as "bible" before the uid is cleared. Without a uid nothing
            // is written, so the record keeps "bible".
            h.write(h.path("/currentPage"), "bible");
            s().uid.clear();
        }
        h.device->longPressAndSlide(h.centerOf("content"), h.centerOf("menuProfile"));
        h.settle();
        SCOPED_TRACE(signedIn ? "signed in" : "nobody signed in");
        EXPECT_FALSE(h.device->userDefaults.boolForKey("BibleViewController"));
        EXPECT_EQ(s().currentPage, "profile");
        EXPECT_EQ(h.record("/currentPage"), signedIn ? "profile" : "bible");
        // In both passes the flag is cleared, currentPage reads "profile" on the screen, and the
        // delegate is asked once.
        EXPECT_EQ(delegate.identifiers, std::vector<std::string>{"ProfileViewController"});
        s().delegate = nullptr;
    }
}

}  // namespace
}  // namespace reading_test
