// Screen readers see the painted view tree: roles and texts of labels, buttons and rows, where
// they are on screen, the selection, a press that acts as a tap, and nothing of what is hidden
// or gone.
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <functional>

#include "qt_window_fixture.h"

namespace qttest {
namespace {

// Looks things up in Qt's accessibility tree, starting from the widget's own interface.
struct QtAccessibility : QtWindowFixture {
    QAccessibleInterface* windowInterface() { return QAccessible::queryAccessibleInterface(widget.get()); }

    // Depth-first: the first interface with this role and name.
    QAccessibleInterface* find(QAccessible::Role role, const QString& name) {
        // Held in std::function so the lambda can call itself. This is a pre-order search that
        // returns the first match and treats a null child as a dead end.
        std::function<QAccessibleInterface*(QAccessibleInterface*)> walk = [&](QAccessibleInterface* i) -> QAccessibleInterface* {
            if (!i) return nullptr;
            if (i->role() == role && i->text(QAccessible::Name) == name) return i;
            for (int c = 0; c < i->childCount(); ++c)
                if (QAccessibleInterface* found = walk(i->child(c))) return found;
            return nullptr;
        };
        return walk(windowInterface());
    }
};

// Adds a label and an image button whose only text is its accessibility label. Each expected
// element must be found, valid, and listed by its parent, so the tree can be walked both ways. The
// list's 40 children match the probe's rows.
TEST_F(QtAccessibility, LabelsButtonsAndRowsAreExposedWithTheirText) {
    Label* label = screen->view()->addNew<Label>("caption");
    label->frame = {40, 70, 200, 30};
    label->text = "Genesis 1:1";
    Button* image = screen->view()->addNew<Button>("imageButton");
    image->frame = {250, 70, 44, 44};
    image->accessibilityLabel = "Random verse";
    widget->update();

    ASSERT_NE(windowInterface(), nullptr);
    EXPECT_EQ(windowInterface()->role(), QAccessible::Window);
    const struct {
        QAccessible::Role role;
        const char* name;
    } expected[] = {
        {QAccessible::Button, "Press"},
        {QAccessible::StaticText, "Genesis 1:1"},
        {QAccessible::Button, "Random verse"},
        {QAccessible::ListItem, "Row 0"},
        {QAccessible::ListItem, "Row 39"},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.name);
        QAccessibleInterface* i = find(e.role, e.name);
        ASSERT_NE(i, nullptr);
        EXPECT_TRUE(i->isValid());
        ASSERT_NE(i->parent(), nullptr);
        EXPECT_GE(i->parent()->indexOfChild(i), 0) << "reachable both ways";
    }
    QAccessibleInterface* list = find(QAccessible::List, "");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->childCount(), 40);

    // On screen where it is painted, in global coordinates.
    QAccessibleInterface* button = find(QAccessible::Button, "Press");
    QRect expectedRect(widget->mapToGlobal(QPoint(100, 20)), QSize(120, 44));
    EXPECT_EQ(button->rect(), expectedRect);
    // The table has not scrolled, so row 1's top-left is the table frame's origin plus the row's
    // rect, mapped to global.
    QAccessibleInterface* row1 = list->child(1);
    const Rect r1 = screen->table->rectForRow(1);
    EXPECT_EQ(row1->rect().topLeft(),
              widget->mapToGlobal(QPoint(static_cast<int>(ProbeScreen::kTableFrame.x + r1.x),
                                         static_cast<int>(ProbeScreen::kTableFrame.y + r1.y))));
}

// The press action on the button counts as a tap. On row 2 it selects the row and sets the
// selected state.
TEST_F(QtAccessibility, PressActsAsATapAndRowsReportTheirSelection) {
    QAccessibleInterface* button = find(QAccessible::Button, "Press");
    ASSERT_NE(button, nullptr);
    ASSERT_NE(button->actionInterface(), nullptr);
    EXPECT_TRUE(button->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(screen->buttonTaps, 1);

    QAccessibleInterface* row = find(QAccessible::ListItem, "Row 2");
    ASSERT_NE(row, nullptr);
    EXPECT_FALSE(row->state().selected);
    row->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(screen->selected, std::vector<int>{2});
    EXPECT_TRUE(row->state().selected);

    // A row out of sight is scrolled to before it is tapped.
    QAccessibleInterface* last = find(QAccessible::ListItem, "Row 39");
    // Row 2 stays selected, so selected becomes {2, 39}. The offset above 0 shows the table
    // scrolled to reach row 39.
    last->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(screen->selected, (std::vector<int>{2, 39}));
    EXPECT_GT(screen->table->contentOffset().y, 0);

    screen->view()->addNew<Label>("caption")->text = "Caption";
    QAccessibleInterface* caption = find(QAccessible::StaticText, "Caption");
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->actionInterface(), nullptr) << "labels have no actions";
}

// The table has 100000 rows but fewer than 40 cells, yet the list reports one child per row. Row
// 99999's index and parent round-trip, and its press action scrolls the row in and selects it.
TEST_F(QtAccessibility, EveryRowOfALongListIsReachableThoughOnlyThoseInViewHaveCells) {
    screen->rowCount = 100000;
    screen->table->reloadData();
    screen->table->layoutIfNeeded();
    QAccessibleInterface* list = find(QAccessible::List, "");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->childCount(), 100000);
    EXPECT_LT(screen->table->cellsInView().size(), 40u);

    QAccessibleInterface* last = list->child(99999);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->text(QAccessible::Name), "Row 99999");
    EXPECT_EQ(list->indexOfChild(last), 99999);
    EXPECT_EQ(last->parent(), list);
    last->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(screen->selected, std::vector<int>{99999}) << "scrolled into view and tapped";
    EXPECT_TRUE(last->state().selected);

    // The row under a point, found where the list is scrolled to.
    const Rect r = screen->table->rectForRow(99998);
    // Table frame top plus the row's top minus the scroll offset, plus half the row height, gives
    // the middle of row 99998 as painted. childAt takes global coordinates, hence mapToGlobal.
    const double y = ProbeScreen::kTableFrame.y + r.y - screen->table->contentOffset().y + r.height / 2;
    QAccessibleInterface* under = list->childAt(widget->mapToGlobal(QPoint(200, static_cast<int>(y))).x(),
                                                widget->mapToGlobal(QPoint(200, static_cast<int>(y))).y());
    ASSERT_NE(under, nullptr);
    EXPECT_EQ(under->text(QAccessible::Name), "Row 99998");

    // Reloading with 3 rows leaves the interface for row 99999 pointing at a row that no longer
    // exists.
    screen->rowCount = 3;
    screen->table->reloadData();
    EXPECT_FALSE(last->isValid()) << "a row the list no longer has";
}

// An alpha of 0 keeps the label out of the tree, and an alpha of 1 brings it in. Hiding the view
// afterwards invalidates the interface already handed out: it has an empty name and no parent.
TEST_F(QtAccessibility, HiddenAndRemovedViewsAreNotExposed) {
    Label* overlay = screen->view()->addNew<Label>("overlay");
    overlay->text = "Picker";
    overlay->alpha = 0;
    EXPECT_EQ(find(QAccessible::StaticText, "Picker"), nullptr) << "a transparent overlay is not read";
    overlay->alpha = 1;
    QAccessibleInterface* shown = find(QAccessible::StaticText, "Picker");
    ASSERT_NE(shown, nullptr);
    overlay->hidden = true;
    EXPECT_FALSE(shown->isValid());
    EXPECT_EQ(shown->text(QAccessible::Name), "") << "an interface whose view went says nothing";
    EXPECT_EQ(shown->parent(), nullptr);
}

}  // namespace
}  // namespace qttest
