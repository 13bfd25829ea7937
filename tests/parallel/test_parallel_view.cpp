// Parallel texts on the reading screen over small fixture texts: the sheet and the record key,
// the rows (a verse the parallel text lacks stays empty, nothing shifts), the top label, copy,
// the fullscreen view, the look by day and night, the two layouts, and the bad inputs.
#include <gtest/gtest.h>

#include <fstream>

#include "parallel/parallel_view.h"
#include "platform/table_view.h"
#include "tests/reading/reading_harness.h"
#include "tools/verse_index/verse_index_writer.h"

namespace {

using namespace reading_test;
using parallel::ParallelView;

// The KJV fixture: Genesis 1 has verse 1 (with a supplied word), an empty verse 2, verse 3, and
// ends there; the synthetic reading text has more.
constexpr const char* kKjvFixture =
    "<bible><h>Genesis</h><c>1</c><v>1. In the beginning {God} created.</v><v>2.</v><v>3. Third {of} three.</v>"
    "<h>Exodus</h><c>1</c><v>1. Names.</v></bible>";
// Spanish fixture with three Genesis 1 verses and no Exodus: verse 2 carries the accented words
// the search test looks for (amó, á su Hijo), and verse 3 contains "Génesis 1:3" so a phrase
// search can match both texts.
constexpr const char* kRvFixture =
    "<bible><h>Genesis</h><c>1</c><v>1. En el principio.</v>"
    "<v>2. Porque de tal manera amó Dios al mundo, que ha dado á su Hijo.</v><v>3. Génesis 1:3 también.</v></bible>";

// The search index of a fixture text, as the build writes it (marks stripped).
void writeIndex(const std::filesystem::path& xml, const std::filesystem::path& index) {
    // The fixture is parsed the same way as the reading text, so each index entry lines up with a
    // verse the parallel view shows.
    scripture::BibleTextParser parser;
    scripture::loadBibleText(xml.string(), parser);
    // Braces around supplied words are removed so the index holds "God" rather than "{God}". A
    // search then matches the plain word, and match ranges stay within the shown text.
    for (std::string& entry : parser.versesInBible) std::erase_if(entry, [](char c) { return c == '{' || c == '}'; });
    verse_index_writer::writeVerseIndex(parser.versesInBible, index.string());
}

// How the KJV resource is left. missing writes no file. damaged writes markup that stops mid-verse
// with no closing tags. Neither writes a KJV index.
enum class Kjv { good, missing, damaged };

// The default screen of 390 by 844 is the narrow window. The layout test passes 1400 by 900 to get
// side-by-side columns.
struct Options {
    Kjv kjv = Kjv::good;
    platform::Size screen{390, 844};
};

// Each test builds its screen through open, so nothing carries over from one test to the next.
class Parallel : public ::testing::Test {
protected:
    // Each call replaces h with a new harness and directory, so a test can call open several times
    // in a loop. Resources and indexes are written before the reading screen is shown and the
    // ParallelView attached.
    void open(Options options = {}) {
        HarnessOptions harness;
        harness.screen = options.screen;
        harness.searchIndex = true;
        h = std::make_unique<ReadingHarness>(harness);
        const auto resources = h->dir.path() / "resources";
        // Only a good KJV gets the fixture. A damaged one gets the truncated markup, and a missing
        // one gets nothing. The Reina-Valera is written in every case.
        if (options.kjv == Kjv::good) std::ofstream(resources / "kjv.xml") << kKjvFixture;
        if (options.kjv == Kjv::damaged) std::ofstream(resources / "kjv.xml") << "<bible><h>Genesis</h><c>1</c><v>1. cut";
        std::ofstream(resources / "rv1909.xml") << kRvFixture;
        // An index is written only for a good KJV, so a missing or damaged KJV has neither text
        // nor index.
        if (options.kjv == Kjv::good) writeIndex(resources / "kjv.xml", resources / "verses-kjv.sqlite");
        writeIndex(resources / "rv1909.xml", resources / "verses-rv1909.sqlite");
        h->showReadingScreen();
        h->screen->attach(std::make_unique<ParallelView>(*h->screen));
        h->settle();
    }
    BibleViewController& s() { return *h->screen; }
    ParallelView& view() { return *s().attachmentOf<ParallelView>(); }
    // Any pending layout is done first, so the returned cell reflects the latest choice or record
    // change.
    platform::TableCell& row(int r) {
        s().content->layoutIfNeeded();
        return *s().content->cellForRow(r);
    }
    // Opens the sheet with Control-Shift-T and picks the action whose title matches. A failed
    // ASSERT here only leaves the helper; the calling test goes on.
    void choose(const std::string& title) {
        ASSERT_TRUE(h->device->pressKey({"T", platform::KeyCommand::control | platform::KeyCommand::shift}));
        ASSERT_TRUE(h->device->chooseAlertAction(title)) << title;
        h->settle();
    }
    // The record key that holds the choice. It stays null until a choice is stored.
    Value stored() { return h->read(h->path("/parallelText")); }

    std::unique_ptr<ReadingHarness> h;
};

TEST_F(Parallel, TheSheetOffersTheTranslationsAndTheChoiceIsStored) {
    open();
    ASSERT_TRUE(h->device->pressKey({"T", platform::KeyCommand::control | platform::KeyCommand::shift}));
    const platform::AlertController* sheet = h->device->window().currentAlert();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->title, "Parallel Text");
    EXPECT_EQ(sheet->style, platform::AlertStyle::actionSheet);
    std::vector<std::string> titles;
    for (const auto& action : sheet->actions) titles.push_back(action.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"None", "King James Version", "Reina-Valera 1909", "Cancel"}));
    // Cancel must not write the key, so it is still null.
    ASSERT_TRUE(h->device->chooseAlertAction("Cancel"));
    h->settle();
    EXPECT_TRUE(stored().is_null());

    const auto menu = s().menuCommands();
    EXPECT_NE(std::find_if(menu.begin(), menu.end(), [](const auto& c) { return c.title == "Parallel Text"; }),
              menu.end());

    // "None" stores a null value, the same as never choosing.
    const std::pair<std::string, Value> choices[] = {
        {"King James Version", "KJV"}, {"Reina-Valera 1909", "RV1909"}, {"None", Value()}};
    for (const auto& [title, value] : choices) {
        choose(title);
        EXPECT_EQ(stored(), value) << title;
    }
    // After "None" the row has no detail text and the label has no abbreviation.
    EXPECT_FALSE(row(0).showsDetailText);
    EXPECT_EQ(s().topLabel->text, " Genesis 1:1 ");
}

TEST_F(Parallel, EachVerseRowShowsTheSameVerseOfTheParallelText) {
    open();
    choose("King James Version");
    EXPECT_EQ(s().topLabel->text, " Genesis 1:1 \u00B7 KJV ");
    ASSERT_EQ(s().content->numberOfRowsInSection(0), static_cast<int>(s().versesInCurrentChapter.size()))
        << "one row per verse of the reading text";
    // Row r shows verse r + 1. Row 1 is the fixture's empty verse 2, and rows 3 and 5 are verses 4
    // and 6, which the fixture lacks. All of them keep a detail label with empty text, so no later
    // verse moves up.
    const std::pair<int, std::string> rows[] = {
        {0, "In the beginning God created."}, {1, ""}, {2, "Third of three."}, {3, ""}, {5, ""}};
    for (const auto& [r, text] : rows) {
        platform::TableCell& cell = row(r);
        EXPECT_EQ(cell.textLabel.text, fixtureVerse(1, 1, r + 1)) << "the reading text stays as it was";
        EXPECT_TRUE(cell.showsDetailText) << r;
        EXPECT_EQ(cell.detailTextLabel.text, text) << r;
    }
    // Italics come from the braces in the fixture: {God} in verse 1 and {of} in verse 3.
    EXPECT_EQ(row(0).detailTextLabel.italicWords(), Value::array({"God"}));
    EXPECT_EQ(row(2).detailTextLabel.italicWords(), Value::array({"of"}));

    // Another chapter, and a chapter the parallel text lacks entirely.
    s().goToPlace(2, 1, 1);
    h->settle();
    EXPECT_EQ(row(0).detailTextLabel.text, "Names.");
    // John (book 43) is absent from the KJV fixture. Row 1 is verse 2, which still gets an empty
    // detail label.
    s().goToPlace(43, 3, 2);
    h->settle();
    EXPECT_EQ(s().topLabel->text, " John 3:2 \u00B7 KJV ");
    EXPECT_TRUE(row(1).showsDetailText);
    EXPECT_EQ(row(1).detailTextLabel.text, "");
}

TEST_F(Parallel, TheRowsKeepSelectionAndHighlightsOfTheReadingText) {
    open();
    choose("King James Version");
    h->device->tap(h->rowCenter(2));
    h->settle();
    // selectedVerses holds zero-based row indexes as strings, so "2" is the third row, verse 3.
    EXPECT_EQ(s().selectedVerses, (std::vector<std::string>{"2"}));
    EXPECT_TRUE(row(2).selected);
    EXPECT_EQ(row(2).detailTextLabel.text, "Third of three.");
}

TEST_F(Parallel, TheRecordCarriesTheChoiceFromAnotherDevice) {
    open();
    struct Case {
        Value value;
        std::string firstRow;  // "" when no parallel text shows
    };
    const Case cases[] = {
        {"RV1909", "En el principio."},
        {"KJV", "In the beginning God created."},
        {"NIV", ""},          // a translation this version does not have
        {Value(3), ""},       // another kind of value
        {"kjv", ""},          // names are exact
        {Value(), ""},        // removed
    };
    for (const Case& c : cases) {
        // Writing the key directly stands for a change made on another device.
        h->database->setValue(h->path("/parallelText"), c.value);
        h->settle();
        // A value that is not exactly "KJV" or "RV1909" shows no parallel text.
        EXPECT_EQ(row(0).showsDetailText, !c.firstRow.empty()) << c.value.dump();
        EXPECT_EQ(row(0).detailTextLabel.text, c.firstRow) << c.value.dump();
        // A value the screen cannot show stays in the record until the reader chooses.
        EXPECT_EQ(stored(), c.value) << c.value.dump();
    }
    // An unknown value stays in the record until the reader chooses, and then it is overwritten.
    h->database->setValue(h->path("/parallelText"), "NIV");
    h->settle();
    choose("Reina-Valera 1909");
    EXPECT_EQ(stored(), Value("RV1909"));
}

TEST_F(Parallel, AMissingOrDamagedTextShowsNoneAndSaysSoOnce) {
    for (Kjv kjv : {Kjv::missing, Kjv::damaged}) {
        // Capture starts before open so that any message written while loading the text is caught.
        testing::internal::CaptureStderr();
        open({kjv});
        choose("King James Version");
        s().locate(false);
        h->settle();
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(row(0).showsDetailText);
        EXPECT_EQ(row(0).textLabel.text, fixtureVerse(1, 1, 1));
        EXPECT_EQ(s().topLabel->text, " Genesis 1:1 ");
        EXPECT_NE(said.find("King James Version is not shown"), std::string::npos) << said;
        EXPECT_EQ(said.find("not shown"), said.rfind("not shown")) << "one line, not one per row: " << said;
        // The other translation still shows.
        choose("Reina-Valera 1909");
        EXPECT_EQ(row(0).detailTextLabel.text, "En el principio.");
    }
}

TEST_F(Parallel, CopyCarriesBothTextsEachWithItsAbbreviation) {
    open();
    // Selections are row indexes. A single verse is copied without a verse number, and a range
    // numbers each verse, with the KJV's empty verse 2 kept as "2.".
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"0"},
         "Genesis 1:1 WEB\nText of Genesis 1:1.\n\nGenesis 1:1 KJV\nIn the beginning God created."},
        {{"0", "1", "2"},
         "Genesis 1:1-3 WEB\n1. Text of Genesis 1:1.\n2. Text of Genesis 1:2.\n3. Text of Genesis 1:3.\n\n"
         "Genesis 1:1-3 KJV\n1. In the beginning God created.\n2.\n3. Third of three."},
    };
    for (const auto& [selection, text] : cases) {
        choose("None");
        s().selectedVerses = selection;
        s().copyPassage();
        const std::string alone = h->device->pasteboard.string();
        choose("King James Version");
        s().selectedVerses = selection;
        s().copyPassage();
        EXPECT_EQ(h->device->pasteboard.string(), text);
        // Both copies begin with the heading "Genesis 1:1 WEB" or "Genesis 1:1-3 WEB", so their
        // first newline falls at the same index. The reading-text part of the copy without a
        // parallel text must match the same span of the copy with one.
        EXPECT_EQ(alone.substr(alone.find('\n')), text.substr(text.find('\n'), alone.size() - alone.find('\n')))
            << "the reading text is copied as without a parallel text";
    }
}

TEST_F(Parallel, TheFullscreenViewShowsBothTexts) {
    open();
    choose("King James Version");
    s().setFullscreen();
    const std::string& text = s().fullscreenText->text;
    // A KJV line follows its verse with a "KJV: " prefix. Verse 2's empty KJV verse adds no line,
    // and the cut at "\n4." drops the rows the fixture lacks.
    EXPECT_EQ(text.substr(0, text.find("\n4.")),
              "1. Text of Genesis 1:1.\nKJV: In the beginning God created.\n2. Text of Genesis 1:2.\n"
              "3. Text of Genesis 1:3.\nKJV: Third of three.");
    // The choice is changed while the fullscreen view stays open.
    choose("None");
    EXPECT_EQ(s().fullscreenText->text.find("KJV"), std::string::npos) << "the open view follows the choice";
}

TEST_F(Parallel, TheParallelVerseIsSmallerAndSecondaryByDayAndNight) {
    open();
    choose("King James Version");
    const platform::Label& day = row(0).detailTextLabel;
    // The parallel verse uses the reading font family, two points smaller.
    EXPECT_EQ(day.font.size, s().currentFontSize - 2);
    EXPECT_EQ(day.font.name, s().currentFontFamily);
    const platform::Color dayColor = day.textColor;
    EXPECT_NE(dayColor, row(0).textLabel.textColor);
    EXPECT_NE(dayColor, row(0).backgroundViewColor);

    // The night colours must differ from the day colour and still stand apart from the text and
    // the background.
    s().nightModeAction();
    h->settle();
    const platform::TableCell& night = row(0);
    EXPECT_NE(night.detailTextLabel.textColor, dayColor);
    EXPECT_NE(night.detailTextLabel.textColor, night.textLabel.textColor);
    EXPECT_NE(night.detailTextLabel.textColor, night.backgroundViewColor);
}

TEST_F(Parallel, AWideWindowSetsTheTextsSideBySideANarrowOneBeneath) {
    const std::pair<platform::Size, bool> windows[] = {{{390, 844}, false}, {{1400, 900}, true}};
    for (const auto& [size, beside] : windows) {
        open({Kjv::good, size});
        choose("King James Version");
        const platform::TableView& table = *s().content;
        const platform::TableCell& cell = row(0);
        // The layout is measured at the table's current column width, with the device's own text
        // measurer.
        const auto layout = platform::TableView::cellTextLayout(cell, table.cellColumn().width, h->device->env().textMeasurer);
        EXPECT_EQ(layout.sideBySide, beside) << size.width;
        if (beside) {
            EXPECT_EQ(layout.text.y, layout.detail.y) << "both columns start at the top";
            EXPECT_GT(layout.detail.x, layout.text.maxX());
            EXPECT_GT(table.cellColumn().width, platform::TableView::kReadableWidthInEms * s().currentFontSize)
                << "two columns get a wider column";
        } else {
            // Allowing one unit above the text's bottom edge lets a detail that starts exactly at
            // that edge, or rounds just above it, count as beneath.
            EXPECT_GT(layout.detail.y, layout.text.maxY() - 1);
            EXPECT_EQ(layout.detail.x, layout.text.x);
        }
        // The row height must cover whichever column ends lower.
        EXPECT_GE(layout.height, std::max(layout.text.maxY(), layout.detail.maxY()));
        // Rows stay one per verse: a tap on the third row selects verse 3.
        h->device->tap(h->rowCenter(2));
        h->settle();
        EXPECT_EQ(s().selectedVerses, (std::vector<std::string>{"2"})) << size.width;
    }
}

TEST_F(Parallel, SearchFindsVersesByTheWordsOfEitherShownText) {
    open();
    // Returns one string per search result: the title, " |", then each matched span cut from the
    // title using searchRowMatches' half-open [first, last) ranges. It returns no rows when the
    // screen does not enter "Search" mode.
    auto search = [&](const std::string& query) {
        s().openSearch();
        s().searchField->text = query;
        s().findVerses();
        h->settle();
        std::vector<std::string> rows;
        if (s().contentMode != "Search") return rows;
        for (int r = 0; r < static_cast<int>(s().searchTitles.size()); ++r) {
            std::string row = s().searchTitles[r] + " |";
            for (auto [first, last] : s().searchRowMatches(r)) row += " " + s().searchTitles[r].substr(first, last - first);
            rows.push_back(row);
        }
        return rows;
    };
    using Rows = std::vector<std::string>;
    // With no parallel text chosen, search uses only the reading text, whose fixture verse lacks
    // "beginning".
    EXPECT_EQ(search("beginning"), Rows{}) << "the reading text alone lacks the word";

    choose("King James Version");
    EXPECT_EQ(search("beginning"), (Rows{"Genesis 1:1 In the beginning God created. | beginning"}));
    choose("Reina-Valera 1909");
    // The Spanish fixture's verse 2 has John 3:16's words, so the result is titled Genesis 1:2.
    const std::string john = "Genesis 1:2 Porque de tal manera amó Dios al mundo, que ha dado á su Hijo.";
    // Accents are ignored in both directions, and case too: "amo" finds "amó", and "a su hijo"
    // finds "á su Hijo". The match still shows the verse's own spelling.
    const std::pair<std::string, std::string> spanish[] = {
        {"amo", john + " | amó"},
        {"amó", john + " | amó"},
        {"a su hijo", john + " | á su Hijo"},
        {"\u00E1 su", john + " | á su"},
    };
    for (const auto& [query, row] : spanish) EXPECT_EQ(search(query), Rows{row}) << query;
    // A verse both texts match is listed once, with the reading text's words; a verse only the
    // parallel text matches follows.
    EXPECT_EQ(search("\"genesis 1 3\""), (Rows{"Genesis 1:3 Text of Genesis 1:3. | Genesis 1 3"}));
    // Only the Spanish verse has "también", so the result shows the parallel text's words and
    // highlights the accented form.
    EXPECT_EQ(search("tambien"), (Rows{"Genesis 1:3 Génesis 1:3 también. | también"}));
}

}  // namespace
