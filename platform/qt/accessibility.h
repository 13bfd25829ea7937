#pragma once
// Screen readers see the painted view tree through Qt's accessibility interfaces: the window's
// shown screens, and in them the visible labels (static text), buttons (press), the table with
// its rows (list items, selected or not, every row of the list whether in view or not), text
// fields and text views, each with its text.
// Invisible views (hidden, transparent overlays) are left out with everything inside them.
// A button's press action is a tap at its centre through the Window, as a click would be.
#include <QAccessibleWidget>
#include <QHash>

namespace platform {
class View;
class TableView;
}

namespace lectio::qt {

class WindowWidget;

// Makes Qt ask for the view tree of every WindowWidget; call once (repeat calls do nothing).
void installViewAccessibility();

class WindowAccessible final : public QAccessibleWidget {
public:
    explicit WindowAccessible(WindowWidget* widget);
    ~WindowAccessible() override;

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;

    WindowWidget* windowWidget() const;
    // The one interface of a view (made on first use), or nullptr for none.
    QAccessibleInterface* interfaceFor(platform::View* view) const;
    // The one interface of a table's row (made on first use).
    QAccessibleInterface* interfaceForRow(platform::TableView* table, int row) const;
    // Whether `view` is among the views shown now.
    bool isShown(const platform::View* view) const;
    // The views of the shown screens that a screen reader sees, in order.
    std::vector<platform::View*> shownRoots() const;

private:
    mutable QHash<const platform::View*, QAccessible::Id> ids_;
    using RowKey = QPair<const platform::View*, int>;
    mutable QHash<RowKey, QAccessible::Id> rowIds_;
};

}  // namespace lectio::qt
