// The study pane on the reading screen (headless, over the synthetic text and the study
// resources the build made): F9 and the context menu open and close it, it follows the verse
// with the grey border, it lies beside the column in a wide window and over the chapter in a
// narrow one (Escape closes it there), and its rows open the entry and the two list modes.
#include <gtest/gtest.h>

#include <filesystem>

#include "study/study_view.h"
#include "tests/reading/reading_harness.h"

namespace {

using namespace reading_test;
using study::StudyView;

// F9 with no modifier both toggles the pane and is the shortcut that the "Study" menu command
// carries.
const platform::KeyCommand kF9{"F9", platform::KeyCommand::none};

class Study : public ::testing::Test {
protected:
    // Builds a new harness on each call, so the layout test, which opens twice, gets a fresh
    // screen each time. The symlink makes the harness's resources/study point at the resources the
    // build made. The view is attached only after the reading screen shows, and settle runs the
    // work left pending.
    void open(platform::Size screen) {
        HarnessOptions options;
        options.screen = screen;
        options.versesPerChapter = 40;
        h = std::make_unique<ReadingHarness>(options);
        std::filesystem::create_directory_symlink(LECTIO_STUDY_DIR, h->dir.path() / "resources" / "study");
        h->showReadingScreen();
        h->screen->attach(std::make_unique<StudyView>(*h->screen));
        h->settle();
    }
    BibleViewController& s() { return *h->screen; }
    StudyView& view() { return *s().attachmentOf<StudyView>(); }
    // The pane is looked up by name in the chapter table's superview, so it lives beside the
    // table, not inside it.
    platform::View& pane() { return *s().content->superview()->findView("studyPane"); }
    // The "text" of the pane's description is a heading line, then section names, then indented
    // rows, as the expected strings below show.
    std::string paneText() {
        platform::Value out;
        pane().describe(out);
        return out["text"].get<std::string>();
    }
    // The name of the pane's row whose text begins with `start`.
    std::string rowStarting(const std::string& start) {
        // Needs the pane opened, since model() is null before then. An empty name means no row
        // matched, and the callers assert against it.
        for (const auto& section : view().model()->sections())
            for (const auto& row : section.rows)
                if (row.text.starts_with(start)) return row.name;
        return {};
    }

    std::unique_ptr<ReadingHarness> h;
};

}  // namespace

TEST_F(Study, F9AndTheMenuOpenAndCloseItAndNothingIsReadBefore) {
    open({390, 844});
    // The model is built lazily on first open, so a pane never opened reads no study resource.
    EXPECT_EQ(view().model(), nullptr) << "nothing of the pane exists before it opens";
    EXPECT_TRUE(pane().hidden);
    const auto menu = s().menuCommands();
    EXPECT_NE(std::find(menu.begin(), menu.end(), platform::MenuCommand{"Study", kF9}), menu.end());

    ASSERT_TRUE(h->device->pressKey(kF9));
    h->settle();
    EXPECT_TRUE(view().isOpen());
    EXPECT_FALSE(pane().hidden);
    ASSERT_NE(view().model(), nullptr);
    ASSERT_TRUE(h->device->pressKey(kF9));
    h->settle();
    EXPECT_FALSE(view().isOpen());
    EXPECT_TRUE(pane().hidden);
}

TEST_F(Study, ItFollowsTheVerseWithTheBorder) {
    open({390, 844});
    // goToPlace takes book, chapter and verse numbers, and the pane heads its text with that
    // verse.
    s().goToPlace(43, 3, 16);
    h->settle();
    ASSERT_TRUE(h->device->pressKey(kF9));
    h->settle();
    EXPECT_TRUE(paneText().starts_with("John 3:16\nWords\n  For · G1063")) << paneText();
    EXPECT_NE(paneText().find("\nCommentary\n  Matthew Henry’s Concise Commentary, John 3:1-21\n"), std::string::npos);
    s().goToPlace(19, 23, 1);
    h->settle();
    EXPECT_TRUE(paneText().starts_with("Psalms 23:1\nWords\n  Yahweh · H3068")) << paneText().substr(0, 200);
    EXPECT_NE(paneText().find("Spurgeon’s Treasury of David, Psalms 23:1-6"), std::string::npos);
    // Moving to another verse rebuilds the pane's rows rather than adding to them.
    EXPECT_EQ(paneText().find("For · G1063"), std::string::npos) << "nothing of the verse before";
}

TEST_F(Study, BesideTheColumnInAWideWindowOverTheChapterInANarrowOne) {
    struct Case {
        platform::Size screen;
        bool sheet;
    };
    // At 1400 wide the pane opens as a panel, and at 390 as a sheet. The table's frame and column
    // width are read before opening so they can be compared afterwards.
    for (const Case c : {Case{{1400, 900}, false}, Case{{390, 844}, true}}) {
        open(c.screen);
        s().content->layoutIfNeeded();
        const platform::Rect area = s().content->frame;
        const double columnWidth = s().content->cellColumn().width;
        ASSERT_TRUE(h->device->pressKey(kF9));
        h->settle();
        s().content->layoutIfNeeded();
        EXPECT_EQ(view().isSheet(), c.sheet) << c.screen.width;
        if (c.sheet) {
            EXPECT_EQ(pane().frame, area) << "over the chapter";
            EXPECT_EQ(s().content->frame, area);
            ASSERT_TRUE(h->device->pressKey({"Escape", platform::KeyCommand::none}));
            h->settle();
            EXPECT_FALSE(view().isOpen()) << "Escape closes the sheet";
        } else {
            // As a panel, the pane starts at or after the table's right edge and ends at the
            // area's right edge: the table narrows while its text column keeps its width.
            EXPECT_GE(pane().frame.x, s().content->frame.x + s().content->frame.width) << "beside the column";
            EXPECT_DOUBLE_EQ(pane().frame.x + pane().frame.width, area.x + area.width);
            EXPECT_DOUBLE_EQ(s().content->cellColumn().width, columnWidth) << "the column keeps its width";
            // pressKey returns false when no view handled the key.
            EXPECT_FALSE(h->device->pressKey({"Escape", platform::KeyCommand::none})) << "the panel leaves Escape alone";
            h->settle();
            EXPECT_TRUE(view().isOpen()) << "the panel stays beside the chapter";
            ASSERT_TRUE(h->device->pressKey(kF9));
            h->settle();
            EXPECT_EQ(s().content->frame, area) << "closed, the table has its room back";
        }
    }
}

TEST_F(Study, AWordsEntryAndItsOccurrencesAsAListMode) {
    open({1400, 900});
    s().goToPlace(43, 3, 16);
    h->settle();
    ASSERT_TRUE(h->device->pressKey(kF9));
    h->settle();
    const std::string loved = rowStarting("loved · G25");
    ASSERT_FALSE(loved.empty()) << paneText();
    ASSERT_TRUE(view().chooseRow(loved));
    // Choosing a word row replaces the pane's rows with that lexicon entry, still headed by the
    // verse.
    EXPECT_TRUE(paneText().starts_with("John 3:16\nG25 ἀγαπάω\n  agapáō (ag-ap-ah'-o)")) << paneText().substr(0, 200);
    ASSERT_TRUE(view().chooseRow("studyAllOccurrences"));
    h->settle();
    EXPECT_EQ(s().contentMode, "Strong's");
    // The bottom label gives the number and the position in the list; the top label gives number
    // and transliteration.
    EXPECT_TRUE(s().bottomLabel->text.starts_with("G25 1/")) << s().bottomLabel->text;
    EXPECT_TRUE(s().topLabel->text.starts_with(" G25 · agapáō · ")) << s().topLabel->text;
    // John 3:16 is among the rows, and choosing it opens the verse.
    const int rows = s().content->numberOfRowsInSection(0);
    int john = -1;
    for (int r = 0; r < rows && john < 0; ++r)
        if (s().content->cellForRow(r)->textLabel.text.starts_with("John 3:16 ")) john = r;
    ASSERT_GE(john, 0);
    s().didSelectRowAt(*s().content, john);
    h->settle();
    EXPECT_EQ(s().contentMode, "Verses");
    // Packs book, chapter and verse as book * 10000 + chapter * 100 + verse, so 43, 3, 16 gives
    // 430316.
    EXPECT_EQ(s().currentBook * 10000 + s().currentChapter * 100 + s().currentVerse, 430316);

    // The Back row exists only because the entry is still shown after the list led back to the
    // same verse.
    ASSERT_TRUE(view().chooseRow("studyBack")) << "the entry stays open for the same verse";
    // A topic's verses: the bottom label names the topic ("GOD 1/812").
    const study::PaneRow* topic = view().model()->rowNamed("studyTopic1");
    ASSERT_TRUE(topic) << paneText();
    // Cuts the row text at its last " (" so that only the topic's name is compared with the bottom
    // label.
    const std::string topicName = topic->text.substr(0, topic->text.rfind(" ("));
    ASSERT_TRUE(view().chooseRow("studyTopic1"));
    h->settle();
    EXPECT_EQ(s().contentMode, "Topic");
    EXPECT_TRUE(s().bottomLabel->text.starts_with(topicName + " 1/")) << s().bottomLabel->text;
    // Escape in a list mode returns to the chapter, even in a wide window where the open panel
    // leaves Escape alone.
    ASSERT_TRUE(h->device->pressKey({"Escape", platform::KeyCommand::none}));
    h->settle();
    EXPECT_EQ(s().contentMode, "Verses") << "Escape leaves the list for the chapter";
}
