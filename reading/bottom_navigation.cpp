// The raw touches of the reading screen's bars: the bottom bar's unit switch and scrub, the
// corner zones, the short taps that open the book list or close a list, and summonContent(),
// which scrubs through a list shown. The top-bar picker's moves are in top_bar_picker.cpp.
#include <algorithm>
#include <cstdint>
#include <utility>

#include "platform/window.h"
#include "reading/bar_geometry.h"
#include "reading/bible_view_controller.h"
#include "userdata/record_paths.h"

namespace reading {

using namespace bar_geometry;

namespace {

// The unit after a tap on the right (forward) or left (backward) half; other texts stay.
std::string nextUnit(const std::string& unit, bool forward) {
    if (unit == "Verse") return forward ? "Chapter" : "Book";
    if (unit == "Chapter") return forward ? "Book" : "Verse";
    if (unit == "Book") return forward ? "Verse" : "Chapter";
    return unit;
}

}  // namespace

platform::EdgeInsets BibleViewController::keyWindowInsets() const {
    platform::Window* w = window();
    return w ? w->safeAreaInsets : platform::EdgeInsets{};
}

void BibleViewController::touchesBegan(const platform::TouchSet& touches) {
    if (fullscreenIsActive) return;
    lightFeedback();
    verseFormer = currentVerse;
    chapterFormer = currentChapter;
    bookFormer = currentBook;
    touchesBeganTime = env().clock.now();
    touchBeganOnBottomBar_ = false;
    const std::uint64_t touch = ++touchSequence_;
    if (!touches.empty()) {
        const platform::Point p = touches.front().location;
        touchesBeganX = p.x;
        setScreenSize();
        const platform::EdgeInsets insets = keyWindowInsets();
        topPadding = insets.top;
        bottomPadding = insets.bottom;
        if (p.x > insets.left + left->frame.width + kBandMargin) {
            const bool leftEnd = p.x < kEndZone, rightEnd = p.x > screenWidth - kEndZone;
            if (p.y < topPadding + kBarZone) {
                if (leftEnd) nightModeAction();
                else if (rightEnd) goToRandomVerse();
                else if (contentMode == "Verses") {
                    displayBackground->alpha = 0.9;
                    touchTopNavigationIsActive = true;
                }
                touchBottomNavigationIsActive = false;
                touchIsCancelled = true;
            } else if (leftEnd) {
                previousChapter();
            } else if (rightEnd) {
                nextChapter();
            } else {
                touchBottomNavigationIsActive = true;
                touchTopNavigationIsActive = false;
                touchIsCancelled = true;
                touchBeganOnBottomBar_ = contentMode == "Verses";
                if (contentMode != "Verses") {
                    setScreenSize();
                    summonContent(horizontalFraction(p.x, screenWidth));
                }
            }
        }
        const double y = p.y;
        // The check belongs to its touch: run after a newer touch began, it would end that
        // touch's picker (a drag begun within 0.65 s of a tap on the bottom bar).
        env().mainQueue.asyncAfter(kTouchDownCheckDelay, whileAlive([this, y, touch] {
            if (touch != touchSequence_) return;
            if (touchIsCancelled) {
                touchIsCancelled = false;
                return;
            }
            if (y > topPadding + kBarZone) {
                touchTopNavigationIsActive = false;
                touchIsCancelled = true;
            }
        }));
    }
    bookFreeze = false;
}

void BibleViewController::touchesMoved(const platform::TouchSet& touches) {
    if (fullscreenIsActive || touches.empty()) return;
    const platform::Point p = touches.front().location;
    touchesHaveEnded = false;
    if (touchesBeganX > p.x + kScrubThreshold || touchesBeganX < p.x - kScrubThreshold)
        touchBottomNavigationIsMoving = true;
    setScreenSize();
    const double xw = horizontalFraction(p.x, screenWidth);
    const double yh = verticalFraction(p.y, screenHeight);
    if (touchTopNavigationIsActive) movePicker(xw, yh);
    if (touchBottomNavigationIsActive && touchBottomNavigationIsMoving) scrub(xw);
}

void BibleViewController::scrub(double xw) {
    if (contentMode != "Verses") {
        summonContent(xw);
        return;
    }
    if (bottomNavigationMode == "Verse") {
        currentVerse = std::max(1, wholePart(xw * static_cast<double>(versesInCurrentChapter.size())));
    } else if (bottomNavigationMode == "Chapter") {
        selectedVerses.clear();
        currentChapter = std::max(1, wholePart(xw * scripture::chapterCount(currentBook)));
        currentVerse = 1;
    } else if (bottomNavigationMode == "Book") {
        selectedVerses.clear();
        currentBook = std::max(1, wholePart(xw * scripture::kBookCount));
        currentChapter = 1;
        currentVerse = 1;
    }
    topLabel->text = topLabelText();
    locate(false);
    storeLocation();
}

void BibleViewController::touchesEnded(const platform::TouchSet& touches) {
    if (fullscreenIsActive) return;
    heavyFeedback();
    touchBottomNavigationIsActive = false;
    touchesHaveEnded = true;
    const bool beganOnBottomBar = std::exchange(touchBeganOnBottomBar_, false);

    // The unit switch: only a tap that began in the middle of the bottom bar in verse mode and
    // did not scrub; a picker drag or an end-zone touch that ends there changes nothing.
    if (contentMode == "Verses" && !touches.empty() && touches.front().location.y > bottomPadding + kBarZone) {
        const platform::Point p = touches.front().location;
        setScreenSize();
        if (p.x > kEndZone && p.x < screenWidth - kEndZone && !touchBottomNavigationIsMoving && beganOnBottomBar) {
            touchBottomNavigationIsActive = false;
            shouldUseFormerLocation = true;
            bottomNavigationMode = nextUnit(bottomNavigationMode, p.x >= screenWidth / 2);
            if (canWriteRecord())
                ref.child(userdata::recordPath(uid, userdata::kBottomNavigationMode)).setValue(bottomNavigationMode);
            currentVerse = verseFormer;
            currentChapter = chapterFormer;
            currentBook = bookFormer;
            locate(false);
            storeLocation();
            shouldUseFormerLocation = false;
        }
    }

    const double duration = env().clock.now() - touchesBeganTime;
    if (duration <= kShortTap) {
        if (contentMode != "Verses") {
            locate(false);  // a short tap on either bar closes a list
        } else if (touchTopNavigationIsActive) {
            showBookList();
        }
    } else if (contentMode == "Verses") {
        displayBackground->alpha = 0;
        if (touchTopNavigationIsActive) {
            // The picker's choice is put on screen and stored.
            topLabel->text = topLabelText();
            locate(false);
            storeLocation();
        } else {
            touchIsCancelled = true;
        }
        touchBottomNavigationIsMoving = false;
        mediumFeedback();
    }
    touchTopNavigationIsActive = false;
}

void BibleViewController::touchesCancelled(const platform::TouchSet&) {
    // Taken away by the system: whatever the touch chose is undone and nothing is committed.
    const bool scrubbed = touchBottomNavigationIsActive && touchBottomNavigationIsMoving;
    const bool placeChanged =
        currentBook != bookFormer || currentChapter != chapterFormer || currentVerse != verseFormer;
    currentBook = bookFormer;
    currentChapter = chapterFormer;
    currentVerse = verseFormer;
    displayBackground->alpha = 0;
    touchTopNavigationIsActive = false;
    touchBottomNavigationIsActive = false;
    touchBottomNavigationIsMoving = false;
    touchBeganOnBottomBar_ = false;
    touchIsCancelled = true;
    touchesHaveEnded = true;
    shouldFreeze = false;
    bookFreeze = false;
    if (!placeChanged || fullscreenIsActive) return;
    if (scrubbed && contentMode == "Verses") {
        // The scrub had shown and stored other places: the one of touch-down comes back.
        locate(false);
        storeLocation();
    } else {
        topLabel->text = topLabelText();
    }
}

void BibleViewController::showBookList() {
    displayBackground->alpha = 0;
    contentMode = "Books";
    leftImage->alpha = 0;
    rightImage->alpha = 0;
    topLabel->text = "Books";
    summonContent(0);
    content->scrollToRowAtTop(0, false);
}

void BibleViewController::summonContent(double xw) {
    if (!(xw > 0)) xw = 0;  // also a fraction that is not a number
    if (xw > 1) xw = 1;
    content->reloadData();
    content->layoutIfNeeded();
    int count = 0;
    if (contentMode == "Cross References") count = static_cast<int>(referencesTitles.size());
    else if (contentMode == "History") count = static_cast<int>(historyTitles.size());
    else if (contentMode == "Highlights") count = static_cast<int>(highlightsTitles.size());
    else if (contentMode == "Search") count = static_cast<int>(searchTitles.size());
    else if (contentMode == "Books") count = scripture::kBookCount;
    std::string label = contentMode;
    for (const auto& a : attachments_)
        if (const auto* list = a->attachedList(contentMode)) {
            count = static_cast<int>(list->titles.size());
            label = list->label;
        }
    if (contentMode == "Verses") return;

    const int row = std::max(1, wholePart(xw * count));
    const int rows = content->numberOfRowsInSection(0);
    if (row <= rows) content->scrollToRowAtTop(row - 1, false);
    // Once more a moment later, after whatever else this event does to the table.
    env().mainQueue.asyncAfter(0.01, whileAlive([this, row] {
        // The last row too: the table may have been laid out again since (a new font or width).
        if (row <= content->numberOfRowsInSection(0)) content->scrollToRowAtTop(row - 1, false);
    }));
    bottomLabel->text = label + " " + std::to_string(row) + "/" + std::to_string(count);
}

}  // namespace reading
