// Building the text resource: OSIS verse markup to plain reading text, chapter layout, the
// verse map of a parallel text, and the written XML read back by the loader.
#include <gtest/gtest.h>

#include <sstream>

#include "scripture/bible_text.h"
#include "tools/bible_text/chapter_assembly.h"
#include "tools/bible_text/osis_plain_text.h"
#include "tools/bible_text/verse_map.h"
#include "tools/bible_text/web_xml_writer.h"

using bible_text::osisToPlainVerse;
using bible_text::PlainVerse;

TEST(OsisPlainText, GenesisOneOneReadsAsPlainText) {
    const char* osis =
        "<w lemma=\"strong:H0430\">In</w> <w lemma=\"strong:H0853\">the</w> <w lemma=\"strong:H7225\">beginning</w>, "
        "<w lemma=\"strong:H0430\">God</w><note placement=\"foot\"><reference type=\"annotateRef\">1:1 </reference>"
        "The Hebrew word rendered \u201CGod\u201D is \u201C\u05D0\u05B1\u05DC\u05B9\u05D4\u05B4\u05D9\u05DD\u201D "
        "(Elohim).</note><w lemma=\"strong:H1254\">created</w> <w lemma=\"strong:H0853\">the</w> "
        "<w lemma=\"strong:H8064\">heavens</w> <w lemma=\"strong:H0430\">and</w> <w lemma=\"strong:H0853\">the</w> "
        "<w lemma=\"strong:H0776\">earth</w>.";
    // Each w element keeps only its text. The footnote, with its reference and Hebrew content, is
    // removed whole, and exactly one space ends up between "God" and "created".
    EXPECT_EQ(osisToPlainVerse(osis).text, "In the beginning, God created the heavens and the earth.");
}

// A removed note between two word characters leaves one space, as "God<note/>created" becomes "God
// created". No space is added after an opening "(", "[" before… rather, a dash "—", or before
// closing punctuation such as ".", ")" or "?". "[" opens a new word run, so "end [of" gains a
// space. Accented letters count as word characters, as "Ahaz él" shows.
TEST(OsisPlainText, DroppedNotesSeparateWordsButNotPunctuation) {
    struct Case { const char* osis; const char* text; };
    const Case cases[] = {
        {"God<note>n</note>created", "God created"},
        {"Moses,<note>n</note>and said", "Moses, and said"},
        {"and said,<note>n</note>\u201CA forest", "and said, \u201CA forest"},
        {"the earth<note>n</note>.", "the earth."},
        {"\u201CTo descendants<note>n</note>\u201D, as of many", "\u201CTo descendants\u201D, as of many"},
        {"twenty gerahs<note>n</note>); half", "twenty gerahs); half"},
        {"my people!\u2019<note>n</note> and", "my people!\u2019 and"},
        {"the sons of the living God\u2019<note>n</note>.", "the sons of the living God\u2019."},
        {"Praise Yah!<note>n</note><l eID=\"a\"/> <l sID=\"b\"/>Praise", "Praise Yah! Praise"},
        {"(<note>n</note>text)", "(text)"},
        {"God\u2014<note>n</note>the", "God\u2014the"},
        {"kept to the end<note>n</note>[of days", "kept to the end [of days"},
        {"the <note>n</note>Word", "the Word"},
        {"two assaria coins</q> <note>n</note> <q marker=\"\">? Not one", "two assaria coins? Not one"},
        {"a \u2018quote\u2019 ? without a note stays as written", "a \u2018quote\u2019 ? without a note stays as written"},
        {"Ahaz<note type=\"crossReference\"><reference>2 Kings 16:1</reference></note>\u00E9l", "Ahaz \u00E9l"},
    };
    // The "?" case without a note keeps its space, so the spacing rules act only where a note was
    // removed.
    for (const Case& c : cases) EXPECT_EQ(osisToPlainVerse(c.osis).text, c.text) << c.osis;
}

// Titles and speakers are removed with their content. The q, seg and name elements keep their
// text. lb and milestone become a space. White space runs collapse to one space, and the ends are
// trimmed.
TEST(OsisPlainText, MarkupTitlesAndMilestonesAreRemoved) {
    struct Case { const char* osis; const char* text; };
    const Case cases[] = {
        {"<div type=\"x-milestone\" subType=\"x-preverse\" sID=\"pv1\"/><title canonical=\"true\" type=\"psalm\">A Psalm "
         "by David.</title> <lg sID=\"g1\"/> <l level=\"1\" sID=\"g2\"/><div type=\"x-milestone\" subType=\"x-preverse\" "
         "eID=\"pv1\"/>Yahweh, how my adversaries have increased!<l eID=\"g2\" level=\"1\"/> <l level=\"2\" sID=\"g3\"/>"
         "Many are those who rise up against me. <l eID=\"g3\" level=\"2\"/>",
         "Yahweh, how my adversaries have increased! Many are those who rise up against me."},
        {"<speaker>Beloved</speaker> <lg sID=\"g\"/><l sID=\"l\"/>Let him kiss me", "Let him kiss me"},
        {"said to him, <q marker=\"\" who=\"Jesus\">\u201CAllow it now\u201D</q>", "said to him, \u201CAllow it now\u201D"},
        {"line one<lb type=\"x-p\"/>line two<milestone type=\"x\"/>three", "line one line two three"},
        {"<seg type=\"keyword\">Abba</seg> is <name type=\"x\">Chaldee</name>", "Abba is Chaldee"},
        {"  spaced \n\t out   text \r\n", "spaced out text"},
        {"TR &amp; NU &lt;b&gt; &quot;q&quot; &#x201C;x&#8221; &unknown; & alone", "TR & NU <b> \"q\" \u201Cx\u201D &unknown; & alone"},
        {"a<!-- comment -->b", "ab"},
        {"cut off <w lemma=", "cut off"},
    };
    // The five XML entities and numeric references are decoded. An unknown named entity and a bare
    // "&" stay as written. A comment vanishes without leaving a space, and a tag cut off at the
    // end of the input is dropped.
    for (const Case& c : cases) EXPECT_EQ(osisToPlainVerse(c.osis).text, c.text) << c.osis;
}

// Only a transChange of type "added" is wrapped in braces, and only when markSuppliedWords is set.
// A nested change joins the one braced span. Glued markup such as "</transChange><w>por" still
// separates the words, while "," stays against "Romanos".
TEST(OsisPlainText, SuppliedWordsAreMarkedOnlyWhenAsked) {
    struct Case {
        const char* osis;
        const char* marked;  // with markSuppliedWords
        const char* plain;   // without
    };
    const Case cases[] = {
        {"<w>Blessed</w> <transChange type=\"added\">are</transChange> the <w>undefiled</w>",
         "Blessed {are} the undefiled", "Blessed are the undefiled"},
        {"<w>a</w>, <transChange type=\"added\">and</transChange> <w>called</w>:", "a, {and} called:", "a, and called:"},
        // Glued in the markup: the words still stand apart, punctuation stays against its word.
        {"<w>Romanos</w>, <transChange type=\"added\">enviada</transChange><w>por</w><transChange type=\"added\">medio "
         "de</transChange><w>Febe</w>, diaconisa",
         "Romanos, {enviada} por {medio de} Febe, diaconisa", "Romanos, enviada por medio de Febe, diaconisa"},
        {"<transChange type=\"added\">It is</transChange> good", "{It is} good", "It is good"},
        {"(<transChange type=\"added\">so</transChange>)", "({so})", "(so)"},
        {"his <transChange type=\"added\">own</transChange>.", "his {own}.", "his own."},
        // Other kinds of change are plain words; a nested change is part of the one supplied.
        {"<transChange type=\"amplified\">word</transChange> here", "word here", "word here"},
        {"<transChange type=\"added\">a <transChange type=\"x\">b</transChange> c</transChange> d", "{a b c} d",
         "a b c d"},
        // Cut off inside: the mark is closed; an empty change marks nothing.
        {"yet <transChange type=\"added\">more", "yet {more}", "yet more"},
        {"x <transChange type=\"added\"/> y", "x y", "x y"},
        // The paragraph sign of older editions is a layout mark.
        {"<q who=\"Jesus\">\u00B6 <w>For</w> God</q>", "For God", "For God"},
        {"\u00B6For God", "For God", "For God"},
    };
    for (const Case& c : cases) {
        // The options are passed with a designated initializer, so the options type has to be an
        // aggregate.
        EXPECT_EQ(osisToPlainVerse(c.osis, {.markSuppliedWords = true}).text, c.marked) << c.osis;
        EXPECT_EQ(osisToPlainVerse(c.osis).text, c.plain) << c.osis;
    }
}

TEST(OsisPlainText, BackMatterAfterTheLastVerseIsDropped) {
    // Nothing after the end of the last verse survives: the chapter and book end markers, the
    // glossary heading and its list all go, and the trailing spaces are trimmed.
    const PlainVerse verse = osisToPlainVerse(
        "with all the saints. Amen.  <chapter eID=\"Rev.22\"/><div eID=\"g1\" type=\"x-p\"/> "
        "<div canonical=\"true\" eID=\"g0\" osisID=\"Rev\" type=\"book\"/> <div sID=\"g2\" type=\"glossary\"/> "
        "<title>Glossary</title> <list><item><seg type=\"keyword\">Abba</seg> father</item></list>");
    EXPECT_EQ(verse.text, "with all the saints. Amen.");
    // A glossary div cuts off everything that follows it.
    EXPECT_EQ(osisToPlainVerse("text <div sID=\"g\" type=\"glossary\"/>Abaddon").text, "text");
    // A div that opens a book with sID removes only itself, and the text after it is kept.
    EXPECT_EQ(osisToPlainVerse("<div canonical=\"true\" sID=\"g\" osisID=\"Rev\" type=\"book\"/>text").text, "text");
}

// The reading comes from the first footnote, skipping the cross-reference note before it and
// ignoring the note after it. The annotateRef text is left out. An rdg of type alternate gives
// just its content. Otherwise, text in curly double quotes gives only the quoted part, and failing
// that the whole note text is used. A verse with no footnote gives "".
TEST(OsisPlainText, AlternateReadingComesFromTheFirstFootnote) {
    struct Case { const char* osis; const char* reading; };
    const Case cases[] = {
        {"<note placement=\"foot\"><reference type=\"annotateRef\">8:37 </reference>TR adds <rdg type=\"alternate\">"
         "Philip said, \u201CIf you believe.\u201D</rdg></note>",
         "Philip said, \u201CIf you believe.\u201D"},
        {"<note placement=\"foot\"><reference type=\"annotateRef\">17:36 </reference>Some Greek manuscripts add: "
         "\u201CTwo will be in the field.\u201D</note>",
         "Two will be in the field."},
        {"<note placement=\"foot\"><reference type=\"annotateRef\">9:9 </reference>Verse 9 is omitted.</note>",
         "Verse 9 is omitted."},
        {"<note type=\"crossReference\"><reference>Isaiah 66:24</reference></note><note placement=\"foot\">"
         "<reference type=\"annotateRef\">9:44 </reference>NU omits verse 44.</note><note>second</note>",
         "NU omits verse 44."},
        {"text only", ""},
    };
    for (const Case& c : cases) {
        const PlainVerse verse = osisToPlainVerse(c.osis);
        EXPECT_EQ(verse.alternateReading, c.reading) << c.osis;
    }
    // A verse that holds only a note has empty reading text, so its content lives in
    // alternateReading alone.
    EXPECT_EQ(osisToPlainVerse(cases[0].osis).text, "");
}

// One entry per verse position keeps the later verse numbers aligned. An empty text with an
// alternate reading becomes that reading in square brackets. A verse with neither text nor reading
// becomes "". A note beside existing text, such as "a note", is not shown.
TEST(ChapterAssembly, EveryVerseKeepsItsPositionAndTrailingEmptiesGo) {
    const std::vector<PlainVerse> verses = {
        {"one", ""}, {"", "alternate two"}, {"", ""}, {"four", "a note"}, {"", "after the end"}, {"", ""},
    };
    // Trailing verses with no text are removed even when they carry a reading, such as "after the
    // end".
    EXPECT_EQ(bible_text::assembleChapter(verses), (std::vector<std::string>{"one", "[alternate two]", "", "four"}));
    // A chapter with no text at all gives an empty list.
    EXPECT_TRUE(bible_text::assembleChapter({{"", "x"}, {"", ""}}).empty());
    EXPECT_TRUE(bible_text::assembleChapter({}).empty());
}

TEST(WebXmlWriter, WrittenTextReadsBackAsTheSameEntries) {
    // Only "&", "<" and ">" are escaped, while quotes and apostrophes stay as written in the text
    // content.
    EXPECT_EQ(bible_text::escapeXmlText("a & b < c > d \u201Cq\u201D '"), "a &amp; b &lt; c &gt; d \u201Cq\u201D '");

    std::ostringstream xml;
    bible_text::WebXmlWriter writer(xml);
    writer.book("Song of Solomon");
    writer.chapter(1);
    writer.verse(1, "The song of songs, which is Solomon\u2019s.");
    writer.verse(2, "Markup-like text: <v> & </v> stays text");
    // The empty verse is still written. It reads back as "Song of Solomon_1:3.", so the writer
    // puts the number and its dot into each v text, and the loader trims the space that follows.
    writer.verse(3, "");
    writer.book("1 John");
    writer.chapter(10);
    writer.verse(1, "x");
    // finish is called before the text is read back, and the loader then reports complete.
    writer.finish();

    scripture::BibleTextParser parser;
    ASSERT_EQ(scripture::loadBibleTextFromMemory(xml.str(), parser), scripture::LoadResult::complete);
    EXPECT_EQ(parser.versesInBible, (std::vector<std::string>{
                                        "Song of Solomon_1:1. The song of songs, which is Solomon\u2019s.",
                                        "Song of Solomon_1:2. Markup-like text: <v> & </v> stays text",
                                        "Song of Solomon_1:3.",
                                        "1 John_10:1. x",
                                    }));
}

// "as" moves a range one for one from the target verse on. For example, in Job 39:1-3 as 38:39,
// 39:3 lands on 38:41, and in 39:4-29 as 39:1, 39:29 lands on 39:26. "into" sends every verse of a
// range to one target, so Rom 16:25 through 16:27 all become 14:23. "#" starts a comment, and
// blank lines are skipped.
TEST(VerseMap, RangesMoveOneForOneOrJoinAVerse) {
    std::istringstream lines(
        "# the Spanish numbering\n"
        "Job 39:1-3 as 38:39\n"
        "Job 39:4-29 as 39:1   # the rest of the chapter\n"
        "\n"
        "Job 39:30 into 39:27\n"
        "Rom 16:25-27 into 14:23\n");
    std::string problem;
    // read gives an empty result on failure and describes the cause in problem.
    const auto map = bible_text::VerseMap::read(lines, problem);
    ASSERT_TRUE(map) << problem;
    struct Case {
        const char* book;
        int chapter, verse;
        bible_text::VersePlace expected;
    };
    const Case cases[] = {
        {"Job", 39, 1, {38, 39}}, {"Job", 39, 3, {38, 41}},  {"Job", 39, 4, {39, 1}},
        {"Job", 39, 29, {39, 26}}, {"Job", 39, 30, {39, 27}}, {"Rom", 16, 25, {14, 23}},
        {"Rom", 16, 27, {14, 23}}, {"Job", 40, 1, {40, 1}},   {"Job", 38, 39, {38, 39}},
        {"Rom", 16, 24, {16, 24}}, {"Ps", 39, 4, {39, 4}},    // another book's 39:4 stays
    };
    for (const Case& c : cases) {
        const bible_text::VersePlace place = map->place(c.book, c.chapter, c.verse);
        EXPECT_EQ(place, c.expected) << c.book << " " << c.chapter << ":" << c.verse << " -> " << place.chapter << ":"
                                     << place.verse;
    }
}

// A line that does not parse, whether for a missing verse or the unknown word "to", is reported by
// its line number. A reversed range or verse 0 on either side "names no verse". A verse already
// covered is reported against "an earlier line". An overflowing number is "out of range".
TEST(VerseMap, AMalformedLineIsRefusedWithItsNumber) {
    struct Case {
        const char* lines;
        const char* problemHolds;
    };
    const Case cases[] = {
        {"Job 39:1-3 as 38:39\nJob 39 as 38:39\n", "line 2"},
        {"Job 39:1-3 to 38:39\n", "line 1"},
        {"Job 39:5-3 as 38:39\n", "names no verse"},
        {"Job 39:0 as 38:39\n", "names no verse"},
        {"Job 39:1 as 38:0\n", "names no verse"},
        {"Job 39:1-5 as 38:39\nJob 39:5 into 39:27\n", "an earlier line"},
        {"Job 39:99999999999 as 38:39\n", "out of range"},
    };
    for (const Case& c : cases) {
        std::istringstream lines(c.lines);
        std::string problem;
        EXPECT_FALSE(bible_text::VerseMap::read(lines, problem)) << c.lines;
        // Only a substring is checked, so the wording around it is free to change.
        EXPECT_NE(problem.find(c.problemHolds), std::string::npos) << c.lines << " -> " << problem;
    }
}
