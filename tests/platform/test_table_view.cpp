// Table layout: rows measured from their wrapped text, scrolling bounds, selection on reload;
// long lists with cells only for the rows in view and heights that stay exact however far the
// content goes.
#include <gtest/gtest.h>

#include <limits>

#include "common/probe_screen.h"
#include "platform/headless/headless_device.h"

using namespace platform;

namespace {

class LongRows : public probe::ProbeScreen {
public:
    using ProbeScreen::ProbeScreen;
    TableCell& cellForRowAt(TableView& t, int row) override {
        TableCell& cell = ProbeScreen::cellForRowAt(t, row);
        if (row == 1) cell.textLabel.text = std::string(400, 'w').replace(0, 400, std::string(80, ' ') + std::string(320, 'w'));
        if (row == 2) {
            cell.textLabel.text.clear();
            for (int i = 0; i < 60; ++i) cell.textLabel.text += "word ";
        }
        return cell;
    }
};

struct TableFixture : ::testing::Test {
    headless::World world;
    headless::Device device{world, {}};
    LongRows* screen = nullptr;
    void SetUp() override {
        auto s = std::make_unique<LongRows>(device.env(), 30);
        screen = s.get();
        device.window().setRootScreen(std::move(s));
        world.runUntilIdle();
        screen->table->layoutIfNeeded();
    }
};

TEST_F(TableFixture, RowsGrowWithTheirWrappedText) {
    TableView& t = *screen->table;
    EXPECT_GT(t.rectForRow(2).height, 2 * t.rectForRow(0).height);
    EXPECT_EQ(t.rectForRow(1).y, t.rectForRow(0).maxY());
    EXPECT_EQ(t.contentSize().height, t.rectForRow(29).maxY());
    EXPECT_EQ(t.rowAtPoint({10, t.rectForRow(2).y + 1}), 2);
    EXPECT_EQ(t.rowAtPoint({10, t.contentSize().height + 5}), -1);
    EXPECT_EQ(t.rectForRow(30), Rect{}) << "no row beyond the last";
}

TEST_F(TableFixture, ScrollingToARowStopsAtTheEndOfTheContent) {
    TableView& t = *screen->table;
    t.scrollToRowAtTop(5);
    EXPECT_EQ(t.contentOffset().y, t.rectForRow(5).y);
    double maxOffset = t.contentSize().height - t.frame.height;
    t.scrollToRowAtTop(29);
    EXPECT_EQ(t.contentOffset().y, maxOffset);
    t.setContentOffset({0, std::numeric_limits<double>::max()});
    EXPECT_EQ(t.contentOffset().y, maxOffset) << "the far end, not beyond";
    t.scrollToRowAtTop(99);
    EXPECT_EQ(t.contentOffset().y, maxOffset) << "a missing row changes nothing";
}

TEST_F(TableFixture, ReloadClearsTheSelectionAndFollowsTheRowCount) {
    TableView& t = *screen->table;
    t.selectRow(3);
    t.selectRow(500);
    EXPECT_EQ(t.selectedRows(), std::set<int>{3});
    TableCell* third = t.cellForRow(3);
    ASSERT_EQ(t.rowForCell(third), 3);
    EXPECT_TRUE(third->selected);
    screen->rowCount = 2;
    t.reloadData();
    t.layoutIfNeeded();
    EXPECT_TRUE(t.selectedRows().empty());
    EXPECT_FALSE(third->selected) << "the cell that showed the selected row, whatever it shows now";
    for (int row : {0, 1}) EXPECT_FALSE(t.cellForRow(row)->selected);
    EXPECT_EQ(t.cellForRow(2), nullptr) << "no cell for a row the table no longer has";
    EXPECT_EQ(t.numberOfRowsInSection(0), 2);
    EXPECT_EQ(t.contentOffset().y, 0);
}

TEST_F(TableFixture, CellsKeepToAReadableColumnOnAWideTable) {
    TableView& t = *screen->table;
    const double narrowHeight = t.rectForRow(2).height;
    EXPECT_EQ(t.rectForRow(2).width, t.frame.width) << "without readable margins the cells span the table";

    t.cellLayoutMarginsFollowReadableWidth = true;
    t.frame.width = 2000;
    t.layoutIfNeeded();
    const double column = TableView::kReadableWidthInEms * 18 + 2 * TableView::kCellHorizontalPadding;
    const Rect r = t.rectForRow(2);
    EXPECT_EQ(r.width, column);
    EXPECT_EQ(r.x, (2000 - column) / 2) << "centred";
    EXPECT_EQ(t.cellForRow(2)->frame, r);
    EXPECT_LT(r.height, narrowHeight) << "the text is wrapped at the column's width";

    // A tap beside the column still reaches the row; revealed actions sit at the column's end.
    t.touchBegan({10, r.y + 5}, 0);
    t.touchEnded({10, r.y + 5}, 0.05);
    EXPECT_EQ(screen->selected, std::vector<int>{2});
    const Rect row0 = t.rectForRow(0);
    ASSERT_TRUE(t.revealActions(0));
    t.touchBegan({row0.maxX() - 10, row0.y + 5}, 1);
    t.touchEnded({row0.maxX() - 10, row0.y + 5}, 1.05);
    EXPECT_EQ(screen->actionRows, std::vector<int>{0});

    t.frame.width = 500;  // narrower than a readable line: the whole width again
    t.layoutIfNeeded();
    EXPECT_EQ(t.rectForRow(2).x, 0);
    EXPECT_EQ(t.rectForRow(2).width, 500);
}

// A long list in which every seventh row wraps onto several lines; it counts how often the
// table asks for a row.
class ManyRows : public probe::ProbeScreen {
public:
    using ProbeScreen::ProbeScreen;
    int configured = 0;
    static std::string textOf(int row) {
        std::string text = "Row " + std::to_string(row);
        if (row % 7 == 0)
            for (int i = 0; i < 30; ++i) text += " word";
        return text;
    }
    TableCell& cellForRowAt(TableView& t, int row) override {
        ++configured;
        TableCell& cell = ProbeScreen::cellForRowAt(t, row);
        cell.textLabel.text = textOf(row);
        return cell;
    }
};

struct LongListFixture : ::testing::Test {
    static constexpr int kRows = 100000;
    headless::World world;
    headless::Device device{world, {}};
    ManyRows* screen = nullptr;
    void SetUp() override {
        auto s = std::make_unique<ManyRows>(device.env(), kRows);
        screen = s.get();
        device.window().setRootScreen(std::move(s));
        world.runUntilIdle();
        screen->table->layoutIfNeeded();
    }
    TableView& table() { return *screen->table; }
    // Where `row` must start: the rows above it at their two heights, as measured at the top.
    double expectedTop(int row) {
        const double wrapped = table().rectForRow(0).height, single = table().rectForRow(1).height;
        const int wrappedAbove = (row + 6) / 7;
        return wrappedAbove * wrapped + (row - wrappedAbove) * single;
    }
    // Every cell in view shows its own row, where that row is.
    void expectCellsShowTheirRows() {
        const auto& cells = table().cellsInView();
        ASSERT_FALSE(cells.empty());
        // The view and half its height on either side, in rows of at least the minimum height.
        EXPECT_LE(cells.size(), static_cast<std::size_t>(2 * table().frame.height / TableView::kMinimumRowHeight) + 2);
        const double top = table().contentOffset().y, bottom = top + table().frame.height;
        EXPECT_LE(table().rectForRow(table().firstRowInView()).y, top) << "the cells cover the view";
        const int last = table().firstRowInView() + static_cast<int>(cells.size()) - 1;
        EXPECT_GE(table().rectForRow(last).maxY(), std::min(bottom, table().contentSize().height));
        for (std::size_t i = 0; i < cells.size(); ++i) {
            const int row = table().firstRowInView() + static_cast<int>(i);
            EXPECT_EQ(cells[i]->textLabel.text, ManyRows::textOf(row));
            EXPECT_EQ(cells[i]->frame, table().rectForRow(row)) << row;
            EXPECT_EQ(table().rowForCell(cells[i].get()), row);
        }
    }
};

TEST_F(LongListFixture, OnlyTheRowsNearTheViewAreAskedForAndHaveCells) {
    ASSERT_GT(table().rectForRow(0).height, table().rectForRow(1).height) << "the fixture's rows differ";
    EXPECT_LE(screen->configured, TableView::kRowsMeasuredAtOnce + 40) << "a reload costs what a short list does";
    expectCellsShowTheirRows();

    // Scrolling on, by finger, by wheel and by jumps, asks only for the rows that come near.
    screen->configured = 0;
    device.drag({195, 600}, {195, 200}, 0.3);
    world.advance(3);
    expectCellsShowTheirRows();
    for (int i = 0; i < 50; ++i) table().scrollBy(37, false);
    expectCellsShowTheirRows();
    EXPECT_LT(screen->configured, 400);
    table().scrollToRowAtTop(70000);
    expectCellsShowTheirRows();
    table().setContentOffset({0, std::numeric_limits<double>::infinity()});
    expectCellsShowTheirRows();
}

TEST_F(LongListFixture, RowsStayWhereTheirHeightsPutThemHoweverFarTheContentGoes) {
    const double estimated = table().contentSize().height;
    for (int row : {6, 7, 8, 499, 500, 501, 12345, 70000, kRows - 1}) {
        SCOPED_TRACE(row);
        EXPECT_EQ(table().rectForRow(row).y, expectedTop(row));
    }
    // Jumping far: the row is at the top, the tap and the point look-up find it there.
    table().scrollToRowAtTop(54321);
    EXPECT_EQ(table().contentOffset().y, expectedTop(54321));
    EXPECT_EQ(table().rowAtPoint({10, 1}), 54321);
    EXPECT_EQ(table().rowAtPoint({10, table().rectForRow(54322).y - table().contentOffset().y + 1}), 54322);
    device.tap(table().convertToWindow({100, 5}));
    EXPECT_EQ(screen->selected, std::vector<int>{54321});
    EXPECT_TRUE(table().cellForRow(54321)->selected);

    // The far end is exact once reached, whatever the estimate was.
    table().setContentOffset({0, std::numeric_limits<double>::infinity()});
    const double height = expectedTop(kRows - 1) + table().rectForRow(kRows - 1).height;
    EXPECT_EQ(table().contentSize().height, height);
    EXPECT_EQ(table().contentOffset().y, height - table().frame.height);
    EXPECT_NEAR(estimated, height, 0.02 * height) << "the estimate was close";
    EXPECT_EQ(table().rowAtPoint({10, table().frame.height - 1}), kRows - 1);
}

TEST_F(LongListFixture, AReloadOrANewWidthMeasuresAfresh) {
    table().scrollToRowAtTop(30000);
    screen->rowCount = 10;
    table().reloadData();
    // Before the next layout the table answers for the new rows, never for the old ones.
    for (double y : {1.0, 300.0, 550.0}) EXPECT_LT(table().rowAtPoint({10, y}), 10) << y;
    const Rect beforeLayout = table().rectForRow(9);
    table().layoutIfNeeded();
    EXPECT_EQ(table().rectForRow(9), beforeLayout);
    EXPECT_EQ(table().contentOffset().y, std::max(0.0, table().contentSize().height - table().frame.height))
        << "at the shorter list's end";
    EXPECT_EQ(table().cellsInView().size(), 10u);
    expectCellsShowTheirRows();

    screen->rowCount = kRows;
    table().reloadData();
    table().layoutIfNeeded();
    const double wrappedAtFullWidth = table().rectForRow(0).height;
    table().frame.width = 200;
    table().layoutIfNeeded();
    EXPECT_GT(table().rectForRow(0).height, wrappedAtFullWidth) << "narrower, the long rows wrap more";
    table().scrollToRowAtTop(40000);
    EXPECT_EQ(table().contentOffset().y, expectedTop(40000));
    expectCellsShowTheirRows();
}

TEST_F(LongListFixture, ANewWidthKeepsTheRowAtTheTopWhereItWas) {
    // A wrapped row, scrolled a third of the way into it.
    const Rect before = table().rectForRow(7007);
    ASSERT_GT(before.height, table().rectForRow(7008).height);
    table().setContentOffset({0, before.y + before.height / 3});
    for (double width : {200.0, 600.0}) {
        SCOPED_TRACE(width);
        table().frame.width = width;
        table().layoutIfNeeded();
        const Rect after = table().rectForRow(7007);
        EXPECT_EQ(table().rowAtPoint({10, 0}), 7007);
        EXPECT_NEAR(table().contentOffset().y, after.y + after.height / 3, 0.5);
        expectCellsShowTheirRows();
    }
    // Near the end, the rewrapped content may end sooner: the offset stays within it.
    table().setContentOffset({0, std::numeric_limits<double>::infinity()});
    table().frame.width = 2000;
    table().layoutIfNeeded();
    EXPECT_EQ(table().contentOffset().y, table().contentSize().height - table().frame.height);
}

}  // namespace
