// The shipped parallel texts as the build made them from the Debian modules: the verses the
// reader compares, the supplied words kept for italics, and each verse placed where the reading
// text numbers the same words.
#include <gtest/gtest.h>

#include <filesystem>

#include "parallel/parallel_text.h"
#include "parallel/supplied_words.h"

namespace {

std::unique_ptr<parallel::ParallelText> openResource(const char* name) {
    const std::string path = std::string(LECTIO_RESOURCE_DIR) + "/" + name + ".xml";
    std::string problem;
    auto text = parallel::ParallelText::open(path, problem);
    EXPECT_TRUE(text) << problem;
    return text;
}

}  // namespace

TEST(ParallelResources, TheVersesReadAsPrinted) {
    auto kjv = openResource("kjv");
    auto rv = openResource("rv1909");
    ASSERT_TRUE(kjv && rv);
    struct Case {
        const parallel::ParallelText* text;
        int book, chapter, verse;
        const char* begins;
    };
    const Case cases[] = {
        {kjv.get(), 43, 3, 16, "For God so loved the world, that he gave his only begotten Son"},
        {rv.get(), 43, 3, 16, "Porque de tal manera amó Dios al mundo"},
        {kjv.get(), 1, 1, 1, "In the beginning God created the heaven and the earth."},
        {rv.get(), 1, 1, 1, "EN el principio crió Dios los cielos y la tierra."},
        {kjv.get(), 19, 119, 176, "I have gone astray like a lost sheep"},
    };
    for (const Case& c : cases) {
        const std::string verse = parallel::withoutSuppliedMarks(c.text->verse(c.book, c.chapter, c.verse)).text;
        EXPECT_EQ(verse.rfind(c.begins, 0), 0u) << verse;
    }
}

TEST(ParallelResources, TheKingJamesSuppliedWordsAreMarked) {
    auto kjv = openResource("kjv");
    ASSERT_TRUE(kjv);
    EXPECT_EQ(kjv->verse(19, 119, 1), "Blessed {are} the undefiled in the way, who walk in the law of the LORD.");
    const parallel::ShownVerse shown = parallel::withoutSuppliedMarks(kjv->verse(19, 3, 1));
    ASSERT_EQ(shown.supplied.size(), 1u);
    EXPECT_EQ(shown.text.substr(shown.supplied[0].first, shown.supplied[0].second - shown.supplied[0].first), "are");
}

TEST(ParallelResources, AVerseATextLacksIsEmptyWithoutShiftingTheOthers) {
    auto kjv = openResource("kjv");
    auto rv = openResource("rv1909");
    ASSERT_TRUE(kjv && rv);
    // The Reina-Valera holds 2 Corinthians 13:13 ("All the saints salute you") in its 13:12: the
    // reading text's 13:13 has no Spanish words, and the blessing stays beside 13:14.
    EXPECT_EQ(rv->verse(47, 13, 13), "");
    EXPECT_NE(kjv->verse(47, 13, 13), "");
    EXPECT_EQ(rv->verse(47, 13, 14).rfind("La gracia del Señor Jesucristo", 0), 0u) << rv->verse(47, 13, 14);
    EXPECT_EQ(kjv->verse(70, 1, 1), "") << "no book beyond the catalogue";
    EXPECT_EQ(kjv->verse(1, 51, 1), "") << "no chapter beyond the book";
}

TEST(ParallelResources, VersesStandWhereTheReadingTextNumbersThem) {
    auto kjv = openResource("kjv");
    auto rv = openResource("rv1909");
    ASSERT_TRUE(kjv && rv);
    // Places where the Reina-Valera numbers as Spanish Bibles do, and the King James as the
    // reading text: each row of the reading text shows the same words in both.
    struct Case {
        const char* place;
        const parallel::ParallelText* text;
        int book, chapter, verse;
        const char* begins;  // "" for a verse whose words the text holds in its neighbour
    };
    const Case cases[] = {
        {"Job 40:6, the Reina-Valera's 40:1", rv.get(), 18, 40, 6, "ENTONCES respondió Jehová á Job desde la oscuridad"},
        {"Job 40:6 in the King James", kjv.get(), 18, 40, 6, "Then answered the LORD unto Job out of the whirlwind"},
        {"Job 40:24, the Reina-Valera's 40:19", rv.get(), 18, 40, 24, "¿Tomarálo alguno por sus ojos en armadijos"},
        {"Job 40:1, crammed into the Reina-Valera's 39:30", rv.get(), 18, 40, 1, ""},
        {"Job 38:39, the Reina-Valera's 39:1", rv.get(), 18, 38, 39, "¿CAZARÁS tú la presa para el león?"},
        {"Job 39:1, the Reina-Valera's 39:4", rv.get(), 18, 39, 1, "¿Sabes tú el tiempo en que paren las cabras monteses?"},
        {"Jonah 1:17, the Reina-Valera's 2:1", rv.get(), 32, 1, 17, "MAS Jehová había prevenido un gran pez"},
        {"Jonah 2:1, the Reina-Valera's 2:2", rv.get(), 32, 2, 1, "Y oró Jonás desde el vientre del pez"},
        {"Hosea 11:12, the Reina-Valera's 12:1", rv.get(), 28, 11, 12, "CERCÓME Ephraim con mentira"},
        {"Numbers 12:16, the Reina-Valera's 13:1", rv.get(), 4, 12, 16, "Y DESPUÉS movió el pueblo de Haseroth"},
        {"1 Samuel 23:29, the Reina-Valera's 24:1", rv.get(), 9, 23, 29, "ENTONCES David subió de allí"},
        {"1 Kings 22:44, the Reina-Valera's 22:45", rv.get(), 11, 22, 44, "Y Josaphat hizo paz con el rey de Israel."},
        {"Romans 16:25, kept by the reading text at 14:23", kjv.get(), 45, 16, 25, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.place);
        const std::string verse = parallel::withoutSuppliedMarks(c.text->verse(c.book, c.chapter, c.verse)).text;
        if (*c.begins == 0)
            EXPECT_EQ(verse, "");
        else
            EXPECT_EQ(verse.rfind(c.begins, 0), 0u) << verse;
    }
}

TEST(ParallelResources, VersesTheReadingTextJoinsStayBesideTheirNeighbour) {
    auto kjv = openResource("kjv");
    auto rv = openResource("rv1909");
    ASSERT_TRUE(kjv && rv);
    // The reading text ends Romans 14 with the doxology the others number 16:25-27: it is shown
    // after 14:23 there, not lost with rows the reading text does not have. Words that touch
    // supplied words in the markup keep their blanks ("enviada por").
    const std::string kjvVerse = parallel::withoutSuppliedMarks(kjv->verse(45, 14, 23)).text;
    EXPECT_EQ(kjvVerse.rfind("And he that doubteth is damned if he eat", 0), 0u) << kjvVerse;
    EXPECT_NE(kjvVerse.find("for whatsoever is not of faith is sin. Now to him that is of power"), std::string::npos);
    EXPECT_TRUE(kjvVerse.ends_with("To God only wise, be glory through Jesus Christ for ever. Amen.")) << kjvVerse;
    const std::string rvVerse = rv->verse(45, 14, 23);
    EXPECT_TRUE(rvVerse.ends_with("Al solo Dios sabio, sea gloria por Jesucristo para siempre. Amén. Fué escrita de "
                                  "Corinto á los Romanos, enviada por medio de Febe, diaconisa de la iglesia de "
                                  "Cencreas."))
        << rvVerse;
    // The Reina-Valera's Job 39:30 holds the reading text's 39:27 to 40:5: beside 39:27.
    EXPECT_NE(rv->verse(18, 39, 27).find("Una vez hablé, y no responderé"), std::string::npos) << rv->verse(18, 39, 27);
}
