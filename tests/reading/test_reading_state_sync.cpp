// The reading screen as a mirror of the user record: its start-up with and without a reader,
// the record, selection and highlights observers, leaving, and what goes with the screen.
#include <gtest/gtest.h>

#include "tests/reading/reading_harness.h"
#include "userdata/record_paths.h"

namespace reading_test {
namespace {

// The record a new account starts with, at John 3:16 in a look of its own.
Value johnRecord() {
    // Book 43, chapter 3 and verse 16 are what the tests expect to read back as " John 3:16 " on
    // the top label. The selectedVerses entries are row numbers kept as strings, here rows 1 and
    // 4.
    return Value::parse(R"({"night":true,"username":"Reader","email":"reader@example.com",
        "bottomNavigationMode":"Chapter","currentBook":43,"currentChapter":3,"currentVerse":16,
        "currentPage":"bible","currentFontFamily":"SourceCodePro-Regular","currentFontSize":24.0,
        "selectedVerses":["1","4"]})");
}

// The device's database client, counting the once-reads of a book's highlights: each call of
// locate() online makes one.
class CountingDatabase : public platform::Database {
public:
    // Holds the inner client by reference, so the inner client must outlive this one. Each test
    // that installs it also removes every screen before it goes out of scope, so no screen keeps
    // calling it.
    explicit CountingDatabase(platform::Database& inner) : inner_(inner) {}
    // Tests set this back to zero after opening the screen, so it counts only the reads that later
    // deliveries cause.
    int highlightReads = 0;

    void setValue(const std::string& p, Value v) override { inner_.setValue(p, std::move(v)); }
    void updateChildValues(const std::string& p, const platform::ValueMap& c) override { inner_.updateChildValues(p, c); }
    void removeValue(const std::string& p) override { inner_.removeValue(p); }
    platform::ObservationHandle observe(const std::string& p, platform::ValueHandler v,
                                       platform::CancelHandler c) override {
        return inner_.observe(p, std::move(v), std::move(c));
    }
    platform::ObservationHandle observeSnapshot(const std::string& p, platform::SnapshotHandler s,
                                               platform::CancelHandler c) override {
        return inner_.observeSnapshot(p, std::move(s), std::move(c));
    }
    void observeSingleEvent(const std::string& p, platform::ValueHandler v, platform::CancelHandler c) override {
        // Only paths containing "/highlights/" are counted. Every other single read passes through
        // uncounted.
        if (p.find("/highlights/") != std::string::npos) ++highlightReads;
        inner_.observeSingleEvent(p, std::move(v), std::move(c));
    }
    void readNewestChild(const std::string& p, std::function<void(const platform::NewestChild&)> v) override {
        inner_.readNewestChild(p, std::move(v));
    }
    void removeObserver(platform::ObservationHandle h) override { inner_.removeObserver(h); }
    // The connection state the screen hears: the inner store's, unless a test cuts it.
    platform::ObservationHandle observeConnectionState(platform::ValueHandler v) override {
        // A copy of the handler is kept before the original moves into the inner store, so
        // deliverConnectionState can call it later. A later registration replaces the earlier one.
        connectionHandler = v;
        return inner_.observeConnectionState(std::move(v));
    }
    // Calls the kept handler directly, without going through the inner store. The connection test
    // asserts that a handler was registered before it uses this.
    void deliverConnectionState(bool online) { connectionHandler(Value(online)); }
    platform::ValueHandler connectionHandler;

private:
    platform::Database& inner_;
};

// Keeps every identifier the screen asks to present, in order, so a test can check that exactly
// one "ProfileViewController" was asked for.
struct RecordingDelegate : reading::BibleViewControllerDelegate {
    std::vector<std::string> asked;
    void presentViewControllerWithIdentifier(const std::string& data) override { asked.push_back(data); }
};

class ReadingMirror : public ::testing::Test {
protected:
    // Twenty verses a chapter is why a stored verse of 999 shows as verse 20, and why a selected
    // row "25" is kept in the list but never selected.
    explicit ReadingMirror(bool signedIn = true) : h({.signedIn = signedIn, .versesPerChapter = 20}) {}

    void seed(const Value& record) {
        // updateChildValues merges the record's top-level keys into the user path and removes no
        // key that is absent. Tests that need a key to be missing clear the whole path first.
        h.database->updateChildValues(h.path(""), record.get<platform::ValueMap>());
        // Delivers the seeded writes before the screen exists, so the screen starts from the
        // stored record.
        h.world.runUntilIdle();
    }

    // The reading screen presented over a plain root screen, as the root screen presents it.
    BibleViewController& present() {
        // A fresh plain root screen each time, so the presented screen found afterwards can only
        // be this reading screen.
        h.device->window().setRootScreen(std::make_unique<platform::Screen>(h.device->env()));
        auto made = std::make_unique<BibleViewController>(h.device->env());
        h.screen = made.get();
        // The delegate is set before presenting, so an early dismissal is already recorded.
        h.screen->delegate = &delegate;
        made->modalPresentationStyle = platform::ModalPresentationStyle::fullScreen;
        h.device->window().rootScreen()->present(std::move(made), false);
        return *h.screen;
    }
    // True while the root screen has anything presented. False once the reading screen has
    // dismissed itself.
    bool stillPresented() { return h.device->window().rootScreen()->presentedScreen() != nullptr; }

    // Another device of the same reader writes to the record.
    void elsewhere(const std::string& suffix, Value value) { h.write(h.path(suffix), std::move(value)); }

    // Counts the live observations in the services' store. Tests compare it before and after to
    // see the screen's observers added or removed.
    std::size_t observations() { return h.services->store().observationCount(); }

    ReadingHarness h;
    RecordingDelegate delegate;
};

class ReadingMirrorWithoutUser : public ReadingMirror {
protected:
    // Runs the same fixture with nobody signed in, so the screen has no uid to build record paths
    // from.
    ReadingMirrorWithoutUser() : ReadingMirror(false) {}
};

// Another device has already set currentPage to "profile". Opening the screen writes "bible" back
// and takes every other value from the record.
TEST_F(ReadingMirror, StartUpWritesBibleAndAppliesTheWholeRecord) {
    seed(johnRecord());
    elsewhere("/currentPage", "profile");
    BibleViewController& s = h.open();

    EXPECT_EQ(h.record("/currentPage"), "bible");
    EXPECT_EQ(s.currentPage, "bible");
    EXPECT_EQ((std::array{s.currentBook, s.currentChapter, s.currentVerse}), (std::array{43, 3, 16}));
    // The former book and chapter equal the current ones after start-up. That match is why the
    // stored selection is not cleared.
    EXPECT_EQ((std::array{s.formerBook, s.formerChapter}), (std::array{43, 3}));
    EXPECT_EQ(s.topLabel->text, " John 3:16 ");
    EXPECT_EQ(s.bottomNavigationMode, "Chapter");
    EXPECT_TRUE(s.night);
    EXPECT_EQ(s.currentFontFamily, "SourceCodePro-Regular");
    EXPECT_EQ(s.currentFontSize, 24.0);
    EXPECT_TRUE(s.chapterHasRendered);
    EXPECT_FALSE(s.shouldClearSelection);
    EXPECT_EQ(s.selectedVerses, (std::vector<std::string>{"1", "4"}));
    EXPECT_EQ(s.content->selectedRows(), (std::set<int>{1, 4}));
    EXPECT_EQ(s.versesInCurrentChapter.size(), 20u);
    EXPECT_EQ(h.record("/selectedVerses"), Value::array({"1", "4"})) << "the selection is kept, not cleared";
}

// showReadingScreen returns before any record delivery, so the built-in start place Genesis 1:1 is
// shown first. The stored John 3:16 replaces it once settle delivers the record.
TEST_F(ReadingMirror, OfflineStartShowsGenesisAtOnceThenTheStoredPlace) {
    seed(johnRecord());
    BibleViewController& s = h.showReadingScreen();  // nothing delivered yet
    EXPECT_EQ(s.topLabel->text, " Genesis 1:1 ");
    EXPECT_FALSE(s.versesInCurrentChapter.empty());
    h.settle();
    EXPECT_EQ(s.topLabel->text, " John 3:16 ");
}

// With currentBook set to 1 beforehand, the place becomes Genesis 3:16. Moving to the next chapter
// then goes to verse 1 of chapter 4.
TEST_F(ReadingMirror, MovingToAnotherChapterClearsTheSelectionOnceHereAndInTheRecord) {
    seed(johnRecord());
    elsewhere("/currentBook", 1);
    BibleViewController& s = h.open();
    ASSERT_EQ(s.topLabel->text, " Genesis 3:16 ");

    s.nextButtonTap();
    h.settle();
    EXPECT_EQ(s.topLabel->text, " Genesis 4:1 ");
    // "x" is the value written when nothing is selected, both on the screen and in the record.
    EXPECT_EQ(s.selectedVerses, std::vector<std::string>{"x"});
    EXPECT_EQ(h.record("/selectedVerses"), Value::array({"x"}));
    EXPECT_TRUE(s.content->selectedRows().empty());
    // Former book and chapter catch up to 1 and 4, so the echo of this move from the record does
    // not clear the selection a second time.
    EXPECT_EQ((std::array{s.formerBook, s.formerChapter}), (std::array{1, 4}));

    // The next delivery finds the chapter caught up and keeps a new selection.
    s.content->selectRow(2);
    // selectRow changes only the table's rows. didSelectRowAt passes the change to the screen,
    // which writes {"2"} to the record.
    s.didSelectRowAt(*s.content, 2);
    h.settle();
    EXPECT_FALSE(s.shouldClearSelection);
    EXPECT_EQ(h.record("/selectedVerses"), Value::array({"2"}));
    EXPECT_EQ(s.content->selectedRows(), std::set<int>{2});
}

TEST_F(ReadingMirror, AnotherDevicesMovesSelectionsAndHighlightsAreFollowed) {
    seed(johnRecord());
    BibleViewController& s = h.open();

    // A move written by another device does not clear the selection; clearing follows only the
    // screen's own chapter moves.
    h.database->updateChildValues(h.path(""), {{"currentBook", 19}, {"currentChapter", 23}, {"currentVerse", 4}});
    h.settle();
    EXPECT_EQ(s.topLabel->text, " Psalms 23:4 ");
    EXPECT_EQ(s.selectedVerses, (std::vector<std::string>{"1", "4"})) << "only this screen's own moves clear it";

    elsewhere("/selectedVerses", Value::array({"0", "3"}));
    h.settle();
    // The row set is replaced by the delivered list rather than merged with it, so row 1 is
    // dropped and rows 0 and 3 are selected.
    EXPECT_EQ(s.content->selectedRows(), (std::set<int>{0, 3})) << "row 1 was deselected over there";

    elsewhere("/highlights/19/23", "2,5");
    h.settle();
    // The stored text "2,5" arrives as the integers 2 and 5.
    EXPECT_EQ(s.highlights, (std::vector<int>{2, 5}));

    elsewhere("/night", false);
    elsewhere("/currentFontSize", 30.0);
    h.settle();
    EXPECT_FALSE(s.night);
    EXPECT_EQ(s.currentFontSize, 30.0);
}

// The counting client is installed before open, so every highlights read the screen makes goes
// through it. One read marks one more showing of the chapter.
TEST_F(ReadingMirror, UnitChangeShowsTheChapterAgainAndAnUnrelatedChangeDoesNot) {
    seed(johnRecord());
    CountingDatabase counting(*h.database);
    h.device->env().database = &counting;
    BibleViewController& s = h.open();
    ASSERT_TRUE(s.online);

    counting.highlightReads = 0;
    elsewhere("/username", "Someone else");
    h.settle();
    // A username change alters nothing the screen shows, so the chapter is not shown again.
    EXPECT_EQ(counting.highlightReads, 0) << "nothing the screen shows changed";

    elsewhere("/bottomNavigationMode", "Book");
    h.settle();
    // A new bottom navigation mode shows the chapter once more: one highlights read, and the
    // bottom label becomes "Book 43/66".
    EXPECT_EQ(counting.highlightReads, 1);
    EXPECT_EQ(s.bottomNavigationMode, "Book");
    EXPECT_EQ(s.bottomLabel->text, "Book 43/66");
    // Removing the screens first means no screen still points at the counting client when it is
    // destroyed at the end of the test.
    h.device->window().removeAllScreens();  // before the counting client goes
}

// A damaged value in the record is mended once when the chapter is shown; later deliveries of
// the same record (another device changing something unrelated) do not show the chapter again.
TEST_F(ReadingMirror, ADamagedValueDoesNotShowTheChapterAgainAtEveryDelivery) {
    // A nullptr value stands for the key being left out of the record entirely. Every other pair
    // replaces one key with a wrong type or an out-of-range number.
    const std::pair<const char*, Value> damaged[] = {
        {"bottomNavigationMode", "Sideways"}, {"bottomNavigationMode", 7},   {"bottomNavigationMode", nullptr},
        {"currentBook", 99},                  {"currentBook", "John"},       {"currentChapter", 999},
        {"currentChapter", 0},                {"currentVerse", 99999},       {"currentVerse", -4},
        {"currentFontSize", "large"},         {"currentFontSize", -3},       {"night", "yes"},
        {"currentFontFamily", 12},            {"selectedVerses", "1,4"},
    };
    for (const auto& [key, value] : damaged) {
        SCOPED_TRACE(std::string(key) + " = " + value.dump());
        Value record = johnRecord();
        // Dropping a key is a different case from storing a null value in it.
        if (value.is_null()) record.erase(key);
        else record[key] = value;
        // seed only merges keys, so the whole record is removed first. Without this, a key erased
        // for this case would keep the previous case's value.
        h.database->removeValue(h.path(""));
        seed(record);
        // Each case gets a fresh counting client, because the previous one was destroyed at the
        // end of its iteration.
        CountingDatabase counting(*h.database);
        h.device->env().database = &counting;
        BibleViewController& s = h.open();
        ASSERT_TRUE(s.online);

        counting.highlightReads = 0;
        // Three different names make three deliveries of the same record that differ only in a
        // value the screen does not show.
        for (const char* name : {"Someone", "Someone else", "Nobody"}) {
            elsewhere("/username", name);
            h.settle();
        }
        EXPECT_EQ(counting.highlightReads, 0) << "the chapter was shown again for an unrelated change";
        h.device->window().removeAllScreens();  // before the counting client goes
        // The harness's own client is put back before this iteration's counting client goes out of
        // scope.
        h.device->env().database = h.database.get();
        h.settle();
    }
}

// The counting client sees the connection handler the screen registers, so the test can switch the
// connection on and off by hand.
TEST_F(ReadingMirror, TheChapterIsShownAgainWithItsHighlightsWhenTheConnectionComesBack) {
    seed(johnRecord());
    CountingDatabase counting(*h.database);
    h.device->env().database = &counting;
    BibleViewController& s = h.open();
    ASSERT_TRUE(s.online);
    ASSERT_TRUE(counting.connectionHandler);
    counting.highlightReads = 0;

    counting.deliverConnectionState(false);
    h.settle();
    // Going offline shows the status bar (alpha 1) and does not show the chapter again. Coming
    // back hides the bar and shows the chapter with one highlights read.
    EXPECT_EQ(s.statusBar->alpha, 1);
    EXPECT_EQ(counting.highlightReads, 0) << "losing the connection shows nothing again";
    counting.deliverConnectionState(true);
    h.settle();
    EXPECT_EQ(s.statusBar->alpha, 0);
    EXPECT_EQ(counting.highlightReads, 1) << "back online: the chapter's highlights are read";
    counting.deliverConnectionState(true);
    h.settle();
    // A second "online" with no "offline" in between is no change of state, so the count stays at
    // 1.
    EXPECT_EQ(counting.highlightReads, 1) << "only a change of state counts";

    // One history entry whose value is "1.1.1", so listHistory has a row to show.
    elsewhere("/history", Value{{"1765000000", "1.1.1"}});
    h.settle();
    s.listHistory();
    h.settle();
    ASSERT_EQ(s.contentMode, "History");
    counting.deliverConnectionState(false);
    counting.deliverConnectionState(true);
    h.settle();
    // When the connection comes back while the history list is on screen, the list stays and the
    // chapter is not put in its place.
    EXPECT_EQ(s.contentMode, "History") << "a list on screen stays";
    h.device->window().removeAllScreens();  // before the counting client goes
}

// The reading screen telling what it held as it left the window (it is released right after).
struct LeavingReader : BibleViewController {
    using BibleViewController::BibleViewController;
    // The test must set this pointer before the screen leaves the window. The override writes
    // through it with no check.
    std::optional<bool>* nightWhenGone = nullptr;
    void viewDidDisappear(bool animated) override {
        *nightWhenGone = night;
        // night is saved before the base class runs, so the test sees the value the screen held as
        // it disappeared.
        BibleViewController::viewDidDisappear(animated);
    }
};

// Built by hand like present() but with LeavingReader, so the test can read what the screen held
// after it is released.
TEST_F(ReadingMirror, AProfilePageDismissesTheScreenAndTheRestIsStillApplied) {
    seed(johnRecord());
    std::optional<bool> nightWhenGone;
    h.device->window().setRootScreen(std::make_unique<platform::Screen>(h.device->env()));
    auto made = std::make_unique<LeavingReader>(h.device->env());
    made->nightWhenGone = &nightWhenGone;
    h.screen = made.get();
    h.screen->delegate = &delegate;
    h.device->window().rootScreen()->present(std::move(made), false);
    h.settle();
    ASSERT_TRUE(stillPresented());
    ASSERT_TRUE(h.screen->night);

    // "profile" and night false arrive in one update. The screen dismisses itself but still
    // applies night before it goes.
    h.database->updateChildValues(h.path(""), {{"currentPage", "profile"}, {"night", false}});
    h.world.runUntilIdle();
    EXPECT_FALSE(stillPresented());
    EXPECT_EQ(delegate.asked, std::vector<std::string>{"ProfileViewController"});
    // The "BibleViewController" flag in the user defaults reads false once the screen has left.
    EXPECT_FALSE(h.device->userDefaults.boolForKey("BibleViewController"));
    EXPECT_EQ(h.record("/currentPage"), "profile");
    EXPECT_EQ(nightWhenGone, std::optional(false)) << "the record's other values are applied on the way out";
}

// The flag is set to true first, so the test can see the screen clear it.
TEST_F(ReadingMirror, LeavingWritesProfileClearsTheFlagAndTellsTheDelegate) {
    seed(johnRecord());
    h.device->userDefaults.setBool("BibleViewController", true);
    BibleViewController& s = present();
    h.settle();
    const std::size_t whileShown = observations();

    // Without animation, currentPage, the flag and the delegate call all change before any settle.
    // Only the record's "profile" and the dismissal itself wait for settle.
    s.dismiss(false);
    EXPECT_EQ(s.currentPage, "profile");
    EXPECT_FALSE(h.device->userDefaults.boolForKey("BibleViewController"));
    EXPECT_EQ(delegate.asked, std::vector<std::string>{"ProfileViewController"});
    h.settle();
    EXPECT_FALSE(stillPresented());
    EXPECT_EQ(h.record("/currentPage"), "profile");
    // The screen is gone, and so are its four observations (record, selection, highlights,
    // connection): later writes reach nobody.
    EXPECT_EQ(observations(), whileShown - 4);
    // Writes after it reach no handler of the released screen (AddressSanitizer would report
    // one) and nothing on this device answers them: the record keeps exactly what was written.
    elsewhere("/currentBook", 2);
    // Highlights written after the screen has gone are stored as given: "1" under book 2, chapter
    // 1.
    elsewhere("/highlights/2/1", "1");
    h.settle();
    EXPECT_EQ(observations(), whileShown - 4);
    EXPECT_EQ(h.record("/currentBook"), 2);
    EXPECT_EQ(h.record("/currentPage"), "profile");
    EXPECT_EQ(h.record("/highlights"), (Value{{"2", {{"1", "1"}}}}));
}

// Five layout passes add no observation, so the connection state is observed only once per screen.
TEST_F(ReadingMirror, LayoutPassesShareOneConnectionObservation) {
    BibleViewController& s = h.open();
    const std::size_t before = observations();
    for (int i = 0; i < 5; ++i) s.viewWillLayoutSubviews();
    h.settle();
    EXPECT_EQ(observations(), before);
}

// With nobody signed in, the screen shows Genesis 1:1, writes nothing, and observes only the
// connection state.
TEST_F(ReadingMirrorWithoutUser, StartsWithoutWritingAndGoesAwayAfterOnePointTwoFiveSeconds) {
    BibleViewController& s = present();
    h.world.runUntilIdle();
    EXPECT_EQ(s.topLabel->text, " Genesis 1:1 ");
    EXPECT_EQ(h.read("users"), Value()) << "nothing written";
    EXPECT_EQ(observations(), 1u) << "the connection state only";

    // At 1.24 s the screen is still presented. One more hundredth of a second reaches 1.25 s, and
    // then the scheduled dismissal has run.
    h.world.advance(1.24);
    EXPECT_TRUE(stillPresented());
    h.world.advance(0.01);
    h.world.runUntilIdle();
    EXPECT_FALSE(stillPresented());
    EXPECT_EQ(h.read(""), Value()) << "leaving wrote nothing either";
    EXPECT_FALSE(h.device->userDefaults.boolForKey("BibleViewController"));
}

// The screen is dismissed by hand before its 1.25 s dismissal comes due.
TEST_F(ReadingMirrorWithoutUser, ADismissalScheduledByAScreenAlreadyGoneDoesNothing) {
    present();
    h.world.runUntilIdle();
    h.device->window().rootScreen()->presentedScreen()->dismiss(false);
    h.world.runUntilIdle();
    ASSERT_FALSE(stillPresented());

    // A new screen presented meanwhile is not taken away by the old screen's block.
    h.device->window().rootScreen()->present(std::make_unique<platform::Screen>(h.device->env()), false);
    // Two seconds is past the old screen's 1.25 s delay, yet the newly presented plain screen
    // stays.
    h.world.advance(2);
    EXPECT_TRUE(stillPresented());
}

// A damaged place from the record is put on screen inside the catalogue and not written back.
struct DamagedPlace {
    // Used as the test's name through the instantiation's name lambda.
    const char* name;
    // Held as Values so a case can store text where a number belongs.
    Value book, chapter, verse;
    // The expected top label without its padding spaces. The test adds one space on each side.
    const char* shown;
};

class DamagedPlaceFromRecord : public ReadingMirror, public ::testing::WithParamInterface<DamagedPlace> {};

TEST_P(DamagedPlaceFromRecord, IsBroughtIntoRangeAndNotWrittenBack) {
    const auto& c = GetParam();
    // The seed holds only currentPage and the place, so no other value of the record plays a part.
    seed({{"currentPage", "bible"}, {"currentBook", c.book}, {"currentChapter", c.chapter}, {"currentVerse", c.verse}});
    BibleViewController& s = h.open();
    EXPECT_EQ(s.topLabel->text, std::string(" ") + c.shown + " ");
    // The stored place is compared with the damaged input, so the test fails if the screen writes
    // its corrected place back.
    EXPECT_EQ(h.record("/currentBook"), c.book);
    EXPECT_EQ(h.record("/currentChapter"), c.chapter);
    EXPECT_EQ(h.record("/currentVerse"), c.verse);
    EXPECT_TRUE(h.record("/history").is_null()) << "no move was stored";
}

// Going by the expected labels: a book outside 1 to 66, or stored as text, shows Genesis. Book 67
// also resets to 1:1, while text "43" keeps chapter 3 and verse 3. A chapter past the end becomes
// the last one (Genesis 50), a chapter below one becomes 1, verse 0 becomes 1, and verse 999
// becomes 20, the last of 20.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedPlaceFromRecord,
    ::testing::Values(DamagedPlace{"BookBeyondTheCatalogue", 67, 3, 4, "Genesis 1:1"},
                      DamagedPlace{"BookZero", 0, 1, 1, "Genesis 1:1"},
                      DamagedPlace{"ChapterBeyondTheBook", 1, 99, 2, "Genesis 50:2"},
                      DamagedPlace{"ChapterBelowOne", 2, -5, 3, "Exodus 1:3"},
                      DamagedPlace{"VerseBelowOne", 43, 3, 0, "John 3:1"},
                      DamagedPlace{"VerseBeyondTheChapter", 43, 3, 999, "John 3:20"},
                      DamagedPlace{"TextIsNoNumber", "43", 3, 3, "Genesis 3:3"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReadingMirror, SelectionEntriesThatAreNoRowNumbersAreSkipped) {
    Value record = johnRecord();
    // Of these entries, only "2", "19" and "25" are kept. "a", "-1", "01" with its leading zero,
    // the empty string and "2.5" are all skipped.
    record["selectedVerses"] = Value::array({"a", "2", "-1", "01", "", "19", "2.5", "25"});
    seed(record);
    BibleViewController& s = h.open();
    EXPECT_EQ(s.selectedVerses, (std::vector<std::string>{"2", "19", "25"}));
    // Rows run from 0 to 19. "25" stays in selectedVerses but selects no row.
    EXPECT_EQ(s.content->selectedRows(), (std::set<int>{2, 19})) << "25 is beyond the chapter's 20 rows";

    // When no entry of a delivered list is usable, the result is the same as no selection: "x",
    // and no rows selected.
    elsewhere("/selectedVerses", Value::array({"junk"}));
    h.settle();
    EXPECT_EQ(s.selectedVerses, std::vector<std::string>{"x"});
    EXPECT_TRUE(s.content->selectedRows().empty());
}

TEST_F(ReadingMirror, ARefusedObservationShowsTheServicesErrorAndTheScreenKeepsWorking) {
    BibleViewController& s = h.open();
    // A uid ending in "/" makes a path with an empty key, which the store refuses.
    s.uid = "u/";  // paths with an empty key ("users/u//highlights") are refused
    // Observing again with the bad uid makes the refusal come back through the cancel handler.
    s.observeRecord();
    h.world.runUntilIdle();
    const platform::AlertController* shown = h.device->window().currentAlert();
    ASSERT_NE(shown, nullptr);
    // The alert's title is "!", and its message contains the refused path. The place on the label
    // stays as it was.
    EXPECT_EQ(shown->title, "!");
    EXPECT_NE(shown->message.find("users/u//highlights"), std::string::npos) << shown->message;
    EXPECT_EQ(s.topLabel->text, " Genesis 1:1 ");
}

}  // namespace
}  // namespace reading_test
