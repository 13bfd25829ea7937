// Reading aloud on the reading screen: the passage from the verse on screen to the chapter's
// end, the border that follows the verse being read, the one write of the place when reading
// stops, the moves that stop it, the bar, the keys, the Audio item and sheet, and what is said
// when this computer cannot speak. Each synthetic verse is "Text of <Book> <c>:<v>." (four
// words), which the headless engine says in 4/3 virtual seconds at normal speed.
#include <gtest/gtest.h>

#include "aloud/read_aloud.h"
#include "tests/reading/reading_harness.h"

namespace aloud_test {
namespace {

using aloud::PassageReading;
using aloud::ReadAloud;
using reading_test::HarnessOptions;
using reading_test::ReadingHarness;
using State = PassageReading::State;

// Advancing by this moves reading exactly one verse on. The tests add a little, e.g. + 0.1, to
// land inside the next verse rather than on its boundary.
constexpr double kVerseSeconds = 4.0 / 3;

class ReadAloudTest : public ::testing::Test {
protected:
    // Derived suites can pass other harness options; by default the harness is built with none.
    explicit ReadAloudTest(HarnessOptions options = {}) : h(options) {}
    // Opens the reading screen and only then attaches the reader, which every test reaches through
    // aloud().
    void SetUp() override {
        h.open();
        h.screen->attach(std::make_unique<ReadAloud>(*h.screen));
    }
    reading::BibleViewController& s() { return *h.screen; }
    ReadAloud& aloud() { return *dynamic_cast<ReadAloud*>(s().attachment()); }
    platform::headless::HeadlessSpeech& speech() { return h.device->speech; }
    // The place as another device (or a start-up) puts it in the record, mirrored on screen.
    void place(int book, int chapter, int verse) {
        // Writes book, chapter, verse and page together, as a start-up or another device would.
        // Settling lets the screen follow before the assertion checks it did.
        h.write(h.path(""), {{"currentBook", book}, {"currentChapter", chapter}, {"currentVerse", verse},
                             {"currentPage", "bible"}});
        h.settle();
        ASSERT_EQ(s().currentVerse, verse);
    }
    // The rows that carry the grey border of the current verse.
    std::vector<int> bordered() {
        // Lays the table out first so a cell exists for every row. The result holds 1-based verse
        // numbers, so row 0 is reported as verse 1.
        std::vector<int> rows;
        s().content->layoutIfNeeded();
        for (int r = 0; r < s().content->numberOfRowsInSection(0); ++r)
            if (s().content->cellForRow(r)->layer.borderColor == s().colorGray) rows.push_back(r + 1);
        return rows;
    }
    bool inView(int verse) {
        platform::TableView& t = *s().content;
        // A row counts as visible when it lies wholly within the scrolled frame, give or take half
        // a point.
        const platform::Rect r = t.rectForRow(verse - 1);
        return r.y >= t.contentOffset().y - 0.5 && r.maxY() <= t.contentOffset().y + t.frame.height + 0.5;
    }
    // Gives 0 while the record has no history object yet.
    std::size_t historyEntries() {
        const platform::Value history = h.record("/history");
        return history.is_object() ? history.size() : 0;
    }
    // Runs the work that falls due within the step and everything it queues, so state is checked
    // only after it has settled.
    void advance(double seconds) {
        h.world.advance(seconds);
        h.world.runUntilIdle();
    }
    const platform::AlertController* alert() { return h.device->window().currentAlert(); }
    // Empty when no alert is shown, which keeps the sheet comparisons simple.
    std::vector<std::string> alertTitles() {
        std::vector<std::string> titles;
        if (alert())
            for (const auto& a : alert()->actions) titles.push_back(a.title);
        return titles;
    }

    ReadingHarness h;
};

TEST_F(ReadAloudTest, ReadsFromTheVerseOnScreenToTheChaptersEndWithTheBorderAlongAndStoresThePlaceOnce) {
    place(1, 1, 27);  // Genesis 1 has 31 verses
    const std::size_t history = historyEntries();
    // Reading starts at the screen's current verse, 27, and runs to the chapter's last verse, 31.
    aloud().readAloud();
    h.world.runUntilIdle();
    EXPECT_EQ(aloud().reading()->state(), State::reading);
    EXPECT_EQ(speech().said, std::vector<std::string>{"Text of Genesis 1:27."}) << "without the verse number";
    EXPECT_EQ(bordered(), std::vector<int>{27});
    // The title spans the start verse to the chapter's end.
    EXPECT_EQ(aloud().passageTitle(), "Genesis 1:27–31");

    // Each step moves one verse on, so verses 28 to 31 are reached in turn.
    for (int verse = 28; verse <= 31; ++verse) {
        advance(kVerseSeconds);
        SCOPED_TRACE(verse);
        EXPECT_EQ(aloud().reading()->verse(), verse);
        EXPECT_EQ(bordered(), std::vector<int>{verse}) << "the border moves with the verse being read";
        EXPECT_TRUE(inView(verse));
        // Nothing is written while reading: the place on screen and in the record stay.
        EXPECT_EQ(s().currentVerse, 27);
        EXPECT_EQ(h.record("/currentVerse"), 27);
        EXPECT_EQ(historyEntries(), history);
    }
    // Five verses were said: 27 through 31.
    EXPECT_EQ(speech().said.size(), 5u);
    EXPECT_EQ(speech().said.back(), "Text of Genesis 1:31.");

    advance(kVerseSeconds);  // the chapter's end
    EXPECT_EQ(aloud().reading()->state(), State::idle);
    // Only at the end are the reached verse, 31, and one history entry written. The loop above
    // showed both held still until then.
    EXPECT_EQ(s().currentVerse, 31);
    EXPECT_EQ(h.record("/currentVerse"), 31);
    EXPECT_EQ(historyEntries(), history + 1) << "one history entry for the whole reading";
    EXPECT_EQ(bordered(), std::vector<int>{31});
    // The top label shows the stored place, padded with a space on each side.
    EXPECT_EQ(s().topLabel->text, " Genesis 1:31 ");
    EXPECT_FALSE(aloud().bar()->isShown());
}

TEST_F(ReadAloudTest, TheReadersStopStoresTheVerseReachedAndGivesTheTableItsRoomBack) {
    place(1, 1, 3);
    // Taken before reading, to compare how the bar shrinks the table and to check the full height
    // comes back.
    const double tableHeight = s().content->frame.height;
    aloud().readAloud();
    h.world.runUntilIdle();
    ASSERT_TRUE(aloud().bar()->isShown());
    const platform::Rect bar = aloud().bar()->bar->frame;
    EXPECT_LE(s().content->frame.maxY(), bar.y) << "the bar never covers a verse";
    EXPECT_LT(s().content->frame.height, tableHeight);
    EXPECT_GE(bar.maxY(), s().content->frame.maxY());
    EXPECT_LE(bar.maxY(), s().bottomLabel->frame.y) << "above the bottom bar";
    // Verse 3 ends at 1.33 s and verse 4 at 2.67 s, so 3.17 s falls inside verse 5.
    advance(2 * kVerseSeconds + 0.5);  // into verse 5
    ASSERT_EQ(aloud().reading()->verse(), 5);
    const std::size_t history = historyEntries();
    aloud().stop();
    h.settle();
    EXPECT_EQ(aloud().reading()->state(), State::idle);
    EXPECT_EQ(s().currentVerse, 5);
    EXPECT_EQ(h.record("/currentVerse"), 5);
    EXPECT_EQ(historyEntries(), history + 1);
    EXPECT_FALSE(aloud().bar()->isShown());
    EXPECT_EQ(s().content->frame.height, tableHeight);
    EXPECT_EQ(speech().state(), platform::SpeechState::ready);
    advance(30);
    // Verses 3, 4 and 5 were said; the 30 seconds after the stop add none.
    EXPECT_EQ(speech().said.size(), 3u) << "nothing more is said after Stop";
}

TEST_F(ReadAloudTest, AMoveByTheReaderStopsReadingAndStoresOnlyItsOwnPlace) {
    // A move by the reader, with the place the record must hold after it.
    struct Move {
        const char* name;
        std::function<void()> run;
        int book, chapter, verse;
    };
    // Each move starts from Genesis 2:3 while verse 4 is being read. The queued random numbers
    // make the random verse Psalms-order place 19, 23, 4 come out as listed.
    const Move moves[] = {
        {"next chapter", [&] { s().nextButtonTap(); }, 1, 3, 1},
        {"previous chapter", [&] { s().previousButtonTap(); }, 1, 1, 1},
        {"the bottom bar's verse step", [&] { s().nextVerse(); }, 1, 2, 4},
        {"a list choice", [&] { s().goToPlace(43, 3, 16); }, 43, 3, 16},
        {"a key", [&] { h.device->pressKey({"Right"}); }, 1, 3, 1},
        {"a random verse", [&] { h.device->random.queued = {19, 23, 4}; s().goToRandomVerse(); }, 19, 23, 4},
    };
    // Each move begins from the same place, so one move's end state does not leak into the next.
    for (const Move& move : moves) {
        SCOPED_TRACE(move.name);
        place(1, 2, 3);
        aloud().readAloud();
        // Verse 3 takes 4/3 s, so the extra 0.1 s lands inside verse 4.
        advance(kVerseSeconds + 0.1);
        ASSERT_EQ(aloud().reading()->verse(), 4);
        move.run();
        h.settle();
        EXPECT_EQ(aloud().reading()->state(), State::idle);
        EXPECT_FALSE(aloud().bar()->isShown());
        EXPECT_EQ(h.record("/currentBook"), move.book);
        EXPECT_EQ(h.record("/currentChapter"), move.chapter);
        EXPECT_EQ(h.record("/currentVerse"), move.verse);
        // After the move, ten more seconds must add nothing to what was said.
        const std::size_t said = speech().said.size();
        advance(10);
        EXPECT_EQ(speech().said.size(), said);
    }
}

TEST_F(ReadAloudTest, ShowingTheSameChapterAgainKeepsReadingAndAMoveFromAnotherDeviceStopsIt) {
    place(1, 2, 2);
    aloud().readAloud();
    advance(kVerseSeconds + 0.1);  // verse 3
    // New highlights and a new font show the chapter again: the reading goes on, the border
    // and the verse in view stay with it.
    h.write(h.path("/highlights/1/2"), "1");
    h.settle();
    s().setFontSize(24);
    h.settle();
    EXPECT_EQ(aloud().reading()->state(), State::reading);
    EXPECT_EQ(bordered(), std::vector<int>{3});
    EXPECT_TRUE(inView(3));
    // Another device moves the place: this screen follows it and the reading ends there,
    // without writing a place of its own over the other device's.
    h.write(h.path("/currentVerse"), 6);
    h.settle();
    EXPECT_EQ(aloud().reading()->state(), State::idle);
    // The screen takes the other device's verse 6 instead of the verse 3 it was reading, and the
    // record keeps 6.
    EXPECT_EQ(s().currentVerse, 6);
    EXPECT_EQ(h.record("/currentVerse"), 6);
}

TEST_F(ReadAloudTest, SpacePausesAndResumesEscapeStopsButClosesAListFirst) {
    place(1, 2, 1);
    aloud().readAloud();
    // Half a second is still inside verse 1.
    advance(0.5);
    EXPECT_TRUE(h.device->pressKey({"Space"}));
    EXPECT_EQ(aloud().reading()->state(), State::paused);
    EXPECT_EQ(aloud().bar()->pauseButton->title, "Resume");
    advance(20);
    // Only verse 1 had started before the pause, and twenty paused seconds add nothing.
    EXPECT_EQ(speech().said.size(), 1u) << "nothing is said while paused";
    EXPECT_TRUE(h.device->pressKey({"Space"}));
    EXPECT_EQ(aloud().reading()->state(), State::reading);
    EXPECT_EQ(aloud().bar()->pauseButton->title, "Pause");
    advance(kVerseSeconds);
    EXPECT_EQ(aloud().reading()->verse(), 2);

    // Gives the history list an entry to show.
    h.write(h.path("/history"), {{"1765000000", "2.1.1"}});
    s().listHistory();  // a list over the chapter: the reading goes on behind it
    h.settle();
    ASSERT_EQ(s().contentMode, "History");
    // The first Escape only closes the list and reading goes on; the second Escape, below, stops
    // it.
    EXPECT_TRUE(h.device->pressKey({"Escape"}));
    h.settle();
    EXPECT_EQ(s().contentMode, "Verses");
    EXPECT_EQ(aloud().reading()->state(), State::reading);
    EXPECT_EQ(bordered(), std::vector<int>{2});
    EXPECT_TRUE(h.device->pressKey({"Escape"}));
    EXPECT_EQ(aloud().reading()->state(), State::idle);
    // false means the key was not handled once reading is idle.
    EXPECT_FALSE(h.device->pressKey({"Space"})) << "Space belongs to reading only while it reads";
}

TEST_F(ReadAloudTest, TheBarsButtonsPauseStopAndStepTheSpeed) {
    place(1, 2, 1);
    aloud().readAloud();
    h.world.runUntilIdle();
    ReadAloud& a = aloud();
    // Taps the button's centre in window coordinates, as a finger would.
    auto tapButton = [&](platform::Button* b) { h.device->tap(b->convertToWindow({b->frame.width / 2, b->frame.height / 2})); };
    // The speed button cycles 1 → 1.25 → 1.5 → 0.75 → 1, wrapping from the fastest to the slowest.
    for (const char* expected : {"1.25×", "1.5×", "0.75×", "1×"}) {
        tapButton(a.bar()->speedButton);
        EXPECT_EQ(a.bar()->speedButton->title, expected);
    }
    tapButton(a.bar()->speedButton);
    EXPECT_EQ(speech().speed(), 1.25);
    EXPECT_EQ(h.device->userDefaults.stringForKey("ReadAloudSpeed"), "1.25") << "kept on this device";
    // From 1.25, the three presses go to 1, then 0.75, then stay at 0.75.
    EXPECT_TRUE(h.device->pressKey({"-"}));
    EXPECT_TRUE(h.device->pressKey({"-"}));
    EXPECT_TRUE(h.device->pressKey({"-"}));
    EXPECT_EQ(speech().speed(), 0.75) << "the keys stop at the slowest";
    tapButton(a.bar()->pauseButton);
    EXPECT_EQ(a.reading()->state(), State::paused);
    tapButton(a.bar()->stopButton);
    EXPECT_EQ(a.reading()->state(), State::idle);
}

TEST_F(ReadAloudTest, TheBarsButtonsAreReachedWithTabAndPressedWithSpaceOrReturn) {
    place(1, 2, 1);
    aloud().readAloud();
    h.world.runUntilIdle();
    ReadAloud& a = aloud();
    platform::Window& window = h.device->window();
    // The bar's three controls, in their order on screen, and round again.
    for (platform::Button* expected : {a.bar()->pauseButton, a.bar()->stopButton, a.bar()->speedButton, a.bar()->pauseButton}) {
        EXPECT_TRUE(h.device->pressKey({"Tab"}));
        EXPECT_EQ(window.focusedButton(), expected) << expected->name;
    }
    EXPECT_TRUE(h.device->pressKey({"Return"}));
    EXPECT_EQ(a.reading()->state(), State::paused);
    EXPECT_EQ(window.focusedButton(), a.bar()->pauseButton) << "the focus stays on the button it pressed";
    EXPECT_TRUE(h.device->pressKey({"Space"}));
    EXPECT_EQ(a.reading()->state(), State::reading);
    // From pause, Shift+Tab wraps backwards to the speed button, and from there goes back to stop.
    EXPECT_TRUE(h.device->pressKey({"Tab", platform::KeyCommand::shift}));
    EXPECT_EQ(window.focusedButton(), a.bar()->speedButton);
    EXPECT_TRUE(h.device->pressKey({"Space"}));
    EXPECT_EQ(speech().speed(), 1.25);
    EXPECT_TRUE(h.device->pressKey({"Tab", platform::KeyCommand::shift}));
    EXPECT_EQ(window.focusedButton(), a.bar()->stopButton);
    EXPECT_TRUE(h.device->pressKey({"Space"}));
    EXPECT_EQ(a.reading()->state(), State::idle);
    EXPECT_EQ(window.focusedButton(), nullptr) << "the bar went with the reading, and the focus with it";
    EXPECT_FALSE(h.device->pressKey({"Space"}));
}

TEST_F(ReadAloudTest, EscapeClosesTheReferenceFieldBeforeItStopsReading) {
    place(1, 2, 1);
    aloud().readAloud();
    h.world.runUntilIdle();
    // Control+L opens the reference field while reading goes on.
    EXPECT_TRUE(h.device->pressKey({"L", platform::KeyCommand::control}));
    ASSERT_TRUE(s().referenceJump().isOpen());
    // Escape goes first to the open field; only the next one reaches reading.
    EXPECT_TRUE(h.device->pressKey({"Escape"}));
    EXPECT_FALSE(s().referenceJump().isOpen());
    EXPECT_EQ(aloud().reading()->state(), State::reading);
    EXPECT_TRUE(h.device->pressKey({"Escape"}));
    EXPECT_EQ(aloud().reading()->state(), State::idle);
}

TEST_F(ReadAloudTest, TheBarIsDrawnByDayAndNightAndNamesItsControls) {
    place(1, 2, 1);
    aloud().readAloud();
    h.world.runUntilIdle();
    {
        aloud::ReadingBar& bar = *aloud().bar();
        // The bar starts in day colours and takes night colours when the style is applied again.
        EXPECT_EQ(bar.bar->backgroundColor, s().colorWhite);
        EXPECT_EQ(bar.passageLabel->textColor, s().colorBlack);
        s().night = true;
        s().setStyle();
        EXPECT_EQ(bar.bar->backgroundColor, s().colorBlack);
        EXPECT_EQ(bar.passageLabel->textColor, s().colorWhite);
        EXPECT_EQ(bar.pauseButton->titleColor, s().colorWhite);
        EXPECT_EQ(bar.passageLabel->text, "Genesis 2:1–25");
        EXPECT_NE(bar.pauseButton->accessibilityLabel.find("Space"), std::string::npos);
        EXPECT_NE(bar.stopButton->accessibilityLabel.find("Escape"), std::string::npos);
        // The label's accessibility text names both the passage and the verse being read.
        EXPECT_EQ(bar.passageLabel->accessibilityLabel, "Genesis 2:1–25, reading Genesis 2:1");
    }
    // Above the overlays' level: the touch menu still covers it.
    const auto& views = s().view()->subviews();
    // The position in subviews gives the drawing order: a larger index is drawn above.
    auto index = [&](const platform::View* v) {
        return std::find_if(views.begin(), views.end(), [&](const auto& p) { return p.get() == v; }) - views.begin();
    };
    // The bar is drawn above the verses but below the menu and full-screen backgrounds.
    EXPECT_LT(index(aloud().bar()->bar), index(s().menuBackground));
    EXPECT_LT(index(aloud().bar()->bar), index(s().fullscreenBackground));
    EXPECT_GT(index(aloud().bar()->bar), index(s().content));
}

TEST_F(ReadAloudTest, AtTheChaptersEndTheContinuationSettingCarriesOnIntoTheNextChapter) {
    place(1, 1, 30);
    // The setting is written to the record, so it follows the reader rather than this device.
    aloud().setContinuesToNextChapter(true);
    h.settle();
    EXPECT_EQ(h.record("/readAloudContinues"), true) << "a reader's setting, in the record";
    aloud().readAloud();
    // Verses 30 and 31 take two verse lengths. Reading then goes on into chapter 2 instead of
    // stopping.
    advance(2 * kVerseSeconds);  // verses 30 and 31
    h.settle();
    EXPECT_EQ(aloud().reading()->state(), State::reading);
    EXPECT_EQ(s().currentChapter, 2);
    EXPECT_EQ(aloud().reading()->verse(), 1);
    EXPECT_EQ(speech().said.back(), "Text of Genesis 2:1.");
    EXPECT_EQ(h.record("/currentChapter"), 2) << "the new chapter is stored, as a chapter move stores it";
    EXPECT_EQ(bordered(), std::vector<int>{1});
    EXPECT_EQ(aloud().passageTitle(), "Genesis 2:1–25");
    advance(kVerseSeconds);
    EXPECT_EQ(aloud().reading()->verse(), 2);
    // While reading goes on in the new chapter, the stored verse stays at the chapter move's 1,
    // even though verse 2 is being read.
    EXPECT_EQ(s().currentVerse, 1);
}

TEST_F(ReadAloudTest, TheContinuationSettingComesFromTheRecord) {
    place(1, 1, 31);
    // Written to the record directly, without the setter, so reading finds the setting there.
    h.write(h.path("/readAloudContinues"), true);
    aloud().readAloud();
    advance(kVerseSeconds);
    h.settle();
    EXPECT_EQ(s().currentChapter, 2);
    EXPECT_EQ(aloud().reading()->state(), State::reading);
}

TEST_F(ReadAloudTest, TheAudioItemReadsAloudOpensTheConfiguredServiceOrHeldOffersTheSheet) {
    place(43, 3, 2);
    // Chosen with a short rest on the item: reads aloud.
    h.device->longPressAndSlide(h.centerOf("content"), h.centerOf("menuAudio"), 0.6);
    h.world.runUntilIdle();
    EXPECT_EQ(aloud().reading()->state(), State::reading);
    EXPECT_TRUE(h.device->browser.openedUrls.empty());
    aloud().stop();
    h.settle();

    // The finger rests on the item: the Audio sheet.
    const platform::Point item = h.centerOf("menuAudio");
    h.device->touchDown(h.centerOf("content"));
    h.world.advance(0.6);
    h.device->touchMove(item);
    // Resting past kHoldForSheet on the item brings the sheet instead of acting.
    h.world.advance(ReadAloud::kHoldForSheet + 0.1);
    h.device->touchUp(item);
    EXPECT_EQ(alertTitles(), (std::vector<std::string>{"Read Aloud", "Voice…", "Speed…", "Continue to the next chapter",
                                                       "Cancel"}));
    EXPECT_EQ(alert()->title, "Audio");
    h.device->chooseAlertAction("Cancel");

    // With a service configured: the item opens it exactly as before, the sheet offers it too.
    h.device->env().linkBaseAddresses.audio = "https://audio.test/hw/";
    h.device->longPressAndSlide(h.centerOf("content"), h.centerOf("menuAudio"), 0.6);
    EXPECT_EQ(h.device->browser.openedUrls, std::vector<std::string>{"https://audio.test/hw/43003002-43003006"});
    EXPECT_EQ(aloud().reading()->state(), State::idle);
    // Control+Shift+A opens the sheet, which now also offers the service.
    h.device->pressKey({"A", platform::KeyCommand::control | platform::KeyCommand::shift});
    EXPECT_EQ(alertTitles(), (std::vector<std::string>{"Read Aloud", "Voice…", "Speed…", "Continue to the next chapter",
                                                       "Open Audio Service", "Cancel"}));
    h.device->chooseAlertAction("Open Audio Service");
    // Two opened URLs: one from the item and one from the sheet.
    EXPECT_EQ(h.device->browser.openedUrls.size(), 2u);
    h.device->pressKey({"A", platform::KeyCommand::control | platform::KeyCommand::shift});
    h.device->chooseAlertAction("Read Aloud");
    EXPECT_EQ(aloud().reading()->state(), State::reading);
}

TEST_F(ReadAloudTest, TheContextMenuOffersTheSheetAndWhileReadingPauseAndStop) {
    auto titles = [&] {
        std::vector<std::string> t;
        for (const auto& c : h.device->window().menuCommands()) t.push_back(c.title);
        return t;
    };
    // Before reading, only the sheet is offered for reading aloud; Pause and Stop appear only
    // while it reads.
    EXPECT_EQ(titles(), (std::vector<std::string>{"Search the Bible…", "Go to a Reference…", "Audio…"}));
    aloud().readAloud();
    h.world.runUntilIdle();
    EXPECT_EQ(titles(), (std::vector<std::string>{"Search the Bible…", "Go to a Reference…", "Audio…", "Pause Reading", "Stop Reading"}));
}

TEST_F(ReadAloudTest, TheSheetsChooseTheSpeedTheVoiceAndTheEngine) {
    // Two engines with two voices each. The second engine also offers a German voice.
    speech().offered = {{"flite", {{"kal16", "en_US"}, {"slt", "en_US"}}},
                        {"speechd", {{"English (America)", "en_US"}, {"Deutsch", "de_DE"}}}};
    aloud().speedSheet();
    // The ✓ marks the speed in force, 1×.
    EXPECT_EQ(alertTitles(), (std::vector<std::string>{"0.75×", "1× ✓", "1.25×", "1.5×", "Cancel"}));
    h.device->chooseAlertAction("1.5×");
    EXPECT_EQ(speech().speed(), 1.5);

    aloud().voiceSheet();
    EXPECT_EQ(alert()->message, "Engine: flite");
    // The first offered engine is in use, with its first voice marked. The other engine is offered
    // as a step into its own sheet.
    EXPECT_EQ(alertTitles(), (std::vector<std::string>{"kal16 ✓", "slt", "Engine: speechd…", "Cancel"}));
    h.device->chooseAlertAction("slt");
    EXPECT_EQ(speech().voice(), "slt");
    EXPECT_EQ(h.device->userDefaults.stringForKey("ReadAloudVoice"), "slt");

    aloud().voiceSheet();
    h.device->chooseAlertAction("Engine: speechd…");
    // The new engine's sheet follows, with its English voices only.
    EXPECT_EQ(alert()->message, "Engine: speechd");
    // The German voice is left out, and the new engine's first English voice is marked.
    EXPECT_EQ(alertTitles(), (std::vector<std::string>{"English (America) ✓", "Engine: flite…", "Cancel"}));
    h.device->chooseAlertAction("Cancel");
    // The engine choice is kept even though the sheet was cancelled. The next reading uses it with
    // the speed chosen earlier.
    EXPECT_EQ(h.device->userDefaults.stringForKey("ReadAloudEngine"), "speechd");
    aloud().readAloud();
    h.world.runUntilIdle();
    EXPECT_EQ(speech().engine(), "speechd");
    EXPECT_EQ(speech().speed(), 1.5);
}

TEST_F(ReadAloudTest, NoEngineOrNoVoiceIsSaidInAnAlertThatNamesThePackage) {
    struct Case {
        const char* name;
        std::vector<platform::headless::HeadlessSpeech::Engine> offered;
        const char* says;
    };
    const Case cases[] = {
        {"no engine", {}, "no speech engine"},
        {"no voice", {{"flite", {}}}, "no voice"},
    };
    // Each case must leave reading idle and close its alert, so the next case starts clean.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        speech().offered = c.offered;
        aloud().readAloud();
        h.world.runUntilIdle();
        ASSERT_NE(alert(), nullptr);
        EXPECT_NE(alert()->message.find(c.says), std::string::npos) << alert()->message;
        // Both cases name the libflite1 package in the alert.
        EXPECT_NE(alert()->message.find("libflite1"), std::string::npos);
        EXPECT_EQ(aloud().reading()->state(), State::idle);
        EXPECT_FALSE(aloud().bar()->isShown());
        h.device->chooseAlertAction("OK");
    }
}

TEST(ReadAloudWithoutSpeech, ADeviceThatCannotSpeakSaysSo) {
    ReadingHarness h;
    // With no speech object at all, asking for audio gives an alert naming libflite1 rather than a
    // reading.
    h.device->env().speech = nullptr;
    h.open();
    h.screen->attach(std::make_unique<ReadAloud>(*h.screen));
    h.screen->playAudio();
    ASSERT_NE(h.device->window().currentAlert(), nullptr);
    EXPECT_NE(h.device->window().currentAlert()->message.find("libflite1"), std::string::npos);
}

// A text whose Genesis 1:3 and 1:4 have no words (only their numbers): they are skipped.
TEST(ReadAloudSkips, VersesWithoutWords) {
    // A device whose text is written into its scratch folder. Verse 3 is only its number, and
    // verse 4 its number and spaces.
    reading_test::ReadingDevice d(
        [](const std::filesystem::path& scratch) {
            const auto dir = scratch / "resources";
            std::filesystem::create_directories(dir);
            std::ofstream(dir / "web.xml") << "<bible><b><h>Genesis</h><c>1</c><v>1. In the beginning.</v>"
                                              "<v>2. The earth was formless.</v><v>3.</v><v>4.   </v>"
                                              "<v>5. God called the light Day.</v></b></bible>";
            return dir.string();
        },
        {390, 844});
    d.signIn();
    d.showReadingScreen();
    d.screen->attach(std::make_unique<ReadAloud>(*d.screen));
    d.world.runUntilIdle();
    d.world.advance(0.02);
    auto& aloud = *dynamic_cast<ReadAloud*>(d.screen->attachment());
    // Reading from verse 2 says verse 2, passes over verses 3 and 4, and says verse 5.
    d.screen->currentVerse = 2;
    aloud.readAloud();
    d.world.runUntilIdle();
    EXPECT_EQ(aloud.reading()->verse(), 2);
    d.world.advance(10);
    EXPECT_EQ(d.device->speech.said,
              (std::vector<std::string>{"The earth was formless.", "God called the light Day."}));
    // The chapter's end stores the last verse read, 5.
    EXPECT_EQ(d.screen->currentVerse, 5);

    // From a verse without words to the end, with words only after it: from verse 5.
    d.screen->currentVerse = 3;
    aloud.readAloud();
    d.world.runUntilIdle();
    // Starting on a verse without words, reading begins at the next verse that has words, 5.
    EXPECT_EQ(aloud.reading()->verse(), 5);
}

}  // namespace
}  // namespace aloud_test
