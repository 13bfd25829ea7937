// Loading the verse text: the parse state machine, expat delivery, bad and missing files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "scripture/bible_text.h"
#include "scripture/text_preload.h"

using namespace scripture;
using Entries = std::vector<std::string>;

namespace {

// Parses xml into a fresh parser and checks the load result against expected, which is complete
// unless a test says otherwise. The entries are returned even when that check fails, so a test can
// assert both the result and what was kept.
Entries load(std::string_view xml, LoadResult expected = LoadResult::complete) {
    BibleTextParser parser;
    EXPECT_EQ(loadBibleTextFromMemory(xml, parser), expected);
    return parser.versesInBible;
}

}  // namespace

// Each entry is the book, "_", the chapter, ":", then the verse text with its ends trimmed. Inner
// runs of blanks are kept, and " Exodus " in h is trimmed to "Exodus".
TEST(BibleTextParser, EntriesCarryBookAndChapterAndTrimmedText) {
    EXPECT_EQ(load("<bible>\n <h>Genesis</h>\n <c>1</c>\n"
                   " <v>1. In the beginning</v>\n"
                   " <v>\n\t 2. Inner  blanks   stay \r\n</v>\n"
                   " <c>2</c><v>1. Thus</v>\n"
                   " <h> Exodus </h><c>1</c><v>1. Now</v>\n"
                   "</bible>"),
              (Entries{"Genesis_1:1. In the beginning", "Genesis_1:2. Inner  blanks   stay", "Genesis_2:1. Thus",
                       "Exodus_1:1. Now"}));
}

// The parser remembers only the name of the last started element, and it routes character data by
// that name even after the end tag. That is why "tail" becomes a verse of Ruth 1 and the "2" after
// </c> sets the chapter. Once <i> has started, the "b" after it matches no name and is lost.
TEST(BibleTextParser, StateFollowsTheLastStartedElementOnly) {
    struct Case { const char* name; const char* xml; Entries expected; };
    // Before any h or c, the book and chapter are both "0.", which gives the prefix "0._0.:".
    const Case cases[] = {
        {"text before any h or c uses the initial values", "<r><v>1. a</v></r>", {"0._0.:1. a"}},
        {"white space between elements changes nothing",
         "<r><h>Ruth</h>  \n <c>4</c> \t <v>1. a</v>\n  <v>2. b</v></r>", {"Ruth_4:1. a", "Ruth_4:2. b"}},
        {"text after an end tag still belongs to that element",
         "<r><h>Ruth</h><c>1</c><v>1. a</v>tail<c>2</c>more</r>", {"Ruth_1:1. a", "Ruth_1:tail"}},
        {"a chapter number after its end tag still sets the chapter",
         "<r><h>Ruth</h><c>1</c>2<v>1. a</v></r>", {"Ruth_2:1. a"}},
        {"text inside another element is ignored, as is the text after it",
         "<r><h>Ruth</h><c>1</c><v>1. a<i>x</i>b</v><v>2. c</v></r>", {"Ruth_1:1. a", "Ruth_1:2. c"}},
        {"names are compared exactly as written",
         "<r xmlns:x='u'><h>Ruth</h><c>1</c><V>1. a</V><x:v>2. b</x:v><v>3. c</v></r>", {"Ruth_1:3. c"}},
        {"attributes are ignored", "<r><h n='x'>Ruth</h><c n='9'>1</c><v n='7'>1. a</v></r>", {"Ruth_1:1. a"}},
        {"a chapter with leading zeros is kept as written", "<r><h>Ruth</h><c>01</c><v>1. a</v></r>", {"Ruth_01:1. a"}},
        {"a blank h or c keeps the previous value", "<r><h>Ruth</h><c>3</c><h> </h><c>\n</c><v>1. a</v></r>", {"Ruth_3:1. a"}},
        {"an empty verse gives no entry", "<r><h>Ruth</h><c>1</c><v></v><v>  </v><v>2. b</v></r>", {"Ruth_1:2. b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(load(c.xml), c.expected);
    }
}

// Expat can hand entity references, character references, CDATA sections and text split by a
// comment to the parser in several pieces. The loading path still yields one entry per run. An
// entity declared in the internal DTD subset is expanded in the book name.
TEST(BibleTextParser, PiecesOfOneRunOfTextBecomeOneEntry) {
    EXPECT_EQ(load("<r><h>Ruth</h><c>1</c><v>1. a &amp; b &#x201C;c&#8221;</v>"
                   "<v>2. <![CDATA[x < y]]> z</v><v>3. p<!-- note -->q</v></r>"),
              (Entries{"Ruth_1:1. a & b \u201Cc\u201D", "Ruth_1:2. x < y z", "Ruth_1:3. pq"}));
    EXPECT_EQ(load("<!DOCTYPE r [<!ENTITY name 'Song of Solomon'>]><r><h>&name;</h><c>1</c><v>1. a</v></r>"),
              (Entries{"Song of Solomon_1:1. a"}));
}

// Calling the callbacks directly treats each foundCharacters call as a whole run, so the first two
// calls give two entries. The third call holds only white space and adds none. The trimmed set
// covers no-break spaces, em and ideographic spaces, line and paragraph separators, NEL, vertical
// tab and form feed. U+200B is not in that set, so it stays at both ends.
TEST(BibleTextParser, TrimsTheUnicodeWhiteSpaceAndNewlineSet) {
    BibleTextParser parser;
    parser.didStartElement("v");
    parser.foundCharacters("\u00A0\u2003\u30001. a\u00A0b\u2028\u2029\u0085\u202F\v\f");
    parser.foundCharacters("\u200B2. zero width space is no white space\u200B");
    parser.foundCharacters("\u00A0\u2028\r\n");
    EXPECT_EQ(parser.versesInBible,
              (Entries{"0._0.:1. a\u00A0b", "0._0.:\u200B2. zero width space is no white space\u200B"}));
}

TEST(BibleTextParser, MalformedUtf8AtTheEdgesIsKeptNotTrimmedAway) {
    BibleTextParser parser;
    parser.didStartElement("v");
    // The length 9 is given explicitly. The leading byte and the two trailing bytes are incomplete
    // UTF-8 sequences, and trimming neither fails on them nor strips them.
    parser.foundCharacters(std::string_view("\xC2 1. a \xE2\x80", 9));
    ASSERT_EQ(parser.versesInBible.size(), 1u);
    EXPECT_EQ(parser.versesInBible[0], std::string("0._0.:\xC2 1. a \xE2\x80"));
}

// On a parse error, the result is brokenOff and the entries gathered before the error stay. An
// unterminated document still keeps "3. c". A mismatched end tag stops before verse 3. An
// undefined entity cuts the verse down to "1. a".
TEST(BibleTextLoading, XmlThatBreaksOffKeepsWhatWasRead) {
    EXPECT_EQ(load("<r><h>Ruth</h><c>1</c><v>1. a</v><v>2. b</v><v>3. c", LoadResult::brokenOff),
              (Entries{"Ruth_1:1. a", "Ruth_1:2. b", "Ruth_1:3. c"}));
    EXPECT_EQ(load("<r><h>Ruth</h><c>1</c><v>1. a</v><v>2. b</x><v>3. c</v></r>", LoadResult::brokenOff),
              (Entries{"Ruth_1:1. a", "Ruth_1:2. b"}));
    EXPECT_EQ(load("<r><h>Ruth</h><c>1</c><v>1. a &bogus; b</v></r>", LoadResult::brokenOff), (Entries{"Ruth_1:1. a"}));
    // Empty input and text that is not XML both report brokenOff with no entries, not missingFile.
    EXPECT_EQ(load("", LoadResult::brokenOff), Entries{});
    EXPECT_EQ(load("not xml at all", LoadResult::brokenOff), Entries{});
    // The length 20 includes the embedded NUL byte. Expat rejects that byte, and only the text
    // before it survives.
    EXPECT_EQ(load(std::string_view("<r><v>1. a\0b</v></r>", 20), LoadResult::brokenOff), (Entries{"0._0.:1. a"}));
}

TEST(BibleTextLoading, MissingFileParsesNothing) {
    const auto dir = std::filesystem::path(::testing::TempDir());
    // A path under a missing directory and a path that is itself a directory both count as
    // missingFile.
    for (const auto& path : {dir / "no-such-dir" / "web.xml", dir}) {
        SCOPED_TRACE(path.string());
        BibleTextParser parser;
        EXPECT_EQ(loadBibleText(path.string(), parser), LoadResult::missingFile);
        EXPECT_TRUE(parser.versesInBible.empty());
        // The parser is left in its initial state, with "0." as both book and chapter.
        EXPECT_EQ(parser.parsedBook, "0.");
        EXPECT_EQ(parser.parsedChapter, "0.");
    }
}

TEST(BibleTextLoading, ReadsAFileAndKeepsTheLastStateAfterwards) {
    const auto path = std::filesystem::path(::testing::TempDir()) / "lectio-text-load-test.xml";
    {
        std::ofstream out(path, std::ios::binary);
        // The file starts with a UTF-8 byte order mark and an XML declaration, and the load still
        // reports complete.
        out << "\xEF\xBB\xBF<?xml version='1.0' encoding='UTF-8'?>\n<bible><h>Jude</h><c>1</c><v>1. Jude, a servant</v>"
               "<v>2. Mercy</v></bible>\n";
    }
    BibleTextParser parser;
    EXPECT_EQ(loadBibleText(path.string(), parser), LoadResult::complete);
    EXPECT_EQ(parser.versesInBible, (Entries{"Jude_1:1. Jude, a servant", "Jude_1:2. Mercy"}));
    // After the load, element, parsedBook and parsedChapter hold the last values seen, here those
    // of the final v of Jude 1.
    EXPECT_EQ(parser.element, "v");
    EXPECT_EQ(parser.parsedBook, "Jude");
    EXPECT_EQ(parser.parsedChapter, "1");
    std::filesystem::remove(path);
}

TEST(BibleTextPreload, TheFirstLoadOfThePreloadedFileTakesTheWorkersResultOnce) {
    const auto path = std::filesystem::path(::testing::TempDir()) / "lectio-text-preload-test.xml";
    {
        std::ofstream out(path, std::ios::binary);
        out << "<bible><h>Jude</h><c>1</c><v>1. Jude, a servant</v><v>2. Mercy</v></bible>\n";
    }
    // The preload is keyed by path. While one is pending, a second call for the same path starts
    // no other worker, as the comment here states.
    preloadBibleText(path.string());
    preloadBibleText(path.string());  // still pending: no second worker
    EXPECT_FALSE(takePreloadedBibleText(path.string() + ".other")) << "only the same file";

    // take with the preloaded path hands over a result that must equal a direct load in result,
    // verses, element, book and chapter. A second take for the same path gives nothing.
    const auto taken = takePreloadedBibleText(path.string());
    ASSERT_TRUE(taken);
    BibleTextParser direct;
    EXPECT_EQ(taken->result, loadBibleText(path.string(), direct));
    VerseList expected;
    // The preloaded verses are a VerseList, so the direct entries are appended to one before the
    // comparison.
    expected.append(std::move(direct.versesInBible));
    EXPECT_TRUE(taken->versesInBible == expected);
    EXPECT_EQ(taken->element, direct.element);
    EXPECT_EQ(taken->parsedBook, direct.parsedBook);
    EXPECT_EQ(taken->parsedChapter, direct.parsedChapter);
    EXPECT_FALSE(takePreloadedBibleText(path.string())) << "handed out once";

    // A file that is not there preloads as a missing file, as a direct load reports it.
    preloadBibleText((path.string() + ".missing"));
    // A path with no file behind it still yields a taken result, marked missingFile and holding no
    // verses.
    const auto missing = takePreloadedBibleText(path.string() + ".missing");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->result, LoadResult::missingFile);
    EXPECT_TRUE(missing->versesInBible.empty());
    std::filesystem::remove(path);
}
