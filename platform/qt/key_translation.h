#pragma once
// The desktop keyboard's keys as the reader's key commands (platform/key_command.h).
#include <Qt>
#include <optional>

#include "platform/key_command.h"

namespace lectio::qt {

// The command for a Qt key code with its modifiers, or nothing for a key without a name
// (a modifier alone, media keys, characters outside ASCII). The keypad counts as the main
// keyboard; Enter is Return.
std::optional<platform::KeyCommand> keyCommandFor(int key, Qt::KeyboardModifiers modifiers);

}  // namespace lectio::qt
