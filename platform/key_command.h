#pragma once
// A key press as a command for the screen on top: a named key with modifiers, as the desktop's
// keyboard shortcuts give it ("Ctrl+F", "Escape", "Ctrl+Right", "F11"). Both backends and the
// scenario driver hand these to Window::pressKey, so a shortcut works the same everywhere.
//
// Key names: letters "A".."Z" and digits "0".."9" as themselves; any other printable ASCII
// character as itself ("+", "-", "/", ","...); and "Space", "Escape", "Return", "Backspace",
// "Delete", "Tab", "Left", "Right", "Up", "Down", "Home", "End", "PageUp", "PageDown",
// "F1".."F12". Modifiers: Ctrl (the Command key on a Mac, as the desktop toolkit maps it),
// Shift, Alt, Meta.
#include <optional>
#include <string>
#include <string_view>

namespace platform {

struct KeyCommand {
    enum Modifier : unsigned { none = 0, shift = 1, control = 2, alt = 4, meta = 8 };

    std::string key;         // one of the key names above
    unsigned modifiers = none;

    bool operator==(const KeyCommand&) const = default;
    bool is(std::string_view name, unsigned mods = none) const { return key == name && modifiers == mods; }

    // "Ctrl+Shift+F": modifiers in the order Ctrl, Alt, Shift, Meta, then the key.
    std::string text() const;

    // Reads "Ctrl+F", "ctrl+right", "Esc", "Enter", "Ctrl++", "Cmd+Shift+S"... Modifier and key
    // names are case-insensitive; "Esc" is "Escape", "Enter" is "Return", "Cmd" is "Ctrl".
    // Nothing for an unknown key or modifier.
    static std::optional<KeyCommand> parse(std::string_view shortcut);

    // The key name for `name` in any case or alias, or nothing when it names no key.
    static std::optional<std::string> keyName(std::string_view name);
};

// A command offered in a menu: its title and the key command it presses.
struct MenuCommand {
    std::string title;
    KeyCommand command;
    bool operator==(const MenuCommand&) const = default;
};

}  // namespace platform
