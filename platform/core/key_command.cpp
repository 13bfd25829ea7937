/*
 * Parses shortcut strings such as "Ctrl+Shift+S" into a KeyCommand made of modifier bits and a
 * canonical key name, and writes them back as text. Modifier names match regardless of case, with
 * Cmd and Command mapping to control and Option to alt. keyName normalises the key: one printable
 * ASCII character becomes uppercase, a lone space becomes "Space", known names and the aliases Esc
 * and Enter take their canonical spelling, and F1 to F12 are accepted.
 */
#include "platform/key_command.h"

#include <array>
#include <cctype>

namespace platform {

namespace {

constexpr std::array<std::string_view, 14> kNamedKeys = {
    "Space", "Escape", "Return", "Backspace", "Delete", "Tab", "Left",
    "Right", "Up",     "Down",   "Home",      "End",    "PageUp", "PageDown",
};

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

std::optional<unsigned> modifierNamed(std::string_view name) {
    if (equalsIgnoringCase(name, "Ctrl") || equalsIgnoringCase(name, "Control") || equalsIgnoringCase(name, "Cmd") ||
        equalsIgnoringCase(name, "Command"))
        return KeyCommand::control;
    if (equalsIgnoringCase(name, "Shift")) return KeyCommand::shift;
    if (equalsIgnoringCase(name, "Alt") || equalsIgnoringCase(name, "Option")) return KeyCommand::alt;
    if (equalsIgnoringCase(name, "Meta") || equalsIgnoringCase(name, "Super")) return KeyCommand::meta;
    return std::nullopt;
}

}  // namespace

std::optional<std::string> KeyCommand::keyName(std::string_view name) {
    if (name.empty()) return std::nullopt;
    if (name.size() == 1) {
        const unsigned char c = static_cast<unsigned char>(name[0]);
        // The printable characters other than space, from 0x21 to 0x7E; letters are uppercased, so
        // "s" and "S" name the same key.
        if (c > 0x20 && c < 0x7F) return std::string(1, static_cast<char>(std::toupper(c)));
        if (c == ' ') return std::string("Space");
        return std::nullopt;
    }
    for (std::string_view known : kNamedKeys)
        if (equalsIgnoringCase(name, known)) return std::string(known);
    if (equalsIgnoringCase(name, "Esc")) return std::string("Escape");
    if (equalsIgnoringCase(name, "Enter")) return std::string("Return");
    // A function key has at most two digits after F, no leading zero, and a number from 1 to 12.
    // "F5" and "f12" pass; "F0", "F05", "F13" and "Fx" do not.
    if ((name[0] == 'F' || name[0] == 'f') && name.size() <= 3) {
        int number = 0;
        for (char c : name.substr(1)) {
            if (c < '0' || c > '9') return std::nullopt;
            number = number * 10 + (c - '0');
        }
        if (name[1] != '0' && number >= 1 && number <= 12) return "F" + std::to_string(number);
    }
    return std::nullopt;
}

std::optional<KeyCommand> KeyCommand::parse(std::string_view shortcut) {
    KeyCommand command;
    // Every "+" that follows a name separates; the last part is the key, which may itself be
    // "+" ("Ctrl++").
    while (true) {
        // The search starts at index 1, so a leading "+" is read as the key itself. For example,
        // in "Ctrl++" the plus at index 4 splits off "Ctrl", leaving "+", which has no plus after
        // its first character and so becomes the key.
        const std::size_t plus = shortcut.find('+', 1);
        if (plus == std::string_view::npos) break;
        const auto modifier = modifierNamed(shortcut.substr(0, plus));
        // Any part before the key that is not a modifier fails the whole shortcut; a modifier
        // named twice only sets its bit again.
        if (!modifier) return std::nullopt;
        command.modifiers |= *modifier;
        shortcut.remove_prefix(plus + 1);
    }
    auto key = keyName(shortcut);
    if (!key) return std::nullopt;
    command.key = std::move(*key);
    return command;
}

// Modifiers are written in a fixed order, whatever order they were parsed in, so "Shift+ctrl+s"
// reads back as "Ctrl+Shift+S".
std::string KeyCommand::text() const {
    std::string out;
    if (modifiers & control) out += "Ctrl+";
    if (modifiers & alt) out += "Alt+";
    if (modifiers & shift) out += "Shift+";
    if (modifiers & meta) out += "Meta+";
    return out + key;
}

}  // namespace platform
