// The keys and values of the study tables: numbers and places in range only, and values that
// do not decode give nothing rather than a part.
#include <gtest/gtest.h>

#include "study/study_records.h"

using study::StrongsNumber;

TEST(StudyRecords, StrongsNumbersParseInRangeOnly) {
    struct Case {
        const char* text;
        std::optional<StrongsNumber> number;
    };
    const Case cases[] = {
        {"H430", StrongsNumber{'H', 430}},   {"G0025", StrongsNumber{'G', 25}}, {"g3439", StrongsNumber{'G', 3439}},
        {"H8674", StrongsNumber{'H', 8674}}, {"H8675", std::nullopt},          {"G5624", StrongsNumber{'G', 5624}},
        {"G5625", std::nullopt},             {"H0", std::nullopt},             {"H", std::nullopt},
        {"X430", std::nullopt},              {"H43a", std::nullopt},           {"H-5", std::nullopt},
        {"", std::nullopt},                  {"H99999999", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(study::parseStrongs(c.text), c.number) << c.text;
        if (c.number) {
            // Every valid number must survive the round trip through its key and through its
            // printed label.
            EXPECT_EQ(study::strongsFromKey(study::strongsKey(*c.number)), c.number) << c.text;
            EXPECT_EQ(study::parseStrongs(study::strongsLabel(*c.number)), c.number) << c.text;
        }
    }
    // Keys keep the two languages apart even when the numbers are equal.
    EXPECT_NE(study::strongsKey({'H', 25}), study::strongsKey({'G', 25}));
    EXPECT_EQ(study::strongsFromKey(0), std::nullopt);
    EXPECT_EQ(study::strongsFromKey(0xFFFFFFFF), std::nullopt);
}

TEST(StudyRecords, VerseKeysAscendInCanonicalOrderAndNameCatalogueVerses) {
    // Keys order by book, then chapter, then verse, so the last verse of one book sorts before the
    // first verse of the next.
    EXPECT_LT(study::verseKey(1, 50, 26), study::verseKey(2, 1, 1));
    EXPECT_LT(study::verseKey(19, 119, 176), study::verseKey(19, 120, 1));
    EXPECT_EQ(study::versePlace(study::verseKey(43, 3, 16)), (study::VersePlace{43, 3, 16}));
    // Books outside 1 to 66, a chapter past the book's last one (Genesis has 50), and verse or
    // chapter 0 or verse 256 give the key 0.
    for (auto [book, chapter, verse] : {std::tuple{0, 1, 1}, {67, 1, 1}, {1, 51, 1}, {1, 1, 0}, {1, 0, 1}, {1, 1, 256}})
        EXPECT_EQ(study::verseKey(book, chapter, verse), 0u) << book << " " << chapter << " " << verse;
    EXPECT_EQ(study::versePlace(0), std::nullopt);
    // This key is built by hand with book 67, one past the last book, so versePlace must reject it
    // rather than trust it.
    EXPECT_EQ(study::versePlace(67u << 16 | 1u << 8 | 1u), std::nullopt);
}

TEST(StudyRecords, ValuesRoundTripAndDamagedOnesGiveNothing) {
    const std::vector<study::TaggedWord> words = {{"loved", {'G', 25}}, {"only born", {'G', 3439}}};
    EXPECT_EQ(study::decodeTaggedWords(study::encodeTaggedWords(words)), words);
    // Each damaged value has a flaw: a word with no number, a bad letter, an empty word, a
    // trailing empty entry, or a word with two numbers. Any one of these makes the whole list
    // empty, not just the bad part.
    for (const char* damaged : {"loved", "loved\x1fX25", "\x1fG25", "loved\x1fG25\x1e", "a\x1fG1\x1f" "G2"})
        EXPECT_TRUE(study::decodeTaggedWords(damaged).empty()) << damaged;

    const study::LexiconEntry entry{"ἀγαπάω", "agapáō", "ag-ap-ah'-o", "(be-)love(-ed)", "to love", {{'G', 5368}, {'H', 5689}}};
    EXPECT_EQ(study::decodeLexiconEntry(study::encodeLexiconEntry(entry)), entry);
    // The empty value, too few fields, a bad link number, and an extra field each decode to no
    // entry at all.
    for (const char* damaged : {"", "a\x1f" "b", "a\x1f" "b\x1f" "c\x1f" "d\x1f" "e\x1fX1", "a\x1f" "b\x1f" "c\x1f" "d\x1f" "e\x1f" "f\x1f" "g"})
        EXPECT_FALSE(study::decodeLexiconEntry(damaged)) << damaged;

    const std::vector<std::uint32_t> numbers = {1, 0x2B0310, 0xFFFFFFFF};
    EXPECT_EQ(study::decodeNumbers(study::encodeNumbers(numbers)), numbers);
    // Dropping the first byte misaligns the fixed-width numbers, and that gives an empty list
    // rather than shifted values.
    EXPECT_TRUE(study::decodeNumbers(study::encodeNumbers(numbers).substr(1)).empty());
}
