// Verse search: the match expression made from anything a reader types, the index written
// from a small text and searched, and the shipped index answering the reader's examples.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include "scripture/verse_search.h"
#include "tools/verse_index/verse_index_writer.h"

using namespace scripture;

namespace {

// Joins the process id and a per-process counter to the stem, giving a name such as
// "stem-1234-2.sqlite". Concurrent test processes and repeated calls then never share a file.
std::string uniquePath(const char* stem) {
    static int counter = 0;
    return (std::filesystem::temp_directory_path() /
            (std::string(stem) + "-" + std::to_string(::getpid()) + "-" + std::to_string(++counter) + ".sqlite"))
        .string();
}

// Formats each hit as "book.chapter.verse", for example "43.11.35", keeping the hits in rank
// order.
std::vector<std::string> referencesOf(const SearchResult& result) {
    std::vector<std::string> refs;
    for (const VerseHit& h : result.hits)
        refs.push_back(std::to_string(h.book) + "." + std::to_string(h.chapter) + "." + std::to_string(h.verse));
    return refs;
}

}  // namespace

// ---- The match expression ----

struct ExpressionCase {
    const char* input;
    const char* expression;
};

class MatchExpression : public ::testing::TestWithParam<ExpressionCase> {};

// Each word or phrase must reach the expression as a quoted string, so query operators typed by a
// reader are searched as plain words.
TEST_P(MatchExpression, IsBuiltOnlyFromQuotedStrings) {
    EXPECT_EQ(matchExpressionFor(GetParam().input), GetParam().expression) << "input: " << GetParam().input;
}

// Bare stars and empty quotes build an empty expression, control bytes separate words, and invalid
// bytes become replacement characters.
INSTANTIATE_TEST_SUITE_P(
    Inputs, MatchExpression,
    ::testing::Values(
        ExpressionCase{"Jesus wept", R"("Jesus" "wept")"},
        ExpressionCase{"  belie*  ", R"("belie"*)"},
        ExpressionCase{R"("only born Son")", R"("only born Son")"},
        ExpressionCase{"“only born Son”", R"("only born Son")"},           // typographic quotes
        ExpressionCase{R"("only bo"* world)", R"("only bo"* "world")"},    // prefix phrase
        ExpressionCase{"Lord’s", R"("Lord's")"},                          // typographic apostrophe
        ExpressionCase{R"("only born Son)", R"("only" "born" "Son")"},     // unbalanced quote
        ExpressionCase{R"(a "b" ")", R"("a" "b")"},
        ExpressionCase{"God AND NOT man OR NEAR(x y)", R"x("God" "AND" "NOT" "man" "OR" "NEAR(x" "y)")x"},
        ExpressionCase{"words:love ^God +x -y", R"("words:love" "^God" "+x" "-y")"},
        ExpressionCase{"*", ""},
        ExpressionCase{"** * \"\" \"*\" !!", ""},
        ExpressionCase{"", ""},
        ExpressionCase{" \t ", ""},
        ExpressionCase{"be*ieve", R"("be" "ieve")"},                      // a star inside a word splits it
        ExpressionCase{"love\x01\x1f\x7fjoy\r\npeace", R"("love" "joy" "peace")"},
        ExpressionCase{"caf\xc3\xa9", "\"caf\xc3\xa9\""},
        ExpressionCase{"bad\xff\xfe", "\"bad\xef\xbf\xbd\xef\xbf\xbd\""}  // invalid UTF-8 replaced
        ));

// 150 two-byte characters make 300 bytes. The expected size is one term of exactly
// kMaxSearchInputBytes plus its two quotes, and the last three bytes must be a whole character and
// the closing quote.
TEST(MatchExpressionLimits, LongInputIsCutAtACharacterBoundaryAndTermsAreCapped) {
    // 300 bytes of two-byte characters: the cut may not split one.
    std::string longWord;
    for (int i = 0; i < 150; ++i) longWord += "\xc3\xa9";
    const std::string expression = matchExpressionFor(longWord);
    EXPECT_EQ(expression.size(), kMaxSearchInputBytes + 2);
    EXPECT_EQ(expression.substr(expression.size() - 3), "\xc3\xa9\"");

    std::string manyWords;
    // Forty words from "w0" to "w39": only kMaxSearchTerms are kept, each with two quotes, and
    // later words such as "w16" are dropped.
    for (int i = 0; i < 40; ++i) manyWords += "w" + std::to_string(i) + " ";
    const std::string capped = matchExpressionFor(manyWords);
    EXPECT_EQ(static_cast<std::size_t>(std::count(capped.begin(), capped.end(), '"')), 2 * kMaxSearchTerms);
    EXPECT_EQ(capped.find("w16"), std::string::npos);
}

// ---- An index written from a small text ----

class SmallIndex : public ::testing::Test {
protected:
    // Writes one small index per suite to a unique temporary file. The path is heap-allocated so
    // it lives as a static until teardown.
    static void SetUpTestSuite() {
        path_ = new std::string(uniquePath("lectio-verse-index"));
        const std::vector<std::string> verses = {
            "Genesis_1:1. In the beginning, God created the heavens and the earth.",
            "Genesis_1:2. The earth was formless and empty. Darkness was on the surface of the deep.",
            "Genesis_1:3. God said, “Let there be light,” and there was light.",
            "Exodus_3:1. Now Moses was keeping the flock of Jethro, his father-in-law.",
            "Exodus_3:2. The LORD’s angel appeared to him in a flame of fire.",
            "Psalms_23:1. The Lord's my shepherd.",
            "Psalms_23:2. Élie walked with the NAÏVE and the naive.",
            // Verses are numbered by their position in the chapter, as the reading screen numbers them.
            "John_11:1. Jesus wept.",
            "John_11:2. The Jews therefore said, “See how much affection he had for him!” Jesus wept.",
            "John_3:1. For God so loved the world, that he gave his only born Son.",
            "John_3:2. He believed; they believe; we are believing.",
            "Mark_1:1. God is God.",
            "1 John_1:1. Only one born of the Son.",  // the words of John 3:1, not the phrase
            "Nowhere_1:1. Text that names no book of the catalogue.",
        };
        verse_index_writer::IndexTotals totals;
        // An empty string means the write succeeded; totals are filled through the pointer.
        ASSERT_EQ(verse_index_writer::writeVerseIndex(verses, *path_, &totals), "");
        // Of 14 entries, "Nowhere" names no catalogue book and is left out, which leaves 13
        // verses. Their 7 chapters are Genesis 1, Exodus 3, Psalms 23, John 11, John 3, Mark 1 and
        // 1 John 1.
        EXPECT_EQ(totals.verses, 13);
        EXPECT_EQ(totals.chapters, 7);
    }
    static void TearDownTestSuite() {
        std::filesystem::remove(*path_);
        delete path_;
    }
    // Each test opens its own search on the shared file.
    void SetUp() override { search_ = VerseSearch(*path_); }

    // Requires a found outcome and returns the hits as reference strings in rank order.
    std::vector<std::string> find(std::string_view input) {
        SearchResult result = search_.search(input);
        EXPECT_EQ(result.outcome, SearchOutcome::found) << input;
        return referencesOf(result);
    }

    static std::string* path_;
    VerseSearch search_;
};
std::string* SmallIndex::path_ = nullptr;

TEST_F(SmallIndex, HitsArePlacesBestFirst) {
    ASSERT_TRUE(search_.isOpen());
    SearchResult result = search_.search("jesus WEPT");
    ASSERT_EQ(result.hits.size(), 2u);
    EXPECT_EQ(result.hits[0], (VerseHit{43, 11, 1}));
    // John_11:1 is stored as book 43, chapter 11, verse 1.
    EXPECT_EQ(result.hits[1], (VerseHit{43, 11, 2}));  // the longer verse ranks lower
}

TEST_F(SmallIndex, FoldsCaseDiacriticsAndQuoteForms) {
    EXPECT_EQ(find("elie"), std::vector<std::string>{"19.23.2"});
    EXPECT_EQ(find("ÉLIE naïve"), std::vector<std::string>{"19.23.2"});
    // "LORD’s" and "Lord's" are the same tokens whichever apostrophe the text or query uses.
    const std::vector<std::string> lordS = {"19.23.1", "2.3.2"};  // as sorted text
    // Two apostrophe forms, bare and quoted with either quote form, must all find the same two
    // verses.
    for (const char* query : {"lord's", "Lord’s", "\"LORD’S\"", "“lord's”"}) {
        std::vector<std::string> found = find(query);
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, lordS) << query;
    }
    // Typographic quotes and the comma inside the phrase do not stop an exact phrase match.
    EXPECT_EQ(find("“Let there be light,”"), std::vector<std::string>{"1.1.3"});
}

TEST_F(SmallIndex, PrefixesPhrasesAndCanonicalOrderAmongEqualRanks) {
    // The prefix matches "believed", "believe" and "believing", all in the one verse 43.3.2.
    EXPECT_EQ(find("belie*"), std::vector<std::string>{"43.3.2"});
    EXPECT_EQ(find("\"only born Son\""), std::vector<std::string>{"43.3.1"});
    std::vector<std::string> unquoted = find("only born Son");
    std::sort(unquoted.begin(), unquoted.end());
    // Unquoted, the words match anywhere in a verse, so 1 John 1:1 is found too. Sorting removes
    // rank order, which is not under test here.
    EXPECT_EQ(unquoted, (std::vector<std::string>{"43.3.1", "62.1.1"}));
    EXPECT_EQ(find("\"only bo\"*"), std::vector<std::string>{"43.3.1"});
    // Rank first: the short verse that says "God" twice leads. Genesis 1:1 and 1:3 both say it
    // once in ten words, so they rank equally and keep canonical order; John 3:1 is longer.
    EXPECT_EQ(find("god"), (std::vector<std::string>{"41.1.1", "1.1.1", "1.1.3", "43.3.1"}));
}

TEST_F(SmallIndex, AnythingTypedGivesHitsNoHitsOrNothingToFindNeverAFailure) {
    // A string literal containing "\0" becomes a string_view that ends at the NUL, so "God\0x" is
    // searched as "God".
    for (std::string_view input :
         {"\"", "\"\"\"", "*", "**", "AND", "OR OR", "NOT", "NEAR(", "NEAR(a b, 2)", "words:God", "verse_text:God", "^",
          "(God", "God)", "{words}: God", "\"God", "God\"*\"", "-", "+", "'", "’", "\x01\x02", "\xff", "God\0x", "I*\n\x97", "— ‘ ’"}) {
        const SearchResult result = search_.search(input);
        EXPECT_TRUE(result.outcome == SearchOutcome::found || result.outcome == SearchOutcome::nothingToFind)
            << "input: " << input;
    }
    // "*" builds an empty expression, so there is nothing to search for.
    EXPECT_EQ(search_.search("*").outcome, SearchOutcome::nothingToFind);
    EXPECT_EQ(find("(God"), find("God"));
    // A phrase of punctuation alone holds no token and is left out, not matched against.
    EXPECT_EQ(find("— wept “…”"), find("wept"));
    EXPECT_EQ(find("NOT jesus"), std::vector<std::string>{});  // "not" is a word here, found nowhere
    // Input far beyond the byte bound is cut and still searched, rather than failing.
    EXPECT_EQ(search_.search(std::string(5000, 'a') + " God").outcome, SearchOutcome::found);
}

// Four paths cannot serve as an index: an empty path, a missing file, a file that is not a
// database, and a database without the index's table.
TEST(VerseSearchIndexFile, MissingDamagedOrForeignFilesAreUnavailable) {
    const std::string garbage = uniquePath("lectio-garbage");
    std::ofstream(garbage) << "this is not a database";
    const std::string foreign = uniquePath("lectio-foreign");
    {
        sqlite3* db = nullptr;
        // The return codes are not checked; a failure here would only show up as a wrong outcome
        // below.
        sqlite3_open(foreign.c_str(), &db);
        sqlite3_exec(db, "CREATE TABLE t(x); PRAGMA user_version = 1;", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    for (const std::string& path : {std::string(), std::string("/nonexistent/verses.sqlite"), garbage, foreign}) {
        VerseSearch search(path);
        EXPECT_FALSE(search.isOpen()) << path;
        EXPECT_EQ(search.search("God").outcome, SearchOutcome::unavailable) << path;
        // An empty expression is answered as nothingToFind even without a database, so that check
        // comes before any use of the index.
        EXPECT_EQ(search.search(" * ").outcome, SearchOutcome::nothingToFind) << path;
    }
    std::filesystem::remove(garbage);
    std::filesystem::remove(foreign);
}

TEST(VerseWords, StripTheVerseNumberAndLeaveOtherTextWhole) {
    // Only a leading number followed by ". " is stripped. "3.14" has no space after the dot, and
    // "7." has no text after it, so both are kept whole.
    EXPECT_EQ(wordsOfVerse("35. Jesus wept."), "Jesus wept.");
    EXPECT_EQ(wordsOfVerse("176. x"), "x");
    EXPECT_EQ(wordsOfVerse("No number."), "No number.");
    EXPECT_EQ(wordsOfVerse("3.14 is not"), "3.14 is not");
    EXPECT_EQ(wordsOfVerse("7."), "7.");
}

TEST(VerseIndexWriter, ATextWithoutCatalogueChaptersIsAnErrorAndLeavesNoFile) {
    const std::string path = uniquePath("lectio-empty-index");
    // The single entry names no catalogue chapter, so writing returns an error text. Neither the
    // target file nor its ".partial" file may remain.
    EXPECT_NE(verse_index_writer::writeVerseIndex({"0._0.:1. Orphan"}, path), "");
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(std::filesystem::exists(path + ".partial"));
}

// ---- The shipped index ----

class ShippedIndex : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipped rather than failed when the built index is absent.
        if (!std::filesystem::exists(LECTIO_VERSE_INDEX_RESOURCE)) GTEST_SKIP() << "no index at " << LECTIO_VERSE_INDEX_RESOURCE;
        search_ = VerseSearch(LECTIO_VERSE_INDEX_RESOURCE);
        ASSERT_TRUE(search_.isOpen());
    }
    VerseSearch search_;
};

TEST_F(ShippedIndex, AnswersTheReadersExamples) {
    const SearchResult wept = search_.search("Jesus wept");
    ASSERT_FALSE(wept.hits.empty());
    // The best hit for the two words is John 11:35.
    EXPECT_EQ(wept.hits[0], (VerseHit{43, 11, 35}));

    const std::vector<std::string> onlyBorn = referencesOf(search_.search("\"only born Son\""));
    EXPECT_NE(std::find(onlyBorn.begin(), onlyBorn.end(), "43.3.16"), onlyBorn.end());

    // The words of every hit, as the index stores them, lower-cased with letters only.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(LECTIO_VERSE_INDEX_RESOURCE, &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT words FROM verse_text WHERE rowid = ?1", -1, &st, nullptr), SQLITE_OK);
    std::set<std::string> forms;
    const SearchResult belie = search_.search("belie*");
    for (const VerseHit& hit : belie.hits) {
        sqlite3_bind_int64(st, 1, verse_index::rowidOf(hit.book, hit.chapter, hit.verse));
        ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
        std::string words = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        sqlite3_reset(st);
        // Letters are lower-cased and everything else becomes a space. Padding with spaces then
        // lets " believe " match whole words, even at either end.
        std::transform(words.begin(), words.end(), words.begin(),
                       [](unsigned char c) { return std::isalpha(c) ? static_cast<char>(std::tolower(c)) : ' '; });
        words = " " + words + " ";
        for (const char* form : {"believe", "believed", "believing"})
            if (words.find(std::string(" ") + form + " ") != std::string::npos) forms.insert(form);
        EXPECT_NE(words.find(" belie"), std::string::npos) << words;  // every hit has the prefix
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    // All three forms must occur across the hits, so the prefix reaches more than one word form.
    EXPECT_EQ(forms.size(), 3u);
}

TEST_F(ShippedIndex, CoversEveryVerseOfTheText) {
    // Genesis 1:1 and Revelation 22:21 are the two ends of the text.
    const SearchResult first = search_.search("\"In the beginning God created the heavens\"");
    ASSERT_FALSE(first.hits.empty());
    // The first hit of the opening phrase is Genesis 1:1.
    EXPECT_EQ(referencesOf(first)[0], "1.1.1");
    const SearchResult last = search_.search("\"grace of the Lord Jesus Christ be with all\"");
    const auto refs = referencesOf(last);
    // The closing verse need only be among the hits, since other verses may share the phrase.
    EXPECT_NE(std::find(refs.begin(), refs.end(), "66.22.21"), refs.end());
}
