// The cross references of the verse on screen as a list: best score first, lines of equal
// score in file order. A row leads to the referenced verse (content_table.cpp).
#include "reading/bible_view_controller.h"

namespace reading {

void BibleViewController::listReferences() {
    referencesTitles.clear();
    referencesBooks.clear();
    referencesChapters.clear();
    referencesVerses.clear();
    // The table skips lines that name no place of the catalogue; a verse beyond its chapter
    // in the text is skipped here.
    for (auto& reference : crossReferenceTable().referencesOf(currentBook, currentChapter, currentVerse)) {
        if (!isVerseOfText(reference.book, reference.chapter, reference.verse)) continue;
        referencesTitles.push_back(std::move(reference.title));
        referencesBooks.push_back(reference.book);
        referencesChapters.push_back(reference.chapter);
        referencesVerses.push_back(reference.verse);
    }

    contentMode = "Cross References";
    if (leftImage) leftImage->alpha = 0;
    if (rightImage) rightImage->alpha = 0;
    if (topLabel)
        topLabel->text = " " + scripture::referenceTitle(currentBook, currentChapter, currentVerse) + " " + contentMode + " ";
    summonContent(0);
    if (content && content->numberOfRowsInSection(0) > 0) content->scrollToRowAtTop(0, false);
}

void BibleViewController::showAttachedList(const std::string& mode, const std::string& heading) {
    if (!isViewLoaded()) return;
    contentMode = mode;
    if (leftImage) leftImage->alpha = 0;
    if (rightImage) rightImage->alpha = 0;
    if (topLabel) topLabel->text = " " + heading + " ";
    summonContent(0);
    if (content && content->numberOfRowsInSection(0) > 0) content->scrollToRowAtTop(0, false);
}

}  // namespace reading
