// The top-bar picker: while the finger that pressed the middle of the top bar moves, its height
// chooses the book and its sideways position the chapter; resting on one book locks it.
#include <algorithm>
#include <cstdint>

#include "reading/bar_geometry.h"
#include "reading/bible_view_controller.h"

namespace reading {

using namespace bar_geometry;

namespace {

constexpr int kBooks = scripture::kBookCount;
constexpr const char* kEndMark = "•";
constexpr double kNeighbourAlpha = 0.5;
constexpr double kEndMarkAlpha = 0.25;
// Books from this one on show the panel near the top, out of the way of a finger low down.
constexpr int kFirstBookWithPanelAtTop = 40;

// The book at a height, not clamped: the lock compares it with the book shown.
int bookAt(double yh) { return wholePart(yh * kBooks); }

}  // namespace

void BibleViewController::movePicker(double xw, double yh) {
    currentVerse = 1;
    // The checks belong to this touch: an ended touch's late checks neither arm nor lock the
    // book of the next one.
    const std::uint64_t touch = touchSequence_;
    for (int i = 1; i <= kHoldChecks; ++i)
        env().mainQueue.asyncAfter(i * kHoldCheckStep, whileAlive([this, yh, touch] {
            if (touch == touchSequence_) pickerHoldCheck(yh);
        }));
    env().mainQueue.asyncAfter(kLockCheckDelay, whileAlive([this, yh, touch] {
        if (touch == touchSequence_) pickerLockCheck(yh);
    }));

    if (!bookFreeze) currentBook = std::clamp(bookAt(yh), 1, kBooks);
    const int chapters = scripture::chapterCount(currentBook);
    currentChapter = std::clamp(wholePart(xw * chapters) + 1, 1, std::max(1, chapters));
    topLabel->text = topLabelText();
    showPickerDisplay();
}

// A finger that has left the book since disarms the lock.
void BibleViewController::pickerHoldCheck(double yh) {
    if (bookAt(yh) != currentBook) shouldFreeze = false;
}

// Locks the book when an earlier check armed it and the finger is still down; then arms it
// for the next check if the finger is on the book shown.
void BibleViewController::pickerLockCheck(double yh) {
    if (!bookFreeze && shouldFreeze && !touchesHaveEnded) {
        bookFreeze = true;
        mediumFeedback();
    }
    if (bookAt(yh) == currentBook) shouldFreeze = true;
}

void BibleViewController::showPickerDisplay() {
    displayContainer->frame.y = currentBook < kFirstBookWithPanelAtTop
                                    ? displayBackground->frame.height - (5 * currentFontSize + 40)
                                    : currentFontSize;
    for (platform::Label* l : {previousBookLabel, previousChapterLabel, nextBookLabel, nextChapterLabel})
        l->alpha = kNeighbourAlpha;

    if (currentBook < 2) {
        previousBookLabel->text = kEndMark;
        previousBookLabel->alpha = kEndMarkAlpha;
    } else {
        previousBookLabel->text = std::string(scripture::bookName(currentBook - 1));
    }
    currentBookLabel->text = std::string(scripture::bookName(currentBook));
    if (currentBook < kBooks) {
        nextBookLabel->text = std::string(scripture::bookName(currentBook + 1));
    } else {
        nextBookLabel->text = kEndMark;
        nextBookLabel->alpha = kEndMarkAlpha;
    }

    previousChapterLabel->text = std::to_string(currentChapter - 1);
    currentChapterLabel->text = std::to_string(currentChapter);
    nextChapterLabel->text = std::to_string(currentChapter + 1);
    if (currentChapter - 1 == 0) {
        previousChapterLabel->text = kEndMark;
        previousChapterLabel->alpha = kEndMarkAlpha;
    }
    if (currentChapter == scripture::chapterCount(currentBook)) {
        nextChapterLabel->text = kEndMark;
        nextChapterLabel->alpha = kEndMarkAlpha;
    }
}

}  // namespace reading
