// The history and highlights lists: each reads its node of the user record once and shows it
// in the content table, the history newest first, the highlights in book, chapter, verse
// order. A row leads to its place (content_table.cpp). A list shows the record as it was when
// it was opened.
#include "reading/bible_view_controller.h"
#include "userdata/listed_places.h"
#include "userdata/record_paths.h"

namespace reading {

namespace {

struct PlaceListFields {
    std::vector<std::string>& titles;
    std::vector<int>& books;
    std::vector<int>& chapters;
    std::vector<int>& verses;
};

void fill(PlaceListFields list, const std::vector<userdata::ListedPlace>& places) {
    list.titles.clear();
    list.books.clear();
    list.chapters.clear();
    list.verses.clear();
    list.titles.reserve(places.size());
    list.books.reserve(places.size());
    list.chapters.reserve(places.size());
    list.verses.reserve(places.size());
    for (const auto& place : places) {
        list.titles.push_back(scripture::referenceTitle(place.book, place.chapter, place.verse));
        list.books.push_back(place.book);
        list.chapters.push_back(place.chapter);
        list.verses.push_back(place.verse);
    }
}

}  // namespace

void BibleViewController::listHistory() {
    // Without a signed-in user there is no history to read; the screen stays as it is.
    if (!canWriteRecord()) return;
    ref.child(userdata::recordPath(uid, userdata::kHistory))
        .observeSingleEvent(whileAlive([this](const platform::Value& value) {
            auto places = userdata::historyPlaces(value);
            if (!places) return;  // no history: nothing on screen changes
            std::erase_if(*places, [this](const auto& p) { return !isVerseOfText(p.book, p.chapter, p.verse); });
            fill({historyTitles, historyBooks, historyChapters, historyVerses}, *places);
            contentMode = "History";
            if (leftImage) leftImage->alpha = 0;
            if (rightImage) rightImage->alpha = 0;
            if (topLabel) topLabel->text = contentMode;
            summonContent(0);
            if (content && content->numberOfRowsInSection(0) > 0) content->scrollToRowAtTop(0, false);
        }));
}

void BibleViewController::listHighlights() {
    contentMode = "Highlights";
    if (leftImage) leftImage->alpha = 0;
    if (rightImage) rightImage->alpha = 0;
    fill({highlightsTitles, highlightsBooks, highlightsChapters, highlightsVerses}, {});
    // The table shows the emptied list at once, so that no verse row is drawn or chosen as a
    // highlights row while the record is being read.
    if (content) content->reloadData();

    auto show = [this](const platform::Value& value) {
        // A move made while the record was read (a tap on a bar, a place from another device)
        // has put the verses back; the answer no longer has a list to fill.
        if (contentMode != "Highlights") return;
        auto places = userdata::highlightedPlaces(value);
        std::erase_if(places, [this](const auto& p) { return !isVerseOfText(p.book, p.chapter, p.verse); });
        fill({highlightsTitles, highlightsBooks, highlightsChapters, highlightsVerses}, places);
        if (topLabel) topLabel->text = contentMode;
        if (highlightsTitles.empty()) {
            // Nothing highlighted: the chapter's verses come back, with the label saying why.
            showVerseRowsAgain();
        } else {
            summonContent(0);
        }
        if (content && content->numberOfRowsInSection(0) > 0) content->scrollToRowAtTop(0, false);
    };
    if (!canWriteRecord()) {
        show(platform::Value());  // nobody signed in: no highlights
        return;
    }
    ref.child(userdata::recordPath(uid, userdata::kHighlights)).observeSingleEvent(whileAlive(show));
}

bool BibleViewController::isVerseOfText(int book, int chapter, int verse) const {
    const std::size_t count = chapterIndex_.verseCount(book, chapter);
    return verse >= 1 && (count == 0 || static_cast<std::size_t>(verse) <= count);
}

}  // namespace reading
