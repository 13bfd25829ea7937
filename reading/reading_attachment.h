#pragma once
// A capability attached to the reading screen from outside it (reading aloud): the screen
// tells it of its moments through these calls and asks it the few things it must know. The
// attachment keeps all of its own state; the screen holds only the pointer.
#include <optional>
#include <string>
#include <vector>

#include "platform/key_command.h"

namespace reading {

class ReadingAttachment {
public:
    virtual ~ReadingAttachment() = default;

    // The screen's views have loaded (the attachment may add its own), were laid out again
    // (it may take room from the table), or took a new look (night, font).
    virtual void viewDidLoad() {}
    virtual void viewDidLayout() {}
    virtual void styleDidChange() {}
    // The screen is going away.
    virtual void viewWillDisappear() {}

    // A chapter is about to be shown for the place in currentBook, currentChapter and
    // currentVerse (every move, an echo of the record, new highlights, a new font).
    virtual void willLocate() {}
    // The reader moved: the place was stored by a move of this screen.
    virtual void placeWillBeStored() {}

    // The verse that carries the current verse's border and is kept in view instead of
    // currentVerse, while the attachment follows one.
    virtual std::optional<int> verseInFocus() const { return std::nullopt; }

    // The touch menu's finger is on the item `itemName` ("menuAudio"), and the Audio item was
    // chosen: true when the attachment took the choice (otherwise the screen opens the link).
    virtual void menuItemUnderFinger(const std::string& itemName, bool pressBegan) {}
    virtual bool audioChosen() { return false; }

    // Keys before the screen's own, and commands added to the window's context menu.
    virtual bool keyCommand(const platform::KeyCommand& command) { return false; }
    virtual std::vector<platform::MenuCommand> menuCommands() const { return {}; }
};

}  // namespace reading
