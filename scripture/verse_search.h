// Finding verses by their words in the search index ("verses.sqlite"), a read-only SQLite
// FTS5 database built at build time from the verse text (tools/verse_index).
//
// The index holds one FTS5 row per verse: its rowid is the verse id read as a number (book *
// 10^6 + chapter * 10^3 + verse, so rowid order is canonical order) and its one column
// `words` is the verse text without its leading number. The tokenizer folds case and
// diacritics and splits at every quote and apostrophe, straight or typographic, so "Lord's",
// "Lord’s" and "LORD’S" are the same two tokens. A plain table gives each verse's length in
// tokens, which ranking needs for every hit and reads from memory.
//
// Ranking is bm25 (k1 = 1.2, b = 0.75, as FTS5's own), computed here from the phrase counts
// that FTS5 reports per hit: asking FTS5 to sort by its rank looks up every hit's length and
// text on disk, several times slower for a word with thousands of hits.
//
// Whatever the reader types is turned into a match expression that FTS5 always accepts:
// words, "quoted phrases" and a trailing * for a prefix are understood; everything else
// (operators, column filters, unbalanced quotes, control characters) is read as plain words.
#pragma once

#include <cstddef>
#include <memory>
#include <utility>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace scripture {

namespace verse_index {
inline constexpr const char* kResourceName = "verses";
inline constexpr const char* kResourceType = "sqlite";
inline constexpr const char* kTable = "verse_text";
inline constexpr const char* kLengthsTable = "verse_lengths";  // (rowid INTEGER PRIMARY KEY, tokens)
// Tokenizer of the `words` column; the query strings go through the same one.
inline constexpr const char* kTokenizer = "unicode61 remove_diacritics 2";
// PRAGMA user_version of an index in this layout; any other value is not read.
inline constexpr int kFormatVersion = 1;

constexpr long long rowidOf(int book, int chapter, int verse) {
    return static_cast<long long>(book) * 1000000 + static_cast<long long>(chapter) * 1000 + verse;
}
}  // namespace verse_index

// The verse's words: a verse text without its leading "<number>. ". Text without such a
// number is returned whole.
std::string_view wordsOfVerse(std::string_view verseText);

// Input beyond these bounds is cut off (at a character boundary) before it is read.
inline constexpr std::size_t kMaxSearchInputBytes = 256;
inline constexpr std::size_t kMaxSearchTerms = 16;

// The FTS5 match expression for what the reader typed: a blank-separated list of quoted
// strings, each optionally followed by "*", all of which must match. Empty when the input
// holds nothing to search for.
std::string matchExpressionFor(std::string_view input);

struct VerseHit {
    int book = 0, chapter = 0, verse = 0;
    bool operator==(const VerseHit&) const = default;
};

enum class SearchOutcome {
    found,        // the hits are the verses that match, best first (maybe none)
    nothingToFind,// the input held no words
    unavailable,  // no usable index is open
    failed,       // the database refused the query or could not be read; no hits
};

struct SearchResult {
    SearchOutcome outcome = SearchOutcome::nothingToFind;
    std::vector<VerseHit> hits;
};

// One open index. Reads only; safe to keep open for the life of a screen.
class VerseSearch {
public:
    VerseSearch();  // no index: every search is unavailable
    // Opens the index at `path` read-only; isOpen() tells whether it is usable (the file
    // exists, is an SQLite database and carries this layout).
    explicit VerseSearch(const std::string& path);
    ~VerseSearch();
    VerseSearch(VerseSearch&& other) noexcept;
    VerseSearch& operator=(VerseSearch&& other) noexcept;
    VerseSearch(const VerseSearch&) = delete;
    VerseSearch& operator=(const VerseSearch&) = delete;

    bool isOpen() const { return statement_ != nullptr; }

    // The verses matching `input`, ranked by bm25 (best first), verses of equal rank in
    // canonical order. Never throws; rows of the index that name no catalogue place are left
    // out.
    SearchResult search(std::string_view input) const;

    // Where in `text` (a verse's words) the words are that `input` matched: every word whose
    // folded form (case and diacritics, as the index folds them) is a word of the query, or
    // begins with its prefix ("belie*"), phrase words included wherever they stand. Byte
    // ranges [first, second) in text order; none without an open index.
    using ByteRange = std::pair<std::size_t, std::size_t>;
    std::vector<ByteRange> matchedWords(std::string_view input, std::string_view text) const;

    // The auxiliary function's gatherings per hit and the tokenizer (defined with the search).
    struct Collected;

private:
    void close();
    bool loadLengths();
    // Verses matching one phrase alone, for its inverse document frequency.
    long long countMatches(const std::string& phrase) const;

    sqlite3* db_ = nullptr;
    sqlite3_stmt* statement_ = nullptr;
    sqlite3_stmt* countStatement_ = nullptr;
    std::unique_ptr<Collected> collected_;             // filled by the auxiliary function per hit
    std::vector<std::pair<long long, int>> lengths_;   // (rowid, tokens), by rowid
    double averageLength_ = 1;
};

}  // namespace scripture
