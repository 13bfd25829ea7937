// Verse search: the field the reader types into and the "Search" list of the verses found,
// best first. The list behaves as the other lists do: the bottom bar scrubs through it with
// the label "Search n/total", and choosing a row goes to that verse (content_table.cpp).
#include <algorithm>
#include <charconv>
#include <set>

#include "platform/window.h"
#include "reading/bible_view_controller.h"
#include "scripture/unicode_whitespace.h"

namespace reading {

// The index is opened when the reader first searches: nothing on the first frame needs it.
scripture::VerseSearch& BibleViewController::verseSearch() {
    if (!verseSearchOpened_) {
        verseSearchOpened_ = true;
        auto path = env().resources.pathForResource(scripture::verse_index::kResourceName,
                                                    scripture::verse_index::kResourceType);
        verseSearch_ = scripture::VerseSearch(path.value_or(""));
    }
    return verseSearch_;
}

bool BibleViewController::searchIsOpen() const { return searchField && !searchField->hidden; }

void BibleViewController::openSearch() {
    if (!searchField) return;
    searchField->hidden = false;
    searchField->alpha = 1;
    searchField->userInteractionEnabled = true;
    searchField->becomeFirstResponder();
    // The last query stays, selected: typing replaces it, an arrow key keeps it for mending.
    searchField->selectAll();
}

void BibleViewController::closeSearch() {
    if (!searchField) return;
    searchField->resignFirstResponder();
    searchField->hidden = true;
    searchField->alpha = 0;
    searchField->userInteractionEnabled = false;
}

void BibleViewController::findVerses() {
    if (!searchField) return;
    const std::string query(scripture::trimWhitespaceAndNewlines(searchField->text));
    const scripture::SearchResult result = verseSearch().search(query);

    searchTitles.clear();
    searchBooks.clear();
    searchChapters.clear();
    searchVerses.clear();
    searchTitles.reserve(result.hits.size());
    for (const scripture::VerseHit& hit : result.hits) {
        // The words as the chapter shows them; a hit the loaded text lacks is left out.
        const std::string text = chapterIndex_.verseText(versesInBible, hit.book, hit.chapter, hit.verse);
        if (text.empty()) continue;
        searchTitles.push_back(scripture::referenceTitle(hit.book, hit.chapter, hit.verse) + " " +
                               std::string(scripture::wordsOfVerse(text)));
        searchBooks.push_back(hit.book);
        searchChapters.push_back(hit.chapter);
        searchVerses.push_back(hit.verse);
    }
    // Verses found by the words of a text shown beside the reading text, each row with the text
    // that matched.
    if (result.outcome != scripture::SearchOutcome::nothingToFind) {
        std::set<long long> found;
        for (std::size_t i = 0; i < searchBooks.size(); ++i)
            found.insert(scripture::verse_index::rowidOf(searchBooks[i], searchChapters[i], searchVerses[i]));
        for (const auto& a : attachments_)
            for (ReadingAttachment::FoundVerse& more : a->moreVersesFound(query)) {
                if (more.words.empty() ||
                    !found.insert(scripture::verse_index::rowidOf(more.book, more.chapter, more.verse)).second)
                    continue;
                searchTitles.push_back(scripture::referenceTitle(more.book, more.chapter, more.verse) + " " +
                                       more.words);
                searchBooks.push_back(more.book);
                searchChapters.push_back(more.chapter);
                searchVerses.push_back(more.verse);
            }
    }

    if (searchTitles.empty()) {
        // Nothing to list: the chapter stays (or comes back from a list shown before), the
        // label says why, and the field keeps the query for another try.
        if (contentMode != "Verses") {
            showVerseRowsAgain();
            showPlaceInHeaderLabels();
        }
        const char* why = kNoHitsLabel;
        if (result.outcome == scripture::SearchOutcome::nothingToFind) why = kEmptySearchLabel;
        if (result.outcome == scripture::SearchOutcome::unavailable || result.outcome == scripture::SearchOutcome::failed)
            why = kSearchUnavailableLabel;
        if (topLabel) topLabel->text = why;
        return;
    }

    closeSearch();
    searchQuery = query;
    contentMode = "Search";
    if (leftImage) leftImage->alpha = 0;
    if (rightImage) rightImage->alpha = 0;
    if (topLabel) topLabel->text = versesFoundLabel(searchTitles.size());
    summonContent(0);
}

std::string BibleViewController::versesFoundLabel(std::size_t count) {
    return std::to_string(count) + (count == 1 ? " verse found" : " verses found");
}

// Worked out for the rows shown only, as they are configured: a common word finds thousands.
std::vector<std::pair<std::size_t, std::size_t>> BibleViewController::searchRowMatches(int row) {
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    if (row < 0 || static_cast<std::size_t>(row) >= searchTitles.size() || row >= static_cast<int>(searchVerses.size()))
        return ranges;
    // The row is the reference title, a blank, then the verse's words.
    const std::size_t wordsStart =
        scripture::referenceTitle(searchBooks[row], searchChapters[row], searchVerses[row]).size() + 1;
    const std::string& title = searchTitles[row];
    if (wordsStart > title.size()) return ranges;
    for (auto [first, last] : verseSearch().matchedWords(searchQuery, std::string_view(title).substr(wordsStart)))
        ranges.emplace_back(first + wordsStart, last + wordsStart);
    return ranges;
}

int BibleViewController::searchListTopRow() const {
    // The bottom label names the row the list was last brought to ("Search 12/40").
    if (!bottomLabel || contentMode != "Search") return 0;
    const std::string& text = bottomLabel->text;
    const std::string prefix = contentMode + " ";
    int position = 1;
    if (text.starts_with(prefix)) std::from_chars(text.data() + prefix.size(), text.data() + text.size(), position);
    const int count = static_cast<int>(searchTitles.size());
    return std::clamp(position - 1, 0, std::max(0, count - 1));
}

void BibleViewController::stepSearchList(int rows) {
    const int count = static_cast<int>(searchTitles.size());
    if (contentMode != "Search" || count == 0) return;
    const int target = std::clamp(searchListTopRow() + rows, 0, count - 1);
    // The bar's own scrub: the fraction that lands on row `target` (1-based target + 1).
    summonContent((target + 1.5) / count);
}

}  // namespace reading
