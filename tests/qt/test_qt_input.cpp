// Mouse, wheel and key events on the real window reach buttons, tables, recognisers, the
// alert and the focused field as the same touches do headless.
#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethodEvent>

#include "qt_window_fixture.h"

#include <QMenu>

#include "platform/qt/alert_box.h"

namespace qttest {
namespace {

using QtInput = QtWindowFixture;

// Mirrors the headless button test. The click holds the button for 0.05 s, and the drag releases
// at (380, 800), far from the button.
TEST_F(QtInput, ClickRunsAButtonsActionButNotWhenReleasedFarAway) {
    click(ProbeScreen::kButtonFrame.center());
    EXPECT_EQ(screen->buttonTaps, 1);
    drag(ProbeScreen::kButtonFrame.center(), {380, 800});
    EXPECT_EQ(screen->buttonTaps, 1);
    EXPECT_TRUE(screen->rawTouches.empty()) << "a control keeps its own touches";
}

// A right press, a right release and a move with no button held give no tap, no raw touch and no
// touch down. Only the left button acts as a finger.
TEST_F(QtInput, OnlyTheLeftButtonTouches) {
    press(ProbeScreen::kButtonFrame.center(), Qt::RightButton);
    release(ProbeScreen::kButtonFrame.center(), Qt::RightButton);
    move({200, 760}, Qt::NoButton);
    EXPECT_EQ(screen->buttonTaps, 0);
    EXPECT_TRUE(screen->rawTouches.empty());
    EXPECT_FALSE(widget->window().isTouchDown());
}

// The click's 0.05 s hold is far below the long-press delay, so two clicks select and then
// deselect row 0 with no long press.
TEST_F(QtInput, ClickSelectsARowAndASecondClickDeselectsIt) {
    Point row0 = inTable(100, 10);
    click(row0);
    EXPECT_EQ(screen->table->selectedRows(), std::set<int>{0});
    click(row0);
    EXPECT_EQ(screen->selected, std::vector<int>{0});
    EXPECT_EQ(screen->deselected, std::vector<int>{0});
    EXPECT_TRUE(screen->table->selectedRows().empty());
    EXPECT_TRUE(screen->longPressStates.empty());
}

// The same threshold as headless: still nothing at 0.49 s, begun at 0.51 s. advance's 10 ms slices
// let the timer fire at its moment.
TEST_F(QtInput, HoldingTheButtonStillHalfASecondIsALongPress) {
    Point p = inTable(100, 200);
    press(p);
    advance(0.49);
    EXPECT_TRUE(screen->longPressStates.empty());
    advance(0.02);
    move({p.x + 40, p.y + 40});
    release({p.x + 40, p.y + 40});
    EXPECT_EQ(screen->longPressStates,
              (std::vector<GestureState>{GestureState::began, GestureState::changed, GestureState::ended}));
    EXPECT_TRUE(screen->selected.empty());
}

// The drag moves up 200 points over 0.3 s in 10 moves. The last scroll callback reports the same
// 200, and the drag selects no row.
TEST_F(QtInput, DraggingATableScrollsIt) {
    drag(inTable(100, 400), inTable(100, 200));
    EXPECT_NEAR(screen->table->contentOffset().y, 200, 0.5);
    ASSERT_FALSE(screen->scrollOffsets.empty());
    EXPECT_NEAR(screen->scrollOffsets.back(), 200, 0.5);
    EXPECT_TRUE(screen->selected.empty()) << "a drag is no tap";
}

// Beyond the headless checks, this also requires the second pan state to be changed, so at least
// one move was reported between began and ended.
TEST_F(QtInput, ADragFromTheLeftEdgeIsTheLeftEdgePan) {
    drag({3, 700}, {150, 705});
    ASSERT_GE(screen->leftPanStates.size(), 3u);
    EXPECT_EQ(screen->leftPanStates.front(), GestureState::began);
    EXPECT_EQ(screen->leftPanStates[1], GestureState::changed);
    EXPECT_EQ(screen->leftPanStates.back(), GestureState::ended);
    EXPECT_TRUE(screen->rightPanStates.empty());
    EXPECT_EQ(screen->rawTouches.back(), "cancelled") << "the pan took the touch from the screen";

    drag({387, 300}, {200, 300});
    ASSERT_FALSE(screen->rightPanStates.empty());
    EXPECT_EQ(screen->rightPanStates.back(), GestureState::ended);

    auto before = screen->leftPanStates.size();
    drag({60, 700}, {250, 700});
    EXPECT_EQ(screen->leftPanStates.size(), before) << "a drag away from the edge is no edge pan";
}

// One notch of −120 raises the offset by kWheelStep, gliding over later frames rather than
// jumping. Two quick notches after the first glide bring the target to three steps in all. Large
// deltas clamp to 0 at the top and to the maximum at the bottom.
TEST_F(QtInput, TheWheelGlidesTheTableUnderTheCursorWithinItsContent) {
    wheel(inTable(100, 100), -120);  // one notch towards the reader: content moves up
    EXPECT_EQ(screen->table->contentOffset().y, 0) << "the glide starts on the next frame";
    advance(0.05);
    EXPECT_GT(screen->table->contentOffset().y, 0);
    EXPECT_LT(screen->table->contentOffset().y, lectio::qt::WindowWidget::kWheelStep);
    advance(0.5);
    EXPECT_NEAR(screen->table->contentOffset().y, lectio::qt::WindowWidget::kWheelStep, 0.01);
    EXPECT_GE(screen->scrollOffsets.size(), 3u) << "the delegate hears of every step";

    wheel(inTable(100, 100), -120);
    wheel(inTable(100, 100), -120);  // quick notches add up
    advance(0.5);
    EXPECT_NEAR(screen->table->contentOffset().y, 3 * lectio::qt::WindowWidget::kWheelStep, 0.01);

    wheel(inTable(100, 100), 120 * 10);  // far past the top
    advance(0.5);
    EXPECT_EQ(screen->table->contentOffset().y, 0);

    wheel(inTable(100, 100), -120 * 1000);  // far past the bottom
    advance(0.5);
    // The largest offset is the content height minus the table's visible height.
    double maxOffset = screen->table->contentSize().height - ProbeScreen::kTableFrame.height;
    EXPECT_NEAR(screen->table->contentOffset().y, maxOffset, 0.01);

    auto heard = screen->scrollOffsets.size();
    // A notch over the button, outside the table, and a notch at the bottom both move nothing, so
    // no further scroll callbacks are heard.
    wheel(ProbeScreen::kButtonFrame.center(), -120);
    wheel(inTable(100, 100), -120);  // already at the bottom: nothing moves
    advance(0.5);
    EXPECT_EQ(screen->scrollOffsets.size(), heard);
    EXPECT_NEAR(screen->table->contentOffset().y, maxOffset, 0.01);
}

// Five −20 px updates move the content by 5 × 20 = 100 immediately. Their timestamps are 16 ms
// apart, so 20 px per 16 ms is 1250 px/s, and the stroke coasts some hundreds of pixels after
// ScrollEnd.
TEST_F(QtInput, ATouchpadStrokeMovesAtOnceAndCoastsOnWhenLetGoMoving) {
    const Point p = inTable(100, 100);
    touchpad(p, 0, Qt::ScrollBegin, 1000);
    for (int i = 1; i <= 5; ++i) touchpad(p, -20, Qt::ScrollUpdate, 1000 + 16 * i);  // 20 px a frame
    EXPECT_NEAR(screen->table->contentOffset().y, 100, 0.01) << "pixels move the content at once";
    touchpad(p, 0, Qt::ScrollEnd, 1000 + 16 * 6);
    advance(5);
    const double coasted = screen->table->contentOffset().y;
    EXPECT_GT(coasted, 300) << "a stroke of about 1250 px/s coasts on for some hundreds of pixels";
    EXPECT_LT(coasted, 1000);
    advance(1);
    EXPECT_NEAR(screen->table->contentOffset().y, coasted, 1) << "and comes to rest";

    // Fingers that rested before lifting: no coasting.
    touchpad(p, 0, Qt::ScrollBegin, 9000);
    touchpad(p, -20, Qt::ScrollUpdate, 9016);
    touchpad(p, -20, Qt::ScrollUpdate, 9032);
    touchpad(p, 0, Qt::ScrollEnd, 9400);
    advance(2);
    EXPECT_NEAR(screen->table->contentOffset().y, coasted + 40, 0.01);
}

// The text view holds 30 lines in a 300 by 100 frame, and (100, 720) lies inside it. Unlike the
// table, one notch moves it at once by exactly kWheelStep. Its bottom is the measured text height
// at width 300 minus the 100-point frame.
TEST_F(QtInput, TheWheelScrollsATextViewWithinItsText) {
    TextView* text = screen->view()->addNew<TextView>("text");
    text->frame = {40, 690, 300, 100};
    for (int i = 1; i <= 30; ++i) text->text += "Line " + std::to_string(i) + "\n";
    wheel({100, 720}, -120);
    EXPECT_NEAR(text->contentOffset.y, lectio::qt::WindowWidget::kWheelStep, 0.01);
    wheel({100, 720}, -120 * 1000);
    double bottom = textMeasurer.measure(text->text, text->font, 300, 0).height - 100;
    EXPECT_NEAR(text->contentOffset.y, bottom, 0.01);
    wheel({100, 720}, 120 * 1000);
    EXPECT_EQ(text->contentOffset.y, 0);
}

// While the alert is up, the click on the screen's button is swallowed. layoutAlertBox gives the
// buttons' rects in widget coordinates at the widget's size, and buttons[1] is the second action,
// "OK".
TEST_F(QtInput, AnAlertSwallowsClicksUntilOneOfItsButtonsIsClicked) {
    int ok = 0, cancel = 0;
    screen->presentAlert(makeAlert("!", "message",
                                   {{"Cancel", AlertActionStyle::cancel, [&] { ++cancel; }},
                                    {"OK", AlertActionStyle::defaultStyle, [&] { ++ok; }}}));
    click(ProbeScreen::kButtonFrame.center());
    EXPECT_EQ(screen->buttonTaps, 0);
    ASSERT_NE(widget->window().currentAlert(), nullptr);

    auto layout = lectio::qt::layoutAlertBox(*widget->window().currentAlert(), QSizeF(widget->size()));
    ASSERT_EQ(layout.buttons.size(), 2u);
    QPointF okCentre = layout.buttons[1].center();
    // A press on one button released on the other chooses nothing.
    press({layout.buttons[0].center().x(), layout.buttons[0].center().y()});
    release({okCentre.x(), okCentre.y()});
    EXPECT_EQ(ok + cancel, 0);
    click({okCentre.x(), okCentre.y()});
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(cancel, 0);
    EXPECT_EQ(widget->window().currentAlert(), nullptr);

    click(ProbeScreen::kButtonFrame.center());
    EXPECT_EQ(screen->buttonTaps, 1);
}

// Return leaves a two-button alert up, while Escape chooses its cancel-style button. With only
// "OK", Escape does nothing and keypad Enter chooses that one button.
TEST_F(QtInput, ReturnChoosesAnAlertsOnlyButtonAndEscapeItsCancelButton) {
    int ok = 0, cancel = 0;
    screen->presentAlert(makeAlert("!", "two buttons",
                                   {{"Cancel", AlertActionStyle::cancel, [&] { ++cancel; }},
                                    {"OK", AlertActionStyle::defaultStyle, [&] { ++ok; }}}));
    key(Qt::Key_Return);
    EXPECT_NE(widget->window().currentAlert(), nullptr) << "Return does not guess between two buttons";
    key(Qt::Key_Escape);
    EXPECT_EQ(cancel, 1);
    EXPECT_EQ(widget->window().currentAlert(), nullptr);

    screen->presentAlert(makeAlert("!", "one button", {{"OK", AlertActionStyle::defaultStyle, [&] { ++ok; }}}));
    key(Qt::Key_Escape);
    EXPECT_NE(widget->window().currentAlert(), nullptr) << "no cancel button: Escape does nothing";
    key(Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(widget->window().currentAlert(), nullptr);
}

// Presenting the alert while the mouse is down ends that touch. The release then neither selects
// the row nor counts as a click on the alert.
TEST_F(QtInput, AnAlertRaisedDuringAPressEndsThatTouch) {
    Point p = inTable(100, 200);
    press(p);
    screen->presentAlert(makeAlert("!", "m", {{"OK", AlertActionStyle::defaultStyle, {}}}));
    release(p);
    EXPECT_FALSE(widget->window().isTouchDown());
    EXPECT_TRUE(screen->selected.empty());
    ASSERT_NE(widget->window().currentAlert(), nullptr) << "the release was not a click on the alert";
}

// After 0.51 s the long press has begun. Deactivating the window cancels it, so the states are
// began then cancelled, and the later release adds nothing.
TEST_F(QtInput, TheWindowLosingActivationCancelsTheLongPressUnderWay) {
    Point p = inTable(100, 200);
    press(p);
    advance(0.51);
    QEvent deactivate(QEvent::WindowDeactivate);
    QCoreApplication::sendEvent(widget.get(), &deactivate);
    EXPECT_FALSE(widget->window().isTouchDown());
    release(p);
    EXPECT_EQ(screen->longPressStates, (std::vector<GestureState>{GestureState::began, GestureState::cancelled}));
    EXPECT_TRUE(screen->selected.empty());
}

// Losing focus mid-drag cancels the screen's raw touch. The release then adds no "ended" after the
// cancel.
TEST_F(QtInput, LosingTheFocusDuringAPressCancelsThatTouch) {
    press({200, 760});
    move({240, 760});
    QFocusEvent focusOut(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QCoreApplication::sendEvent(widget.get(), &focusOut);
    EXPECT_FALSE(widget->window().isTouchDown());
    ASSERT_FALSE(screen->rawTouches.empty());
    EXPECT_EQ(screen->rawTouches.back(), "cancelled");
    release({240, 760});
    EXPECT_EQ(screen->rawTouches.back(), "cancelled") << "the release after it reaches nothing";
}

// Each sheet offers "One", "Two" and "Cancel", and each handler records its title in ran.
TEST_F(QtInput, AnActionSheetComesUpAsANativeMenuWhoseEntriesAnswerIt) {
    std::vector<std::string> ran;
    auto sheet = [&](std::string title) {
        AlertController a = makeAlert(std::move(title), "", {});
        a.style = platform::AlertStyle::actionSheet;
        for (const char* t : {"One", "Two"})
            a.actions.push_back({t, AlertActionStyle::defaultStyle, [&ran, t] { ran.push_back(t); }});
        a.actions.push_back({"Cancel", AlertActionStyle::cancel, [&ran] { ran.push_back("Cancel"); }});
        return a;
    };
    // Processes events twice after the update before looking for a visible QMenu child. Returns
    // null when no menu is showing.
    auto openMenu = [&]() -> QMenu* {
        widget->update();
        QApplication::processEvents();
        QApplication::processEvents();
        QMenu* menu = widget->findChild<QMenu*>();
        return menu && menu->isVisible() ? menu : nullptr;
    };
    // QMenu sections are separator actions, so skipping separators drops the title and keeps only
    // the choices.
    auto titles = [](QMenu* menu) {
        std::vector<std::string> out;
        for (QAction* a : menu->actions())
            if (!a->isSeparator()) out.push_back(a->text().toStdString());
        return out;
    };

    screen->presentAlert(sheet("Settings"));
    QMenu* menu = openMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(titles(menu), (std::vector<std::string>{"One", "Two", "Cancel"}));
    click(ProbeScreen::kButtonFrame.center());
    EXPECT_EQ(screen->buttonTaps, 0) << "the screen beneath takes no clicks";
    menu->actions().at(2)->trigger();  // after the title (a section) and "One": "Two"
    QApplication::processEvents();
    EXPECT_EQ(ran, std::vector<std::string>{"Two"});
    EXPECT_EQ(widget->window().currentAlert(), nullptr);

    screen->presentAlert(sheet("Again"));
    menu = openMenu();
    ASSERT_NE(menu, nullptr);
    // Closing the menu without choosing runs the cancel-style action and dismisses the sheet.
    menu->hide();  // Escape or a click elsewhere
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_EQ(ran, (std::vector<std::string>{"Two", "Cancel"}));
    EXPECT_EQ(widget->window().currentAlert(), nullptr);
}

TEST_F(QtInput, KeysEditTheFocusedFieldAndCtrlShiftSShakes) {
    // The screen adds a text field, can become first responder, and counts shakes and Return
    // presses.
    struct ShakeScreen : ProbeScreen {
        using ProbeScreen::ProbeScreen;
        int shakes = 0;
        int returns = 0;
        TextField* field = nullptr;
        void viewDidLoad() override {
            ProbeScreen::viewDidLoad();
            field = view()->addNew<TextField>("field");
            field->frame = {40, 700, 300, 40};
            field->shouldReturn = [this](TextField&) { ++returns; return true; };
        }
        bool canBecomeFirstResponder() const override { return true; }
        void motionEnded(Motion) override { ++shakes; }
    };
    auto owned = std::make_unique<ShakeScreen>(env);
    ShakeScreen* s = owned.get();
    show(std::move(owned));

    // Before any field has focus, typed text edits nothing. The click at (100, 720) lands inside
    // the field's frame and focuses it.
    key(Qt::Key_A, Qt::NoModifier, "a");
    EXPECT_EQ(s->field->text, "") << "no field has the focus yet";
    click({100, 720});
    ASSERT_TRUE(s->field->isFirstResponder());
    key(Qt::Key_H, Qt::ShiftModifier, "H");
    key(Qt::Key_I, Qt::NoModifier, "i");
    key(Qt::Key_unknown, Qt::NoModifier, QString::fromUtf8("é"));
    key(Qt::Key_Tab, Qt::NoModifier, "\t");
    key(Qt::Key_C, Qt::ControlModifier, QString(QChar(3)));
    // Shift+H, i and the é sent with Key_unknown insert text. Tab and Ctrl+C insert nothing, so
    // the text is "Hié".
    EXPECT_EQ(s->field->text, "Hié");
    key(Qt::Key_Backspace);
    EXPECT_EQ(s->field->text, "Hi") << "one whole character goes";
    key(Qt::Key_Return);
    key(Qt::Key_Enter, Qt::KeypadModifier);
    // Return and keypad Enter each call shouldReturn once.
    EXPECT_EQ(s->returns, 2);

    // Ctrl+Shift+S reaches motionEnded as a shake and leaves the field's text alone.
    key(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier, QString(QChar(19)));
    EXPECT_EQ(s->shakes, 1);
    EXPECT_EQ(s->field->text, "Hi");
    key(Qt::Key_S, Qt::ControlModifier, QString(QChar(19)));
    EXPECT_EQ(s->shakes, 1) << "Ctrl+S alone is no shake";
}

TEST_F(QtInput, FieldsEditWithTheSystemClipboardAndAnInputMethod) {
    // The screen has a plain field and, below it, a secure-entry field.
    struct FieldScreen : ProbeScreen {
        using ProbeScreen::ProbeScreen;
        TextField* field = nullptr;
        TextField* password = nullptr;
        void viewDidLoad() override {
            ProbeScreen::viewDidLoad();
            field = view()->addNew<TextField>("field");
            field->frame = {40, 700, 300, 40};
            password = view()->addNew<TextField>("password");
            password->frame = {40, 760, 300, 40};
            password->secureTextEntry = true;
        }
    };
    auto owned = std::make_unique<FieldScreen>(env);
    FieldScreen* s = owned.get();
    show(std::move(owned));
    click({100, 720});
    for (QChar c : QString("Raeder")) key(Qt::Key_unknown, Qt::NoModifier, QString(c));
    key(Qt::Key_Home);
    key(Qt::Key_Right);
    key(Qt::Key_Delete);
    key(Qt::Key_Right);
    key(Qt::Key_A, Qt::NoModifier, "a");
    // Caret trace: Home puts it at 0 and Right at 1. Delete removes the "a" to give "Reder". Right
    // moves to 2, and typing "a" there gives "Reader" with the caret at 3.
    EXPECT_EQ(s->field->text, "Reader");
    key(Qt::Key_Home, Qt::ShiftModifier);
    key(Qt::Key_C, Qt::ControlModifier, QString(QChar(3)));
    // Shift+Home selects from the caret at 3 back to 0, so Ctrl+C copies "Rea".
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "Rea");
    EXPECT_TRUE(screen->keyCommands.empty()) << "the field's keys are not the screen's";

    // Another program's copy, with its line break, pasted; then an input method composes.
    QGuiApplication::clipboard()->setText("reader@example.com\n");
    key(Qt::Key_A, Qt::ControlModifier, QString(QChar(1)));
    key(Qt::Key_V, Qt::ControlModifier, QString(QChar(22)));
    // Select-all and paste replace the whole text, and the pasted trailing line break does not
    // appear in the field.
    EXPECT_EQ(s->field->text, "reader@example.com");
    // Composing text shows as marked text, not as part of the field's text. Committing appends it
    // and clears the marked text.
    QInputMethodEvent composing(QString::fromUtf8("\u306b"), {});
    QApplication::sendEvent(widget.get(), &composing);
    EXPECT_EQ(s->field->markedText(), "\u306b");
    EXPECT_EQ(static_cast<QWidget*>(widget.get())->inputMethodQuery(Qt::ImEnabled).toBool(), true);
    QInputMethodEvent commit;
    commit.setCommitString(QString::fromUtf8("\u65e5"));
    QApplication::sendEvent(widget.get(), &commit);
    EXPECT_EQ(s->field->text, "reader@example.com\u65e5");
    EXPECT_EQ(s->field->markedText(), "");

    // The password takes the paste and gives nothing back.
    key(Qt::Key_Tab, Qt::NoModifier, "\t");
    ASSERT_TRUE(s->password->isFirstResponder());
    QGuiApplication::clipboard()->setText("from a manager");
    key(Qt::Key_V, Qt::ControlModifier, QString(QChar(22)));
    QGuiApplication::clipboard()->setText("other");
    key(Qt::Key_A, Qt::ControlModifier, QString(QChar(1)));
    key(Qt::Key_C, Qt::ControlModifier, QString(QChar(3)));
    key(Qt::Key_X, Qt::ControlModifier, QString(QChar(24)));
    EXPECT_EQ(s->password->text, "from a manager");
    // Paste works in the secure field. Select-all then copy and cut leave both the clipboard and
    // the password unchanged.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "other") << "neither the copy nor the cut took it";
    EXPECT_EQ(static_cast<QWidget*>(widget.get())->inputMethodQuery(Qt::ImSurroundingText).toString(), "") << "the method never reads it";
}

TEST_F(QtInput, TabMovesBetweenFieldsAndEscapeClosesNoPresentedScreen) {
    // The screen adds three fields, at y = 600, 650 and 700.
    struct FormScreen : ProbeScreen {
        using ProbeScreen::ProbeScreen;
        std::vector<TextField*> fields;
        void viewDidLoad() override {
            ProbeScreen::viewDidLoad();
            for (int i = 0; i < 3; ++i) {
                fields.push_back(view()->addNew<TextField>("field" + std::to_string(i)));
                fields.back()->frame = {40, 600 + 50.0 * i, 300, 40};
            }
        }
    };
    auto owned = std::make_unique<FormScreen>(env);
    owned->modalPresentationStyle = ModalPresentationStyle::fullScreen;
    owned->isModalInPresentation = true;
    FormScreen* form = owned.get();
    // Presented full screen, modal in presentation, and without animation. runDue completes the
    // presentation, so the form is the top screen.
    screen->present(std::move(owned), false);
    runDue();
    ASSERT_EQ(widget->window().topScreen(), form);

    // With no field focused, the first Tab focuses field 0. Shift+Tab from field 0 wraps around to
    // the last field, 2.
    key(Qt::Key_Tab, Qt::NoModifier, "\t");
    EXPECT_TRUE(form->fields[0]->isFirstResponder());
    key(Qt::Key_Tab, Qt::NoModifier, "\t");
    EXPECT_TRUE(form->fields[1]->isFirstResponder());
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(form->fields[0]->isFirstResponder()) << "Shift+Tab goes back";
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(form->fields[2]->isFirstResponder()) << "and wraps around";
    key(Qt::Key_A, Qt::NoModifier, "a");
    EXPECT_EQ(form->fields[2]->text, "a");

    // The form is modal in presentation, so Escape followed by half a second still leaves it on
    // top and not being dismissed.
    key(Qt::Key_Escape, Qt::NoModifier, QString(QChar(27)));
    advance(0.5);
    EXPECT_EQ(widget->window().topScreen(), form) << "Escape closes no presented screen";
    EXPECT_FALSE(form->isBeingDismissed());
}

// After processing events, the window's size and the root view's frame both follow the widget's
// new 500 by 700 size.
TEST_F(QtInput, ResizingTheWidgetResizesTheWindowAndLaysScreensOut) {
    widget->resize(500, 700);
    QApplication::processEvents();
    runDue();
    EXPECT_EQ(widget->window().size(), (Size{500, 700}));
    EXPECT_EQ(screen->view()->frame, (Rect{0, 0, 500, 700}));
}

}  // namespace
}  // namespace qttest

namespace qttest {
namespace {

// With no field focused, each non-modifier key reaches the screen as a command string. The keypad
// modifier is dropped from "Ctrl++", keypad Enter is reported as "Return", the letter comes
// through as "A", and Shift on its own adds nothing.
TEST_F(QtInput, KeysThatAreNotTypingReachTheScreenAsKeyCommands) {
    key(Qt::Key_F, Qt::ControlModifier, QString(QChar(6)));
    key(Qt::Key_Escape, Qt::NoModifier, QString(QChar(27)));
    key(Qt::Key_Right, Qt::ControlModifier);
    key(Qt::Key_F11);
    key(Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier, "+");
    key(Qt::Key_Enter, Qt::KeypadModifier);
    key(Qt::Key_A, Qt::NoModifier, "a");  // no field has the focus: a command, not typing
    key(Qt::Key_Shift, Qt::ShiftModifier);  // a modifier alone is nothing
    EXPECT_EQ(screen->keyCommands, (std::vector<std::string>{"Ctrl+F", "Escape", "Ctrl+Right", "F11", "Ctrl++",
                                                             "Return", "A"}));

    // Once the alert is up, Ctrl+F no longer reaches the screen, so the count stays at 7.
    screen->presentAlert(makeAlert("!", "m", {{"OK", AlertActionStyle::defaultStyle, {}}}));
    key(Qt::Key_F, Qt::ControlModifier, QString(QChar(6)));
    EXPECT_EQ(screen->keyCommands.size(), 7u) << "an alert keeps the keys from the screen";
}

// Ctrl+Q hides the widget even while an alert is up, and it is never passed to the screen as a
// command.
TEST_F(QtInput, CtrlQClosesTheWindowEvenOverAnAlert) {
    screen->presentAlert(makeAlert("!", "m", {{"OK", AlertActionStyle::defaultStyle, {}}}));
    ASSERT_TRUE(widget->isVisible());
    key(Qt::Key_Q, Qt::ControlModifier, QString(QChar(17)));
    EXPECT_FALSE(widget->isVisible());
    EXPECT_TRUE(screen->keyCommands.empty()) << "the quit key is not a screen's command";
}

// Each screen menu entry becomes a context-menu action with the entry's text and key as its
// shortcut. Triggering an action sends the same command string a key press would, in triggering
// order. While an alert is up, the menu is empty.
TEST_F(QtInput, TheRightClickMenuPressesTheScreensMenuCommands) {
    screen->menu = {{"Search the Bible…", {"F", KeyCommand::control}}, {"Full screen", {"F11"}}};
    auto menu = widget->commandMenu();
    const auto actions = menu->actions();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions[0]->text(), QString::fromUtf8("Search the Bible…"));
    EXPECT_EQ(actions[0]->shortcut(), QKeySequence("Ctrl+F"));
    actions[1]->trigger();
    actions[0]->trigger();
    EXPECT_EQ(screen->keyCommands, (std::vector<std::string>{"F11", "Ctrl+F"}));

    screen->presentAlert(makeAlert("!", "m", {{"OK", AlertActionStyle::defaultStyle, {}}}));
    EXPECT_TRUE(widget->commandMenu()->isEmpty()) << "no commands behind an alert";
}

}  // namespace
}  // namespace qttest
