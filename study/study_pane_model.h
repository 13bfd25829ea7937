// What the study pane shows for the verse it follows, free of any toolkit: its sections in order
// (Words, Commentary, Topics, Cross references), the lexicon entry of a chosen word, and the two
// lists it opens in the content table (every verse of a Strong's number, every verse of a topic).
//
// Each row has a name ("studyWord2", "studyTopic1"...) by which the views and the scenario driver
// reach it. A section with nothing to show keeps its title and says why in one short note: the
// verse has nothing for it, or its resource is missing or damaged. Nothing of another verse is
// ever shown: the sections are made again whenever the verse followed changes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "study/study_library.h"

namespace study {

struct CrossReference {
    VersePlace place;
    std::string title;  // "Romans 5:8"
};

// What the pane reads besides its own resources: the reading text and the cross references.
class StudyPaneSources {
public:
    virtual ~StudyPaneSources() = default;
    // The verse's words in the reading text; "" when the text lacks it.
    virtual std::string verseText(VersePlace verse) const = 0;
    // The verse's cross references, best first.
    virtual std::vector<CrossReference> crossReferences(VersePlace verse) const = 0;
};

enum class RowKind { word, comment, topic, crossReference, note, link, allOccurrences, back, entry };

struct PaneRow {
    RowKind kind = RowKind::note;
    std::string name;  // "" for a row that cannot be chosen
    std::string text;
    StrongsNumber number;       // word, link, allOccurrences, entry
    std::uint32_t topic = 0;    // topic
    VersePlace place;           // crossReference
};

struct PaneSection {
    std::string title;  // "Words", "Commentary", "Topics", "Cross references"; "" for the entry
    std::vector<PaneRow> rows;
};

// A list of verses for the content table: each row "Genesis 1:1 In the beginning, ..." and the
// words to draw in bold in it (worked out per row as it is shown: a list can hold thousands).
struct VerseListing {
    std::string label;  // the list's name in the bottom label: "H430", "LOVE"
    std::string heading;  // the top label: "H430 · 'ĕlôhîym · 2,601 verses"
    std::vector<VersePlace> places;
    std::vector<std::string> titles;
    std::optional<StrongsNumber> number;  // whose words are in bold
};

class StudyPaneModel {
public:
    StudyPaneModel(const StudyLibrary& library, const StudyPaneSources& sources);

    // Makes the sections for `verse` (the entry open closes); nothing is done for the verse
    // already followed.
    void follow(VersePlace verse);
    std::optional<VersePlace> followed() const { return verse_; }

    // The sections for the verse, or the entry of a chosen word in place of them.
    const std::vector<PaneSection>& sections() const { return entry_ ? entrySections_ : sections_; }
    bool showsEntry() const { return entry_.has_value(); }

    // Opens the lexicon entry of `number` in the pane (a word or a link chosen); back closes it.
    void openEntry(StrongsNumber number);
    void closeEntry();

    // The pane as text: the heading, then each section's title and its rows, indented.
    std::string text() const;
    const PaneRow* rowNamed(const std::string& name) const;

    VerseListing occurrences(StrongsNumber number) const;
    VerseListing topicVerses(std::uint32_t topic) const;
    // Where the words that render `number` lie in `title` (a row of `occurrences`).
    std::vector<std::pair<std::size_t, std::size_t>> carryingWords(const VerseListing& list, std::size_t row) const;

    static constexpr const char* kWordsTitle = "Words";
    static constexpr const char* kCommentaryTitle = "Commentary";
    static constexpr const char* kTopicsTitle = "Topics";
    static constexpr const char* kCrossReferencesTitle = "Cross references";
    static constexpr const char* kAllOccurrences = "All occurrences";

private:
    PaneSection words() const;
    PaneSection commentary() const;
    PaneSection topics() const;
    PaneSection crossReferences() const;
    VerseListing listing(std::string label, std::string heading, const std::vector<VersePlace>& places) const;

    const StudyLibrary& library_;
    const StudyPaneSources& sources_;
    std::optional<VersePlace> verse_;
    std::vector<PaneSection> sections_;
    std::optional<StrongsNumber> entry_;
    std::vector<PaneSection> entrySections_;
};

}  // namespace study
