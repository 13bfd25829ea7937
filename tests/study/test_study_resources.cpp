// The study resources as the build made them from the Debian modules: the words and numbers of
// well-known verses, the lexicon, the commentaries' passages and Nave's topics.
#include <gtest/gtest.h>

#include <algorithm>

#include "study/study_library.h"

namespace {

using study::StrongsNumber;
using study::VersePlace;

// The function-local static opens the shipped resources in LECTIO_STUDY_DIR once, and every test
// in this file shares them.
const study::StudyLibrary& library() {
    static const study::StudyLibrary shipped(LECTIO_STUDY_DIR);
    return shipped;
}

// Returns the number of the first phrase whose text matches exactly, or nullopt when no phrase
// matches, so a dropped slip reads as absent.
std::optional<StrongsNumber> numberOf(const std::vector<study::TaggedWord>& words, const std::string& text) {
    for (const auto& w : words)
        if (w.words == text) return w.number;
    return std::nullopt;
}

}  // namespace

TEST(StudyResources, WordsCarryTheirNumbers) {
    struct Case {
        VersePlace verse;
        const char* words;
        StrongsNumber number;
    };
    const Case cases[] = {
        {{43, 3, 16}, "loved", {'G', 25}},       {{43, 3, 16}, "only born", {'G', 3439}},
        {{43, 3, 16}, "world", {'G', 2889}},     {{1, 1, 1}, "God", {'H', 430}},
        {{1, 1, 1}, "beginning", {'H', 7225}},   {{19, 23, 1}, "Yahweh", {'H', 3068}},
        {{19, 23, 1}, "shepherd", {'H', 7462}},  {{66, 22, 21}, "grace", {'G', 5485}},
    };
    for (const auto& c : cases) {
        // An empty optional means the words resource did not open. A verse with no tagged words
        // would give an engaged but empty list instead.
        const auto words = library().wordsOf(c.verse);
        ASSERT_TRUE(words) << "the words resource opens";
        EXPECT_EQ(numberOf(*words, c.words), c.number) << c.verse.book << " " << c.verse.chapter << ":" << c.verse.verse << " " << c.words;
    }
}

TEST(StudyResources, TaggingSlipsAreDropped) {
    const auto genesis = library().wordsOf({1, 1, 1});
    ASSERT_TRUE(genesis);
    // The source tags "In" with God's number. Seeing no "In" in the words shows the slip filter
    // ran on the shipped data, not just on test input.
    EXPECT_FALSE(numberOf(*genesis, "In")) << "\"In\" carries God's number in the source";
    EXPECT_FALSE(numberOf(*genesis, "and"));
    const auto psalm = library().wordsOf({19, 23, 1});
    ASSERT_TRUE(psalm);
    for (const char* slip : {"is", "my", "I", "shall"}) EXPECT_FALSE(numberOf(*psalm, slip)) << slip;
}

TEST(StudyResources, TheLexiconHoldsBothLanguages) {
    const auto agapao = library().lexiconEntry({'G', 25});
    // lexiconEntry nests two optionals: the outer one says the lexicon opened, the inner one says
    // the number has an entry.
    ASSERT_TRUE(agapao && *agapao);
    EXPECT_EQ((*agapao)->original, "ἀγαπάω");
    EXPECT_EQ((*agapao)->gloss, "(be-)love(-ed)");
    const auto elohim = library().lexiconEntry({'H', 430});
    ASSERT_TRUE(elohim && *elohim);
    EXPECT_EQ((*elohim)->original, "אלהים");
    EXPECT_EQ((*elohim)->pronunciation, "el-o-heem'");
    // crossLinks lists related numbers, and H430's entry must link to H433.
    EXPECT_NE(std::find((*elohim)->crossLinks.begin(), (*elohim)->crossLinks.end(), StrongsNumber{'H', 433}),
              (*elohim)->crossLinks.end());
}

TEST(StudyResources, OccurrencesListEveryVerseOfANumber) {
    const auto loved = library().occurrences({'G', 25});
    ASSERT_TRUE(loved);
    EXPECT_NE(std::find(loved->begin(), loved->end(), VersePlace{43, 3, 16}), loved->end());
    // Book 40 is the first New Testament book in this numbering, so every verse of a Greek number
    // must have book 40 or above.
    EXPECT_TRUE(std::all_of(loved->begin(), loved->end(), [](const VersePlace& v) { return v.book >= 40; }))
        << "a Greek number is in the New Testament only";
    const auto yahweh = library().occurrences({'H', 3068});
    ASSERT_TRUE(yahweh);
    // A number this frequent exercises a long occurrence list, and the list must be sorted by
    // verse key.
    EXPECT_GT(yahweh->size(), 5000u);
    EXPECT_TRUE(std::is_sorted(yahweh->begin(), yahweh->end(), [](const VersePlace& a, const VersePlace& b) {
        return study::verseKey(a.book, a.chapter, a.verse) < study::verseKey(b.book, b.chapter, b.verse);
    }));
    // Every listed verse really holds the number.
    for (std::size_t i = 0; i < yahweh->size(); i += 97) {
        const auto words = library().wordsOf((*yahweh)[i]);
        ASSERT_TRUE(words);
        EXPECT_TRUE(std::any_of(words->begin(), words->end(), [](const auto& w) { return w.number == StrongsNumber{'H', 3068}; }));
    }
}

TEST(StudyResources, CommentariesCoverTheirPassages) {
    struct Case {
        study::CommentaryWork work;
        VersePlace verse;
        std::optional<std::pair<VersePlace, VersePlace>> range;
        const char* contains;
    };
    using W = study::CommentaryWork;
    const Case cases[] = {
        {W::matthewHenry, {43, 3, 16}, std::pair{VersePlace{43, 3, 1}, VersePlace{43, 3, 21}}, "God so loved the world"},
        {W::matthewHenry, {43, 3, 22}, std::pair{VersePlace{43, 3, 22}, VersePlace{43, 3, 36}}, "John"},
        {W::treasuryOfDavid, {19, 23, 1}, std::pair{VersePlace{19, 23, 1}, VersePlace{19, 23, 6}}, "Heavenly Pastoral"},
        {W::treasuryOfDavid, {43, 3, 16}, std::nullopt, ""},
        {W::scofield, {43, 3, 16}, std::pair{VersePlace{43, 3, 16}, VersePlace{43, 3, 16}}, "perish"},
    };
    for (const auto& c : cases) {
        // comment also nests optionals: the outer one says the work's table opened, the inner one
        // says a passage covers the verse.
        const auto comment = library().comment(c.work, c.verse);
        // Treasury of David covers only the Psalms, so for John 3:16 the table opens but gives no
        // passage.
        ASSERT_TRUE(comment) << study::commentaryTitle(c.work) << " opens";
        ASSERT_EQ(comment->has_value(), c.range.has_value()) << study::commentaryTitle(c.work);
        if (!c.range) continue;
        // first and last are the passage's bounds. For John 3:16, Matthew Henry's passage spans
        // John 3:1 to 3:21.
        EXPECT_EQ((*comment)->first, c.range->first) << study::commentaryTitle(c.work);
        EXPECT_EQ((*comment)->last, c.range->second) << study::commentaryTitle(c.work);
        EXPECT_NE((*comment)->text.find(c.contains), std::string::npos) << study::commentaryTitle(c.work);
    }
}

TEST(StudyResources, TopicsListTheirVerses) {
    const auto topics = library().topicsOf({43, 3, 16});
    ASSERT_TRUE(topics);
    ASSERT_FALSE(topics->empty());
    for (const auto& topic : *topics) {
        const auto verses = library().topicVerses(topic.number);
        ASSERT_TRUE(verses);
        // Each topic's stored verse count must equal the length of its verse list, and that list
        // must include the verse that led to the topic.
        EXPECT_EQ(static_cast<int>(verses->size()), topic.verseCount) << topic.name;
        EXPECT_NE(std::find(verses->begin(), verses->end(), VersePlace{43, 3, 16}), verses->end()) << topic.name;
    }
}

TEST(StudyResources, NothingOpensUntilAskedAndAMissingDirectoryAnswersUnavailable) {
    const study::StudyLibrary fresh(LECTIO_STUDY_DIR);
    // Building a library opens no tables; asking for a verse's words opens exactly one.
    EXPECT_EQ(fresh.tablesOpened(), 0);
    ASSERT_TRUE(fresh.wordsOf({1, 1, 1}));
    EXPECT_EQ(fresh.tablesOpened(), 1);

    // With a missing directory, every kind of query gives an empty outer optional instead of
    // throwing or returning empty data.
    const study::StudyLibrary missing("/nonexistent/study");
    EXPECT_FALSE(missing.wordsOf({1, 1, 1}));
    EXPECT_FALSE(missing.lexiconEntry({'H', 1}));
    EXPECT_FALSE(missing.occurrences({'H', 1}));
    EXPECT_FALSE(missing.comment(study::CommentaryWork::matthewHenry, {1, 1, 1}));
    EXPECT_FALSE(missing.topicsOf({1, 1, 1}));
    EXPECT_FALSE(missing.topicVerses(1));
}
