/*
 * Answers the study pane's questions from the tables in one directory. Each table is opened
 * through open() the first time it is needed and is kept in its own mutable slot, so const queries
 * can open tables lazily. A query opens its table, answering nullopt when it cannot. It then turns
 * the verse or Strong's number into a key with verseKey or strongsKey, finds the record and
 * decodes its value.
 */
#include "study/study_library.h"

#include <utility>

namespace study {

namespace {

// A key that versePlace rejects is dropped, and a value whose length is not a multiple of four
// decodes to no keys, so damage shows as a shorter or empty list.
std::vector<VersePlace> placesOf(std::string_view value) {
    std::vector<VersePlace> places;
    for (std::uint32_t key : decodeNumbers(value))
        if (const auto place = versePlace(key)) places.push_back(*place);
    return places;
}

// The empty name is reached only by a value outside the three enumerators.
const char* commentaryFile(CommentaryWork work) {
    switch (work) {
    case CommentaryWork::matthewHenry: return "mhcc.table";
    case CommentaryWork::treasuryOfDavid: return "tdavid.table";
    case CommentaryWork::scofield: return "scofield.table";
    }
    return "";
}

}  // namespace

std::string commentaryTitle(CommentaryWork work) {
    switch (work) {
    case CommentaryWork::matthewHenry: return "Matthew Henry\u2019s Concise Commentary";
    case CommentaryWork::treasuryOfDavid: return "Spurgeon\u2019s Treasury of David";
    case CommentaryWork::scofield: return "Scofield Reference Notes";
    }
    return {};
}

StudyLibrary::StudyLibrary(std::string directory) : directory_(std::move(directory)) {}

// tried is set before the open, so a missing or damaged table is attempted once, and every later
// call gets nullptr without touching the disk.
const StudyTable* StudyLibrary::open(Slot& slot, const char* name, TableKind kind) const {
    if (!slot.tried) {
        slot.tried = true;
        slot.table = StudyTable::open(directory_ + "/" + name, kind);
    }
    return slot.table.get();
}

// Counts slots that hold a table, so a table that was tried but failed to open does not count.
int StudyLibrary::tablesOpened() const {
    int opened = 0;
    for (const Slot* slot : {&words_, &occurrences_, &lexicon_, &commentaries_[0], &commentaries_[1], &commentaries_[2],
                             &topics_, &topicVerses_, &verseTopics_})
        opened += slot->table ? 1 : 0;
    return opened;
}

std::optional<std::vector<TaggedWord>> StudyLibrary::wordsOf(VersePlace verse) const {
    const StudyTable* table = open(words_, "words.table", TableKind::verseWords);
    if (!table) return std::nullopt;
    const auto record = table->find(verseKey(verse.book, verse.chapter, verse.verse));
    // A verse with no record answers an empty list rather than nullopt; a record that fails to
    // decode also gives an empty list.
    if (!record) return std::vector<TaggedWord>{};
    return decodeTaggedWords(record->value);
}

std::optional<std::optional<LexiconEntry>> StudyLibrary::lexiconEntry(StrongsNumber number) const {
    const StudyTable* table = open(lexicon_, "lexicon.table", TableKind::lexicon);
    if (!table) return std::nullopt;
    const std::uint32_t key = strongsKey(number);
    // strongsKey gives 0 for a number out of range, so such a number is never looked up and
    // answers an inner nullopt, as does an entry that fails to decode.
    const auto record = key ? table->find(key) : std::nullopt;
    if (!record) return std::optional<LexiconEntry>{};
    return decodeLexiconEntry(record->value);
}

std::optional<std::vector<VersePlace>> StudyLibrary::occurrences(StrongsNumber number) const {
    const StudyTable* table = open(occurrences_, "occurrences.table", TableKind::occurrences);
    if (!table) return std::nullopt;
    const std::uint32_t key = strongsKey(number);
    const auto record = key ? table->find(key) : std::nullopt;
    if (!record) return std::vector<VersePlace>{};
    return placesOf(record->value);
}

std::optional<std::optional<Comment>> StudyLibrary::comment(CommentaryWork work, VersePlace verse) const {
    const auto index = static_cast<std::size_t>(work);
    const StudyTable* table = open(commentaries_[index], commentaryFile(work), TableKind::commentary);
    if (!table) return std::nullopt;
    const std::uint32_t key = verseKey(verse.book, verse.chapter, verse.verse);
    // A record's key is its passage's first verse and its second field is the last verse, so the
    // nearest record at or before the verse is the only passage that can hold it. A record for 3:1
    // whose second is 3:21 answers 3:16; a request for 3:25 finds the same record, whose second is
    // below the key, and answers none.
    const auto record = key ? table->findAtOrBefore(key) : std::nullopt;
    // A passage never runs past its chapter, and never backwards.
    if (!record || record->second < key || (record->key >> 8) != (key >> 8)) return std::optional<Comment>{};
    const auto first = versePlace(record->key), last = versePlace(record->second);
    if (!first || !last) return std::optional<Comment>{};
    return std::optional<Comment>{Comment{work, *first, *last, std::string(record->value)}};
}

std::optional<std::vector<Topic>> StudyLibrary::topicsOf(VersePlace verse) const {
    const StudyTable* byVerse = open(verseTopics_, "verse-topics.table", TableKind::verseTopics);
    // The names table is opened here too, so without it the answer is nullopt rather than a list
    // emptied by topic().
    if (!byVerse || !open(topics_, "topics.table", TableKind::topicNames)) return std::nullopt;
    const auto record = byVerse->find(verseKey(verse.book, verse.chapter, verse.verse));
    std::vector<Topic> topics;
    if (!record) return topics;
    for (std::uint32_t number : decodeNumbers(record->value))
        if (auto found = topic(number)) topics.push_back(std::move(*found));
    return topics;
}

std::optional<Topic> StudyLibrary::topic(std::uint32_t number) const {
    const StudyTable* names = open(topics_, "topics.table", TableKind::topicNames);
    if (!names) return std::nullopt;
    const auto record = names->find(number);
    if (!record || record->value.empty()) return std::nullopt;
    // The record's second field holds the topic's verse count; a missing record or an empty name
    // gives nullopt either way.
    return Topic{number, std::string(record->value), static_cast<int>(record->second)};
}

std::optional<std::vector<VersePlace>> StudyLibrary::topicVerses(std::uint32_t number) const {
    const StudyTable* table = open(topicVerses_, "topic-verses.table", TableKind::topicVerses);
    if (!table) return std::nullopt;
    const auto record = table->find(number);
    if (!record) return std::vector<VersePlace>{};
    return placesOf(record->value);
}

}  // namespace study
