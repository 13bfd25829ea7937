// The study resources of one resource directory, opened (mapped) the first time they are asked
// for, so that a reader who never studies pays nothing at start.
//
// Every question answers std::nullopt when its resource is missing or damaged (the pane shows
// the section empty with a note), and an empty list when the resource has nothing for it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "study/study_records.h"
#include "study/study_table.h"

namespace study {

// The works commented from, in the order the pane shows them.
enum class CommentaryWork { matthewHenry, treasuryOfDavid, scofield };
inline constexpr CommentaryWork kCommentaryWorks[] = {CommentaryWork::matthewHenry, CommentaryWork::treasuryOfDavid,
                                                      CommentaryWork::scofield};
std::string commentaryTitle(CommentaryWork work);  // "Matthew Henry's Concise Commentary"

struct Comment {
    CommentaryWork work = CommentaryWork::matthewHenry;
    VersePlace first, last;
    std::string text;
};

struct Topic {
    std::uint32_t number = 0;
    std::string name;
    int verseCount = 0;
};

class StudyLibrary {
public:
    // `directory` holds the tables build_study writes ("<resources>/study").
    explicit StudyLibrary(std::string directory);

    std::optional<std::vector<TaggedWord>> wordsOf(VersePlace verse) const;
    // The entry of `number`; an inner nullopt when the lexicon lacks it.
    std::optional<std::optional<LexiconEntry>> lexiconEntry(StrongsNumber number) const;
    std::optional<std::vector<VersePlace>> occurrences(StrongsNumber number) const;
    // The comment of `work` on the passage holding `verse`: an inner nullopt when it has none.
    std::optional<std::optional<Comment>> comment(CommentaryWork work, VersePlace verse) const;
    std::optional<std::vector<Topic>> topicsOf(VersePlace verse) const;
    std::optional<Topic> topic(std::uint32_t number) const;
    std::optional<std::vector<VersePlace>> topicVerses(std::uint32_t number) const;

    // Which tables were opened so far (for the check that nothing opens at start).
    int tablesOpened() const;

private:
    std::string directory_;
    struct Slot {
        bool tried = false;
        std::shared_ptr<const StudyTable> table;
    };
    mutable Slot words_, occurrences_, lexicon_, commentaries_[3], topics_, topicVerses_, verseTopics_;
    const StudyTable* open(Slot& slot, const char* name, TableKind kind) const;
};

}  // namespace study
