/*
 * Builds the rows of the study pane from a StudyLibrary and from the reading text and cross
 * references of a StudyPaneSources. follow() rebuilds the four verse sections whenever the
 * followed verse changes. openEntry() lays a lexicon entry over those sections in entrySections_
 * until closeEntry() or a new verse, and sections() returns whichever is open. Each builder turns
 * a nullopt from the library into an unavailable note and an empty answer into a nothing-here
 * note. The verse listings and carryingWords serve the content table from the same library,
 * dropping any place the reading text lacks.
 */
#include "study/study_pane_model.h"

#include <algorithm>

#include "scripture/catalogue.h"

namespace study {

namespace {

std::string title(VersePlace v) { return scripture::referenceTitle(v.book, v.chapter, v.verse); }

// "John 3:1-21", "John 3:16", "Psalms 23:1-6".
std::string rangeTitle(VersePlace first, VersePlace last) {
    // Only the verse numbers are compared, since the library answers only passages within one
    // chapter.
    std::string text = title(first);
    if (last.verse != first.verse) text += "-" + std::to_string(last.verse);
    return text;
}

// The empty name keeps a note out of rowNamed's reach.
PaneRow note(std::string text) { return {RowKind::note, "", std::move(text), {}, 0, {}}; }

std::string withThousands(std::size_t n) {
    std::string digits = std::to_string(n);
    // Commas go in from the right every three digits, so an insertion never shifts the places
    // still to come: 1234567 takes one at 4, giving 1234,567, then one at 1, giving 1,234,567.
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<std::size_t>(at), ",");
    return digits;
}

std::string versesCount(std::size_t n) { return withThousands(n) + (n == 1 ? " verse" : " verses"); }

bool isWordByte(char c) {
    const auto u = static_cast<unsigned char>(c);
    // Every byte of 0x80 or above counts as part of a word, so a UTF-8 letter next to a match
    // keeps it from being a whole word.
    return u >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The first place of `words` in `text` from `from` that starts and ends at word boundaries.
std::size_t findWords(std::string_view text, std::string_view words, std::size_t from) {
    // A match rejected for its boundaries is searched again one byte on: seeking he in the he
    // skips the match inside the at 1 and returns 4.
    for (std::size_t at = text.find(words, from); at != std::string_view::npos; at = text.find(words, at + 1)) {
        const bool startsWord = at == 0 || !isWordByte(text[at - 1]);
        const std::size_t end = at + words.size();
        const bool endsWord = end >= text.size() || !isWordByte(text[end]);
        if (startsWord && endsWord) return at;
    }
    return std::string_view::npos;
}

}  // namespace

StudyPaneModel::StudyPaneModel(const StudyLibrary& library, const StudyPaneSources& sources)
    : library_(library), sources_(sources) {}

void StudyPaneModel::follow(VersePlace verse) {
    // Following the same verse again keeps an open entry open and leaves the sections as they are.
    if (verse_ == verse) return;
    // verse_ is set before the sections are built, since each builder reads *verse_.
    verse_ = verse;
    entry_.reset();
    entrySections_.clear();
    sections_ = {words(), commentary(), topics(), crossReferences()};
}

PaneSection StudyPaneModel::words() const {
    PaneSection section{kWordsTitle, {}};
    const auto words = library_.wordsOf(*verse_);
    if (!words) {
        section.rows.push_back(note("The original words are unavailable."));
        return section;
    }
    if (words->empty()) {
        section.rows.push_back(note("No words of this verse are tagged with the original."));
        return section;
    }
    // Names number the words from 1 in verse order. A word the lexicon lacks still shows its words
    // and label, only without original and gloss.
    for (std::size_t i = 0; i < words->size(); ++i) {
        const TaggedWord& word = (*words)[i];
        std::string text = word.words + " \u00B7 " + strongsLabel(word.number);
        if (const auto entry = library_.lexiconEntry(word.number); entry && *entry) {
            if (!(*entry)->original.empty()) text += " " + (*entry)->original;
            if (!(*entry)->gloss.empty()) text += " \u2014 " + (*entry)->gloss;
        }
        section.rows.push_back({RowKind::word, "studyWord" + std::to_string(i + 1), std::move(text), word.number, 0, {}});
    }
    return section;
}

PaneSection StudyPaneModel::commentary() const {
    PaneSection section{kCommentaryTitle, {}};
    bool unavailable = false;
    // An unavailable work changes only the note. The section still shows the comments of the works
    // that answered, and the unavailable note appears only when no comment came at all.
    for (CommentaryWork work : kCommentaryWorks) {
        const auto comment = library_.comment(work, *verse_);
        if (!comment) {
            unavailable = true;
            continue;
        }
        if (!*comment) continue;
        const std::string heading = commentaryTitle(work) + ", " + rangeTitle((*comment)->first, (*comment)->last);
        // Rows are named by position, so the names stay contiguous when a work has no comment; the
        // newline between heading and text is indented by text().
        section.rows.push_back({RowKind::comment, "studyComment" + std::to_string(section.rows.size() + 1),
                                heading + "\n" + (*comment)->text, {}, 0, (*comment)->first});
    }
    if (section.rows.empty())
        section.rows.push_back(note(unavailable ? "The commentaries are unavailable." : "No commentary on this verse."));
    return section;
}

PaneSection StudyPaneModel::topics() const {
    PaneSection section{kTopicsTitle, {}};
    const auto topics = library_.topicsOf(*verse_);
    if (!topics) {
        section.rows.push_back(note("The topics are unavailable."));
        return section;
    }
    for (const Topic& topic : *topics)
        section.rows.push_back({RowKind::topic, "studyTopic" + std::to_string(section.rows.size() + 1),
                                topic.name + " (" + versesCount(static_cast<std::size_t>(topic.verseCount)) + ")", {},
                                topic.number, {}});
    if (section.rows.empty()) section.rows.push_back(note("No topics list this verse."));
    return section;
}

PaneSection StudyPaneModel::crossReferences() const {
    PaneSection section{kCrossReferencesTitle, {}};
    for (const CrossReference& reference : sources_.crossReferences(*verse_)) {
        const std::string words = sources_.verseText(reference.place);
        if (words.empty()) continue;  // a place the reading text lacks
        // Rows are numbered by the rows kept, so a skipped reference leaves no gap in the names.
        section.rows.push_back({RowKind::crossReference, "studyReference" + std::to_string(section.rows.size() + 1),
                                reference.title + " " + words, {}, 0, reference.place});
    }
    if (section.rows.empty()) section.rows.push_back(note("No cross references for this verse."));
    return section;
}

void StudyPaneModel::openEntry(StrongsNumber number) {
    // sections_ is kept, so closing the entry shows the verse sections again without rebuilding
    // them.
    entry_ = number;
    const std::string label = strongsLabel(number);
    PaneSection section{label, {}};
    const auto entry = library_.lexiconEntry(number);
    if (!entry) {
        section.rows.push_back(note("The lexicon is unavailable."));
    } else if (!*entry) {
        section.rows.push_back(note(label + " is not in the lexicon."));
    } else {
        const LexiconEntry& e = **entry;
        section.title = label + (e.original.empty() ? "" : " " + e.original);
        std::string sound = e.transliteration;
        // The pronunciation goes in brackets after the transliteration, with a space only when
        // both exist: x and y give x (y), and y alone gives (y).
        if (!e.pronunciation.empty()) sound += (sound.empty() ? "" : " ") + ("(" + e.pronunciation + ")");
        // The sound and definition rows have no name and cannot be chosen.
        if (!sound.empty()) section.rows.push_back({RowKind::entry, "", sound, number, 0, {}});
        if (!e.definition.empty()) section.rows.push_back({RowKind::entry, "", e.definition, number, 0, {}});
        for (const StrongsNumber& link : e.crossLinks) {
            std::string text = "See " + strongsLabel(link);
            if (const auto linked = library_.lexiconEntry(link); linked && *linked && !(*linked)->original.empty())
                text += " " + (*linked)->original;
            // Links are named by row position, so after a sound row and a definition row the first
            // link is studyLink3.
            section.rows.push_back({RowKind::link, "studyLink" + std::to_string(section.rows.size() + 1), text, link, 0, {}});
        }
    }
    const auto verses = library_.occurrences(number);
    // An occurrence list that is unavailable or empty leaves this row out instead of adding a
    // note.
    if (verses && !verses->empty())
        section.rows.push_back({RowKind::allOccurrences, "studyAllOccurrences",
                                std::string(kAllOccurrences) + " (" + versesCount(verses->size()) + ")", number, 0, {}});
    // The back row is always last; before any verse is followed, it reads Back to the verse.
    section.rows.push_back({RowKind::back, "studyBack", "Back to " + (verse_ ? title(*verse_) : std::string("the verse")),
                            {}, 0, {}});
    entrySections_ = {std::move(section)};
}

void StudyPaneModel::closeEntry() {
    entry_.reset();
    entrySections_.clear();
}

std::string StudyPaneModel::text() const {
    // Without a followed verse, the text starts with the newline before the first title.
    std::string text = verse_ ? title(*verse_) : std::string{};
    for (const PaneSection& section : sections()) {
        text += "\n" + section.title;
        for (const PaneRow& row : section.rows) {
            // Every line of a row indented under its section.
            text += "\n  ";
            for (char c : row.text) {
                if (c == '\n') text += "\n  ";
                else text += c;
            }
        }
    }
    return text;
}

const PaneRow* StudyPaneModel::rowNamed(const std::string& name) const {
    // An empty name never matches, so unnamed rows stay unchoosable. The pointer lasts only until
    // the sections it came from are replaced or cleared.
    if (name.empty()) return nullptr;
    for (const PaneSection& section : sections())
        for (const PaneRow& row : section.rows)
            if (row.name == name) return &row;
    return nullptr;
}

VerseListing StudyPaneModel::listing(std::string label, std::string heading, const std::vector<VersePlace>& places) const {
    VerseListing list{std::move(label), std::move(heading), {}, {}, std::nullopt};
    list.places.reserve(places.size());
    list.titles.reserve(places.size());
    for (const VersePlace& place : places) {
        std::string words = sources_.verseText(place);
        // Dropping a place drops its title too, so places and titles stay the same length and in
        // step.
        if (words.empty()) continue;
        list.places.push_back(place);
        list.titles.push_back(title(place) + " " + words);
    }
    return list;
}

VerseListing StudyPaneModel::occurrences(StrongsNumber number) const {
    const std::string label = strongsLabel(number);
    const auto verses = library_.occurrences(number);
    // An unavailable list still carries its number, though it has no rows.
    if (!verses) return {label, label + " \u00B7 the verses are unavailable", {}, {}, number};
    std::string heading = label;
    if (const auto entry = library_.lexiconEntry(number); entry && *entry && !(*entry)->transliteration.empty())
        heading += " \u00B7 " + (*entry)->transliteration;
    VerseListing list = listing(label, "", *verses);
    // The count is of the verses kept after listing drops those the reading text lacks, not of the
    // raw list.
    list.heading = heading + " \u00B7 " + versesCount(list.places.size());
    list.number = number;
    return list;
}

VerseListing StudyPaneModel::topicVerses(std::uint32_t number) const {
    const auto topic = library_.topic(number);
    // A topic without a name falls back to Topic in both label and heading.
    const std::string name = topic ? topic->name : "Topic";
    const auto verses = library_.topicVerses(number);
    if (!verses) return {name, name + " \u00B7 the verses are unavailable", {}, {}, std::nullopt};
    // No number is set here, so carryingWords marks nothing in a topic list.
    VerseListing list = listing(name, "", *verses);
    list.heading = name + " \u00B7 " + versesCount(list.places.size());
    return list;
}

std::vector<std::pair<std::size_t, std::size_t>> StudyPaneModel::carryingWords(const VerseListing& list,
                                                                               std::size_t row) const {
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    if (!list.number || row >= list.places.size() || row >= list.titles.size()) return ranges;
    const std::string& text = list.titles[row];
    // The words begin after the reference and the one space listing puts after it, so the digits
    // of the reference are never searched.
    const std::size_t wordsStart = title(list.places[row]).size() + 1;
    const auto words = library_.wordsOf(list.places[row]);
    if (!words || wordsStart > text.size()) return ranges;
    // Each rendering of the number in turn, each found after the one before (a word can
    // render the number twice in a verse).
    std::size_t from = wordsStart;
    for (const TaggedWord& word : *words) {
        if (word.number != *list.number) continue;
        const std::size_t at = findWords(text, word.words, from);
        // A word that is not found leaves from unchanged, so the next rendering is still sought
        // after the last match.
        if (at == std::string::npos) continue;
        // Ranges are byte offsets into the title, with the start included and the end excluded.
        ranges.emplace_back(at, at + word.words.size());
        from = at + word.words.size();
    }
    return ranges;
}

}  // namespace study
