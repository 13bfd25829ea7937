/*
 * A table that measures rows lazily and keeps cells only for rows near the visible area. rowTops_
 * holds the running tops of the rows measured so far, starting at 0 with one entry more than the
 * rows measured; measureThrough and measureDownTo extend it on demand, and contentSize estimates
 * the rest. Cells are filled by the data source one at a time, recycled between shownCells_ and
 * spareCells_, and measured in an offscreen cell whose layouts the CellLayoutCache keeps. Touches
 * drive dragging, leftward swipes that reveal row actions, taps that select, and exponential
 * glides stepped frame by frame on the main queue.
 */
#include "platform/table_view.h"

#include <algorithm>
#include <cmath>

#include "platform/cell_layout_cache.h"
#include "platform/environment.h"
#include "platform/text_measurer.h"
#include "platform/window.h"

namespace platform {

namespace {
constexpr double kDragThreshold = 10;
constexpr double kStepInterval = 1.0 / 60;   // one frame of motion
constexpr double kCloseEnough = 0.5;         // points from the target where motion ends
constexpr double kStillBeforeRelease = 0.1;  // a finger resting this long before lifting flicks nothing
constexpr double kCatchingSpeed = 60;        // points per second: slower content is not "caught" by a touch

// The per-second decay of a flick: with a deceleration rate r per millisecond, speed falls as
// r^(1000t) = e^(−rate·t). If r were 0.998 this would be about 2.0, so a 1000-point-per-second
// flick would coast about 500 points.
double flickRate() { return -1000 * std::log(TableView::kDecelerationRate); }
}  // namespace

TableCell::TableCell(std::string n) : View(std::move(n)), textLabel("textLabel"), detailTextLabel("detailTextLabel") {}

void TableCell::describe(Value& out) const {
    View::describe(out);
    out["text"] = textLabel.text;
    if (showsDetailText) out["detailText"] = detailTextLabel.text;
    out["textColor"] = platform::describe(textLabel.textColor);
    out["selected"] = selected;
    out["selectedBackgroundColor"] = platform::describe(selectedBackgroundViewColor);
}

TableView::TableView(std::string n) : View(std::move(n)), layouts_(std::make_unique<CellLayoutCache>()) {}

TableView::~TableView() = default;

TableCell& TableView::dequeueReusableCell(const std::string&, int) {
    // The table asks the data source for one row at a time and names the cell beforehand; a
    // data source that asks on its own gets the spare cell.
    return configuring_ ? *configuring_ : *offscreenCell_;
}

// configuring_ points at the target cell only during the data source call, so that
// dequeueReusableCell returns it. Selection then comes from the table's own set, not from the data
// source.
void TableView::configure(TableCell& cell, int row) const {
    if (!dataSource) return;
    configuring_ = &cell;
    // Configuring asks the data source, which takes the table itself; the table is never a
    // const object, only this query is.
    dataSource->cellForRowAt(const_cast<TableView&>(*this), row);
    configuring_ = nullptr;
    cell.selected = selectedRows_.count(row) > 0;
}

// A reload stops any glide, counts as a content change, forgets selection and revealed actions,
// and treats a negative row count as 0.
void TableView::reloadData() {
    stopMotion();
    ++contentChanges_;
    selectedRows_.clear();
    hideActions();
    rowCount_ = dataSource ? std::max(0, dataSource->numberOfRowsInSection(*this, 0)) : 0;
    // Every shown cell goes back to the spares: nothing of the old rows stays on screen.
    for (auto& cell : shownCells_) {
        cell->selected = false;
        spareCells_.push_back(std::move(cell));
    }
    shownCells_.clear();
    firstShownRow_ = 0;
    // The old rows' heights go too: until the next layout the new rows are measured as asked.
    if (!rowTops_.empty()) rowTops_.assign(1, 0);
    needsMeasure_ = true;
}

int TableView::numberOfRowsInSection(int section) const { return section == 0 ? rowCount_ : 0; }

void TableView::layoutIfNeeded() {
    // A width change with rows already measured and no reload pending: measure again, then keep
    // the top row at the same fraction into it. For example, if the top row spanned 100 to 140
    // with the offset at 110 (a quarter in) and now spans 200 to 280, the offset becomes 220.
    if (!needsMeasure_ && measuredWidth_ != frame.width && !rowTops_.empty()) {
        // A new width rewraps every row: the row at the top stays there, as far into it as before.
        const int top = rowAtPoint({0, 0});
        const Rect before = rectForRow(top);
        const double offset = contentOffset_.y;
        startMeasuring();
        // When no row is at the top, the old rect has zero height and the offset keeps the clamp
        // applied by startMeasuring.
        if (top >= 0 && before.height > 0) {
            const Rect after = rectForRow(top);
            const double y = after.y + (offset - before.y) * after.height / before.height;
            contentOffset_.y = std::clamp(y, 0.0, maxOffsetFor(y));
        }
    } else if (needsMeasure_ || measuredWidth_ != frame.width) {
        startMeasuring();
    }
    showRowsInView();
}

// With readable width, the column is centred and as wide as the readable measure of the first
// row's text size (doubled plus a gap when that row shows detail) plus padding, but never wider
// than the table. Otherwise it spans the table. Only x and width are used.
Rect TableView::cellColumn() const {
    if (!cellLayoutMarginsFollowReadableWidth) return {0, 0, frame.width, 0};
    const double textSize = columnTextSize_ > 0 ? columnTextSize_ : Font{}.size;
    const double readable = columnHasDetail_ ? 2 * kReadableWidthInEms * textSize + kDetailColumnGap
                                             : kReadableWidthInEms * textSize;
    const double width = std::min(frame.width, readable + 2 * kCellHorizontalPadding);
    return {std::round((frame.width - width) / 2), 0, width, 0};
}

// Restarts measurement from row 0. The first row's font size and detail flag fix the column width
// for every row. Every shown cell returns to the spares because heights may change, and shownFor_
// gets a rect that no view rect matches, so the next showRowsInView does not skip. Only the first
// batch of rows is measured, and the offset is pulled back if the content now ends sooner.
void TableView::startMeasuring() {
    rowTops_.assign(1, 0);
    columnTextSize_ = 0;
    columnHasDetail_ = false;
    if (rowCount_ > 0) {
        configure(*offscreenCell_, 0);
        columnTextSize_ = offscreenCell_->textLabel.font.size;
        columnHasDetail_ = offscreenCell_->showsDetailText;
    }
    needsMeasure_ = false;
    measuredWidth_ = frame.width;
    shownFor_ = {0, -1, -1, -1};
    for (auto& cell : shownCells_) spareCells_.push_back(std::move(cell));  // heights may differ now
    shownCells_.clear();
    measureThrough(std::min(rowCount_, kRowsMeasuredAtOnce) - 1);
    contentOffset_.y = std::min(contentOffset_.y, maxOffsetFor(contentOffset_.y));
}

// Appends the heights of the rows after the last measured one, up to row, each from a fresh
// configure of the offscreen cell. Without a window or data source, rows get the minimum height.
// The method is const but extends the mutable measurements.
void TableView::measureThrough(int row) const {
    if (rowTops_.empty()) return;  // not laid out yet
    row = std::min(row, rowCount_ - 1);
    Window* w = window();
    const Rect column = cellColumn();
    rowTops_.reserve(static_cast<std::size_t>(row) + 2);
    for (int next = static_cast<int>(rowTops_.size()) - 1; next <= row; ++next) {
        double height = kMinimumRowHeight;
        if (w && dataSource) {
            configure(*offscreenCell_, next);
            height = layouts_->layout(next, *offscreenCell_, column.width, w->env().textMeasurer).height;
        }
        rowTops_.push_back(rowTops_.back() + height);
    }
}

TableView::CellTextLayout TableView::cellTextLayout(const TableCell& cell, double width, const TextMeasurer& measurer) {
    CellTextLayout layout;
    const double textWidth = std::max(1.0, width - 2 * kCellHorizontalPadding);
    const Label& label = cell.textLabel;
    const Label& detail = cell.detailTextLabel;
    // Heights are rounded up to whole points.
    auto heightOf = [&](const Label& l, double w) {
        return std::ceil(measurer.measure(l.text, l.font, w, l.numberOfLines).height);
    };
    // Without detail, the text fills the row, which is never shorter than kMinimumRowHeight.
    if (!cell.showsDetailText) {
        const double text = heightOf(label, textWidth);
        layout.height = std::max(kMinimumRowHeight, text + 2 * kCellVerticalPadding);
        layout.text = {kCellHorizontalPadding, 0, textWidth, layout.height};
        return layout;
    }
    // Side by side only when the text width holds two columns of kSideBySideColumnInEms ems at the
    // text's font size, plus the gap between them.
    layout.sideBySide = textWidth >= 2 * kSideBySideColumnInEms * label.font.size + kDetailColumnGap;
    // Side by side each column wraps on its own and the row is as tall as the taller; beneath,
    // both span the cell and the row holds the two.
    const double columnWidth = layout.sideBySide ? std::floor((textWidth - kDetailColumnGap) / 2) : textWidth;
    const double text = heightOf(label, columnWidth), second = heightOf(detail, columnWidth);
    layout.text = {kCellHorizontalPadding, kCellVerticalPadding, columnWidth, text};
    if (layout.sideBySide) {
        layout.detail = {kCellHorizontalPadding + columnWidth + kDetailColumnGap, kCellVerticalPadding, columnWidth, second};
        layout.height = std::max(kMinimumRowHeight, std::max(text, second) + 2 * kCellVerticalPadding);
    } else {
        layout.detail = {kCellHorizontalPadding, kCellVerticalPadding + text + kDetailLineGap, columnWidth, second};
        layout.height = std::max(kMinimumRowHeight, text + kDetailLineGap + second + 2 * kCellVerticalPadding);
    }
    return layout;
}

void TableView::measureDownTo(double y) const {
    if (rowTops_.empty()) return;
    // In steps, so that a far place costs no more measuring than it needs.
    int measured = static_cast<int>(rowTops_.size()) - 1;
    // Each step measures at least 16 rows, or an eighth of those already measured if that is more,
    // until some row ends past y or every row is measured. For example, with 400 measured, the
    // next step goes through row 450.
    while (measured < rowCount_ && rowTops_.back() <= y) {
        measureThrough(measured + std::max(16, measured / 8));
        measured = static_cast<int>(rowTops_.size()) - 1;
    }
}

Size TableView::contentSize() const {
    if (rowTops_.empty()) return {frame.width, 0};
    const int measured = static_cast<int>(rowTops_.size()) - 1;
    double height = rowTops_.back();
    // Unmeasured rows are estimated at the average measured height, or at the minimum height
    // before any row is measured. For example, 10 of 100 rows measured to 500 points gives 500 +
    // 90 × 50 = 5000.
    if (measured < rowCount_) height += (rowCount_ - measured) * (measured > 0 ? height / measured : kMinimumRowHeight);
    return {frame.width, height};
}

double TableView::maxOffsetY() const { return std::max(0.0, contentSize().height - frame.height); }

// Measures enough to know the bottom limit near y; a non-finite y measures every row, which makes
// the limit exact.
double TableView::maxOffsetFor(double y) const {
    if (std::isfinite(y))
        measureDownTo(y + frame.height);
    else
        measureThrough(rowCount_ - 1);
    return maxOffsetY();
}

Rect TableView::rectForRow(int row) const {
    // An empty rect for rows out of range or before the first layout; otherwise the row's rect
    // within the column, measured through that row if needed.
    if (row < 0 || row >= rowCount_ || rowTops_.empty()) return {};
    measureThrough(row);
    const Rect column = cellColumn();
    return {column.x, rowTops_[row], column.width, rowTops_[row + 1] - rowTops_[row]};
}

int TableView::rowAtPoint(Point p) const {
    double y = p.y + contentOffset_.y;
    if (rowCount_ == 0 || rowTops_.empty() || y < 0) return -1;
    measureDownTo(y);
    if (y >= rowTops_.back()) return -1;
    // upper_bound over the tops, leaving out the final bottom, finds the first top above y, and
    // the row is the one before it. For example, tops 0, 44 and 88 with y 50 give row 1.
    auto it = std::upper_bound(rowTops_.begin(), rowTops_.end() - 1, y);
    return static_cast<int>(it - rowTops_.begin()) - 1;
}

void TableView::showRowsInView() {
    if (rowTops_.empty()) return;
    const Rect view{0, contentOffset_.y, frame.width, frame.height};
    // Nothing to do when the visible rect is the same as at the last call.
    if (view == shownFor_) return;
    shownFor_ = view;
    // Half a table's height beyond either edge, so that a little scrolling configures nothing.
    const double margin = frame.height / 2;
    const double top = std::max(0.0, contentOffset_.y - margin);
    const double bottom = contentOffset_.y + frame.height + margin;
    measureDownTo(bottom);
    int first = 0, last = -1;
    if (rowCount_ > 0 && top < rowTops_.back()) {
        // first is the row holding top, and last the row holding bottom, both clamped to the rows
        // that exist. For example, tops 0, 44, 88 and 132 with top 50 and bottom 100 give rows 1
        // through 2.
        first = static_cast<int>(std::upper_bound(rowTops_.begin(), rowTops_.end() - 1, top) - rowTops_.begin()) - 1;
        last = static_cast<int>(std::lower_bound(rowTops_.begin(), rowTops_.end() - 1, bottom) - rowTops_.begin()) - 1;
        first = std::max(first, 0);
        last = std::min(last, rowCount_ - 1);
    }
    // An empty table, or a place past the content, leaves no rows to show.
    if (last < first) last = first - 1;

    // Cells of rows that stay keep their configuration; the others become spares.
    std::vector<std::unique_ptr<TableCell>> cells(static_cast<std::size_t>(last - first + 1));
    for (std::size_t i = 0; i < shownCells_.size(); ++i) {
        const int row = firstShownRow_ + static_cast<int>(i);
        if (row >= first && row <= last)
            cells[row - first] = std::move(shownCells_[i]);
        else
            spareCells_.push_back(std::move(shownCells_[i]));
    }
    const Rect column = cellColumn();
    // Only cells new to the range are configured; every cell, kept or new, gets its row's current
    // frame.
    for (int row = first; row <= last; ++row) {
        auto& cell = cells[row - first];
        if (!cell) {
            // A new cell is made only when no spare is left, so the cell count stays near the rows
            // in view plus the margins.
            if (spareCells_.empty()) {
                cell = std::make_unique<TableCell>();
            } else {
                cell = std::move(spareCells_.back());
                spareCells_.pop_back();
            }
            configure(*cell, row);
        }
        cell->frame = {column.x, rowTops_[row], column.width, rowTops_[row + 1] - rowTops_[row]};
    }
    shownCells_ = std::move(cells);
    firstShownRow_ = first;
}

TableCell* TableView::shownCell(int row) const {
    if (row < firstShownRow_ || row >= firstShownRow_ + static_cast<int>(shownCells_.size())) return nullptr;
    return shownCells_[row - firstShownRow_].get();
}

void TableView::reconfigureRow(int row) {
    if (TableCell* cell = shownCell(row)) configure(*cell, row);
}

// A row out of view is configured into the shared offscreen cell, which the next measurement or
// call here overwrites.
TableCell* TableView::cellForRow(int row) {
    if (row < 0 || row >= rowCount_) return nullptr;
    if (TableCell* cell = shownCell(row)) return cell;
    const Rect r = rectForRow(row);  // measuring first: it configures the same spare cell
    configure(*offscreenCell_, row);
    offscreenCell_->frame = r;
    return offscreenCell_.get();
}

int TableView::rowForCell(const TableCell* cell) const {
    for (std::size_t i = 0; i < shownCells_.size(); ++i)
        if (shownCells_[i].get() == cell) return firstShownRow_ + static_cast<int>(i);
    return -1;
}

void TableView::setOffsetY(double y) {
    contentOffset_.y = y;
    showRowsInView();
}

void TableView::selectRow(int row, bool) {
    if (row < 0 || row >= rowCount_) return;
    selectedRows_.insert(row);
    if (TableCell* cell = shownCell(row)) cell->selected = true;
}

void TableView::deselectRow(int row, bool) {
    if (!selectedRows_.erase(row)) return;
    if (TableCell* cell = shownCell(row)) cell->selected = false;
}

// Layout is brought up to date first so the row's top is known; the offset is held at the bottom
// limit, so the last rows cannot scroll past the end.
void TableView::scrollToRowAtTop(int row, bool) {
    stopMotion();
    ++contentChanges_;
    layoutIfNeeded();
    if (row < 0 || row >= rowCount_) return;
    const double top = rectForRow(row).y;
    setOffsetY(std::min(top, maxOffsetFor(top)));
}

void TableView::setContentOffset(Point offset, bool) {
    stopMotion();
    ++contentChanges_;
    layoutIfNeeded();
    // A non-finite y, of either sign, goes to the end: maxOffsetFor then measures every row.
    const double y = std::isfinite(offset.y) ? offset.y : maxOffsetFor(offset.y);
    setOffsetY(std::clamp(y, 0.0, maxOffsetFor(y)));
}

void TableView::scrollBy(double dy, bool animated) {
    layoutIfNeeded();
    if (!std::isfinite(dy) || dy == 0) return;
    // Wheel notches in quick succession add up: the next one starts from where the glide goes.
    const double from = motion_ ? motion_->to : contentOffset_.y;
    const double target = std::clamp(from + dy, 0.0, maxOffsetFor(from + dy));
    // An animated scroll glides at kGlideRate; otherwise it jumps, and tells the delegate only if
    // the offset changed.
    if (animated) return moveTo(target, kGlideRate);
    stopMotion();
    if (target == contentOffset_.y) return;
    setOffsetY(target);
    if (delegate) delegate->scrollViewDidScroll(*this);
}

void TableView::fling(double velocity) {
    layoutIfNeeded();
    if (!std::isfinite(velocity)) return;
    // A flick coasts velocity / flickRate points, the distance its decaying speed covers, clamped
    // to the content.
    const double y = contentOffset_.y + velocity / flickRate();
    moveTo(std::clamp(y, 0.0, maxOffsetFor(y)), flickRate());
}

// A short move, or no window to time it, jumps straight to the target. Otherwise a Motion is
// stored and a step is scheduled one frame later; the id and the weak pointer let steps still
// queued be ignored once the motion has stopped or the table is gone.
void TableView::moveTo(double target, double rate) {
    stopMotion();
    Window* w = window();
    if (!w || std::abs(target - contentOffset_.y) < kCloseEnough) {
        if (target == contentOffset_.y) return;
        setOffsetY(target);
        if (delegate) delegate->scrollViewDidScroll(*this);
        return;
    }
    motion_ = Motion{contentOffset_.y, target, w->env().clock.now(), rate};
    const std::uint64_t id = motionId_;
    w->env().mainQueue.asyncAfter(kStepInterval, [this, id, alive = std::weak_ptr<char>(alive_)] {
        if (!alive.expired()) motionStep(id);
    });
}

// Bumping motionId_ makes every step still queued for the old motion return at once.
void TableView::stopMotion() {
    motion_.reset();
    ++motionId_;
}

void TableView::motionStep(std::uint64_t id) {
    Window* w = window();
    if (id != motionId_ || !motion_) return;
    if (!w) return stopMotion();
    const double maxOffset = maxOffsetFor(motion_->to);
    if (motion_->to > maxOffset && motion_->from <= maxOffset) motion_->to = maxOffset;  // content shrank
    const Motion m = *motion_;
    const double elapsed = std::max(0.0, w->env().clock.now() - m.startTime);
    // The remaining distance shrinks by e^(−rate·t). For example, from 0 to 300 at rate 10, after
    // 0.1 s the offset is 300 − 300·e^(−1) ≈ 190.
    double y = m.to - (m.to - m.from) * std::exp(-m.rate * elapsed);
    const bool done = std::abs(m.to - y) < kCloseEnough;
    if (done) y = m.to;
    setOffsetY(y);
    if (done) stopMotion();
    if (delegate) delegate->scrollViewDidScroll(*this);
    // The delegate's callback may stop or replace the motion; a changed id ends this chain of
    // steps.
    if (done || id != motionId_) return;
    w->env().mainQueue.asyncAfter(kStepInterval, [this, id, alive = std::weak_ptr<char>(alive_)] {
        if (!alive.expired()) motionStep(id);
    });
}

// Any revealed actions are hidden first; a row for which the delegate offers no actions reveals
// nothing.
bool TableView::revealActions(int row) {
    hideActions();
    if (row < 0 || row >= rowCount_ || !delegate) return false;
    auto actions = delegate->editActionsForRowAt(*this, row);
    if (actions.empty()) return false;
    revealedRow_ = row;
    revealedActions_ = std::move(actions);
    return true;
}

void TableView::hideActions() {
    revealedRow_ = -1;
    revealedActions_.clear();
}

bool TableView::performRevealedAction(const std::string& title) {
    auto it = std::find_if(revealedActions_.begin(), revealedActions_.end(),
                           [&](const RowAction& a) { return a.title == title; });
    if (it == revealedActions_.end()) return false;
    // The action is copied and the row saved before hideActions clears the list the iterator
    // points into.
    RowAction action = *it;
    int row = revealedRow_;
    hideActions();
    if (action.handler) action.handler(row);
    return true;
}

void TableView::touchBegan(Point p, double time) {
    layoutIfNeeded();
    // A touch on coasting content stops it there, as a finger would.
    touchCaughtMotion_ = false;
    if (motion_) {
        Window* w = window();
        const double elapsed = w ? w->env().clock.now() - motion_->startTime : 0;
        // The glide's current speed is the derivative of the decay: distance × rate × e^(−rate·t).
        // Only above 60 points per second is the content caught, and the tap that catches it then
        // selects nothing.
        const double speed = std::abs(motion_->to - motion_->from) * motion_->rate * std::exp(-motion_->rate * elapsed);
        touchCaughtMotion_ = speed > kCatchingSpeed;
        stopMotion();
    }
    tracking_ = true;
    dragging_ = swiping_ = false;
    touchStart_ = lastTouch_ = p;
    lastTouchTime_ = time;
    velocityY_ = 0;
    offsetAtTouchStart_ = contentOffset_;
}

void TableView::touchMoved(Point p, double time) {
    if (!tracking_) return;
    double dx = p.x - touchStart_.x, dy = p.y - touchStart_.y;
    if (!dragging_ && !swiping_) {
        // The first move beyond 10 points decides. A mostly vertical move starts a drag and a
        // mostly leftward one starts a swipe; rightward or small moves decide nothing yet.
        if (std::abs(dy) > kDragThreshold && std::abs(dy) >= std::abs(dx)) {
            dragging_ = true;
            hideActions();
        } else if (dx < -kDragThreshold && std::abs(dx) > std::abs(dy)) {
            swiping_ = true;
        }
    }
    if (dragging_) {
        layoutIfNeeded();
        // Past either end the content follows the finger, at most half the table's height.
        double limit = frame.height / 2;
        double y = offsetAtTouchStart_.y - dy;
        setOffsetY(std::clamp(y, -limit, maxOffsetFor(y) + limit));
        // The content's speed, smoothed over the last few moves.
        if (time > lastTouchTime_) velocityY_ = 0.8 * (-(p.y - lastTouch_.y) / (time - lastTouchTime_)) + 0.2 * velocityY_;
        if (delegate) delegate->scrollViewDidScroll(*this);
    } else if (swiping_ && -dx > kSwipeToReveal && revealedRow_ < 0) {
        revealActions(rowAtPoint(touchStart_));
    }
    lastTouch_ = p;
    lastTouchTime_ = time;
}

void TableView::settleIntoBounds() {
    double settled = std::clamp(contentOffset_.y, 0.0, maxOffsetFor(contentOffset_.y));
    if (settled != contentOffset_.y) {
        setOffsetY(settled);
        if (delegate) delegate->scrollViewDidScroll(*this);
    }
}

void TableView::touchEnded(Point p, double time) {
    if (!tracking_) return;
    tracking_ = false;
    if (dragging_) {
        dragging_ = false;
        // Where the content comes to rest: a flick's way on, within the content; from past an end
        // it springs back to that end. The delegate may choose another place, or turn the page.
        const double velocity = time - lastTouchTime_ > kStillBeforeRelease ? 0 : velocityY_;
        const double y = contentOffset_.y;
        const double coastTo = y + velocity / flickRate();
        // The bottom limit is measured out to the farther of the two places, so rows are measured
        // where a downward flick lands.
        Point target{0, std::clamp(coastTo, 0.0, maxOffsetFor(std::max(y, coastTo)))};
        const std::uint64_t changesBefore = contentChanges_;
        // Velocity is passed in points per millisecond; the delegate may change the target.
        if (delegate) delegate->scrollViewWillEndDragging(*this, {0, velocity / 1000}, target);
        if (contentChanges_ != changesBefore) return settleIntoBounds();  // new content, placed by the delegate
        const bool pastAnEnd = y < 0 || y > maxOffsetY();
        // From past an end the content moves back at kGlideRate; otherwise it coasts at the flick
        // rate.
        moveTo(std::clamp(target.y, 0.0, maxOffsetFor(target.y)), pastAnEnd ? kGlideRate : flickRate());
        return;
    }
    if (touchCaughtMotion_) return;
    if (swiping_) {
        swiping_ = false;
        return;
    }
    if (revealedRow_ >= 0) {
        // A tap on a revealed action performs it; any other tap only hides the actions.
        Rect rowRect = rectForRow(revealedRow_);
        double y = p.y + contentOffset_.y;
        // Actions lie leftward from the row's right edge, kActionWidth each, with index 0 the
        // rightmost. For example, with a width of 80, a tap 100 points left of the edge hits
        // action 1.
        int index = static_cast<int>((rowRect.maxX() - p.x) / kActionWidth);
        if (y >= rowRect.y && y < rowRect.maxY() && p.x <= rowRect.maxX() && index >= 0 &&
            index < static_cast<int>(revealedActions_.size())) {
            performRevealedAction(revealedActions_[index].title);
        } else {
            hideActions();
        }
        return;
    }
    int row = rowAtPoint(p);
    if (row < 0) return;
    // A tap on a selected row deselects it only in multiple selection; in single selection it does
    // nothing. Single selection deselects every other row, telling the delegate about each, before
    // selecting the new one.
    if (selectedRows_.count(row)) {
        if (!allowsMultipleSelection) return;
        deselectRow(row);
        if (delegate) delegate->didDeselectRowAt(*this, row);
    } else {
        if (!allowsMultipleSelection) {
            // A copy, because deselectRow erases from the set being walked.
            auto previous = selectedRows_;
            for (int r : previous) {
                deselectRow(r);
                if (delegate) delegate->didDeselectRowAt(*this, r);
            }
        }
        selectRow(row);
        if (delegate) delegate->didSelectRowAt(*this, row);
    }
}

void TableView::touchCancelled() {
    tracking_ = false;
    swiping_ = false;
    if (dragging_) {
        dragging_ = false;
        // A cancelled drag glides back within the content's bounds.
        moveTo(std::clamp(contentOffset_.y, 0.0, maxOffsetFor(contentOffset_.y)), kGlideRate);
    }
}

void TableView::describe(Value& out) const {
    View::describe(out);
    out["contentOffset"] = Value::array({contentOffset_.x, contentOffset_.y});
    out["contentSize"] = Value::array({contentSize().width, contentSize().height});
    out["rowCount"] = rowCount_;
    Value rows = Value::array();
    auto& table = const_cast<TableView&>(*this);  // describing configures rows out of view
    // Each row is described, including rows out of view, so describing configures and measures the
    // whole table.
    for (int row = 0; row < rowCount_; ++row) {
        Value cell;
        table.cellForRow(row)->describe(cell);
        rows.push_back(std::move(cell));
    }
    out["rows"] = std::move(rows);
    if (revealedRow_ >= 0) {
        Value actions = Value::array();
        for (auto& a : revealedActions_) actions.push_back(a.title);
        out["revealedActions"] = {{"row", revealedRow_}, {"titles", actions}};
    }
}

}  // namespace platform
