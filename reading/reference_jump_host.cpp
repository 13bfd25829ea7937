// The reading screen as the host of the reference field (go_to_reference/): the verse counts
// of the loaded text, the top label, and the move to a passage.
#include "reading/bible_view_controller.h"

namespace reading {

int BibleViewController::verseCount(int book, int chapter) const {
    return static_cast<int>(chapterIndex_.chapterVerses(versesInBible, book, chapter).size());
}

void BibleViewController::showMessage(const std::string& text) {
    if (topLabel) topLabel->text = text;
}

void BibleViewController::goToPassage(int book, int chapter, int verse, int lastVerse) {
    if (lastVerse <= verse) return goToPlace(book, chapter, verse);
    // The range becomes the selection of the chapter opened. The record's echoes of this move
    // must not take it for the selection of the chapter left (which a chapter change drops):
    // the place counts as applied already, and the selection is written before the place, so
    // that the place's echo carries it.
    selectedVerses.clear();
    for (int v = verse; v <= lastVerse; ++v) selectedVerses.push_back(std::to_string(v - 1));
    currentBook = book;
    currentChapter = chapter;
    currentVerse = verse;
    shouldClearSelection = false;
    formerBook = book;
    formerChapter = chapter;
    storeSelection();
    storeLocation();
    locate(false);
}

}  // namespace reading
