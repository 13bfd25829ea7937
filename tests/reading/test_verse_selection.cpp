// Selecting and deselecting verse rows, the stored forms of the selection, the marks in the
// table and the reference range text.
#include <gtest/gtest.h>

#include "tests/reading/reading_harness.h"
#include "userdata/record_paths.h"

namespace reading_test {
namespace {

using Rows = std::vector<std::string>;

// Each test gets a fresh ReadingHarness through this member, so selections, record values and
// pulses never carry over from one test to the next.
class VerseSelection : public ::testing::Test {
protected:
    void SetUp() override {
        h.open();
        // Clearing the pulses after opening means each test counts only the pulses its own taps
        // cause. Pulses from opening would otherwise add to counts such as the two expected when
        // one row is selected and then deselected.
        h.pulses().clear();
    }
    BibleViewController& s() { return *h.screen; }
    Value stored() { return h.record(userdata::kSelectedVerses); }
    // The tap goes through the device at the row's centre point, the same way a user's tap would.
    // Settling afterwards lets the controller's selection handling and the record write finish
    // before the test reads them.
    void tapRow(int row) {
        h.device->tap(h.rowCenter(row));
        h.settle();
    }
    // These are the marks the table holds. They can differ from selectedVerses, as
    // SetSelectionOnlyEverSelects shows.
    std::set<int> markedRows() { return s().content->selectedRows(); }

    ReadingHarness h;
};

TEST_F(VerseSelection, TappingARowSelectsItInMemoryInTheRecordAndOnScreen) {
    // Before any tap, the selection holds only the sentinel "x".
    ASSERT_EQ(s().selectedVerses, Rows{"x"});
    tapRow(3);
    EXPECT_EQ(s().selectedVerses, Rows{"3"});
    EXPECT_EQ(stored(), Value::array({"3"}));
    EXPECT_EQ(markedRows(), std::set<int>{3});
    // One tap gives exactly one pulse, of medium impact.
    EXPECT_EQ(h.pulses(), std::vector{platform::ImpactStyle::medium});
    EXPECT_TRUE(s().content->cellForRow(3)->selected);
}

// A selection is kept sorted as text; the sentinel goes as soon as a row stands beside it and
// stays when it is alone.
TEST_F(VerseSelection, StoringASelectionSortsItAndDropsTheSentinelOnlyBesideARow) {
    struct Case {
        Rows held;
        Rows kept;
    };
    // The texts sort as strings, so {"9","x","10","2"} is kept as {"10","2","9"}. "10" comes first
    // because "1" sorts before "2". The sentinel goes because rows stand beside it, while {"x"}
    // alone stays {"x"}.
    for (const Case& c : {Case{{"x", "3"}, {"3"}}, Case{{"3", "x"}, {"3"}}, Case{{"x"}, {"x"}},
                          Case{{"9", "x", "10", "2"}, {"10", "2", "9"}}, Case{{"4", "1"}, {"1", "4"}}}) {
        // Writing the list directly skips the tap path, so storeSelection alone must sort the
        // list, drop the sentinel, and write both memory and record.
        s().selectedVerses = c.held;
        s().storeSelection();
        h.settle();
        EXPECT_EQ(s().selectedVerses, c.kept) << ::testing::PrintToString(c.held);
        EXPECT_EQ(stored(), Value(c.kept)) << ::testing::PrintToString(c.held);
    }
}

TEST_F(VerseSelection, SelectionsAreStoredInTextOrder) {
    tapRow(9);
    tapRow(1);
    EXPECT_EQ(stored(), Value::array({"1", "9"}));
    tapRow(1);  // a second tap deselects
    tapRow(2);
    // After row 1 is deselected, rows 9, 2 and 10 remain, and they are stored in text order with
    // "10" ahead of "2".
    tapRow(10);
    EXPECT_EQ(s().selectedVerses, (Rows{"10", "2", "9"}));
    EXPECT_EQ(stored(), Value::array({"10", "2", "9"}));
    EXPECT_EQ(markedRows(), (std::set<int>{2, 9, 10}));
}

TEST_F(VerseSelection, DeselectingTheOnlyRowStoresTheSentinel) {
    tapRow(4);
    tapRow(4);
    EXPECT_EQ(s().selectedVerses, Rows{"x"});
    EXPECT_EQ(stored(), Value::array({"x"}));
    EXPECT_TRUE(markedRows().empty());
    // Both the selecting tap and the deselecting tap give a pulse.
    EXPECT_EQ(h.pulses().size(), 2u);
}

TEST_F(VerseSelection, DeselectingOneOfTwoStoresTheOther) {
    tapRow(4);
    tapRow(6);
    tapRow(4);
    EXPECT_EQ(s().selectedVerses, Rows{"6"});
    EXPECT_EQ(stored(), Value::array({"6"}));
    EXPECT_EQ(markedRows(), std::set<int>{6});
}

TEST_F(VerseSelection, DeselectingARowThatIsNotSelectedStoresTheSentinelForASingleRow) {
    s().selectedVerses = {"5"};
    // Row 8 is not in {"5"}, so the list in memory keeps "5". The record, however, receives the
    // sentinel.
    s().rowDeselected(8);
    EXPECT_EQ(s().selectedVerses, Rows{"5"});
    EXPECT_EQ(stored(), Value::array({"x"}));
}

TEST_F(VerseSelection, SetSelectionOnlyEverSelects) {
    // Row 7 is marked in the table only and is absent from selectedVerses. setSelection adds marks
    // for 1 and 3 and leaves 7 marked, so it never clears marks.
    s().content->selectRow(7);
    s().selectedVerses = {"1", "3"};
    s().setSelection();
    EXPECT_EQ(markedRows(), (std::set<int>{1, 3, 7}));
}

TEST_F(VerseSelection, ReferenceRangeText) {
    // Entries are zero-based rows, and the reference counts from one. For example,
    // {"2","3","4","7"} gives verses 3, 4, 5 and 8, so consecutive verses join as "3-5" and the
    // lone 8 stays "8". The sentinel passes through as "x", and an empty list gives empty text.
    const std::pair<Rows, std::string> cases[] = {
        {{"2", "3", "4", "7"}, "3-5, 8"},
        {{"0", "2"}, "1, 3"},
        {{"6"}, "7"},
        {{"x"}, "x"},
        {{"0", "1", "2", "29", "30"}, "1-3, 30-31"},
        {{}, ""},
    };
    for (const auto& [selection, text] : cases) {
        s().selectedVerses = selection;
        EXPECT_EQ(s().selectedReference(), text) << ::testing::PrintToString(selection);
    }
}

TEST_F(VerseSelection, AChapterChangeWithTheClearFlagDropsTheSelection) {
    tapRow(2);
    tapRow(5);
    // With the flag set, locate resets the selection to the sentinel in memory, in the record and
    // in the table. Settling runs the pending work before the checks.
    s().shouldClearSelection = true;
    s().locate(false);
    h.settle();
    EXPECT_EQ(s().selectedVerses, Rows{"x"});
    EXPECT_EQ(stored(), Value::array({"x"}));
    EXPECT_TRUE(markedRows().empty());
}

}  // namespace
}  // namespace reading_test
