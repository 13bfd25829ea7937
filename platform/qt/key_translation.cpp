/*
 * Turns a Qt key code and its modifier flags into the reader's key command. Named keys are tried
 * first, then F1 to F12, then printable ASCII. Any other key yields nothing, and modifiers are
 * added only once a key name is found.
 */
#include "platform/qt/key_translation.h"

namespace lectio::qt {

namespace {

// Maps each key with a spoken name to that name; pairs such as Return and Enter, or Tab and
// Backtab, share one name. Returns null for any other key.
const char* namedKey(int key) {
    switch (key) {
        case Qt::Key_Space: return "Space";
        case Qt::Key_Escape: return "Escape";
        case Qt::Key_Return:
        case Qt::Key_Enter: return "Return";
        case Qt::Key_Backspace: return "Backspace";
        case Qt::Key_Delete: return "Delete";
        case Qt::Key_Tab:
        case Qt::Key_Backtab: return "Tab";
        case Qt::Key_Left: return "Left";
        case Qt::Key_Right: return "Right";
        case Qt::Key_Up: return "Up";
        case Qt::Key_Down: return "Down";
        case Qt::Key_Home: return "Home";
        case Qt::Key_End: return "End";
        case Qt::Key_PageUp: return "PageUp";
        case Qt::Key_PageDown: return "PageDown";
        default: return nullptr;
    }
}

}  // namespace

std::optional<platform::KeyCommand> keyCommandFor(int key, Qt::KeyboardModifiers modifiers) {
    platform::KeyCommand command;
    if (const char* name = namedKey(key)) {
        command.key = name;
    } else if (key >= Qt::Key_F1 && key <= Qt::Key_F12) {
        // Key codes F1 to F12 are consecutive, so the name comes from the offset: Key_F5 gives 5 -
        // 1 + 1 = 5, which is "F5".
        command.key = "F" + std::to_string(key - Qt::Key_F1 + 1);
    } else if (key > 0x20 && key < 0x7F) {
        // Qt's codes for printable ASCII are the characters themselves, letters in upper case.
        command.key = std::string(1, static_cast<char>(key));
    } else {
        return std::nullopt;
    }
    // Each Qt flag sets its own bit, so Ctrl+Shift+S carries both control and shift with the key
    // "S".
    if (modifiers & Qt::ControlModifier) command.modifiers |= platform::KeyCommand::control;
    if (modifiers & Qt::ShiftModifier) command.modifiers |= platform::KeyCommand::shift;
    if (modifiers & Qt::AltModifier) command.modifiers |= platform::KeyCommand::alt;
    if (modifiers & Qt::MetaModifier) command.modifiers |= platform::KeyCommand::meta;
    // Shift+Tab arrives as Backtab, often without the Shift flag.
    if (key == Qt::Key_Backtab) command.modifiers |= platform::KeyCommand::shift;
    return command;
}

}  // namespace lectio::qt
