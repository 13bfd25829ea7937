// The touch menu: a long press on the text shows nine items over the whole screen, 3 x 3;
// while the finger stays down the item under it is highlighted, and lifting the finger runs
// that item's action. A press that the system cancels runs nothing. The profile item hands
// the window over to the profile screen (goToProfile()).
#include "platform/window.h"
#include "reading/bible_view_controller.h"
#include "userdata/record_paths.h"

namespace reading {

namespace {

// The highlight of the item under the finger: a translucent grey, the same by day and night.
const platform::Color kMenuItemUnderFinger = platform::Color::rgba(0.5, 0.5, 0.5, 0.25);

}  // namespace

BibleViewController::MenuItem BibleViewController::menuItemAt(platform::Point p) {
    // A point exactly on a third line belongs to the centre.
    const int column = p.x < screenWidth / 3 ? 0 : p.x <= 2 * screenWidth / 3 ? 1 : 2;
    const int row = p.y < screenHeight / 3 ? 0 : p.y <= 2 * screenHeight / 3 ? 1 : 2;
    const MenuItem grid[3][3] = {
        {{menuProfile, &BibleViewController::goToProfile},
         {menuSettings, &BibleViewController::settings},
         {menuVersions, &BibleViewController::versions}},
        {{menuHistory, &BibleViewController::listHistory},
         {menuViewHighlights, &BibleViewController::listHighlights},
         {menuReferences, &BibleViewController::listReferences}},
        {{menuAudio, &BibleViewController::playAudio},
         {menuHighlight, &BibleViewController::highlightPassage},
         {menuCopy, &BibleViewController::copyPassage}},
    };
    return grid[row][column];
}

void BibleViewController::contentTouched(const platform::GestureRecognizer& gesture) {
    platform::View* items[] = {menuProfile, menuSettings,   menuVersions, menuHistory, menuViewHighlights,
                               menuReferences, menuAudio, menuHighlight, menuCopy};
    auto clearItems = [&] {
        for (platform::View* item : items)
            if (item) item->backgroundColor = colorClear;
    };
    if (gesture.state() == platform::GestureState::cancelled) {
        // The system took the touch away: the menu goes without running anything, and the
        // next press gets its opening tick again.
        menuBackground->alpha = 0;
        clearItems();
        hapticsDidFire = false;
        return;
    }

    menuBackground->alpha = 0.95;
    if (!hapticsDidFire) {
        heavyFeedback();
        hapticsDidFire = true;
    }
    setScreenSize();
    const MenuItem item = menuItemAt(gesture.location(view()));
    clearItems();
    item.view->backgroundColor = kMenuItemUnderFinger;
    for (const auto& a : attachments_) a->menuItemUnderFinger(item.view->name, gesture.state() == platform::GestureState::began);

    if (gesture.state() == platform::GestureState::ended) {
        menuBackground->alpha = 0;
        lightFeedback();
        hapticsDidFire = false;
        (this->*item.action)();
    }
}

void BibleViewController::goToProfile() {
    env().userDefaults.setBool("BibleViewController", false);
    currentPage = "profile";
    if (canWriteRecord()) ref.child(userdata::recordPath(uid, userdata::kCurrentPage)).setValue("profile");
    if (delegate) delegate->presentViewControllerWithIdentifier("ProfileViewController");
    dismiss(false);
}

}  // namespace reading
