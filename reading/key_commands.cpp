// The reading screen's keyboard shortcuts (from the desktop's keyboard, or a script's `key`),
// and the commands its window offers on a right click.
#include "reading/bible_view_controller.h"

namespace reading {

namespace {
const platform::KeyCommand kFind{"F", platform::KeyCommand::control};
}  // namespace

bool BibleViewController::keyCommand(const platform::KeyCommand& command) {
    if (command == kFind) {
        openSearch();
        return true;
    }
    if (command.is("Escape")) {
        const bool wasOpen = searchIsOpen();
        closeSearch();
        if (contentMode != "Verses") {
            locate(false);  // back to the chapter from a list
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
    return false;
}

std::vector<platform::MenuCommand> BibleViewController::menuCommands() const {
    return {{"Search the Bible…", kFind}};
}

}  // namespace reading
