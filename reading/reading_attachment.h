#pragma once
// A capability attached to the reading screen from outside it (reading aloud, parallel
// texts): the screen tells it of its moments through these calls and asks it the few things it
// must know. The attachment keeps all of its own state; the screen holds only the pointer.
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/key_command.h"

namespace platform {
class TableCell;
}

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

    // The row of verse `verse` of the chapter on screen was configured; the attachment may add
    // to the cell (its detail text is empty until one does).
    virtual void verseCellWillShow(platform::TableCell& cell, int verse) {}
    // Follows the reference in the top label ("John 3:16" + " · KJV").
    virtual std::string placeLabelSuffix() const { return {}; }
    // What Copy puts on the pasteboard: `passage` as the screen made it of `verses` (first line
    // the heading), or more.
    virtual std::string passageToCopy(const std::string& passage, const std::vector<int>& verses) const {
        return passage;
    }
    // The fullscreen view's text: `text` as the screen made it (a verse a line), or more.
    virtual std::string fullscreenText(const std::string& text) const { return text; }

    // More verses a search for `query` finds (by a parallel text's words), best first, each with
    // the words its row shows; the screen lists them after its own, leaving out verses it found.
    struct FoundVerse {
        int book = 0, chapter = 0, verse = 0;
        std::string words;
    };
    virtual std::vector<FoundVerse> moreVersesFound(const std::string& query) { return {}; }

    // A list of verses the attachment shows in the content table under a contentMode of its own
    // (BibleViewController::showAttachedList): asked for while that mode is on; null for a mode
    // that is not the attachment's. A row leads to its verse as the screen's own lists do.
    struct AttachedList {
        std::string label;  // names the list in the bottom label: "H430 12/2601"
        std::vector<std::string> titles;
        std::vector<int> books, chapters, verses;
    };
    virtual const AttachedList* attachedList(const std::string& mode) const { return nullptr; }
    // Byte ranges of row `row` of that list drawn in bold, worked out as the row is shown.
    virtual std::vector<std::pair<std::size_t, std::size_t>> attachedListBold(const std::string& mode, int row) const {
        return {};
    }
};

}  // namespace reading
