/*
 * Searches an FTS5 index of verses and ranks the hits itself by bm25. Input is normalized, split
 * into terms and quoted into a MATCH expression; an auxiliary SQL function, registered with the
 * Collected state as its user data, records each hit's rowid and per-phrase counts while the hits
 * statement steps. search then weighs each phrase by its rarity, scores hits with the verse
 * lengths loaded at open, and decodes rowids into book, chapter and verse. matchedWords uses the
 * same tokenizer to find which words of a verse the query matches.
 */
#include "scripture/verse_search.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <utf8.h>
#include <utility>

#include "scripture/catalogue.h"

namespace scripture {

namespace {

// Typographic quotes read as the straight ones: double quotes delimit phrases, single quotes
// and apostrophes are separators inside words either way.
char32_t straightened(char32_t c) {
    switch (c) {
        case U'\u201C': case U'\u201D': case U'\u201E': case U'\u201F': case U'\u2033': case U'\u00AB': case U'\u00BB':
            return U'"';
        case U'\u2018': case U'\u2019': case U'\u201A': case U'\u201B': case U'\u2032':
            return U'\'';
        default:
            return c;
    }
}

// C0 controls, DEL, the C1 range and the Unicode line and paragraph separators; they become blanks
// because termsOf splits words only at ' ' and '\t'.
bool isControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029; }

// Valid UTF-8 of at most kMaxSearchInputBytes, quotes straightened, controls made blanks.
std::string normalizedInput(std::string_view input) {
    std::string valid;
    // Invalid sequences are replaced first, so utf8::next below only ever meets valid ones.
    utf8::replace_invalid(input.begin(), input.end(), std::back_inserter(valid));
    std::string out;
    out.reserve(valid.size());
    for (auto it = valid.begin(); it != valid.end();) {
        char32_t c = utf8::next(it, valid.end());
        c = isControl(c) ? U' ' : straightened(c);
        std::string encoded;
        // Each character is encoded whole before the length check, so the cut at
        // kMaxSearchInputBytes never splits a character, and the limit counts the normalized form:
        // U+201C takes three bytes in the input but one here.
        utf8::append(c, std::back_inserter(encoded));
        if (out.size() + encoded.size() > kMaxSearchInputBytes) break;
        out += encoded;
    }
    return out;
}

// Whether the text holds anything the tokenizer could take for a word: an ASCII letter or
// digit, or any non-ASCII character (the tokenizer drops those that are punctuation).
bool hasWordCharacter(std::string_view text) {
    // Every byte of a multi-byte UTF-8 character is 0x80 or above, so one such byte means a
    // non-ASCII character.
    for (unsigned char c : text)
        if (c >= 0x80 || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
    return false;
}

struct Term {
    std::string text;
    bool prefix = false;
};

// Splits normalized input into phrases and words. A quote without its closing partner is
// read as a blank; "*" counts as a prefix mark at the end of a word or after a phrase and
// as a blank anywhere else.
std::vector<Term> termsOf(const std::string& s) {
    std::vector<Term> terms;
    // Pieces with no word character, such as "--" or the empty piece after a final star, are
    // dropped here.
    auto add = [&](std::string text, bool prefix) {
        if (terms.size() < kMaxSearchTerms && hasWordCharacter(text)) terms.push_back({std::move(text), prefix});
    };
    std::size_t i = 0;
    while (i < s.size() && terms.size() < kMaxSearchTerms) {
        const char c = s[i];
        if (c == ' ' || c == '\t') {
            ++i;
        } else if (c == '"') {
            const std::size_t close = s.find('"', i + 1);
            if (close == std::string::npos) {
                ++i;  // unbalanced: the rest is plain words
                continue;
            }
            std::string phrase = s.substr(i + 1, close - i - 1);
            i = close + 1;
            // Any run of stars after the closing quote is consumed; one is enough to make the
            // phrase a prefix.
            const bool prefix = i < s.size() && s[i] == '*';
            while (i < s.size() && s[i] == '*') ++i;
            add(std::move(phrase), prefix);
        } else {
            std::size_t end = i;
            while (end < s.size() && s[end] != ' ' && s[end] != '\t' && s[end] != '"') ++end;
            std::string_view word(s.data() + i, end - i);
            i = end;
            // Pieces between stars; only the last piece of a word ending in "*" is a prefix.
            std::size_t start = 0;
            // `<=` lets the piece after the last star run too. Trace "lo*ve*": "lo" (star not
            // last, no prefix), "ve" (star at size-1, prefix), then "" which add drops.
            while (start <= word.size()) {
                std::size_t star = word.find('*', start);
                if (star == std::string_view::npos) star = word.size();
                const bool prefix = star < word.size() && star + 1 == word.size();
                add(std::string(word.substr(start, star - start)), prefix);
                start = star + 1;
            }
        }
    }
    return terms;
}

}  // namespace

namespace {

// Quoting every term makes FTS5 read it as a string, never as query syntax such as OR, NOT or a
// column filter; a trailing star makes the phrase a prefix query.
std::string phraseOf(const Term& term) {
    std::string phrase = "\"";
    for (char c : term.text) {
        if (c == '"') phrase += '"';  // cannot occur after the split; kept for safety
        phrase += c;
    }
    phrase += '"';
    if (term.prefix) phrase += '*';
    return phrase;
}

// Phrases joined by blanks are an implicit AND in FTS5: `light "of the world"*` becomes `"light"
// "of the world"*`, and a verse must hold every phrase.
std::string expressionOf(const std::vector<Term>& terms) {
    std::string expression;
    for (const Term& term : terms) {
        if (!expression.empty()) expression += ' ';
        expression += phraseOf(term);
    }
    return expression;
}

}  // namespace

// Drops a leading "<digits>. " from a verse text: "16. For God" gives "For God"; "16." or text
// without digits is returned whole.
std::string_view wordsOfVerse(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    if (i == 0 || i + 1 >= text.size() || text[i] != '.' || text[i + 1] != ' ') return text;
    return text.substr(i + 2);
}

std::string matchExpressionFor(std::string_view input) { return expressionOf(termsOf(normalizedInput(input))); }

// What the auxiliary function gathers while a query steps: per hit its rowid and how often
// each phrase of the query occurs in it. Also the index's tokenizer, to leave out phrases
// that hold no token (FTS5 drops them from the query, which would shift the phrase numbers).
struct VerseSearch::Collected {
    // Parallel to rowids: hit h's counts are counts[h * phraseCount] up to but not including
    // counts[(h + 1) * phraseCount].
    std::vector<long long> rowids;
    std::vector<int> counts;  // phraseCount per hit, hit after hit
    int phraseCount = 0;

    fts5_tokenizer tokenizerApi{};
    Fts5Tokenizer* tokenizer = nullptr;

    bool createTokenizer(fts5_api* api) {
        void* userData = nullptr;
        // These arguments decide how tokens fold; matchedWords and hasTokens only agree with the
        // MATCH while this folding matches the index's tokenizer.
        const char* arguments[] = {"remove_diacritics", "2"};
        return api->xFindTokenizer(api, "unicode61", &userData, &tokenizerApi) == SQLITE_OK &&
               tokenizerApi.xCreate(userData, arguments, 2, &tokenizer) == SQLITE_OK;
    }
    void deleteTokenizer() {
        if (tokenizer) tokenizerApi.xDelete(tokenizer);
        tokenizer = nullptr;
    }
    // Every token of `text` with its byte range, as the index folds it.
    struct Token {
        std::string folded;
        std::size_t start, end;
    };
    std::vector<Token> tokens(std::string_view text, int flags) {
        std::vector<Token> out;
        if (!tokenizer) return out;
        // The callback runs once per token with its folded form and byte range in `text`; the
        // context is the output vector.
        tokenizerApi.xTokenize(tokenizer, &out, flags, text.data(), static_cast<int>(text.size()),
                               [](void* context, int, const char* token, int length, int start, int end) {
                                   static_cast<std::vector<Token>*>(context)->push_back(
                                       {std::string(token, static_cast<std::size_t>(length)),
                                        static_cast<std::size_t>(start), static_cast<std::size_t>(end)});
                                   return SQLITE_OK;
                               });
        return out;
    }
    // Expects the tokenizer to exist: search calls it only once statement_ is set, which needs
    // createTokenizer to have succeeded.
    bool hasTokens(const std::string& text) {
        bool any = false;
        tokenizerApi.xTokenize(tokenizer, &any, FTS5_TOKENIZE_QUERY, text.data(), static_cast<int>(text.size()),
                               [](void* context, int, const char*, int, int, int) {
                                   *static_cast<bool*>(context) = true;
                                   return SQLITE_DONE;  // one token is enough
                               });
        return any;
    }
};

namespace {

constexpr const char* kCollectFunction = "lectio_collect_hit";

// Runs once per matching row while the hits statement steps. A phrase count other than the one
// search expects sets an error, which makes the step fail, so search reports failed instead of
// reading misaligned counts.
void collectHit(const Fts5ExtensionApi* api, Fts5Context* fts, sqlite3_context* context, int, sqlite3_value**) {
    auto* collected = static_cast<VerseSearch::Collected*>(api->xUserData(fts));
    const int phrases = api->xPhraseCount(fts);
    if (phrases != collected->phraseCount) {
        sqlite3_result_error(context, "unexpected phrase count", -1);
        return;
    }
    collected->rowids.push_back(api->xRowid(fts));
    const std::size_t first = collected->counts.size();
    // Room for this hit's counts is made before anything can fail, keeping counts at rowids.size()
    // * phrases entries.
    collected->counts.resize(first + static_cast<std::size_t>(phrases), 0);
    int instances = 0;
    if (api->xInstCount(fts, &instances) != SQLITE_OK) {
        sqlite3_result_error(context, "no phrase instances", -1);
        return;
    }
    for (int i = 0; i < instances; ++i) {
        int phrase = 0, column = 0, offset = 0;
        // Each instance adds one to its phrase, so a count is the phrase's occurrences in the
        // verse, bm25's term frequency; instances with an out-of-range phrase number are skipped.
        if (api->xInst(fts, i, &phrase, &column, &offset) == SQLITE_OK && phrase >= 0 && phrase < phrases)
            ++collected->counts[first + static_cast<std::size_t>(phrase)];
    }
    // The function's value is never read; only what it gathers matters.
    sqlite3_result_null(context);
}

fts5_api* fts5ApiOf(sqlite3* db) {
    fts5_api* api = nullptr;
    sqlite3_stmt* st = nullptr;
    // FTS5 hands out its API pointer through a bound pointer of type "fts5_api_ptr"; `api` stays
    // null when preparing or stepping fails.
    if (sqlite3_prepare_v2(db, "SELECT fts5(?1)", -1, &st, nullptr) == SQLITE_OK) {
        sqlite3_bind_pointer(st, 1, &api, "fts5_api_ptr", nullptr);
        sqlite3_step(st);
    }
    sqlite3_finalize(st);
    return api;
}

// "file:" URI of a path, so that the database can be opened immutable (no locks, no
// journal: the file is never written while the application runs).
std::string immutableUri(const std::string& path) {
    std::string uri = "file:";
    for (unsigned char c : path) {
        // '%', '?' and '#' would be read as URI syntax, and blanks, controls and bytes of
        // non-ASCII characters are escaped byte by byte: "/a b" gives "file:/a%20b?immutable=1".
        if (c == '%' || c == '?' || c == '#' || c < 0x21 || c >= 0x7F) {
            static const char* hex = "0123456789ABCDEF";
            uri += '%';
            uri += hex[c >> 4];
            uri += hex[c & 15];
        } else {
            uri += static_cast<char>(c);
        }
    }
    return uri + "?immutable=1";
}

int formatVersionOf(sqlite3* db) {
    sqlite3_stmt* st = nullptr;
    int version = -1;
    if (sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        version = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    return version;
}

// bm25's inverse document frequency, as FTS5 bounds it: never zero or below.
double inverseDocumentFrequency(double verses, double hits) {
    // With 31,000 verses and 100 hits: log(30900.5 / 100.5) ≈ 5.73. Once hits pass half the verses
    // the logarithm drops to zero or below, and the floor keeps such a phrase a tiny positive
    // weight.
    const double idf = std::log((verses - hits + 0.5) / (hits + 0.5));
    return idf > 0 ? idf : 1e-6;
}

}  // namespace

// Each step needs the one before it; any failure closes, leaving statement_ null so search reports
// unavailable. collected_ is heap-held because its address is registered as the function's user
// data and must not change; an empty path leaves the object closed.
VerseSearch::VerseSearch(const std::string& path) : collected_(std::make_unique<Collected>()) {
    if (path.empty()) return;
    fts5_api* api = nullptr;
    if (sqlite3_open_v2(immutableUri(path).c_str(), &db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) != SQLITE_OK ||
        formatVersionOf(db_) != verse_index::kFormatVersion || !(api = fts5ApiOf(db_)) ||
        api->xCreateFunction(api, kCollectFunction, collected_.get(), collectHit, nullptr) != SQLITE_OK ||
        !collected_->createTokenizer(api) ||
        !loadLengths()) {
        close();
        return;
    }
    const std::string table = verse_index::kTable;
    // FTS5 calls an auxiliary function with the table's own name as its first argument: SELECT
    // lectio_collect_hit(t) FROM t WHERE t MATCH ?1.
    const std::string hits = std::string("SELECT ") + kCollectFunction + "(" + table + ") FROM " + table + " WHERE " +
                             table + " MATCH ?1";
    const std::string count = "SELECT count(*) FROM " + table + " WHERE " + table + " MATCH ?1";
    // Both statements are kept for the object's life and reset for each query, hence the
    // persistent hint.
    if (sqlite3_prepare_v3(db_, hits.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &statement_, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v3(db_, count.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &countStatement_, nullptr) != SQLITE_OK)
        close();
}

// Rows come in rowid order so search can binary-search them. Negative token counts count as 0, and
// the average is at least 1 so bm25's length norm never divides by zero; an empty table fails the
// open.
bool VerseSearch::loadLengths() {
    sqlite3_stmt* st = nullptr;
    const std::string sql = std::string("SELECT rowid, tokens FROM ") + verse_index::kLengthsTable + " ORDER BY rowid";
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) return false;
    long long total = 0;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        const int tokens = std::max(0, sqlite3_column_int(st, 1));
        lengths_.emplace_back(sqlite3_column_int64(st, 0), tokens);
        total += tokens;
    }
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE || lengths_.empty()) return false;
    averageLength_ = std::max(1.0, static_cast<double>(total) / static_cast<double>(lengths_.size()));
    return true;
}

VerseSearch::VerseSearch() = default;
VerseSearch::~VerseSearch() { close(); }

VerseSearch::VerseSearch(VerseSearch&& other) noexcept { *this = std::move(other); }

VerseSearch& VerseSearch::operator=(VerseSearch&& other) noexcept {
    if (this != &other) {
        close();
        db_ = std::exchange(other.db_, nullptr);
        statement_ = std::exchange(other.statement_, nullptr);
        countStatement_ = std::exchange(other.countStatement_, nullptr);
        // The Collected object moves by pointer, so the address registered with SQLite still
        // reaches it; `other` is left with null handles and no Collected, and its search reports
        // unavailable.
        collected_ = std::move(other.collected_);  // the function's user data moves with it
        lengths_ = std::move(other.lengths_);
        averageLength_ = other.averageLength_;
    }
    return *this;
}

// Statements are finalized before the database is closed; finalizing or closing a null handle does
// nothing.
void VerseSearch::close() {
    sqlite3_finalize(statement_);
    statement_ = nullptr;
    sqlite3_finalize(countStatement_);
    countStatement_ = nullptr;
    if (collected_) collected_->deleteTokenizer();
    sqlite3_close_v2(db_);
    db_ = nullptr;
    lengths_.clear();
}

// Verses matching one phrase alone, or -1 when the query fails, which makes search report failed.
long long VerseSearch::countMatches(const std::string& phrase) const {
    sqlite3_reset(countStatement_);
    sqlite3_bind_text(countStatement_, 1, phrase.data(), static_cast<int>(phrase.size()), SQLITE_TRANSIENT);
    const long long count = sqlite3_step(countStatement_) == SQLITE_ROW ? sqlite3_column_int64(countStatement_, 0) : -1;
    sqlite3_reset(countStatement_);
    return count;
}

// A verse token counts when it equals a wanted word, or begins with it when that word ends a
// prefix term: `lov*` marks "loved". Words are matched one by one, so phrase order is not checked.
std::vector<VerseSearch::ByteRange> VerseSearch::matchedWords(std::string_view input, std::string_view text) const {
    std::vector<ByteRange> ranges;
    if (!isOpen() || !collected_) return ranges;
    // The query's folded words; the last word of a prefix term is a prefix.
    std::vector<std::pair<std::string, bool>> wanted;
    for (const Term& term : termsOf(normalizedInput(input))) {
        auto words = collected_->tokens(term.text, FTS5_TOKENIZE_QUERY);
        for (std::size_t i = 0; i < words.size(); ++i)
            wanted.emplace_back(std::move(words[i].folded), term.prefix && i + 1 == words.size());
    }
    // The tokenizer takes an int length, so longer texts are not tokenized.
    if (wanted.empty() || text.size() > static_cast<std::size_t>(INT32_MAX)) return ranges;
    for (const auto& token : collected_->tokens(text, FTS5_TOKENIZE_DOCUMENT)) {
        const bool matched = std::any_of(wanted.begin(), wanted.end(), [&](const auto& w) {
            return w.second ? token.folded.starts_with(w.first) : token.folded == w.first;
        });
        if (matched) ranges.emplace_back(token.start, token.end);
    }
    return ranges;
}

SearchResult VerseSearch::search(std::string_view input) const {
    SearchResult result;
    std::vector<Term> terms = termsOf(normalizedInput(input));
    if (terms.empty()) return result;
    if (!statement_) {
        result.outcome = SearchOutcome::unavailable;
        return result;
    }
    Collected& collected = *collected_;
    // Only the tokenizer can tell: a non-ASCII punctuation mark passes hasWordCharacter but gives
    // no token, and FTS5 would drop its phrase and shift the phrase numbers collectHit relies on.
    std::erase_if(terms, [&](const Term& term) { return !collected.hasTokens(term.text); });
    result.outcome = SearchOutcome::found;
    if (terms.empty()) return result;  // only punctuation: nothing matches it
    std::vector<std::string> phrases;
    for (const Term& term : terms) phrases.push_back(phraseOf(term));
    const std::string expression = expressionOf(terms);

    // The Collected state is shared by every call, so it is cleared here; two searches running at
    // once on one object would mix their hits.
    collected.rowids.clear();
    collected.counts.clear();
    collected.phraseCount = static_cast<int>(phrases.size());
    sqlite3_reset(statement_);
    sqlite3_bind_text(statement_, 1, expression.data(), static_cast<int>(expression.size()), SQLITE_TRANSIENT);
    int rc;
    // Stepping to the end runs collectHit on every hit; the rows themselves hold only NULL.
    while ((rc = sqlite3_step(statement_)) == SQLITE_ROW) {
    }
    sqlite3_reset(statement_);
    result.outcome = SearchOutcome::failed;
    // Failed unless stepping ended cleanly and every hit got a count for each phrase.
    if (rc != SQLITE_DONE || collected.counts.size() != collected.rowids.size() * phrases.size()) return result;

    // Each phrase's weight: how rare it is among all verses. With one phrase its hits are
    // the query's own; otherwise it is counted alone.
    const double verses = static_cast<double>(lengths_.size());
    std::vector<double> idf(phrases.size());
    for (std::size_t p = 0; p < phrases.size(); ++p) {
        // With one phrase the query's own hits are that phrase's hits, saving a count query; with
        // several, each is counted alone, since the query's hits hold all of them.
        const long long hits = phrases.size() == 1 ? static_cast<long long>(collected.rowids.size()) : countMatches(phrases[p]);
        if (hits < 0) return result;
        idf[p] = inverseDocumentFrequency(verses, static_cast<double>(hits));
    }

    // bm25's usual constants. For a 20-token verse against an average of 25: norm = 1.2 × (0.25 +
    // 0.75 × 0.8) = 1.02; a phrase with idf 5.73 found twice adds 5.73 × 2 × 2.2 / 3.02 ≈ 8.35.
    constexpr double k1 = 1.2, b = 0.75;
    struct Scored {
        double score;
        long long rowid;
    };
    std::vector<Scored> scored;
    scored.reserve(collected.rowids.size());
    for (std::size_t h = 0; h < collected.rowids.size(); ++h) {
        const long long rowid = collected.rowids[h];
        auto it = std::lower_bound(lengths_.begin(), lengths_.end(), std::pair<long long, int>(rowid, 0),
                                   [](const auto& a, const auto& b) { return a.first < b.first; });
        // A rowid missing from the lengths table is scored at the average length, making its norm
        // exactly k1.
        const double length = it != lengths_.end() && it->first == rowid ? it->second : averageLength_;
        const double norm = k1 * (1 - b + b * length / averageLength_);
        double score = 0;
        for (std::size_t p = 0; p < phrases.size(); ++p) {
            const double tf = collected.counts[h * phrases.size() + p];
            score += idf[p] * tf * (k1 + 1) / (tf + norm);
        }
        scored.push_back({score, rowid});
    }
    // Best first; equal scores in canonical order.
    std::sort(scored.begin(), scored.end(), [](const Scored& a, const Scored& b) {
        return a.score != b.score ? a.score > b.score : a.rowid < b.rowid;
    });

    result.hits.reserve(scored.size());
    for (const Scored& s : scored) {
        // The rowid packs book × 1,000,000 + chapter × 1,000 + verse: 43003016 is book 43, chapter
        // 3, verse 16. Rowids naming no valid chapter, or verse 0, are dropped.
        const int book = static_cast<int>(s.rowid / 1000000), chapter = static_cast<int>(s.rowid / 1000 % 1000),
                  verse = static_cast<int>(s.rowid % 1000);
        if (isValidChapter(book, chapter) && verse >= 1) result.hits.push_back({book, chapter, verse});
    }
    // The outcome was set to failed before scoring; reaching here means the search succeeded, with
    // zero hits or more.
    result.outcome = SearchOutcome::found;
    return result;
}

}  // namespace scripture
