// The one file form of every study resource (the verses' original words, the lexicons, the
// commentaries, the topics): records keyed by a number, each with a second number and a value
// of bytes, sorted by key, laid out to be mapped and read in place.
//
// Layout, in the byte order of the machine that wrote it (the order mark tells):
//   8 bytes        "LECTIOS1"
//   u32            byte order mark 0x01020304
//   u32            kind (what the values hold; a reader refuses a file of another kind)
//   u32            record count n
//   u32            byte length of the values
//   u32 x 3 x n    per record: key, second number, offset of its value
//   the values, back to back; a record's value ends where the next one's begins (the last at
//   the end of the file); nothing after them.
// Keys ascend strictly, offsets never descend. A file that breaks any of this is refused whole:
// the study pane then shows its sections empty with a note, never a stray value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scripture/mapped_file.h"

namespace study {

enum class TableKind : std::uint32_t {
    verseWords = 1,      // key: verse key; value: encoded tagged words
    lexicon = 2,         // key: Strong's number code; value: encoded lexicon entry
    occurrences = 3,     // key: Strong's number code; value: verse keys
    commentary = 4,      // key: first verse key of the range; second: its last verse key; value: text
    topicNames = 5,      // key: topic number; value: the topic's name
    topicVerses = 6,     // key: topic number; value: verse keys
    verseTopics = 7,     // key: verse key; value: topic numbers
};

struct TableRecord {
    std::uint32_t key = 0;
    std::uint32_t second = 0;
    std::string_view value;
};

class StudyTable {
public:
    StudyTable(const StudyTable&) = delete;
    StudyTable& operator=(const StudyTable&) = delete;

    // The table in the file at `path` when it is whole and of `kind`; null otherwise. The file is
    // mapped, not read: pages come in as records are looked at.
    static std::shared_ptr<const StudyTable> open(const std::string& path, TableKind kind);
    // The same checks over bytes the caller keeps alive while the table is used.
    static std::shared_ptr<const StudyTable> fromBytes(std::string_view bytes, TableKind kind);

    std::size_t size() const { return count_; }
    TableRecord record(std::size_t i) const;
    // The record with exactly `key`.
    std::optional<TableRecord> find(std::uint32_t key) const;
    // The record with the greatest key not above `key`.
    std::optional<TableRecord> findAtOrBefore(std::uint32_t key) const;

private:
    StudyTable() = default;
    bool adopt(std::string_view bytes, TableKind kind);
    std::size_t upperBound(std::uint32_t key) const;

    std::unique_ptr<const scripture::MappedFile> file_;
    const char* records_ = nullptr;
    const char* values_ = nullptr;
    std::size_t count_ = 0;
    std::uint32_t valuesLength_ = 0;
};

struct TableRecordToWrite {
    std::uint32_t key = 0;
    std::uint32_t second = 0;
    std::string value;
};

// Writes `records` (keys strictly ascending) as a table of `kind` to `path`, through a partial
// file renamed over it. "" on success, else why not.
std::string writeStudyTable(const std::string& path, TableKind kind, const std::vector<TableRecordToWrite>& records);
// The bytes of that file, for tests and fuzz seeds.
std::string studyTableBytes(TableKind kind, const std::vector<TableRecordToWrite>& records);

}  // namespace study
