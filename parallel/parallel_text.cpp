/*
 * Reads a translation with readBibleText and keeps its verse list and a chapter index built over
 * it. Lookups go through the index, and each entry's leading verse number is removed. open returns
 * null with a reason when the file is missing, the load is incomplete, or the index has nothing
 * for book 1, chapter 1.
 */
#include "parallel/parallel_text.h"

#include "scripture/text_preload.h"
#include "scripture/verse_search.h"

namespace parallel {

std::unique_ptr<ParallelText> ParallelText::open(const std::string& xmlPath, std::string& problem) {
    scripture::ParsedBibleText parsed = scripture::readBibleText(xmlPath);
    if (parsed.result == scripture::LoadResult::missingFile) {
        problem = xmlPath + " is missing";
        return nullptr;
    }
    if (parsed.result != scripture::LoadResult::complete) {
        problem = xmlPath + " is damaged";
        return nullptr;
    }
    std::unique_ptr<ParallelText> text(new ParallelText);
    text->verses_ = std::move(parsed.versesInBible);
    text->index_.extend(text->verses_);
    // Book 1, chapter 1 is the only place checked for evidence that the text holds catalogue
    // verses.
    if (text->index_.verseCount(1, 1) == 0) {
        problem = xmlPath + " holds no verses of the catalogue's books";
        return nullptr;
    }
    return text;
}

namespace {
// An entry is "<n>. words"; an entry under another number is not verse n.
std::string wordsOf(const std::string& entry, int verse) {
    // Verse 3 accepts "3. words" but not "13. words" or a bare "3.", which both give "".
    const std::string number = std::to_string(verse) + ".";
    if (entry.rfind(number, 0) != 0 || entry.size() == number.size()) return {};
    return std::string(scripture::wordsOfVerse(entry));
}
}  // namespace

std::string ParallelText::verse(int book, int chapter, int verse) const {
    return wordsOf(index_.verseText(verses_, book, chapter, verse), verse);
}

std::vector<std::string> ParallelText::chapter(int book, int chapter) const {
    std::vector<std::string> verses = index_.chapterVerses(verses_, book, chapter);
    // Each entry is checked against its position plus one, so an entry numbered otherwise becomes
    // "" in its slot without shifting the rest.
    for (std::size_t i = 0; i < verses.size(); ++i) verses[i] = wordsOf(verses[i], static_cast<int>(i) + 1);
    return verses;
}

}  // namespace parallel
