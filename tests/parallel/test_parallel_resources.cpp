// The shipped parallel texts as the build made them from the Debian modules: the verses the
// reader compares, the supplied words kept for italics, and the versification mapped by number.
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
        // Words that touch supplied words in the markup keep their blanks.
        {rv.get(), 45, 16, 27, "Al solo Dios sabio, sea gloria por Jesucristo para siempre. Amén. Fué escrita de "
                               "Corinto á los Romanos, enviada por medio de Febe"},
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
    // 2 Corinthians 13 has 14 verses in the reading text and the KJV, 13 in the Reina-Valera.
    EXPECT_EQ(rv->verse(47, 13, 14), "");
    EXPECT_NE(kjv->verse(47, 13, 14), "");
    EXPECT_EQ(rv->verse(47, 13, 13).rfind("La gracia del Señor Jesucristo", 0), 0u) << rv->verse(47, 13, 13);
    EXPECT_EQ(kjv->verse(70, 1, 1), "") << "no book beyond the catalogue";
    EXPECT_EQ(kjv->verse(1, 51, 1), "") << "no chapter beyond the book";
}
