#pragma once
// A one-section table of reusable cells, each with one wrapped text label, as the reading
// screen's content list. Row heights follow the label's wrapped text (measured through the
// window's TextMeasurer). The table handles its own touches: a drag scrolls (past either end
// too, which the delegate sees), a tap selects or deselects a row, a leftward swipe on a row
// reveals its row actions. A drag let go while moving keeps moving and slows down; content
// pulled past an end springs back. The motion runs on the main queue, in the clock's time.
//
// Long lists cost no more than short ones: only the rows on screen, and a margin around them,
// have cells, which are reused as the content scrolls. Rows are measured from the top down as
// far as anything asks (the first kRowsMeasuredAtOnce at once, then further as the content is
// scrolled, a row is scrolled to or a point is looked up), and each height is kept until the
// next reload or change of width; so every row at or above a measured place sits exactly where
// it belongs. Only the height of the content below the measured rows is an estimate (their
// average height), and it becomes exact as soon as the end is reached. Measuring a row again
// after a reload costs little when its cell is as before: the layouts of the cells measured
// are kept, row by row, with the texts, fonts and width they were measured for (CellLayoutCache).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/view.h"

namespace platform {

class CellLayoutCache;
class TableView;
class TextMeasurer;

class TableCell : public View {
public:
    explicit TableCell(std::string name = "cell");
    Label textLabel;
    // A second text (a parallel translation): beneath the text, or beside it in a column of its
    // own where the cell has room for two readable columns (TableView::cellTextLayout), while
    // showsDetailText; an empty one keeps its place (its column) empty.
    Label detailTextLabel;
    bool showsDetailText = false;
    Color backgroundViewColor = Color::clear();          // the cell's background view
    Color selectedBackgroundViewColor = Color::clear();  // the cell's selected-background view
    bool selected = false;                               // kept by the table

    const char* kind() const override { return "cell"; }
    void describe(Value& out) const override;
};

enum class RowActionStyle { defaultStyle, destructive, normal };

struct RowAction {
    RowActionStyle style = RowActionStyle::defaultStyle;
    std::string title;
    std::function<void(int row)> handler;
};

class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    virtual int numberOfRowsInSection(TableView& table, int section) = 0;
    // Configure and return table.dequeueReusableCell("cell", row).
    virtual TableCell& cellForRowAt(TableView& table, int row) = 0;
};

class TableViewDelegate {
public:
    virtual ~TableViewDelegate() = default;
    virtual void didSelectRowAt(TableView& table, int row) {}
    virtual void didDeselectRowAt(TableView& table, int row) {}
    virtual std::vector<RowAction> editActionsForRowAt(TableView& table, int row) { return {}; }
    virtual void scrollViewDidScroll(TableView& table) {}
    virtual void scrollViewWillEndDragging(TableView& table, Point velocity, Point& targetContentOffset) {}
};

class TableView : public View {
public:
    explicit TableView(std::string name = {});
    ~TableView() override;

    TableViewDataSource* dataSource = nullptr;
    TableViewDelegate* delegate = nullptr;
    bool allowsMultipleSelection = false;
    bool allowsMultipleSelectionDuringEditing = false;
    bool separatorLinesVisible = true;
    Color backgroundViewColor = Color::clear();
    // On a table wider than a comfortable line, the cells form a centred column of at most
    // kReadableWidthInEms times their text size; taps beside the column still reach its rows.
    bool cellLayoutMarginsFollowReadableWidth = false;

    // For the data source: the cell to configure for `row` (a reused one; cells keep their
    // properties between configurations, so a data source sets every property each time).
    TableCell& dequeueReusableCell(const std::string& identifier, int row);

    // Forgets every row, its cell and its height; asks the data source anew. Clears the
    // selection, as the toolkit does.
    void reloadData();
    // Asks the data source again for the looks of `row`'s cell, if it is shown: for a change
    // that keeps the row's height (a border), without a reload's measuring or its loss of the
    // selection. A row out of view is configured anew when it comes into view anyway.
    void reconfigureRow(int row);
    // Measures the rows in view and gives them cells if anything changed since the last layout
    // (a reload, the table's size, the scrolling). After a change of width the row at the top
    // stays there, as far into it as before.
    void layoutIfNeeded();
    int numberOfRowsInSection(int section) const;

    void selectRow(int row, bool animated = false);  // no scrolling, no delegate call
    void deselectRow(int row, bool animated = false);
    const std::set<int>& selectedRows() const { return selectedRows_; }

    // Scrolls so that `row` is at the top, as far as the content allows.
    void scrollToRowAtTop(int row, bool animated = false);
    Point contentOffset() const { return contentOffset_; }
    void setContentOffset(Point offset, bool animated = false);
    // Scrolls by `dy` within the content, gliding there when animated (the mouse wheel) or at
    // once (a touchpad's own small steps). The delegate hears of every step.
    void scrollBy(double dy, bool animated);
    // Lets the content coast from its offset at `velocity` points per second, as a released flick.
    void fling(double velocity);
    bool isDecelerating() const { return motion_.has_value(); }
    Size contentSize() const;
    // The row's cell in content coordinates (after layout): inside the readable column. Rows
    // not measured yet are measured, down to this one.
    Rect rectForRow(int row) const;
    // The horizontal extent of the cells: the whole width, or the centred readable column (two
    // columns wide for cells with a detail text).
    Rect cellColumn() const;

    // Where a cell `width` wide puts its text and detail text (cell coordinates), and its height.
    // Without a detail text the text spans the cell less its side insets, centred vertically.
    struct CellTextLayout {
        Rect text;
        Rect detail;
        double height = kMinimumRowHeight;
        bool sideBySide = false;
    };
    static CellTextLayout cellTextLayout(const TableCell& cell, double width, const TextMeasurer& measurer);
    // The row at a point in the table's coordinates, or -1.
    int rowAtPoint(Point p) const;

    // The cell of `row`, configured by the data source: for a row in view (after layout) the
    // cell shown there; for any other row a spare cell configured for it on the spot, which is
    // good until the next such call. Nothing for a row the table does not have.
    TableCell* cellForRow(int row);
    // The rows that have cells (those in view and a margin around them), first to last, and
    // the row whose cell `cell` is, or -1.
    int firstRowInView() const { return firstShownRow_; }
    const std::vector<std::unique_ptr<TableCell>>& cellsInView() const { return shownCells_; }
    int rowForCell(const TableCell* cell) const;

    // Row whose actions are revealed by a swipe, or -1; its actions.
    int revealedActionsRow() const { return revealedRow_; }
    const std::vector<RowAction>& revealedActions() const { return revealedActions_; }
    // Reveals row actions as a leftward swipe does; returns false when the row offers none.
    bool revealActions(int row);
    void hideActions();
    // Performs a revealed action by title; returns false when there is none.
    bool performRevealedAction(const std::string& title);

    bool handlesTouches() const override { return true; }
    void touchBegan(Point p, double time) override;
    void touchMoved(Point p, double time) override;
    void touchEnded(Point p, double time) override;
    void touchCancelled() override;
    bool isDragging() const { return dragging_; }

    const char* kind() const override { return "table"; }
    void describe(Value& out) const override;

    // A cell's text label sits this far inside the cell; rows are at least kMinimumRowHeight.
    static constexpr double kCellHorizontalPadding = 16;
    static constexpr double kCellVerticalPadding = 11;
    static constexpr double kMinimumRowHeight = 44;
    // A list this long is measured whole at each layout; a longer one as far as it is reached.
    static constexpr int kRowsMeasuredAtOnce = 500;
    // About seventy-five characters of text per line.
    static constexpr double kReadableWidthInEms = 36;
    // Text and detail stand side by side when each column gets at least this many ems (some
    // forty-five characters a line), with this gap between them; beneath, with the smaller gap.
    static constexpr double kSideBySideColumnInEms = 22;
    static constexpr double kDetailColumnGap = 24;
    static constexpr double kDetailLineGap = 6;
    // Flicks: a content speed falls by this factor per millisecond (a phone's normal rate), so a
    // flick at v points per second comes to rest about v / 2 points further on.
    static constexpr double kDecelerationRate = 0.998;
    // Gliding by the wheel and springing back from past an end take about a tenth of a second.
    static constexpr double kGlideRate = 25;  // per second
    // Width of the revealed action buttons, in points, and the swipe needed to reveal them.
    static constexpr double kActionWidth = 74;
    static constexpr double kSwipeToReveal = 40;

private:
    struct Motion {
        double from = 0, to = 0, startTime = 0;
        double rate = 0;  // the remaining way shrinks as exp(-rate * seconds)
    };
    void moveTo(double target, double rate);
    void stopMotion();
    void motionStep(std::uint64_t id);
    void startMeasuring();
    // Measures rows until `row` is measured, or until the measured rows reach down to `y`.
    void measureThrough(int row) const;
    void measureDownTo(double y) const;
    void configure(TableCell& cell, int row) const;
    // Gives the rows in view (and the margin) their cells, reusing those of rows gone out.
    void showRowsInView();
    TableCell* shownCell(int row) const;
    void setOffsetY(double y);
    // The furthest offset: estimated while the end is not measured, exact as far as `y` (the
    // rows down to y plus the table's height are measured first).
    double maxOffsetY() const;
    double maxOffsetFor(double y) const;
    void settleIntoBounds();

    int rowCount_ = 0;
    bool needsMeasure_ = true;
    double measuredWidth_ = -1;
    // The measured rows: their tops, then the bottom of the last (empty before the first layout).
    mutable std::vector<double> rowTops_;
    mutable double columnTextSize_ = 0;  // the first row's text size, for the readable column
    mutable bool columnHasDetail_ = false;  // the first row has a detail text: two columns' room
    std::unique_ptr<CellLayoutCache> layouts_;
    // The cells of the rows in view, from firstShownRow_ on; cells out of use wait in spareCells_.
    std::vector<std::unique_ptr<TableCell>> shownCells_;
    int firstShownRow_ = 0;
    std::vector<std::unique_ptr<TableCell>> spareCells_;
    Rect shownFor_{0, -1, -1, -1};  // offset and size the shown rows were chosen for
    // The cell for a row out of view (measuring, inspecting), and the one being configured.
    mutable std::unique_ptr<TableCell> offscreenCell_ = std::make_unique<TableCell>();
    mutable TableCell* configuring_ = nullptr;
    std::set<int> selectedRows_;
    Point contentOffset_;

    // Touch tracking.
    Point touchStart_;
    Point lastTouch_;
    double lastTouchTime_ = 0;
    double velocityY_ = 0;
    Point offsetAtTouchStart_;
    bool dragging_ = false;
    bool swiping_ = false;
    bool tracking_ = false;
    int revealedRow_ = -1;
    std::vector<RowAction> revealedActions_;

    // Coasting and gliding. Each motion has an id; the steps it posts stop when it is replaced,
    // and `alive_` tells them whether the table itself is still there.
    std::optional<Motion> motion_;
    std::uint64_t motionId_ = 0;
    std::uint64_t contentChanges_ = 0;   // reloads and programmatic scrolls
    bool touchCaughtMotion_ = false;     // a touch that stopped coasting content is no tap
    std::shared_ptr<char> alive_ = std::make_shared<char>();
};

}  // namespace platform
