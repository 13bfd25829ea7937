// Keyboard shortcuts: how a shortcut is written, and the one path by which a key reaches the
// focused text field or the screen on top.
#include <gtest/gtest.h>

#include "common/probe_screen.h"
#include "platform/headless/headless_device.h"
#include "platform/key_command.h"

using namespace platform;
using probe::ProbeScreen;

namespace {

// Each case pairs a shortcut as someone might write it with the one form KeyCommand::text() must
// give back, so spellings such as "esc" and "Escape" are checked against a single answer.
struct ParseCase {
    const char* shortcut;
    const char* text;  // the command written back, or "" when the shortcut is refused
};

class KeyCommandParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(KeyCommandParse, ReadsNamesInAnyCaseAndWritesThemBackInOneForm) {
    const auto command = KeyCommand::parse(GetParam().shortcut);
    // An empty expected text is tested by its first byte. Those cases must fail to parse: an
    // unknown modifier ("Hyper+F"), function keys outside F1 to F12 or with a leading zero, a
    // modifier with no key, an unknown key name, the empty string and a non-ASCII letter.
    if (*GetParam().text == '\0') {
        EXPECT_FALSE(command) << GetParam().shortcut;
    } else {
        // ASSERT ends the case here because the next lines dereference the command.
        ASSERT_TRUE(command) << GetParam().shortcut;
        EXPECT_EQ(command->text(), GetParam().text);
        // Parsing text() again must give an equal command, so parse() and text() stay inverse on
        // every accepted case.
        EXPECT_EQ(KeyCommand::parse(command->text()), command) << "the written form reads back the same";
    }
}

// The cases show how text() writes a command: names in any case, "Enter" as "Return", "Cmd" as
// "Ctrl", letters in upper case, and modifiers in the order Ctrl, Alt, Shift, Meta whatever order
// they were given in. "+" alone, or after a modifier as in "Ctrl++", is taken as a key.
INSTANTIATE_TEST_SUITE_P(
    Shortcuts, KeyCommandParse,
    ::testing::Values(ParseCase{"Ctrl+F", "Ctrl+F"}, ParseCase{"ctrl+f", "Ctrl+F"}, ParseCase{"Escape", "Escape"},
                      ParseCase{"esc", "Escape"}, ParseCase{"Enter", "Return"}, ParseCase{"Ctrl+Right", "Ctrl+Right"},
                      ParseCase{"shift+ctrl+pageup", "Ctrl+Shift+PageUp"}, ParseCase{"Cmd+Alt+Meta+x", "Ctrl+Alt+Meta+X"},
                      ParseCase{"F11", "F11"}, ParseCase{"f1", "F1"}, ParseCase{"Ctrl++", "Ctrl++"}, ParseCase{"+", "+"},
                      ParseCase{"Ctrl+-", "Ctrl+-"}, ParseCase{"Space", "Space"}, ParseCase{"7", "7"},
                      ParseCase{"F13", ""}, ParseCase{"F0", ""}, ParseCase{"F01", ""}, ParseCase{"Hyper+F", ""},
                      ParseCase{"Ctrl+", ""}, ParseCase{"", ""}, ParseCase{"Ctrl+Foo", ""}, ParseCase{"é", ""}));

// A probe screen is made the root screen, with one text field whose shouldReturn counts the
// Returns it takes. The count tells whether Return went to the field or to the screen.
struct KeyRouting : ::testing::Test {
    headless::World world;
    headless::Device device{world, {}};
    // The screen is moved into the window, so these pointers are kept only to inspect and drive
    // what the window holds.
    ProbeScreen* screen = nullptr;
    TextField* field = nullptr;
    int returns = 0;

    void SetUp() override {
        auto s = std::make_unique<ProbeScreen>(device.env());
        screen = s.get();
        device.window().setRootScreen(std::move(s));
        field = screen->view()->addNew<TextField>("field");
        field->frame = {40, 700, 300, 40};
        field->shouldReturn = [this](TextField&) {
            ++returns;
            return true;
        };
        // Runs queued work until the world is idle, so the screen and field are in place before
        // the first key arrives.
        world.runUntilIdle();
    }
    // The parse result is dereferenced unchecked, so only shortcuts that parse may be passed. The
    // result is whether any receiver handled the key.
    bool press(const char* shortcut) { return device.pressKey(*KeyCommand::parse(shortcut)); }
};

TEST_F(KeyRouting, WithoutAFocusedFieldEveryKeyGoesToTheScreen) {
    EXPECT_TRUE(press("Ctrl+F"));
    EXPECT_TRUE(press("Return"));
    EXPECT_TRUE(press("Backspace"));
    EXPECT_EQ(screen->keyCommands, (std::vector<std::string>{"Ctrl+F", "Return", "Backspace"}));
    EXPECT_EQ(returns, 0);
    // takesKeys is the probe screen's switch for declining keys. With it off, a key nobody takes
    // makes pressKey return false.
    screen->takesKeys = false;
    EXPECT_FALSE(press("F11")) << "a key the screen ignores is reported as not handled";
}

// Trace: "ab" typed, Backspace leaves "a", and a bare Return raises returns to 1. Escape and
// Ctrl+Return are left by the field and land in the screen's list.
TEST_F(KeyRouting, TheFocusedFieldTakesReturnAndBackspaceAndTheScreenTheRest) {
    device.window().setFocus(field);
    device.type("ab");
    EXPECT_TRUE(press("Backspace"));
    EXPECT_TRUE(press("Return"));
    EXPECT_EQ(field->text, "a");
    EXPECT_EQ(returns, 1);
    EXPECT_TRUE(press("Escape"));
    EXPECT_TRUE(press("Ctrl+Return"));
    EXPECT_EQ(screen->keyCommands, (std::vector<std::string>{"Escape", "Ctrl+Return"}));
    EXPECT_EQ(returns, 1);

    // Tab moves the focus between fields, as on the desktop; the screen never sees it.
    TextField* second = screen->view()->addNew<TextField>("second");
    second->frame = {40, 760, 300, 40};
    // The new field comes after the first in the view tree, so Tab reaches it and Shift+Tab comes
    // back. The screen's list stays at its two earlier entries.
    EXPECT_TRUE(press("Tab"));
    EXPECT_EQ(device.window().focusedTextField(), second);
    EXPECT_TRUE(press("Shift+Tab"));
    EXPECT_EQ(device.window().focusedTextField(), field);
    EXPECT_EQ(screen->keyCommands.size(), 2u);
}

// Tab order follows the view tree: field, pause, plain, stop. Plain has acceptsKeyboardFocus false
// and is skipped.
TEST_F(KeyRouting, TabReachesTheButtonsThatTakeTheFocusAndSpaceOrReturnPressesThem) {
    std::vector<std::string> pressed;
    auto addButton = [&](const char* name, double x, bool focusable) {
        auto* b = screen->view()->addNew<Button>(name);
        b->frame = {x, 800, 60, 40};
        b->acceptsKeyboardFocus = focusable;
        // Captures pressed by reference and name by value, so each button records its own name in
        // the test's vector.
        b->action = [&pressed, name] { pressed.push_back(name); };
        return b;
    };
    Button* pause = addButton("pause", 40, true);
    addButton("plain", 120, false);  // a touch control only: Tab passes it by
    Button* stop = addButton("stop", 200, true);
    Window& window = device.window();

    // In the order of the view tree, after the field and round again.
    EXPECT_TRUE(press("Tab"));
    // Nothing has the focus at this point, so the first Tab lands on the field, first in the tree.
    EXPECT_EQ(window.focusedTextField(), field);
    EXPECT_TRUE(press("Tab"));
    EXPECT_EQ(window.focusedButton(), pause);
    EXPECT_EQ(window.focusedTextField(), nullptr) << "the field gave the focus up";
    EXPECT_TRUE(press("Tab"));
    EXPECT_EQ(window.focusedButton(), stop);
    EXPECT_TRUE(press("Space"));
    EXPECT_TRUE(press("Return"));
    // Space and Return each pressed the focused stop button once, hence two entries.
    EXPECT_EQ(pressed, (std::vector<std::string>{"stop", "stop"}));
    EXPECT_TRUE(screen->keyCommands.empty()) << "the button took Space and Return";
    EXPECT_TRUE(press("Shift+Tab"));
    EXPECT_EQ(window.focusedButton(), pause);
    EXPECT_TRUE(press("Escape"));
    EXPECT_EQ(screen->keyCommands, std::vector<std::string>{"Escape"}) << "other keys still reach the screen";

    // A button that is hidden loses the focus: Space goes to the screen again, and Tab
    // goes on from the start.
    pause->hidden = true;
    // Hiding the focused button clears the window's focused button at once, before any key or
    // layout.
    EXPECT_EQ(window.focusedButton(), nullptr);
    EXPECT_TRUE(press("Space"));
    EXPECT_EQ(screen->keyCommands.back(), "Space");
    EXPECT_EQ(pressed.size(), 2u);
    EXPECT_TRUE(press("Tab"));
    EXPECT_EQ(window.focusedTextField(), field);
    window.setFocus(nullptr);
    // From no focus, Shift+Tab goes to the last focusable view. Pause is hidden and plain refuses
    // the focus, so that is stop.
    EXPECT_TRUE(press("Shift+Tab"));
    EXPECT_EQ(window.focusedButton(), stop) << "Shift+Tab from nothing takes the last";
    window.setFocus(field);
    EXPECT_EQ(window.focusedButton(), nullptr) << "a field that takes the focus takes it from the button";
}

TEST_F(KeyRouting, KeysGoToTheScreenOnTopAndNowhereWhileAnAlertIsUp) {
    auto presented = std::make_unique<ProbeScreen>(device.env());
    ProbeScreen* top = presented.get();
    // Presented without animation; runUntilIdle then lets the presentation finish before keys are
    // sent.
    screen->present(std::move(presented), false);
    world.runUntilIdle();
    EXPECT_TRUE(press("Ctrl+Right"));
    EXPECT_EQ(top->keyCommands, std::vector<std::string>{"Ctrl+Right"});
    EXPECT_TRUE(screen->keyCommands.empty());

    top->presentAlert(AlertController{"!", "message", AlertStyle::alert, {{"OK", AlertActionStyle::defaultStyle, {}}}});
    // With the alert up the key reaches no screen: pressKey is false and the top screen keeps its
    // one entry.
    EXPECT_FALSE(press("Escape"));
    EXPECT_EQ(top->keyCommands.size(), 1u);
}

}  // namespace
