// Night mode, fonts and sizes over the whole screen, the settings sheet with its sub-sheets and
// clearing actions, and the fullscreen reading view.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "reading/appearance_options.h"
#include "tests/reading/reading_harness.h"
#include "userdata/record_paths.h"

namespace reading_test {
namespace {

using platform::AlertActionStyle;
using platform::Color;
using platform::ImpactStyle;
using Titles = std::vector<std::string>;

class Appearance : public ::testing::Test {
protected:
    // The constructor takes options so that SignedOutAppearance can build the same fixture without
    // a signed-in account.
    explicit Appearance(HarnessOptions options = {}) : h(options) {}
    void SetUp() override {
        h.open();
        // The screen is opened and the haptic pulses from start-up are cleared. Each test then
        // sees only the pulses its own actions cause.
        h.pulses().clear();
    }
    BibleViewController& s() { return *h.screen; }
    // This returns the alert the window is showing now, or null. With no sheet, sheetTitles gives
    // an empty list.
    const platform::AlertController* sheet() { return h.device->window().currentAlert(); }
    Titles sheetTitles() {
        Titles titles;
        if (sheet())
            for (const auto& action : sheet()->actions) titles.push_back(action.title);
        return titles;
    }
    void choose(const std::string& title) {
        // The test fails if no shown action has this title. Settling afterwards lets the chosen
        // action's deferred work and record writes finish.
        ASSERT_TRUE(h.device->chooseAlertAction(title)) << title;
        h.settle();
    }

    // Every coloured part of the screen in the look for `night`.
    void expectLook(bool night) {
        // Night swaps the two colours: black backgrounds with white text, and white backgrounds
        // with black text by day.
        const Color background = night ? s().colorBlack : s().colorWhite;
        const Color text = night ? s().colorWhite : s().colorBlack;
        // The casts give the braced list one element type, View*, so that the text views and
        // labels can sit beside plain views.
        for (platform::View* v : {s().menuBackground, s().mainBackground, s().displayBackground,
                                  s().fullscreenBackground, static_cast<platform::View*>(s().fullscreenText),
                                  static_cast<platform::View*>(s().topLabel),
                                  static_cast<platform::View*>(s().bottomLabel)})
            EXPECT_EQ(v->backgroundColor, background) << v->name;
        for (platform::Label* l : {s().topLabel, s().bottomLabel}) {
            EXPECT_EQ(l->textColor, text) << l->name;
            EXPECT_EQ(l->layer.borderWidth, 2.0) << l->name;
            EXPECT_EQ(l->layer.borderColor, s().colorGray) << l->name;
            EXPECT_TRUE(l->layer.masksToBounds);
            EXPECT_TRUE(l->adjustsFontSizeToFitWidth);
            EXPECT_EQ(l->minimumScaleFactor, 0.2);
            EXPECT_EQ(l->numberOfLines, 1);
        }
        for (platform::Label* l : s().pickerLabels()) EXPECT_EQ(l->textColor, text) << l->name;
        for (platform::Label* l : s().menuLabels()) EXPECT_EQ(l->textColor, text) << l->name;
        EXPECT_EQ(s().fullscreenTitle->textColor, text);
        EXPECT_EQ(s().fullscreenText->textColor, text);
        EXPECT_EQ(s().nightModeImage->imageName, night ? "moon" : "sun");
        EXPECT_EQ(s().nightModeImage->tintColor, text) << "the image stays visible on its background";
        ASSERT_GT(s().content->numberOfRowsInSection(0), 1);
        // Row 1 is checked, which is why at least two rows are asserted first.
        EXPECT_EQ(s().content->cellForRow(1)->backgroundColor, background);
        EXPECT_EQ(s().content->cellForRow(1)->textLabel.textColor, text);
    }

    // Every text of the screen in `name` at `size`, the menu at half the size within 10...20.
    void expectFont(const std::string& name, double size, double menuSize) {
        // Every label but the menu uses the same family and size. Menu labels take menuSize from
        // the caller.
        const platform::Font font{name, size};
        for (platform::Label* l : {s().topLabel, s().bottomLabel, s().fullscreenTitle}) EXPECT_EQ(l->font, font);
        for (platform::Label* l : s().pickerLabels()) EXPECT_EQ(l->font, font) << l->name;
        for (platform::Label* l : s().menuLabels()) EXPECT_EQ(l->font, (platform::Font{name, menuSize})) << l->name;
        EXPECT_EQ(s().fullscreenText->font, font);
        ASSERT_GT(s().content->numberOfRowsInSection(0), 1);
        EXPECT_EQ(s().content->cellForRow(0)->textLabel.font, font);
    }

    ReadingHarness h;
};

TEST_F(Appearance, NightModeTurnsTheWholeScreenDarkAtOnceAndStoresItThenBack) {
    expectLook(false);
    // The action flips the look at once and gives one heavy pulse. The stored value only becomes
    // true after settling.
    s().nightModeAction();
    EXPECT_TRUE(s().night) << "the screen changes before the record answers";
    expectLook(true);
    EXPECT_EQ(h.pulses(), std::vector{ImpactStyle::heavy});
    h.settle();
    EXPECT_TRUE(s().night);
    EXPECT_EQ(h.record(userdata::kNight), true);
    expectLook(true);

    s().nightModeAction();
    h.settle();
    EXPECT_FALSE(s().night);
    EXPECT_EQ(h.record(userdata::kNight), false);
    expectLook(false);
}

TEST_F(Appearance, TheNightToggleFollowsTheRecordWhenTheScreenDisagreesWithIt) {
    // The record says night while the screen is forced to day.
    h.write(h.path(userdata::kNight), true);
    h.settle();
    s().night = false;  // the screen disagrees with its record until the next delivery
    ASSERT_FALSE(s().night);
    s().nightModeAction();
    EXPECT_TRUE(s().night) << "flipped locally first";
    h.settle();
    // The stored value is the opposite of what the record held, false. Its delivery then brings
    // the screen back to day, undoing the local flip.
    EXPECT_FALSE(s().night) << "the opposite of what the record holds wins";
    EXPECT_EQ(h.record(userdata::kNight), false);
    expectLook(false);
}

TEST_F(Appearance, TheNightButtonAtTheTopLeftTogglesNightMode) {
    // The tap goes through the device at the centre of the view named "nightMode". It is not a
    // direct call to the action.
    h.device->tap(h.centerOf("nightMode"));
    h.settle();
    EXPECT_TRUE(s().night);
    EXPECT_EQ(h.record(userdata::kNight), true);
}

TEST_F(Appearance, SettingsSheetOffersItsItemsInOrderAnchoredToTheScreen) {
    s().settings();
    ASSERT_NE(sheet(), nullptr);
    EXPECT_EQ(sheet()->title, "Settings");
    EXPECT_EQ(sheet()->message, "");
    EXPECT_EQ(sheet()->style, platform::AlertStyle::actionSheet);
    EXPECT_FALSE(sheet()->animated);
    // Cancel is the last action and the only one in cancel style. Every other action uses the
    // default style.
    EXPECT_EQ(sheetTitles(),
              (Titles{"Fullscreen", "Font Family", "Font Size", "Clear History", "Clear Highlights", "Cancel"}));
    for (std::size_t i = 0; i < sheet()->actions.size(); ++i)
        EXPECT_EQ(sheet()->actions[i].style,
                  i + 1 == sheet()->actions.size() ? AlertActionStyle::cancel : AlertActionStyle::defaultStyle);
    // On the 390x844 screen, the anchor's x is half the width and its y is a third of the height
    // above the top.
    EXPECT_EQ(sheet()->popoverSourceRect, (platform::Rect{195, -844.0 / 3, 390, 844}));

    choose("Cancel");
    EXPECT_EQ(sheet(), nullptr);
    EXPECT_EQ(h.pulses(), std::vector{ImpactStyle::light}) << "Cancel only gives the light pulse";
    EXPECT_FALSE(s().fullscreenIsActive);
}

TEST_F(Appearance, FontFamilySheetStoresTheFontNameOfEachEntry) {
    s().settings();
    choose("Font Family");
    ASSERT_NE(sheet(), nullptr);
    EXPECT_EQ(sheet()->title, "Font Family");
    EXPECT_EQ(sheetTitles(), (Titles{"Iceland", "Lora", "Oswald", "Playfair", "Poppins", "Raleway", "Roboto",
                                     "Satisfy", "Source Code", "Ubuntu", "Cancel"}));
    const std::pair<const char*, const char*> entries[] = {
        {"Source Code", "SourceCodePro-Regular"}, {"Playfair", "PlayfairDisplay-Regular"}, {"Iceland", "Iceland"}};
    // Titles show a short name, while the stored and applied family is the full font name. For
    // example, "Source Code" becomes "SourceCodePro-Regular". If the sheet has closed after a
    // choice, it is reopened for the next entry.
    for (auto [entry, fontName] : entries) {
        SCOPED_TRACE(entry);
        if (!sheet()) s().fontFamilySheet();
        h.pulses().clear();
        choose(entry);
        EXPECT_EQ(s().currentFontFamily, fontName);
        EXPECT_EQ(h.record(userdata::kCurrentFontFamily), fontName);
        // The size stays at the default 18, so the menu is at 10.
        expectFont(fontName, 18, 10);
        EXPECT_EQ(h.pulses().front(), ImpactStyle::light);
    }
}

TEST_F(Appearance, FontSizesAreStoredAsRealNumbersAndScaleTheMenu) {
    // The menu size is half the text size, clamped to 10...20. So 32 gives 16 and 24 gives 12,
    // while 18 would give 9 and is raised to 10.
    const std::pair<const char*, double> cases[] = {{"32", 16}, {"24", 12}, {"20", 10}, {"18", 10}};
    for (auto [entry, menuSize] : cases) {
        SCOPED_TRACE(entry);
        s().fontSizeSheet();
        EXPECT_EQ(sheet()->title, "Font Size");
        EXPECT_EQ(sheetTitles(), (Titles{"18", "20", "22", "24", "26", "28", "30", "32", "Cancel"}));
        choose(entry);
        const double size = std::stod(entry);
        EXPECT_EQ(s().currentFontSize, size);
        Value stored = h.record(userdata::kCurrentFontSize);
        // Whole sizes are still stored as floating-point numbers, not integers.
        EXPECT_TRUE(stored.is_number_float()) << stored.dump();
        EXPECT_EQ(stored.get<double>(), size);
        expectFont("Poppins-Regular", size, menuSize);
    }
}

TEST_F(Appearance, ANewFontKeepsThePlaceAndTheCurrentVerseOnTop) {
    // Writing the record and settling is what moves the screen to verse 12.
    h.write(h.path(userdata::kCurrentVerse), 12);
    h.settle();
    ASSERT_EQ(s().currentVerse, 12);
    s().setFontSize(32);
    h.settle();
    EXPECT_EQ(s().currentVerse, 12);
    // Row 11 is verse 12, counting rows from 0. It must still sit at the top of the table after
    // the larger font re-lays the rows.
    EXPECT_EQ(s().content->rowAtPoint({10, 1}), 11);
}

TEST_F(Appearance, ClearingRemovesTheWholeNodeAndNothingElse) {
    // The history and highlights nodes are written as whole maps. Each clear must remove only its
    // own node.
    h.write(h.path("/history"), {{"1700000000", "1.1.1"}, {"1700000100", "1.2.1"}});
    h.write(h.path("/highlights"), {{"1", {{"1", "3"}}}});
    s().settings();
    choose("Clear History");
    EXPECT_TRUE(h.record("/history").is_null());
    EXPECT_FALSE(h.record("/highlights").is_null());
    EXPECT_EQ(h.pulses().front(), ImpactStyle::light);
    s().settings();
    choose("Clear Highlights");
    EXPECT_TRUE(h.record("/highlights").is_null());
    // The current page written at sign-in survives both clears.
    EXPECT_EQ(h.record(userdata::kCurrentPage), "bible") << "the rest of the record stays";
}

TEST_F(Appearance, SetStyleWhileAListIsShownReturnsToTheChapter) {
    s().contentMode = "Books";
    s().topLabel->text = "Books";
    s().summonContent(0);
    // Books mode lists all 66 books.
    ASSERT_EQ(s().content->numberOfRowsInSection(0), 66);
    s().setStyle();
    EXPECT_EQ(s().contentMode, "Verses");
    // Restyling leaves the list for Genesis 1's verses, 31 of them, because the fixture keeps that
    // chapter's real verse count. The labels are padded with a space on each side.
    EXPECT_EQ(s().content->numberOfRowsInSection(0), 31);
    EXPECT_EQ(s().topLabel->text, " Genesis 1:1 ");
    EXPECT_EQ(s().bottomLabel->text, "Verse 1/31");
}

TEST_F(Appearance, FullscreenShowsTheChapterAsOneTextAndBackLeavesIt) {
    s().currentBook = 19;
    s().currentChapter = 23;
    s().locate(false);
    h.settle();
    s().settings();
    choose("Fullscreen");
    EXPECT_TRUE(s().fullscreenIsActive);
    EXPECT_EQ(s().fullscreenBackground->alpha, 1.0);
    EXPECT_EQ(s().fullscreenTitle->text, "Psalms 23");
    const std::string& text = s().fullscreenText->text;
    // Psalms 23 has the fixture's default six verses, joined by five newlines.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 5) << "six verses, one a line";
    EXPECT_EQ(text.substr(0, text.find('\n')), "1. Text of Psalms 23:1.");
    EXPECT_EQ(text.substr(text.rfind('\n') + 1), "6. Text of Psalms 23:6.");

    // The text is a snapshot: a move meanwhile does not change it.
    s().currentChapter = 24;
    s().locate(false);
    EXPECT_EQ(s().fullscreenTitle->text, "Psalms 23");

    // The text is scrolled to its end first, so that leaving can be seen to reset the offset to 0.
    s().fullscreenText->scrollRangeToVisible(text.size() - 1, 1);
    h.pulses().clear();
    h.device->tap(h.centerOf("fullscreenBackButton"));
    h.settle();
    EXPECT_FALSE(s().fullscreenIsActive);
    EXPECT_EQ(s().fullscreenBackground->alpha, 0.0);
    EXPECT_EQ(s().fullscreenText->contentOffset.y, 0.0) << "back at the start for next time";
    EXPECT_EQ(h.pulses(), std::vector{ImpactStyle::light});
}

// An unknown family, or one with different letter case, falls back to Poppins-Regular. A size
// above 32 is clamped to 32, while 0, negative or non-finite sizes become 18. A size in range such
// as 25.5 is kept. An empty, lower-case or unknown unit becomes "Verse", while "Chapter" and
// "Book" are kept.
TEST_F(Appearance, FontsSizesAndUnitsThatNoSettingOffersAreMendedBeforeStyling) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        std::string family;
        double size;
        std::string unit;
        std::string family_;
        double size_;
        std::string unit_;
    } cases[] = {
        {"Comic Sans", 24, "Chapter", "Poppins-Regular", 24, "Chapter"},
        {"", 0, "Book", "Poppins-Regular", 18, "Book"},
        {"Lora-Regular", -5, "", "Lora-Regular", 18, "Verse"},
        {"lora-regular", 40, "verse", "Poppins-Regular", 32, "Verse"},
        {"Ubuntu-Regular", nan, "Sideways", "Ubuntu-Regular", 18, "Verse"},
        {"Iceland", inf, "Book", "Iceland", 18, "Book"},
        {"Satisfy-Regular", 25.5, "Verse", "Satisfy-Regular", 25.5, "Verse"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.family + " " + std::to_string(c.size) + " " + c.unit);
        s().currentFontFamily = c.family;
        s().currentFontSize = c.size;
        s().bottomNavigationMode = c.unit;
        s().setStyle();
        EXPECT_EQ(s().currentFontFamily, c.family_);
        EXPECT_EQ(s().currentFontSize, c.size_);
        EXPECT_EQ(s().bottomNavigationMode, c.unit_);
        expectFont(c.family_, c.size_, std::clamp(c.size_ / 2, 10.0, 20.0));
        // This is checked only where the unit was mended. The bottom label then counts in verses.
        if (c.unit != c.unit_) EXPECT_EQ(s().bottomLabel->text.substr(0, 6), "Verse ") << "the mended unit shows";
    }
}

class SignedOutAppearance : public Appearance {
protected:
    // No account is made, so no uid path exists for the record.
    SignedOutAppearance() : Appearance(HarnessOptions{.signedIn = false}) {}
};

TEST_F(SignedOutAppearance, EverySettingWorksOnScreenWithoutTouchingTheRecord) {
    s().nightModeAction();
    h.settle();
    EXPECT_TRUE(s().night);
    expectLook(true);
    s().setFontSize(30);
    s().setFontFamily("Roboto-Regular");
    h.settle();
    expectFont("Roboto-Regular", 30, 15);
    s().settings();
    choose("Clear History");
    s().settings();
    choose("Clear Highlights");
    // Not even the clearing actions create anything under "users".
    EXPECT_TRUE(h.read("users").is_null()) << h.read("users").dump();
}

}  // namespace
}  // namespace reading_test
