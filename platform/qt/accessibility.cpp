/*
 * Exposes the platform's view tree to Qt's accessibility framework. A factory installed once makes
 * a WindowAccessible for each WindowWidget. That interface presents the root views of the shown
 * screens as its children, and it hands out ViewAccessible and RowAccessible interfaces, cached by
 * view pointer or by table and row, and registered with QAccessible so that repeated queries get
 * the same object. ViewAccessible turns the kind of a view into a role, name, value and state, and
 * descends through visible subviews; a table shows its rows instead of its subviews. Every
 * interface checks isValid against the tree shown now before it answers, and a press becomes a
 * touch down and up on the window.
 */
#include "platform/qt/accessibility.h"

#include <QAccessible>
#include <algorithm>
#include <QWidget>
#include <functional>

#include "platform/screen.h"
#include "platform/table_view.h"
#include "platform/view.h"
#include "platform/qt/window_widget.h"

namespace lectio::qt {

namespace {

using platform::View;

// A hidden view, or one with alpha under 0.01, is absent for the reader, and so is everything
// inside it.
bool isVisible(const View& v) { return !v.hidden && v.alpha >= 0.01; }

// The children a screen reader sees: visible subviews; an image inside a button is part of the
// button, and a table's children are its rows (RowAccessible), not views.
std::vector<View*> accessibleChildren(const View& view) {
    std::vector<View*> out;
    // Buttons and tables return no view children here; a table's children come from its rows,
    // counted in ViewAccessible::childCount.
    if (dynamic_cast<const platform::Button*>(&view) || dynamic_cast<const platform::TableView*>(&view)) return out;
    for (const auto& child : view.subviews())
        if (isVisible(*child)) out.push_back(child.get());
    return out;
}

const std::string& ownText(const View& view) {
    // The function returns a reference, so a static empty string serves when a view has no text. A
    // non-empty accessibility label takes precedence over the text of each kind of view.
    static const std::string none;
    if (!view.accessibilityLabel.empty()) return view.accessibilityLabel;
    if (auto* label = dynamic_cast<const platform::Label*>(&view)) return label->text;
    if (auto* button = dynamic_cast<const platform::Button*>(&view)) return button->title;
    // A text field is named by its placeholder; its typed text is reported as the Value in
    // ViewAccessible::text.
    if (auto* field = dynamic_cast<const platform::TextField*>(&view)) return field->placeholder;
    if (auto* text = dynamic_cast<const platform::TextView*>(&view)) return text->text;
    return none;
}

// A tap at `point` through the same path as the mouse: recognisers, controls, rows.
void tapAt(const WindowAccessible& window, platform::Point point) {
    // A touch down followed by a touch up at the same point goes through the window's tap
    // handling. update() then asks the widget to repaint.
    platform::Window& w = window.windowWidget()->window();
    w.touchDown(point);
    w.touchUp(point);
    window.windowWidget()->update();
}

bool canTap(const WindowAccessible& window) {
    platform::Window& w = window.windowWidget()->window();
    // No press is made while a touch is already down or while an alert is showing.
    return !w.isTouchDown() && !w.currentAlert();
}

QRect globalRect(const WindowAccessible& window, platform::Point topLeft, platform::Size size) {
    // Qt expects rectangles in global screen coordinates, so the window point is mapped through
    // the widget. The size is truncated to whole pixels.
    QPoint global = window.windowWidget()->mapToGlobal(QPointF(topLeft.x, topLeft.y)).toPoint();
    return {global, QSize(static_cast<int>(size.width), static_cast<int>(size.height))};
}

// The row of one of `table`'s row interfaces, or -1 (defined with RowAccessible below).
int rowOf(const platform::TableView* table, const QAccessibleInterface* child);

class ViewAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    // The interface stays cached after its view leaves the screen, so every member calls isValid
    // first. isValid only compares the pointer against the shown tree and never dereferences it.
    ViewAccessible(const WindowAccessible& window, View* view) : window_(window), view_(view) {}

    bool isValid() const override { return window_.isShown(view_); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return window_.window(); }

    QAccessibleInterface* parent() const override {
        if (!isValid()) return nullptr;
        // The root view of a shown screen has the window interface as its parent; any other view
        // has its superview's interface.
        for (View* root : window_.shownRoots())
            if (root == view_) return const_cast<WindowAccessible*>(&window_);
        return window_.interfaceFor(view_->superview());
    }
    int childCount() const override {
        if (!isValid()) return 0;
        // Only section 0 is exposed, with one child per row, whether or not the row is on screen.
        if (auto* table = asTable()) return table->numberOfRowsInSection(0);
        return static_cast<int>(accessibleChildren(*view_).size());
    }
    QAccessibleInterface* child(int index) const override {
        if (!isValid() || index < 0) return nullptr;
        if (auto* table = asTable())
            return index < table->numberOfRowsInSection(0) ? window_.interfaceForRow(table, index) : nullptr;
        auto children = accessibleChildren(*view_);
        return index < static_cast<int>(children.size()) ? window_.interfaceFor(children[index]) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (!isValid() || !child) return -1;
        if (auto* table = asTable()) return rowOf(table, child);
        auto children = accessibleChildren(*view_);
        for (int i = 0; i < static_cast<int>(children.size()); ++i)
            if (window_.interfaceFor(children[i]) == child) return i;
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        if (auto* table = asTable()) {
            // The row under the point, without going through every row of a long list.
            if (!isValid()) return nullptr;
            // Qt passes global coordinates. They are mapped to the widget and then into the table,
            // and a negative row means that no row is under the point.
            const QPoint local = window_.windowWidget()->mapFromGlobal(QPoint(x, y));
            const platform::Point p = table->convertFromWindow({static_cast<double>(local.x()), static_cast<double>(local.y())});
            const int row = table->rowAtPoint(p);
            return row >= 0 ? window_.interfaceForRow(table, row) : nullptr;
        }
        // For other views, each child's rect is tested in order, and the first one containing the
        // point is returned.
        for (int i = 0, n = childCount(); i < n; ++i)
            if (QAccessibleInterface* c = child(i); c && c->rect().contains(x, y)) return c;
        return nullptr;
    }

    QString text(QAccessible::Text t) const override {
        if (!isValid()) return {};
        if (t == QAccessible::Name) return QString::fromStdString(ownText(*view_));
        if (t == QAccessible::Value) {
            if (auto* field = dynamic_cast<const platform::TextField*>(view_))
                return QString::fromStdString(field->displayText());  // a bullet per character of a password
        }
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override {
        if (!isValid()) return {};
        platform::Rect r = view_->frame;
        // frame is in superview coordinates, so its origin is converted to window coordinates
        // through the superview. A view without a superview is taken as being in window
        // coordinates already.
        platform::Point topLeft = view_->superview() ? view_->superview()->convertToWindow({r.x, r.y}) : platform::Point{r.x, r.y};
        return globalRect(window_, topLeft, {r.width, r.height});
    }

    QAccessible::Role role() const override {
        if (!isValid()) return QAccessible::NoRole;
        if (dynamic_cast<const platform::Button*>(view_)) return QAccessible::Button;
        if (dynamic_cast<const platform::TableView*>(view_)) return QAccessible::List;
        if (dynamic_cast<const platform::TextField*>(view_)) return QAccessible::EditableText;
        if (dynamic_cast<const platform::Label*>(view_) || dynamic_cast<const platform::TextView*>(view_))
            return QAccessible::StaticText;
        if (dynamic_cast<const platform::ImageView*>(view_)) return QAccessible::Graphic;
        return QAccessible::Grouping;
    }

    QAccessible::State state() const override {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        if (auto* field = dynamic_cast<const platform::TextField*>(view_)) {
            s.focusable = true;
            s.focused = field->isFirstResponder();
            s.passwordEdit = field->secureTextEntry;
        }
        if (auto* button = dynamic_cast<const platform::Button*>(view_); button && button->acceptsKeyboardFocus) {
            s.focusable = true;
            // Focus for a button comes from the window's own focusedButton, not from Qt's focus.
            s.focused = window_.windowWidget()->window().focusedButton() == button;
        }
        // Only a button reports disabled when interaction is off; other views leave disabled
        // false.
        if (!view_->userInteractionEnabled) s.disabled = dynamic_cast<const platform::Button*>(view_) != nullptr;
        if (auto* table = asTable()) s.multiSelectable = table->allowsMultipleSelection;
        return s;
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        // The action interface is offered only for a button that is still shown, so a reader sees
        // no press on any other view.
        return type == QAccessible::ActionInterface && isPressable() ? static_cast<QAccessibleActionInterface*>(this)
                                                                       : nullptr;
    }

    QStringList actionNames() const override {
        return isPressable() ? QStringList{QAccessibleActionInterface::pressAction()} : QStringList{};
    }
    void doAction(const QString& name) override {
        if (name != QAccessibleActionInterface::pressAction() || !isPressable() || !isValid() || !canTap(window_)) return;
        // The tap lands at the centre of the view; a 100x40 button is tapped at (50, 20) in its
        // own coordinates, then converted to window coordinates.
        tapAt(window_, view_->convertToWindow({view_->frame.width / 2, view_->frame.height / 2}));
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    bool isPressable() const { return isValid() && dynamic_cast<const platform::Button*>(view_); }
    platform::TableView* asTable() const { return dynamic_cast<platform::TableView*>(view_); }

    const WindowAccessible& window_;
    View* view_;
};

// A row of a table, whether or not it is in view: its text and selection as the data source
// gives them, where it is (or would be) on screen, and a press that scrolls it into view and taps it.
class RowAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    RowAccessible(const WindowAccessible& window, platform::TableView* table, int row)
        : window_(window), table_(table), row_(row) {}

    // The row must still exist, so when the data source shrinks, cached interfaces for rows past
    // the new end become invalid.
    bool isValid() const override { return window_.isShown(table_) && row_ < table_->numberOfRowsInSection(0); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return window_.window(); }
    QAccessibleInterface* parent() const override { return isValid() ? window_.interfaceFor(table_) : nullptr; }
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QString text(QAccessible::Text t) const override {
        if (!isValid() || t != QAccessible::Name) return {};
        const platform::TableCell* cell = table_->cellForRow(row_);
        // There is no name when the table gives no cell for the row.
        if (!cell) return {};
        // A parallel text is read after the row's own.
        std::string name = cell->textLabel.text;
        if (cell->showsDetailText && !cell->detailTextLabel.text.empty()) name += "\n" + cell->detailTextLabel.text;
        return QString::fromStdString(name);
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override {
        if (!isValid()) return {};
        const platform::Rect r = table_->rectForRow(row_);
        // rectForRow is in content coordinates. Subtracting the scroll offset places the row in
        // the table's frame, which can lie outside the visible area for a row out of view.
        return globalRect(window_, table_->convertToWindow({r.x, r.y - table_->contentOffset().y}), {r.width, r.height});
    }
    QAccessible::Role role() const override { return isValid() ? QAccessible::ListItem : QAccessible::NoRole; }
    QAccessible::State state() const override {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        s.selectable = true;
        s.multiSelectable = true;
        // Selection is read from the table's selectedRows, so it follows taps as well as the
        // reader's presses.
        s.selected = table_->selectedRows().count(row_) > 0;
        s.focusable = false;
        return s;
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface && isValid() ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }
    QStringList actionNames() const override {
        return isValid() ? QStringList{QAccessibleActionInterface::pressAction()} : QStringList{};
    }
    void doAction(const QString& name) override {
        if (name != QAccessibleActionInterface::pressAction() || !isValid() || !canTap(window_)) return;
        // A row out of sight is brought to the top of its table before it is tapped.
        platform::Rect r = table_->rectForRow(row_);
        const double top = r.y - table_->contentOffset().y;
        // With a table 500 points high scrolled to 300, a row at content y 900 has its top at 600,
        // below the bottom, so it is scrolled to the top. A row at 350 has its top at 50 and is
        // tapped where it is.
        if (top < 0 || top + r.height > table_->frame.height) table_->scrollToRowAtTop(row_);
        r = table_->rectForRow(row_);
        // The tap point is clamped into the table's visible height, so it stays on the table even
        // if the row's centre is still outside it after scrolling.
        const double y = std::clamp(r.y + r.height / 2 - table_->contentOffset().y, 0.0, table_->frame.height - 1);
        tapAt(window_, table_->convertToWindow({r.x + r.width / 2, y}));
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

    platform::TableView* table() const { return table_; }
    int row() const { return row_; }

private:
    const WindowAccessible& window_;
    platform::TableView* table_;
    int row_;
};

int rowOf(const platform::TableView* table, const QAccessibleInterface* child) {
    auto* row = dynamic_cast<const RowAccessible*>(child);
    // Only a RowAccessible of this same table gives its row; any other interface gives -1.
    return row && row->table() == table ? row->row() : -1;
}

QAccessibleInterface* viewTreeFactory(const QString&, QObject* object) {
    // Qt asks the factory about each object; returning nullptr for anything other than a window
    // widget leaves that object to Qt's other factories and its defaults.
    if (auto* widget = dynamic_cast<WindowWidget*>(object)) return new WindowAccessible(widget);
    return nullptr;
}

}  // namespace

void installViewAccessibility() {
    // The flag makes sure the factory is installed only once, however often this function is
    // called.
    static bool installed = false;
    if (installed) return;
    installed = true;
    QAccessible::installFactory(viewTreeFactory);
}

WindowAccessible::WindowAccessible(WindowWidget* widget) : QAccessibleWidget(widget, QAccessible::Window) {}

WindowAccessible::~WindowAccessible() {
    // The cached view and row interfaces were registered with QAccessible, so they are deleted
    // through it by id when the window's interface goes.
    for (QAccessible::Id id : std::as_const(ids_)) QAccessible::deleteAccessibleInterface(id);
    for (QAccessible::Id id : std::as_const(rowIds_)) QAccessible::deleteAccessibleInterface(id);
}

WindowWidget* WindowAccessible::windowWidget() const { return static_cast<WindowWidget*>(widget()); }

std::vector<platform::View*> WindowAccessible::shownRoots() const {
    std::vector<platform::View*> roots;
    platform::Window& w = windowWidget()->window();
    // As painted: from the last full-screen screen up; only the top one takes input, but a
    // reader may read what is shown beneath a sheet.
    platform::Screen* bottom = w.rootScreen();
    for (platform::Screen* s = bottom; s && !s->isBeingDismissed(); s = s->presentedScreen())
        if (s->modalPresentationStyle == platform::ModalPresentationStyle::fullScreen) bottom = s;
    // The second pass collects views from that screen up to the topmost presented screen, stopping
    // at one being dismissed, and skips screens whose view is not loaded. For example, a root
    // screen, a full-screen screen A and a sheet B above A give the views of A and B.
    for (platform::Screen* s = bottom; s && !s->isBeingDismissed(); s = s->presentedScreen())
        if (s->isViewLoaded()) roots.push_back(s->view());
    return roots;
}

bool WindowAccessible::isShown(const platform::View* view) const {
    if (!view) return false;
    // The walk follows the same children a reader sees, so a view inside a button, inside a table
    // or in a hidden subtree counts as not shown. The whole tree is walked on each call.
    std::function<bool(const platform::View&)> contains = [&](const platform::View& v) {
        if (&v == view) return true;
        for (platform::View* c : accessibleChildren(v))
            if (contains(*c)) return true;
        return false;
    };
    for (platform::View* root : shownRoots())
        if (contains(*root)) return true;
    return false;
}

QAccessibleInterface* WindowAccessible::interfaceForRow(platform::TableView* table, int row) const {
    if (!table || row < 0) return nullptr;
    const RowKey key{table, row};
    auto it = rowIds_.find(key);
    if (it != rowIds_.end())
        if (QAccessibleInterface* existing = QAccessible::accessibleInterface(*it)) return existing;
    auto* created = new RowAccessible(*this, table, row);
    // The interface is keyed by table and row, so the same row keeps a single interface across
    // queries while it stays registered.
    rowIds_.insert(key, QAccessible::registerAccessibleInterface(created));
    return created;
}

QAccessibleInterface* WindowAccessible::interfaceFor(platform::View* view) const {
    if (!view) return nullptr;
    auto it = ids_.find(view);
    if (it != ids_.end())
        if (QAccessibleInterface* existing = QAccessible::accessibleInterface(*it)) return existing;
    auto* created = new ViewAccessible(*this, view);
    ids_.insert(view, QAccessible::registerAccessibleInterface(created));
    return created;
}

int WindowAccessible::childCount() const { return static_cast<int>(shownRoots().size()); }

QAccessibleInterface* WindowAccessible::child(int index) const {
    auto roots = shownRoots();
    return index >= 0 && index < static_cast<int>(roots.size()) ? interfaceFor(roots[index]) : nullptr;
}

int WindowAccessible::indexOfChild(const QAccessibleInterface* child) const {
    auto roots = shownRoots();
    for (int i = 0; i < static_cast<int>(roots.size()); ++i)
        if (interfaceFor(roots[i]) == child) return i;
    return -1;
}

QAccessibleInterface* WindowAccessible::childAt(int x, int y) const {
    auto roots = shownRoots();
    // Roots are searched from the top screen down, so a sheet is hit before the screen beneath it.
    for (auto it = roots.rbegin(); it != roots.rend(); ++it)
        if (QAccessibleInterface* c = interfaceFor(*it); c && c->rect().contains(x, y)) return c;
    return nullptr;
}

}  // namespace lectio::qt
