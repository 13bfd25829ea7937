/*
 * A test screen that records every input it receives into public vectors, so tests can replay
 * touches and keys and then read what arrived. `viewDidLoad` builds the view tree: a button that
 * counts taps, and a multi-selection table with a long-press recogniser, whose data source and
 * delegate is the screen itself. It also adds left and right edge-pan recognisers on the root
 * view. Table callbacks, gesture state changes, key commands and raw touches each append to their
 * own vector in arrival order.
 */
#pragma once
// A small screen used to check that both backends deliver input the same way: a button, a
// table with a long-press recogniser, edge pans on the root view, and a record of the raw
// touches that reach the screen.
#include <memory>
#include <string>
#include <vector>

#include "platform/gestures.h"
#include "platform/screen.h"
#include "platform/table_view.h"
#include "platform/view.h"

namespace probe {

using namespace platform;

// The screen is its own table data source and delegate, so each table callback lands in one of the
// vectors below.
class ProbeScreen : public Screen, public TableViewDataSource, public TableViewDelegate {
public:
    explicit ProbeScreen(Environment& env, int rows = 40) : Screen(env), rowCount(rows) {}

    // Layout in a 390 x 844 window.
    static constexpr Rect kButtonFrame{100, 20, 120, 44};
    // The table starts at y 120, below the button's frame, which ends at y 64.
    static constexpr Rect kTableFrame{40, 120, 310, 560};

    // Read by `numberOfRowsInSection`. Changes take effect on the next reload.
    int rowCount;
    int buttonTaps = 0;
    // Every state a recogniser reports is appended, so a test can check the exact sequence, such
    // as began, changed and ended.
    std::vector<GestureState> longPressStates, leftPanStates, rightPanStates;
    std::vector<int> selected, deselected;
    std::vector<std::string> rawTouches;  // "began x,y" ...
    std::vector<double> scrollOffsets;
    std::vector<double> endDragOffsets;
    std::vector<int> actionRows;
    std::vector<std::string> keyCommands;  // "Ctrl+F" ... as the screen received them
    bool takesKeys = true;                 // whether keyCommand reports the key as handled
    std::vector<MenuCommand> menu;         // what menuCommands offers

    Button* button = nullptr;
    TableView* table = nullptr;

    void viewDidLoad() override {
        View* root = view();
        root->backgroundColor = Color::white();
        button = root->addNew<Button>("button");
        button->frame = kButtonFrame;
        button->title = "Press";
        button->backgroundColor = Color::rgba(0, 0, 1, 1);
        button->action = [this] { ++buttonTaps; };
        table = root->addNew<TableView>("table");
        table->frame = kTableFrame;
        table->allowsMultipleSelection = true;
        table->dataSource = this;
        table->delegate = this;
        table->addGestureRecognizer(std::make_unique<LongPressGestureRecognizer>(
            [this](GestureRecognizer& g) { longPressStates.push_back(g.state()); }));
        root->addGestureRecognizer(std::make_unique<ScreenEdgePanGestureRecognizer>(
            ScreenEdge::left, [this](GestureRecognizer& g) { leftPanStates.push_back(g.state()); }));
        root->addGestureRecognizer(std::make_unique<ScreenEdgePanGestureRecognizer>(
            ScreenEdge::right, [this](GestureRecognizer& g) { rightPanStates.push_back(g.state()); }));
        // Reloading after the data source and delegate are set makes the table ask for rows right
        // away.
        table->reloadData();
    }

    int numberOfRowsInSection(TableView&, int) override { return rowCount; }
    TableCell& cellForRowAt(TableView& t, int row) override {
        TableCell& cell = t.dequeueReusableCell("cell", row);
        cell.textLabel.text = "Row " + std::to_string(row);
        // Rows use a shipped font name at 18 with unlimited lines, so row heights depend on the
        // laid-out text.
        cell.textLabel.font = {"Poppins-Regular", 18};
        cell.textLabel.numberOfLines = 0;
        return cell;
    }
    void didSelectRowAt(TableView&, int row) override { selected.push_back(row); }
    void didDeselectRowAt(TableView&, int row) override { deselected.push_back(row); }
    std::vector<RowAction> editActionsForRowAt(TableView&, int row) override {
        // Odd rows offer no actions. Even rows offer one, whose handler records the row it was
        // called with.
        if (row % 2) return {};
        return {RowAction{RowActionStyle::defaultStyle, "×", [this](int r) { actionRows.push_back(r); }}};
    }
    void scrollViewDidScroll(TableView& t) override { scrollOffsets.push_back(t.contentOffset().y); }
    // Only the current offset is recorded. The target is left unchanged, so deceleration goes
    // where the table would send it anyway.
    void scrollViewWillEndDragging(TableView& t, Point, Point& target) override {
        endDragOffsets.push_back(t.contentOffset().y);
    }

    std::vector<MenuCommand> menuCommands() const override { return menu; }
    // Every command is recorded, and the return value decides whether the key counts as handled.
    bool keyCommand(const KeyCommand& command) override {
        keyCommands.push_back(command.text());
        return takesKeys;
    }

    void touchesBegan(const TouchSet& t) override { record("began", t); }
    void touchesMoved(const TouchSet& t) override { record("moved", t); }
    void touchesEnded(const TouchSet& t) override { record("ended", t); }
    // A cancellation carries no coordinates, only the phase.
    void touchesCancelled(const TouchSet&) override { rawTouches.push_back("cancelled"); }

private:
    // Only the first touch of the set is recorded, with coordinates truncated to integers, for
    // example "began 160,42".
    void record(const char* phase, const TouchSet& t) {
        rawTouches.push_back(std::string(phase) + " " + std::to_string(static_cast<int>(t.at(0).location.x)) + "," +
                             std::to_string(static_cast<int>(t.at(0).location.y)));
    }
};

}  // namespace probe
