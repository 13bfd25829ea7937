// The history and highlights lists: read from the record, shown in the content table, and
// leading to their places.
#include <gtest/gtest.h>

#include "tests/reading/reading_harness.h"
#include "userdata/record_paths.h"

namespace reading_test {
namespace {

using Rows = std::vector<std::string>;
// Key of the marker entry kept beside the chapter keys in a book's highlights node.
const std::string kMarker = "\"\"";

class PlaceLists : public ::testing::Test {
protected:
    void SetUp() override {
        h.open();
        s().online = true;  // chapters are shown with their highlights read from the record
        h.settle();
    }
    BibleViewController& s() { return *h.screen; }
    platform::TableView& table() { return *s().content; }
    Rows rows() {
        Rows out;
        // Layout runs first so every row has a cell whose text can be read.
        table().layoutIfNeeded();
        for (int r = 0; r < table().numberOfRowsInSection(0); ++r) out.push_back(table().cellForRow(r)->textLabel.text);
        return out;
    }
    // History keys a few minutes before now, oldest first.
    void writeHistory(const std::vector<std::string>& locations) {
        // Keys are clock seconds written as text, starting ten minutes back and one minute apart,
        // so later locations get later keys. historyValuesNewestFirst walks the node backwards on
        // the assumption that the keys sort in time order.
        Value history = Value::object();
        const auto now = static_cast<long long>(h.world.clock.now());
        for (std::size_t i = 0; i < locations.size(); ++i)
            history[std::to_string(now - 600 + static_cast<long long>(i) * 60)] = locations[i];
        h.write(h.path(userdata::kHistory), history);
    }
    Rows historyValuesNewestFirst() {
        Rows out;
        Value node = h.record(userdata::kHistory);
        for (auto it = node.rbegin(); it != node.rend(); ++it) out.push_back(it->get<std::string>());
        return out;
    }
    void tapRow(int row) {
        h.device->tap(h.rowCenter(row));
        h.settle();
    }

    ReadingHarness h;
};

TEST_F(PlaceLists, HistoryListsNewestFirstWithTitlesAndHidesTheArrows) {
    // Written oldest first, so the list reads 19.23.1, 43.3.5, 1.1.1 from the top.
    writeHistory({"1.1.1", "43.3.5", "19.23.1"});
    s().listHistory();
    h.settle();
    EXPECT_EQ(s().contentMode, "History");
    EXPECT_EQ(rows(), (Rows{"Psalms 23:1", "John 3:5", "Genesis 1:1"}));
    EXPECT_EQ(s().historyBooks, (std::vector{19, 43, 1}));
    EXPECT_EQ(s().historyChapters, (std::vector{23, 3, 1}));
    EXPECT_EQ(s().historyVerses, (std::vector{1, 5, 1}));
    EXPECT_EQ(s().topLabel->text, "History");
    EXPECT_EQ(s().bottomLabel->text, "History 1/3");
    EXPECT_EQ(s().leftImage->alpha, 0);
    EXPECT_EQ(s().rightImage->alpha, 0);
    EXPECT_EQ(table().contentOffset().y, 0);
}

TEST_F(PlaceLists, ChoosingAHistoryRowGoesThereAndAddsAnEntryUnlessItIsTheNewest) {
    writeHistory({"1.1.1", "43.3.5", "19.23.1"});
    s().listHistory();
    h.settle();
    // Genesis 1:1 is not the newest entry, so choosing it adds a fresh "1.1.1" on top, making four
    // entries.
    tapRow(2);  // Genesis 1:1
    EXPECT_EQ(s().contentMode, "Verses");
    EXPECT_EQ(s().topLabel->text, " Genesis 1:1 ");
    EXPECT_EQ(s().leftImage->alpha, 1);
    EXPECT_EQ(h.record(userdata::kCurrentBook), 1);
    EXPECT_EQ(historyValuesNewestFirst(), (Rows{"1.1.1", "19.23.1", "43.3.5", "1.1.1"}));

    // The clock is moved on so a new entry would get a new key. Choosing row 0, already the newest
    // entry, leaves the count at four.
    h.world.advance(2);
    s().listHistory();
    h.settle();
    EXPECT_EQ(rows().front(), "Genesis 1:1");
    tapRow(0);  // the newest entry: no new entry
    EXPECT_EQ(historyValuesNewestFirst().size(), 4u);
    EXPECT_EQ(s().topLabel->text, " Genesis 1:1 ");
}

TEST_F(PlaceLists, WithoutAHistoryTheScreenStaysAsItWas) {
    s().currentBook = 43;
    s().currentChapter = 3;
    s().locate(false);
    h.settle();
    const Rows before = rows();
    // Whether signed in or not (uid cleared), an empty history leaves the mode, labels, arrows and
    // rows as they were.
    for (bool signedIn : {true, false}) {
        if (!signedIn) s().uid.clear();
        s().listHistory();
        h.settle();
        EXPECT_EQ(s().contentMode, "Verses");
        EXPECT_EQ(s().topLabel->text, " John 3:1 ");
        EXPECT_EQ(s().leftImage->alpha, 1);
        EXPECT_EQ(rows(), before);
    }
}

TEST_F(PlaceLists, HistoryEntriesThatNameNoVerseOfTheTextAreSkipped) {
    // Genesis 1 has 31 verses in the test text; every other entry here is damaged.
    writeHistory({"1.1.31", "1.1.32", "1.1", "67.1.1", "1.51.1", "x.1.1", "43.3.0", "2.1.1"});
    // A key holding a number instead of a location text is skipped too. Only 1.1.31 and 2.1.1
    // survive, listed newest first.
    h.write(h.path("/history/1765000000"), 42);
    s().listHistory();
    h.settle();
    EXPECT_EQ(rows(), (Rows{"Exodus 1:1", "Genesis 1:31"}));
    EXPECT_EQ(s().historyBooks.size(), 2u);
    EXPECT_EQ(s().bottomLabel->text, "History 1/2");
}

TEST_F(PlaceLists, HighlightsListEveryHighlightedVerseInCanonicalOrder) {
    // Chapter texts that are empty and the marker entries add no rows. Books 62 and 2 have no
    // marker and are still listed, for five rows in book order.
    h.write(h.path(userdata::kHighlights), {{"43", {{"3", "5"}, {kMarker, ""}}},
                                            {"1", {{"1", "1,3"}, {"2", ""}, {kMarker, ""}}},
                                            {"62", {{"1", "4"}}},
                                            {"2", {{"3", "6"}}},
                                            {"66", {{kMarker, ""}}}});
    s().listHighlights();
    h.settle();
    EXPECT_EQ(s().contentMode, "Highlights");
    EXPECT_EQ(rows(), (Rows{"Genesis 1:1", "Genesis 1:3", "Exodus 3:6", "John 3:5", "1 John 1:4"}));
    EXPECT_EQ(s().highlightsBooks, (std::vector{1, 1, 2, 43, 62}));
    EXPECT_EQ(s().highlightsVerses, (std::vector{1, 3, 6, 5, 4}));
    EXPECT_EQ(s().topLabel->text, "Highlights");
    EXPECT_EQ(s().bottomLabel->text, "Highlights 1/5");
    EXPECT_EQ(s().leftImage->alpha, 0);

    // Opened again, the same rows, not twice as many.
    s().listHighlights();
    h.settle();
    EXPECT_EQ(rows().size(), 5u);

    // Row 3 is John 3:5, and the chapter is shown again with its highlight of verse 5 read back.
    tapRow(3);
    EXPECT_EQ(s().contentMode, "Verses");
    EXPECT_EQ(s().topLabel->text, " John 3:5 ");
    EXPECT_EQ(h.record(userdata::kCurrentBook), 43);
    EXPECT_EQ(s().highlights, std::vector<int>{5}) << "the chapter comes back with its highlights";
}

TEST_F(PlaceLists, WhileTheHighlightsAreReadTheTableShowsNoRowToChoose) {
    // Until the record answers, the table has no rows, so row 4 selected meanwhile changes nothing
    // and book 1 stays.
    h.write(h.path(userdata::kHighlights), {{"2", {{"3", "6"}}}});
    s().listHighlights();
    EXPECT_EQ(s().contentMode, "Highlights");
    EXPECT_EQ(table().numberOfRowsInSection(0), 0) << "the verse rows are gone before the answer";
    s().didSelectRowAt(table(), 4);
    EXPECT_EQ(s().currentBook, 1) << "a row chosen meanwhile leads nowhere";
    h.settle();
    EXPECT_EQ(rows(), Rows{"Exodus 3:6"});
}

TEST_F(PlaceLists, NoHighlightsLeaveTheChapterOnScreenWithTheLabelSayingSo) {
    // Row 1 is selected and the table scrolled to 300, so the test can see that a listing with no
    // highlights scrolls back to the top yet keeps the selection. Both an empty node and one
    // holding only empty texts and markers count as no highlights.
    h.device->tap(h.rowCenter(1));  // a selection that must survive
    h.settle();
    table().setContentOffset({0, 300});
    const Value withoutHighlights[] = {Value(), Value{{"1", {{"1", ""}, {kMarker, ""}}}, {"66", {{kMarker, ""}}}}};
    for (const Value& node : withoutHighlights) {
        h.write(h.path(userdata::kHighlights), node);
        h.settle();
        s().listHighlights();
        h.settle();
        EXPECT_EQ(s().contentMode, "Verses") << node.dump();
        EXPECT_EQ(s().leftImage->alpha, 1);
        EXPECT_EQ(s().rightImage->alpha, 1);
        EXPECT_EQ(s().topLabel->text, "Highlights");
        EXPECT_EQ(rows().size(), 31u);
        EXPECT_EQ(table().contentOffset().y, 0) << "the chapter scrolls to its first verse";
        EXPECT_EQ(table().selectedRows(), std::set<int>{1});
    }
    s().uid.clear();  // nobody signed in: no highlights either
    s().listHighlights();
    h.settle();
    EXPECT_EQ(s().contentMode, "Verses");
    EXPECT_EQ(rows().size(), 31u);
}

TEST_F(PlaceLists, AnAnswerArrivingAfterTheReaderMovedOnChangesNothing) {
    // listHighlights starts, then locate(false) runs before the record answers. After settling,
    // the late answer must not switch the mode to Highlights.
    h.write(h.path(userdata::kHighlights), {{"2", {{"3", "6"}}}});
    s().listHighlights();
    s().locate(false);  // e.g. a tap on a bar before the record answered
    h.settle();
    EXPECT_EQ(s().contentMode, "Verses");
    EXPECT_EQ(s().topLabel->text, " Genesis 1:1 ");
    EXPECT_EQ(rows().size(), 31u);
}

}  // namespace
}  // namespace reading_test
