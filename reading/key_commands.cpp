// The reading screen's keyboard shortcuts (from the desktop's keyboard, or a script's `key`),
// and the commands its window offers on a right click. Each reading shortcut runs the operation
// of the touch it stands for, so the place, the record, the history and the haptic pulses come
// out as after that touch:
//   Ctrl+F                the search field, its last query selected
//   Ctrl+L                the reference field (go_to_reference/)
//   Left / Right          previous / next chapter            (previousButton / nextButton tap)
//   Page Up / Page Down   a page up or down the list; at its top / end the previous / next
//                         chapter                              (pulling past either end)
//   Ctrl+Left / Right     chapter 1 of the previous / next book (long press on the buttons)
//   Up / Down             the previous / next verse            (the bottom bar's verse steps);
//                         in the "Search" list the row after or before
//   Return                in the "Search" list, the row on top
//   Ctrl+C                copy the passage                     (the touch menu's Copy)
//   Ctrl+R                a random verse                       (the shake)
//   Esc                   closes the search or reference field; back to the verses from a
//                         list or the fullscreen view
//   F11                   the fullscreen view on and off       (Settings > Fullscreen, Done)
#include <algorithm>

#include "reading/bible_view_controller.h"

namespace reading {

namespace {
const platform::KeyCommand kFind{"F", platform::KeyCommand::control};
const platform::KeyCommand kGoTo{"L", platform::KeyCommand::control};
// A page is the table's height less a line or so, so that the reader keeps a line of context.
constexpr double kPageOverlap = 40;
}  // namespace

bool BibleViewController::keyCommand(const platform::KeyCommand& command) {
    using platform::KeyCommand;
    if (!isViewLoaded()) return false;
    for (const auto& a : attachments_)
        if (a->keyCommand(command)) return true;

    // The fullscreen view covers the screen: only its own way out works.
    if (fullscreenIsActive) {
        if (command.is("Escape") || command.is("F11")) {
            fullscreenBack();
            return true;
        }
        return false;
    }

    // The search: its field and its list.
    if (command == kFind) {
        referenceJump_.close();
        openSearch();
        return true;
    }
    if (command == kGoTo) {
        closeSearch();
        referenceJump_.open();
        return true;
    }
    if (command.is("Escape")) {
        const bool wasOpen = searchIsOpen() || referenceJump_.isOpen();
        closeSearch();
        referenceJump_.close();
        if (contentMode != "Verses") {
            locate(false);  // back to the chapter from a list, as a short tap on either bar
            return true;
        }
        if (wasOpen) showPlaceInHeaderLabels();  // a message about the search gives way
        return wasOpen;
    }
    if (contentMode == "Search" && !searchIsOpen()) {
        if (command.is("Down")) {
            stepSearchList(1);
            return true;
        }
        if (command.is("Up")) {
            stepSearchList(-1);
            return true;
        }
        if (command.is("Return") && content) {
            didSelectRowAt(*content, searchListTopRow());
            return true;
        }
    }
    // While the reader types a search or a reference, the keys belong to the field.
    if (searchIsOpen() || referenceJump_.isOpen()) return false;

    // Reading: each key as its touch.
    if (command.is("F11")) {
        lightFeedback();  // as the settings sheet's item does
        setFullscreen();
        return true;
    }
    if (command.is("Left")) return previousButtonTap(), true;
    if (command.is("Right")) return nextButtonTap(), true;
    if (command.is("Left", KeyCommand::control)) return previousBook(), true;
    if (command.is("Right", KeyCommand::control)) return nextBook(), true;
    if (command.is("Up")) return previousVerse(), true;
    if (command.is("Down")) return nextVerse(), true;
    if ((command.is("PageUp") || command.is("PageDown")) && content) {
        const bool down = command.key == "PageDown";
        content->layoutIfNeeded();
        const double y = content->contentOffset().y;
        const double end = std::max(0.0, content->contentSize().height - content->frame.height);
        if (!down && y <= 0) return previousButtonTap(), true;
        if (down && y >= end) return nextButtonTap(), true;
        const double page = std::max(kPageOverlap, content->frame.height - kPageOverlap);
        content->scrollBy(down ? page : -page, true);
        return true;
    }
    if (command.is("C", KeyCommand::control)) {
        lightFeedback();  // as the menu item does when the finger lifts on it
        copyPassage();
        return true;
    }
    if (command.is("R", KeyCommand::control)) {
        motionEnded(platform::Motion::shake);
        return true;
    }
    return false;
}

std::vector<platform::MenuCommand> BibleViewController::menuCommands() const {
    std::vector<platform::MenuCommand> commands{{"Search the Bible…", kFind}, {"Go to a Reference…", kGoTo}};
    for (const auto& a : attachments_)
        for (platform::MenuCommand& command : a->menuCommands()) commands.push_back(std::move(command));
    return commands;
}

}  // namespace reading
