// Text editing: the model's moves, edits, undo and bounds on their own, then a text field in a
// window driven by the same keys, taps and pasteboard as both backends use.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/probe_screen.h"
#include "platform/headless/headless_device.h"
#include "platform/key_command.h"
#include "platform/text_editing.h"

using namespace platform;
using probe::ProbeScreen;

namespace {

// ---- The model ----

struct MoveCase {
    // Steps run in order on a fresh model. Caret and anchor are byte offsets; equal values mean no
    // selection.
    const char* name;
    std::vector<void (*)(TextEditing&)> steps;
    std::size_t caret, anchor;
};

// Offsets in "Jesus wept. Amen": "wept" is 6 to 10, the full stop 10, "Amen" 12 to 16. Word left
// from 16 stops at 12, then at 6, passing over ". ". Word right from 0 stops at 5, the end of
// "Jesus". Left or right with a selection collapses to its start or end.
TEST(TextEditing, MovesByCharacterWordAndEndAndExtendWithShift) {
    // "Jesus wept. Amen" with the caret at the end (16).
    const MoveCase cases[] = {
        {"left", {[](TextEditing& e) { e.moveLeft(false); }}, 15, 15},
        {"home", {[](TextEditing& e) { e.moveToStart(false); }}, 0, 0},
        {"word left", {[](TextEditing& e) { e.moveWordLeft(false); }}, 12, 12},
        {"two words left over the full stop",
         {[](TextEditing& e) { e.moveWordLeft(false); }, [](TextEditing& e) { e.moveWordLeft(false); }}, 6, 6},
        {"word right from the start",
         {[](TextEditing& e) { e.moveToStart(false); }, [](TextEditing& e) { e.moveWordRight(false); }}, 5, 5},
        {"shift+home selects back to the start", {[](TextEditing& e) { e.moveToStart(true); }}, 0, 16},
        {"shift+word left, then left collapses to the start",
         {[](TextEditing& e) { e.moveWordLeft(true); }, [](TextEditing& e) { e.moveLeft(false); }}, 12, 12},
        {"select all then right collapses to the end",
         {[](TextEditing& e) { e.selectAll(); }, [](TextEditing& e) { e.moveRight(false); }}, 16, 16},
        {"right at the end stays", {[](TextEditing& e) { e.moveRight(false); }}, 16, 16},
    };
    // A new TextEditing for each case, so no case sees another's caret, selection or undo.
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(c.name);
        TextEditing e;
        e.setText("Jesus wept. Amen");
        for (auto step : c.steps) step(e);
        EXPECT_EQ(e.caret(), c.caret);
        EXPECT_EQ(e.anchor(), c.anchor);
    }
}

// "café naïve" is 12 bytes: é at 3 and 4, ï at 8 and 9. Four moves right from 0 give 1, 2, 3 and
// 5. characterIndex turns byte 5 into character 4. From the end, three deletes take e, v and the
// two bytes of ï.
TEST(TextEditing, NeverSplitsACharacter) {
    TextEditing e;
    e.setText("caf\u00e9 na\u00efve");  // é and ï are two bytes each
    e.moveToStart(false);
    for (int i = 0; i < 4; ++i) e.moveRight(false);
    EXPECT_EQ(e.caret(), 5u) << "over the é, not into it";
    EXPECT_EQ(e.characterIndex(e.caret()), 4u);
    e.setCaret(4);  // inside the é: to its start
    EXPECT_EQ(e.caret(), 3u);
    e.moveToEnd(false);
    for (int i = 0; i < 3; ++i) e.deleteBackward();
    EXPECT_EQ(e.text(), "caf\u00e9 na");
    e.selectWord(1);
    EXPECT_EQ(e.selectedText(), "caf\u00e9");
}

// In these cases line breaks, tabs and control characters become one space inside the text,
// merging with a plain space next to them. At either end they are dropped, while plain spaces at
// the end stay. A malformed byte becomes U+FFFD.
TEST(TextEditing, InsertedTextBecomesOneLine) {
    struct Case {
        const char* pasted;
        const char* line;
    };
    const Case cases[] = {
        {"reader@example.com\n", "reader@example.com"},
        {"a\r\nb", "a b"},
        {"\t\tname\tsurname  ", "name surname  "},
        {"a\x01\x02 b", "a b"},
        {"one\u2028two", "one two"},
        {"\xC2\x85x", "x"},
        {"bad \xFF byte", "bad \xEF\xBF\xBD byte"},
        {"\n\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pasted);
        TextEditing e;
        e.insert(c.pasted);
        EXPECT_EQ(e.text(), c.line);
    }
}

// 100000 ASCII bytes are cut to kMaxCharacters, one byte per character. Over the one selected x,
// "éé" (two characters, four bytes) has room for only one é, so the count is back at the bound.
TEST(TextEditing, TextIsCutAtItsBoundWhateverArrives) {
    TextEditing e;
    const std::string huge(100000, 'x');
    EXPECT_TRUE(e.insert(huge));
    EXPECT_EQ(e.text().size(), TextEditing::kMaxCharacters);
    EXPECT_FALSE(e.insert("y")) << "a full field takes nothing more";
    e.moveLeft(true);
    EXPECT_TRUE(e.insert("\u00e9\u00e9")) << "a selection makes room for what replaces it";
    EXPECT_EQ(TextEditing::characterCount(e.text()), TextEditing::kMaxCharacters);
    EXPECT_EQ(e.text().substr(e.text().size() - 2), "\u00e9");
    e.setText(huge + "\n");
    EXPECT_EQ(e.text().size(), TextEditing::kMaxCharacters) << "a text set by the program is bounded too";
}

// Typed one character at a time, "Jesus wept" undoes by words, and the space stays with "Jesus".
// Redo puts the caret back at 6, after the restored text.
TEST(TextEditing, UndoTakesBackWordsAndRedoRestoresThem) {
    TextEditing e;
    for (char c : std::string("Jesus wept")) e.insert(std::string(1, c));
    EXPECT_TRUE(e.undo());
    EXPECT_EQ(e.text(), "Jesus ");
    EXPECT_TRUE(e.undo());
    EXPECT_EQ(e.text(), "");
    EXPECT_FALSE(e.undo());
    EXPECT_TRUE(e.redo());
    EXPECT_EQ(e.text(), "Jesus ");
    EXPECT_EQ(e.caret(), 6u);
    e.moveToStart(false);
    e.deleteForward();
    e.deleteForward();
    EXPECT_EQ(e.text(), "sus ");
    EXPECT_FALSE(e.canRedo()) << "a new edit drops what could be redone";
    EXPECT_TRUE(e.undo());
    EXPECT_EQ(e.text(), "Jesus ") << "a run of deletes is one step";
    e.selectAll();
    e.insert("x");
    e.undo();
    EXPECT_EQ(e.text(), "Jesus ");
    EXPECT_EQ(e.selectedText(), "Jesus ") << "undo brings the selection back with the text";
}

// With wordsAreHidden the whole text acts as one word: word left from the end goes to 0, and
// selecting at 8 takes everything.
TEST(TextEditing, AHiddenTextHasNoWordsToStopAt) {
    TextEditing e;
    e.wordsAreHidden = true;
    e.setText("secret words here");
    e.moveWordLeft(false);
    EXPECT_EQ(e.caret(), 0u);
    e.selectWord(8);
    EXPECT_EQ(e.selectedText(), "secret words here");
}

// ---- A field in a window ----

struct FieldEditing : ::testing::Test {
    headless::World world;
    headless::Device device{world, {}};
    ProbeScreen* screen = nullptr;
    TextField* field = nullptr;
    TextField* password = nullptr;
    int changes = 0;

    // Two fields, the second secure. The plain field takes the focus last, so typing and keys
    // start there. changes counts each editingChanged call.
    void SetUp() override {
        auto s = std::make_unique<ProbeScreen>(device.env());
        screen = s.get();
        device.window().setRootScreen(std::move(s));
        field = screen->view()->addNew<TextField>("field");
        field->frame = {40, 700, 300, 40};
        field->font = {"", 20};  // 10 points a character headless
        field->editingChanged = [this](TextField&) { ++changes; };
        password = screen->view()->addNew<TextField>("password");
        password->frame = {40, 760, 300, 40};
        password->secureTextEntry = true;
        world.runUntilIdle();
        device.window().setFocus(field);
    }
    // ASSERT makes the test stop when a key is not handled, or when its shortcut does not parse.
    void press(const char* shortcut) { ASSERT_TRUE(device.pressKey(*KeyCommand::parse(shortcut))) << shortcut; }
    // The window x of character position n of the field (before any scrolling).
    double xOf(double n) const { return 40 + TextField::kTextInset + 10 * n; }
};

// Trace: after "Raeder", Home, Right and Delete leave "Reder" with the caret at 1. Right moves to
// 2, and "a" makes "Reader" with the caret at 3. The five changes are the typed word (one call to
// type), Delete, "a", undo and redo.
TEST_F(FieldEditing, ATypoInTheMiddleIsMendedWithTheArrowKeys) {
    device.type("Raeder");
    press("Home");
    press("Right");
    press("Delete");
    press("Right");
    device.type("a");
    EXPECT_EQ(field->text, "Reader");
    EXPECT_EQ(field->editing().caret(), 3u);
    press("Ctrl+Z");
    EXPECT_EQ(field->text, "Reder");
    press("Ctrl+Shift+Z");
    EXPECT_EQ(field->text, "Reader");
    EXPECT_EQ(screen->keyCommands, std::vector<std::string>{}) << "editing keys never reach the screen";
    EXPECT_EQ(changes, 5) << "one change per edit, none for a move";
}

// Shift+Home selects the whole address. Ctrl+Left collapses to 0, and Shift+Ctrl+Right selects up
// to the "@", so "reader" is cut.
TEST_F(FieldEditing, CopyCutAndPasteGoThroughThePasteboard) {
    device.type("reader@example.com");
    press("Shift+Home");
    press("Ctrl+C");
    EXPECT_EQ(device.pasteboard.string(), "reader@example.com");
    press("Ctrl+Left");
    press("Shift+Ctrl+Right");
    press("Ctrl+X");
    EXPECT_EQ(device.pasteboard.string(), "reader");
    EXPECT_EQ(field->text, "@example.com");

    device.pasteboard.setString("other\r\n");
    press("Ctrl+A");
    press("Ctrl+V");
    EXPECT_EQ(field->text, "other") << "a copied line's break is not pasted";
    press("Backspace");
    press("Ctrl+A");
    press("Backspace");
    EXPECT_EQ(field->text, "");
}

// Paste into the secure field works. Copy and cut with everything selected change neither the
// pasteboard nor the text, yet the field still takes the keys.
TEST_F(FieldEditing, APasswordIsPastedInButNeverCopiedOrCutOut) {
    device.window().setFocus(password);
    device.pasteboard.setString("from the password manager");
    press("Ctrl+V");
    EXPECT_EQ(password->text, "from the password manager");
    device.pasteboard.setString("unchanged");
    press("Ctrl+A");
    press("Ctrl+C");
    press("Ctrl+X");
    EXPECT_EQ(device.pasteboard.string(), "unchanged");
    EXPECT_EQ(password->text, "from the password manager");
    EXPECT_EQ(password->describeSelection().dump().find("password"), std::string::npos)
        << "the selection is described in dots";
    EXPECT_TRUE(screen->keyCommands.empty()) << "the refused copy is still the field's key";
}

// A tap at 3.2 characters puts the caret at 3, and a drag from 1 to 8 selects bytes 1 to 8.
// world.advance(1) keeps one gesture from pairing with the next. Two quick taps at 7.4 select the
// word "wept" (6 to 10).
TEST_F(FieldEditing, TapsPlaceTheCaretDragsAndDoubleTapsSelect) {
    device.type("Jesus wept");
    device.tap({xOf(3.2), 720});
    EXPECT_EQ(field->editing().caret(), 3u);
    EXPECT_FALSE(field->editing().hasSelection());
    world.advance(1);
    device.drag({xOf(1), 720}, {xOf(8), 720});
    EXPECT_EQ(field->editing().selectedText(), "esus we");
    world.advance(1);
    device.tap({xOf(7.4), 720});
    device.tap({xOf(7.4), 720});
    EXPECT_EQ(field->editing().selectedText(), "wept");
    device.tap({xOf(30), 720});
    EXPECT_EQ(field->editing().caret(), 10u) << "beyond the text: its end";
}

// 100 characters at 10 points is about 1000 points in a 300-point field, so the text scrolls to
// keep the caret inside the inset. Home brings the offset back to 0.
TEST_F(FieldEditing, ALongTextScrollsToKeepTheCaretInView) {
    device.type(std::string(100, 'w'));
    EXPECT_GT(field->scrollOffset(), 0);
    EXPECT_LE(field->xForOffset(field->editing().caret()), field->frame.width - TextField::kTextInset);
    press("Home");
    EXPECT_EQ(field->scrollOffset(), 0);
    EXPECT_EQ(field->xForOffset(0), TextField::kTextInset);
}

// Tab into the password field selects its program-set "abc", so typing "x" replaces it. Text set
// on the field by the program becomes the floor of undo: one undo restores the deleted "m", and
// the second changes nothing.
TEST_F(FieldEditing, TabSelectsTheNextFieldsTextAndProgramTextIsTakenOver) {
    password->text = "abc";
    press("Tab");
    EXPECT_EQ(device.window().focusedTextField(), password);
    EXPECT_EQ(password->editing().selectionEnd() - password->editing().selectionStart(), 3u);
    device.type("x");
    EXPECT_EQ(password->text, "x");

    field->text = "set by the program";
    press("Shift+Tab");
    press("End");
    press("Backspace");
    EXPECT_EQ(field->text, "set by the progra");
    press("Ctrl+Z");
    EXPECT_EQ(field->text, "set by the program");
    press("Ctrl+Z");
    EXPECT_EQ(field->text, "set by the program") << "the program's text is where undo stops";
}

// The composition "に" is shown at caret 1 but is not part of the text. Typing commits "日" there,
// giving "a日b" and clearing the marked text. Moving the focus drops an unfinished composition.
TEST_F(FieldEditing, AComposingInputMethodShowsItsTextUntilItCommits) {
    device.type("ab");
    press("Left");
    device.window().setMarkedText("\u306b");
    EXPECT_EQ(field->markedText(), "\u306b");
    EXPECT_EQ(field->text, "ab") << "a composition is not text yet";
    device.type("\u65e5");
    EXPECT_EQ(field->text, "a\u65e5b");
    EXPECT_EQ(field->markedText(), "");
    device.window().setMarkedText("x");
    device.window().setFocus(password);
    EXPECT_EQ(field->markedText(), "") << "a composition does not survive the focus leaving";
}

}  // namespace
