/*
 * Builds an SQLite FTS5 index of the verse text in a ".partial" file and renames it over the
 * target only when every step succeeds. fill inserts one row per verse of each catalogue chapter
 * inside one transaction. It then adds per-verse token counts, merges the index, stamps the format
 * version, commits and vacuums. writeVerseIndex owns the file, the error messages and the cleanup.
 */
#include "tools/verse_index/verse_index_writer.h"

#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <system_error>

#include "scripture/catalogue.h"
#include "scripture/chapter_index.h"
#include "scripture/verse_search.h"

namespace verse_index_writer {

namespace {

struct DatabaseCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct StatementFinalizer {
    void operator()(sqlite3_stmt* st) const { sqlite3_finalize(st); }
};

std::string errorOf(sqlite3* db, const char* what) { return std::string(what) + ": " + sqlite3_errmsg(db); }

std::string fill(sqlite3* db, const std::vector<std::string>& versesInBible, IndexTotals& totals) {
    using scripture::verse_index::kTable;
    // With journaling and syncing off, a crash can leave only a broken ".partial" file, which the
    // next run removes before opening. BEGIN opens the transaction that the finishing script
    // commits.
    const std::string schema = std::string("PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; PRAGMA page_size = 4096;"
                                           "CREATE VIRTUAL TABLE ") +
                               kTable + " USING fts5(words, tokenize = '" + scripture::verse_index::kTokenizer +
                               "'); BEGIN;";
    if (sqlite3_exec(db, schema.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) return errorOf(db, "schema");

    sqlite3_stmt* raw = nullptr;
    const std::string insert = std::string("INSERT INTO ") + kTable + "(rowid, words) VALUES (?1, ?2)";
    if (sqlite3_prepare_v2(db, insert.c_str(), -1, &raw, nullptr) != SQLITE_OK) return errorOf(db, "insert");
    std::unique_ptr<sqlite3_stmt, StatementFinalizer> statement(raw);

    const scripture::ChapterIndex index(versesInBible);
    for (int book = 1; book <= scripture::kBookCount; ++book) {
        for (int chapter = 1; chapter <= scripture::chapterCount(book); ++chapter) {
            const std::vector<std::string> verses = index.chapterVerses(versesInBible, book, chapter);
            // Verse numbers above 999 would not fit the rowid; no chapter comes close.
            if (verses.empty() || verses.size() > 999) continue;
            ++totals.chapters;
            for (std::size_t i = 0; i < verses.size(); ++i) {
                const std::string_view words = scripture::wordsOfVerse(verses[i]);
                sqlite3_bind_int64(raw, 1, scripture::verse_index::rowidOf(book, chapter, static_cast<int>(i + 1)));
                // SQLITE_STATIC has SQLite read the bytes in place, so the view must stay valid
                // until the step ends.
                sqlite3_bind_text(raw, 2, words.data(), static_cast<int>(words.size()), SQLITE_STATIC);
                if (sqlite3_step(raw) != SQLITE_DONE) return errorOf(db, "insert");
                // Resetting lets the same statement run for the next verse, whose binds replace
                // these.
                sqlite3_reset(raw);
                ++totals.verses;
            }
        }
    }
    // Finalized before the finishing script, so no prepared statement remains as it commits and
    // vacuums.
    statement.reset();
    // Each verse's length in tokens, as the tokenizer counts them; one merged b-tree per term
    // makes the smallest and fastest file.
    const std::string lengths = scripture::verse_index::kLengthsTable;
    // The instance view has a row per token occurrence, with doc as the verse's rowid, so counting
    // by doc gives each verse's length; a verse with no token keeps its 0.
    const std::string finish =
        "CREATE VIRTUAL TABLE temp.tokens USING fts5vocab(main, " + std::string(kTable) + ", instance);"
        "CREATE TABLE " + lengths + "(rowid INTEGER PRIMARY KEY, tokens INTEGER NOT NULL);"
        "INSERT INTO " + lengths + " SELECT rowid, 0 FROM " + kTable + ";"
        "UPDATE " + lengths + " SET tokens = counted.n FROM (SELECT doc, count(*) AS n FROM temp.tokens GROUP BY doc) AS counted"
        " WHERE " + lengths + ".rowid = counted.doc;"
        "DROP TABLE temp.tokens;"
        "INSERT INTO " + kTable + "(" + kTable + ") VALUES ('optimize');"
        "PRAGMA user_version = " + std::to_string(scripture::verse_index::kFormatVersion) + "; COMMIT; VACUUM;";
    if (sqlite3_exec(db, finish.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) return errorOf(db, "finish");
    return {};
}

}  // namespace

std::string writeVerseIndex(const std::vector<std::string>& versesInBible, const std::string& path, IndexTotals* totals) {
    const std::string temporary = path + ".partial";
    std::error_code ignored;
    // A partial file left by an earlier run is cleared first; a failed removal is ignored.
    std::filesystem::remove(temporary, ignored);

    IndexTotals counted;
    std::string error;
    {
        sqlite3* raw = nullptr;
        const int rc = sqlite3_open_v2(temporary.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        std::unique_ptr<sqlite3, DatabaseCloser> db(raw);
        error = rc == SQLITE_OK ? fill(raw, versesInBible, counted) : errorOf(raw, "open");
    }
    // A run whose SQL all succeeded but wrote no verse still counts as a failure.
    if (error.empty() && counted.verses == 0) error = "no verse of the text belongs to a catalogue chapter";
    if (error.empty()) {
        std::error_code ec;
        std::filesystem::rename(temporary, path, ec);
        if (ec) error = "cannot move the index into place: " + ec.message();
    }
    if (!error.empty()) std::filesystem::remove(temporary, ignored);
    // Totals are reported even on failure, holding the counts reached.
    if (totals) *totals = counted;
    return error;
}

}  // namespace verse_index_writer
