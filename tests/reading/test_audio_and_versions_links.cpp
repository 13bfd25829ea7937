// The links to the passage's recording and to the verse's translations.
#include <gtest/gtest.h>

#include "tests/reading/reading_harness.h"

namespace reading_test {
namespace {

// A configured chapter-audio service; without one the Audio item reads aloud instead.
const std::string A = "https://audio.test/hw/";
// Checks the two outside links the reading screen opens for its place. playAudio() joins the audio
// base with a range from the current verse to the chapter's last verse, and versions() joins the
// versions base with a book name and a chapter-verse page. Each test sets the place straight on
// the controller, calls both links and reads the addresses the harness browser recorded, in call
// order. A bad place, a base that is not a web address, or a missing audio base opens nothing.
// Neither link changes the place, the selection or the stored record. B is the controller's own
// versions base, which the tests keep unless they replace the configuration.
const std::string B(BibleViewController::kVersionsBaseAddress);

class Links : public ::testing::Test {
protected:
    // The screen is opened first; only the audio base is then set, so the versions base stays at
    // its default B.
    void SetUp() override {
        h.open();
        h.device->env().linkBaseAddresses.audio = A;
    }
    BibleViewController& s() { return *h.screen; }
    // The place on screen in a chapter of `verses` verses.
    void place(int book, int chapter, int verse, int verses) {
        s().currentBook = book;
        s().currentChapter = chapter;
        s().currentVerse = verse;
        // Only the count matters here: it gives the last verse of the audio range and the upper
        // bound for a valid verse, so every row holds the same filler text.
        s().versesInCurrentChapter.assign(static_cast<std::size_t>(verses), "verse");
    }
    std::vector<std::string>& opened() { return h.device->browser.openedUrls; }

    ReadingHarness h;
};

TEST_F(Links, AddressesNameThePassageAndTheVerse) {
    struct Case {
        int book, chapter, verse, verses;
        std::string audio, versions;
    };
    // For example {43, 3, 16, 36} gives book 43, chapter 003 and verse 016, running to 43003036 at
    // the chapter's last verse 36. Book 9 is padded to 09 and gets the name 1_samuel.
    const Case cases[] = {
        {1, 1, 1, 31, "01001001-01001031", "genesis/1-1.htm"},
        {1, 1, 17, 31, "01001017-01001031", "genesis/1-17.htm"},
        {43, 3, 16, 36, "43003016-43003036", "john/3-16.htm"},
        {19, 119, 1, 176, "19119001-19119176", "psalms/119-1.htm"},
        {19, 119, 176, 176, "19119176-19119176", "psalms/119-176.htm"},
        {9, 17, 4, 58, "09017004-09017058", "1_samuel/17-4.htm"},
        {22, 2, 1, 17, "22002001-22002017", "songs/2-1.htm"},
        {66, 22, 21, 21, "66022021-66022021", "revelation/22-21.htm"},
    };
    for (const Case& c : cases) {
        place(c.book, c.chapter, c.verse, c.verses);
        // Cleared on every pass so each case sees only its own two opens, audio first and then
        // versions.
        opened().clear();
        s().playAudio();
        s().versions();
        EXPECT_EQ(opened(), (std::vector{A + c.audio, B + c.versions})) << c.book << "." << c.chapter << "." << c.verse;
    }
}

TEST_F(Links, OpenNothingForAPlaceOutsideTheCatalogueOrAVerseOutsideTheChapter) {
    // Each row is {book, chapter, verse, verses}: books 0, 67 and -3 lie outside 1 to 66, chapters
    // 0 and 51 lie outside Genesis, Jude (65) has no chapter 2, verses 0 and 32 lie outside 31,
    // and the last row is an empty chapter.
    const std::array<int, 4> places[] = {
        {0, 1, 1, 31}, {67, 1, 1, 31}, {-3, 1, 1, 31}, {1, 0, 1, 31}, {1, 51, 1, 31},
        {65, 2, 1, 25}, {1, 1, 0, 31}, {1, 1, 32, 31}, {1, 1, 1, 0},
    };
    for (const auto& [book, chapter, verse, verses] : places) {
        place(book, chapter, verse, verses);
        s().playAudio();
        s().versions();
        EXPECT_TRUE(opened().empty()) << book << "." << chapter << "." << verse << " of " << verses;
        // audioAddress() returns an empty string for these places, the same result the links rely
        // on to open nothing.
        EXPECT_EQ(s().audioAddress(), "");
    }
}

TEST_F(Links, TheConfigurationMayNameOtherBaseAddressesButOnlyWebAddressesOpen) {
    place(43, 3, 16, 36);
    // A base may use http and carry a port; the passage part is appended to it unchanged.
    h.device->env().linkBaseAddresses = {"http://audio.test:8080/hw/", "https://verses.test/compare/"};
    s().playAudio();
    s().versions();
    EXPECT_EQ(opened(), (std::vector<std::string>{"http://audio.test:8080/hw/43003016-43003036",
                                                  "https://verses.test/compare/john/3-16.htm"}));
    opened().clear();
    // Each base is set for both links at once: a non-web scheme, an empty host, a host with a
    // space, no scheme, a script scheme, and quote or angle characters.
    for (const char* base : {"ftp://audio.test/hw/", "https:///hw/", "https://a b/", "audio.test/hw/",
                             "javascript:alert(1)//", "https://x/\"<>"}) {
        h.device->env().linkBaseAddresses = {base, base};
        s().playAudio();
        s().versions();
        EXPECT_TRUE(opened().empty()) << base;
    }
}

TEST_F(Links, WithoutAConfiguredAudioServiceNoAudioAddressIsOpened) {
    place(43, 3, 16, 36);
    // An empty configuration removes the audio link, but versions() falls back to the default B.
    h.device->env().linkBaseAddresses = {};
    EXPECT_EQ(s().audioAddress(), "");
    s().playAudio();
    s().versions();
    EXPECT_EQ(opened(), std::vector<std::string>{B + "john/3-16.htm"});
}

TEST_F(Links, NeitherLinkChangesThePlaceTheSelectionOrTheRecord) {
    // The verse is written to the record rather than to the controller, so the screen takes it up
    // only after settle().
    h.write(h.path("/currentVerse"), 3);  // the screen mirrors the record's place
    h.settle();
    ASSERT_EQ(s().currentVerse, 3);
    // Tapping row 4 makes a selection, so the check below also covers a selection that is not
    // empty.
    h.device->tap(h.rowCenter(4));
    h.settle();
    // A snapshot of the whole record, compared after both links so that any write through them
    // would show up.
    const Value record = h.record("");
    const std::vector<std::string> selection = s().selectedVerses;
    s().playAudio();
    s().versions();
    h.settle();
    EXPECT_EQ(opened().size(), 2u);
    EXPECT_EQ(h.record(""), record);
    EXPECT_EQ(s().selectedVerses, selection);
    EXPECT_EQ(s().currentVerse, 3);
    EXPECT_EQ(s().contentMode, "Verses");
}

}  // namespace
}  // namespace reading_test
