// The reading screen as a mirror of the user record: the three observations that start-up
// registers with a signed-in user, and what each does with a delivery, step by step.
#include <algorithm>
#include <set>

#include "reading/appearance_options.h"
#include "reading/bible_view_controller.h"
#include "userdata/reading_record.h"
#include "userdata/record_paths.h"
#include "userdata/record_values.h"

namespace reading {

void BibleViewController::observeRecord() {
    auto showError = [this](const platform::DatabaseError& error) { alert(error.description); };
    highlightsObservation_ = ref.child(userdata::recordPath(uid, userdata::kHighlights))
                                 .observeSnapshot(whileAlive([this](const platform::Snapshot&) { highlightsChanged(); }),
                                                  whileAlive(showError));
    selectionObservation_ =
        ref.child(userdata::recordPath(uid, userdata::kSelectedVerses))
            .observeSnapshot(whileAlive([this](const platform::Snapshot& s) { selectionChanged(s); }),
                             whileAlive(showError));
    recordObservation_ = ref.child(userdata::userRecord(uid))
                             .observeSnapshot(whileAlive([this](const platform::Snapshot& r) { recordChanged(r); }),
                                              whileAlive([this](const platform::DatabaseError& error) {
                                                  alert(error.description);
                                                  checkIfOnline();
                                              }));
}

void BibleViewController::recordChanged(const platform::Snapshot& record) {
    const userdata::ReadingRecord stored = userdata::readReadingRecord(record);

    // 1-2. Another page named as current (this reader's profile screen, here or on another
    // device) takes the reader away from this screen; the rest is still applied.
    currentPage = stored.currentPage;
    if (currentPage != "bible" && !isBeingDismissed()) dismiss(false);

    // 3. Did this screen move to another chapter since the record was last applied?
    shouldClearSelection = currentBook != formerBook || currentChapter != formerChapter;

    // 4. A place from the record is brought into the catalogue before it is used (and is not
    // written back for it); a place that differs from the one held here is put on screen.
    const Place place = placeInCatalogue(stored.currentBook, stored.currentChapter, stored.currentVerse);
    if (place.book != currentBook || place.chapter != currentChapter || place.verse != currentVerse) {
        currentBook = place.book;
        currentChapter = place.chapter;
        currentVerse = place.verse;
        locate(false);
    }

    // 5-6. The stored selection, unless this screen has just changed chapter.
    selectedVerses = stored.selectedVerses;
    if (shouldClearSelection) {
        selectedVerses = {"x"};
        storeSelection();
    }
    markStoredSelection();

    // 7-8.
    currentBook = place.book;
    currentChapter = place.chapter;
    currentVerse = place.verse;
    if (topLabel) topLabel->text = topLabelText();

    // 9. A new unit of the bottom bar shows the chapter again with its new bottom label. A unit
    // that the bar does not know reads as the one setStyle() would mend it to, so that it is
    // not taken for a change at every delivery.
    const std::string formerMode = bottomNavigationMode;
    bottomNavigationMode = mendedBottomNavigationMode(stored.bottomNavigationMode);
    if (bottomNavigationMode != formerMode) locate(false);

    // 10-14. Appearance.
    night = stored.night;
    currentFontFamily = stored.currentFontFamily;
    currentFontSize = stored.currentFontSize;
    if (!chapterHasRendered) {
        locate(false);
        chapterHasRendered = true;
    }
    setStyle();

    // 15-16.
    formerBook = currentBook;
    formerChapter = currentChapter;
    checkIfOnline();
}

void BibleViewController::selectionChanged(const platform::Snapshot& selection) {
    selectedVerses = userdata::readSelection(selection);
    if (shouldClearSelection) {
        selectedVerses = {"x"};
        storeSelection();
    }
    markStoredSelection();
}

// Any change of any highlight, here or on another device, and the clearing of them all, shows
// the chapter again with fresh highlights; the value itself is not used.
void BibleViewController::highlightsChanged() { locate(false); }

// The verse table mirrors the stored list: rows that another device deselected are unmarked
// here too, then every stored row is marked. A list shown in the table (history, books...) has
// no verse rows to mark.
void BibleViewController::markStoredSelection() {
    if (!content || contentMode != "Verses") return;
    std::set<int> stored;
    for (const std::string& entry : selectedVerses)
        if (auto row = userdata::parseWholeNumber(entry)) stored.insert(*row);
    const std::set<int> marked = content->selectedRows();
    for (int row : marked)
        if (!stored.count(row)) content->deselectRow(row, false);
    setSelection();
}

BibleViewController::Place BibleViewController::placeInCatalogue(int book, int chapter, int verse) const {
    if (!scripture::isValidBook(book)) return {1, 1, 1};
    chapter = std::clamp(chapter, 1, scripture::chapterCount(book));
    verse = std::max(verse, 1);
    if (verse > 1) {
        const int verses = static_cast<int>(chapterIndex_.chapterVerses(versesInBible, book, chapter).size());
        if (verses > 0) verse = std::min(verse, verses);
    }
    return {book, chapter, verse};
}

}  // namespace reading
