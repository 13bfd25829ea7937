// Lexicon entries from the TEI of the Strong's dictionaries: the fields the pane shows, the
// gloss cut from the renderings, the numbers referred to.
#include <gtest/gtest.h>

#include "tools/study/tei_lexicon.h"

// The written form (A)GAPA/W) is left out of `original`. The definition joins the text of all
// fields with the tags dropped and runs of blanks made one. The gloss is the part after ":--" up
// to its sentence's end.
TEST(TeiLexicon, GreekEntry) {
    const auto entry = study_tools::lexiconEntry(
        R"(<entryFree n="00025">     <orth>ἀγαπάω</orth> <orth type="writing">A)GAPA/W</orth>   <orth rend="bold" type="trans">agapáō</orth>    <pron rend="italic">ag-ap-ah'-o</pron><lb/> <lb/> perhaps from  <orth>ἄγαν</orth> <orth type="writing">A)/GAN</orth>   <orth rend="bold" type="trans">ágan</orth> (much) [or compare <ref target="StrongsGreek:5689">H5689</ref>];<lb/> <def>to love (in a social or moral sense):--(be-)love(-ed). Compare <ref target="StrongsGreek:5368">G5368</ref>. </def> </entryFree>)");
    EXPECT_EQ(entry.original, "ἀγαπάω");
    EXPECT_EQ(entry.transliteration, "agapáō");
    EXPECT_EQ(entry.pronunciation, "ag-ap-ah'-o");
    EXPECT_EQ(entry.gloss, "(be-)love(-ed)");
    EXPECT_EQ(entry.definition,
              "perhaps from ἄγαν ágan (much) [or compare H5689]; to love (in a social or moral sense):--(be-)love(-ed). "
              "Compare G5368.");
    // The label names the number; the target's lexicon is wrong for the first.
    EXPECT_EQ(entry.crossLinks, (std::vector<study::StrongsNumber>{{'H', 5689}, {'G', 5368}}));
}

// The <hi> inside the transliteration joins it with no blank, giving "yehôvâh". The gloss is taken
// after " - ", with braces dropped, while the definition keeps them. A ref inside braces still
// counts as a link.
TEST(TeiLexicon, HebrewEntry) {
    const auto entry = study_tools::lexiconEntry(
        R"(<entryFree n="3068"> 		<orth>יהוה</orth><lb/> 		<orth rend="bold" type="trans">y<hi rend="super">e</hi>hôvâh</orth> 		<pron rend="italic">yeh-ho-vaw'</pron><lb/> 		<def>From <ref target="StrongsHebrew:1961">H1961</ref>; (the) <hi rend="italic">self Existent</hi> or eternal;<lb/> <hi rend="italic">{Jehovah}</hi> Jewish national name of <hi rend="bold">God:</hi> - {Jehovah} the Lord. Compare {<ref target="StrongsHebrew:3050">H3050</ref>} <ref target="StrongsHebrew:3069">H3069</ref>.</def> 	</entryFree>)");
    EXPECT_EQ(entry.original, "יהוה");
    EXPECT_EQ(entry.transliteration, "yehôvâh");
    EXPECT_EQ(entry.pronunciation, "yeh-ho-vaw'");
    EXPECT_EQ(entry.gloss, "Jehovah the Lord");
    EXPECT_TRUE(entry.definition.starts_with("From H1961; (the) self Existent or eternal; {Jehovah} Jewish national name"))
        << entry.definition;
    EXPECT_EQ(entry.crossLinks, (std::vector<study::StrongsNumber>{{'H', 1961}, {'H', 3050}, {'H', 3069}}));
}

TEST(TeiLexicon, GlossesAndOddEntries) {
    struct Case {
        const char* what;
        const char* tei;
        const char* gloss;
    };
    // Without ":--" the gloss is the first clause, up to ';'. A long gloss is cut at a blank and
    // ends in "…". Plain text is its own gloss, and unclosed tags give no gloss.
    const Case cases[] = {
        {"no renderings: the first clause", "<orth>x</orth><pron>p</pron><def>a short thing; more.</def>", "a short thing"},
        {"a long gloss is cut at a blank",
         "<orth>x</orth><pron>p</pron><def>a:--one two three four five six seven eight nine ten eleven twelve thirteen</def>",
         "one two three four five six seven eight nine ten eleven…"},
        {"no markup", "just text", "just text"},
        {"nothing", "", ""},
        {"unclosed fields", "<orth>x<pron>y", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(study_tools::lexiconEntry(c.tei).gloss, c.gloss) << c.what;
    struct Link {
        const char* tei;
        std::vector<study::StrongsNumber> links;
    };
    // A number out of range gives no link. A label without a number falls back to the target, "see
    // this" giving G12. A repeated ref gives one link. A target outside the Strong's dictionaries
    // gives none, even though its label reads H7.
    const Link links[] = {
        {R"(<ref target="StrongsGreek:99999">x</ref>)", {}},
        {R"(<ref target="StrongsGreek:12">see this</ref>)", {{'G', 12}}},
        {R"(<ref target="StrongsHebrew:7">H7</ref> <ref target="StrongsHebrew:7">H7</ref>)", {{'H', 7}}},
        {R"(<ref target="Nave:LOVE">H7</ref>)", {}},
    };
    for (const auto& l : links) EXPECT_EQ(study_tools::lexiconEntry(l.tei).crossLinks, l.links) << l.tei;
}
