// Checks on the generated resource ref.csv: the index lists exactly what the line scan
// lists, every line is meaningful, and the table is good enough to read: most verses have
// references and well-known references rank high. The resources are built with the project,
// so a missing one is a failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "scripture/bible_text.h"
#include "scripture/catalogue.h"
#include "scripture/cross_references.h"

namespace {

using scripture::CrossReferenceTable;

const CrossReferenceTable* resource() {
    static const auto load = scripture::loadCrossReferences(LECTIO_CROSSREF_RESOURCE);
    return load.status == scripture::CrossReferenceLoadStatus::loaded ? &load.table : nullptr;
}

#define ASSERT_RESOURCE(table) ASSERT_NE(table, nullptr) << "no generated ref.csv at " << LECTIO_CROSSREF_RESOURCE

struct Verse {
    int book, chapter, verse;
};

// Every verse of the text resource, from the chapter prefixes of its entries.
std::vector<Verse> versesOfText() {
    scripture::BibleTextParser parser;
    if (scripture::loadBibleText(LECTIO_TEXT_RESOURCE, parser) != scripture::LoadResult::complete) return {};
    std::vector<Verse> verses;
    std::string lastPrefix;
    int verse = 0;
    for (const auto& entry : parser.versesInBible) {
        const auto colon = entry.find(':');
        const auto underscore = entry.rfind('_', colon);
        if (colon == std::string::npos || underscore == std::string::npos) continue;
        const std::string prefix = entry.substr(0, colon + 1);
        verse = prefix == lastPrefix ? verse + 1 : 1;
        lastPrefix = prefix;
        verses.push_back(
            {scripture::bookNumber(entry.substr(0, underscore)), std::atoi(entry.c_str() + underscore + 1), verse});
    }
    return verses;
}

TEST(CrossReferenceResource, IndexListsWhatTheScanListsForEveryVerse) {
    const auto* table = resource();
    ASSERT_RESOURCE(table);

    // The scan matches a line to a key exactly when the line's text up to its first comma
    // is that key, so grouping lines by that text gives the scan's result for every verse at
    // once, in file order.
    std::map<std::string, std::vector<std::size_t>> linesByKey;
    for (std::size_t i = 0; i < table->size(); ++i) {
        const auto line = table->line(i);
        const auto comma = line.find(',');
        ASSERT_NE(comma, std::string_view::npos) << "line " << i << ": " << line;
        linesByKey[std::string(line.substr(0, comma + 1))].push_back(i);
    }
    std::size_t checkedRows = 0;
    for (const auto& [key, lines] : linesByKey) {
        int book = 0, chapter = 0, verse = 0;
        ASSERT_EQ(std::sscanf(key.c_str(), "%d.%d.%d,", &book, &chapter, &verse), 3) << key;
        ASSERT_EQ(scripture::locationText(book, chapter, verse) + ",", key) << "not a plain verse key";
        ASSERT_TRUE(scripture::isValidChapter(book, chapter)) << key;

        const auto indexed = table->referencesOf(book, chapter, verse);
        // Every line of the resource is meaningful, so each becomes one row.
        ASSERT_EQ(indexed.size(), lines.size()) << key;
        std::vector<std::string> expectedLines, listedLines;
        for (std::size_t i : lines) expectedLines.emplace_back(table->line(i));
        for (const auto& r : indexed) {
            EXPECT_NE(scripture::locationText(r.book, r.chapter, r.verse) + ",", key) << "self-reference";
            listedLines.push_back(key + scripture::locationText(r.book, r.chapter, r.verse) + "," +
                                  std::to_string(r.score));
        }
        // Same rows, ordered by score, ties in file order (the file is written best first).
        EXPECT_EQ(listedLines, expectedLines) << key;
        EXPECT_TRUE(std::is_sorted(indexed.begin(), indexed.end(),
                                   [](const auto& a, const auto& b) { return a.score > b.score; }));
        checkedRows += indexed.size();
    }
    EXPECT_EQ(checkedRows, table->size());

    // And the scan itself, on verses across the Bible.
    for (int book = 1; book <= scripture::kBookCount; book += 5)
        for (int chapter = 1; chapter <= scripture::chapterCount(book); chapter += 7)
            ASSERT_EQ(table->listReferences(book, chapter, 1), table->referencesOf(book, chapter, 1))
                << scripture::referenceTitle(book, chapter, 1);
}

TEST(CrossReferenceResource, MostVersesHaveFiveReferences) {
    const auto* table = resource();
    ASSERT_RESOURCE(table);
    const auto verses = versesOfText();
    ASSERT_FALSE(verses.empty()) << "no generated web.xml at " << LECTIO_TEXT_RESOURCE;

    std::size_t withFive = 0, withNone = 0;
    for (const auto& v : verses) {
        const auto count = table->referencesOf(v.book, v.chapter, v.verse).size();
        withFive += count >= 5;
        withNone += count == 0;
    }
    const double share = 100.0 * static_cast<double>(withFive) / static_cast<double>(verses.size());
    std::printf("[ figures  ] %zu lines, %zu verses, %.2f%% with five or more references, %zu with none\n",
                table->size(), verses.size(), share, withNone);
    EXPECT_GE(share, 95.0);
}

TEST(CrossReferenceResource, NamesOnlyVersesOfTheText) {
    const auto* table = resource();
    ASSERT_RESOURCE(table);
    const auto verses = versesOfText();
    ASSERT_FALSE(verses.empty()) << "no generated web.xml at " << LECTIO_TEXT_RESOURCE;
    std::set<std::string> inText;
    for (const auto& v : verses) inText.insert(scripture::locationText(v.book, v.chapter, v.verse));
    for (std::size_t i = 0; i < table->size(); ++i) {
        const std::string line(table->line(i));
        const auto first = line.find(',');
        const auto second = line.find(',', first + 1);
        ASSERT_TRUE(inText.count(line.substr(0, first))) << "line " << i << ": " << line;
        ASSERT_TRUE(inText.count(line.substr(first + 1, second - first - 1))) << "line " << i << ": " << line;
    }
}

struct ReferencePair {
    Verse source, target;
};

// Rank of the pair's target among its source's references, 0 when it is not listed.
std::ptrdiff_t rankOf(const CrossReferenceTable& table, const ReferencePair& pair, long long* score = nullptr) {
    const auto references = table.referencesOf(pair.source.book, pair.source.chapter, pair.source.verse);
    const auto found = std::find_if(references.begin(), references.end(), [&](const auto& r) {
        return r.book == pair.target.book && r.chapter == pair.target.chapter && r.verse == pair.target.verse;
    });
    if (found == references.end()) return 0;
    if (score) *score = found->score;
    return found - references.begin() + 1;
}

std::string titleOf(const ReferencePair& pair) {
    return scripture::referenceTitle(pair.source.book, pair.source.chapter, pair.source.verse) + " -> " +
           scripture::referenceTitle(pair.target.book, pair.target.chapter, pair.target.verse);
}

// Pairs that every reader of the Bible knows, chosen from that knowledge rather than from the
// table. These have long ranked in the top ten and must stay there.
const ReferencePair kLongHeldPairs[] = {
    {{43, 3, 16}, {45, 5, 8}},      // John 3:16 -> Romans 5:8: God's love shown
    {{1, 1, 1}, {43, 1, 1}},        // Genesis 1:1 -> John 1:1: in the beginning
    {{23, 53, 5}, {60, 2, 24}},     // Isaiah 53:5 -> 1 Peter 2:24: by his wounds healed
    {{19, 23, 1}, {43, 10, 11}},    // Psalms 23:1 -> John 10:11: the good shepherd
    {{23, 7, 14}, {40, 1, 23}},     // Isaiah 7:14 -> Matthew 1:23: the virgin's son, Immanuel
};

const ReferencePair kWellKnownPairs[] = {
    // Prophecy and fulfilment
    {{33, 5, 2}, {40, 2, 6}},       // Micah 5:2 -> Matthew 2:6: ruler from Bethlehem
    {{38, 9, 9}, {40, 21, 5}},      // Zechariah 9:9 -> Matthew 21:5: king on a donkey
    {{19, 22, 18}, {43, 19, 24}},   // Psalms 22:18 -> John 19:24: lots cast for his clothing
    {{28, 11, 1}, {40, 2, 15}},     // Hosea 11:1 -> Matthew 2:15: out of Egypt I called my son
    {{24, 31, 15}, {40, 2, 18}},    // Jeremiah 31:15 -> Matthew 2:18: Rachel weeping
    {{23, 40, 3}, {40, 3, 3}},      // Isaiah 40:3 -> Matthew 3:3: voice in the wilderness
    {{39, 3, 1}, {41, 1, 2}},       // Malachi 3:1 -> Mark 1:2: my messenger before your face
    {{23, 9, 2}, {40, 4, 16}},      // Isaiah 9:2 -> Matthew 4:16: people in darkness saw a great light
    {{23, 53, 4}, {40, 8, 17}},     // Isaiah 53:4 -> Matthew 8:17: he took our infirmities
    {{23, 53, 7}, {44, 8, 32}},     // Isaiah 53:7 -> Acts 8:32: as a sheep to the slaughter
    {{23, 53, 12}, {42, 22, 37}},   // Isaiah 53:12 -> Luke 22:37: counted with transgressors
    {{23, 61, 1}, {42, 4, 18}},     // Isaiah 61:1 -> Luke 4:18: the Spirit of the Lord is on me
    {{38, 11, 12}, {40, 26, 15}},   // Zechariah 11:12 -> Matthew 26:15: thirty pieces of silver
    {{38, 12, 10}, {43, 19, 37}},   // Zechariah 12:10 -> John 19:37: look on him whom they pierced
    {{19, 34, 20}, {43, 19, 36}},   // Psalms 34:20 -> John 19:36: not a bone broken
    {{19, 69, 21}, {40, 27, 34}},   // Psalms 69:21 -> Matthew 27:34: vinegar and gall
    {{19, 22, 1}, {40, 27, 46}},    // Psalms 22:1 -> Matthew 27:46: why have you forsaken me
    {{19, 41, 9}, {43, 13, 18}},    // Psalms 41:9 -> John 13:18: he who eats bread lifted his heel
    {{19, 16, 10}, {44, 2, 27}},    // Psalms 16:10 -> Acts 2:27: not leave my soul in Sheol
    {{19, 110, 1}, {40, 22, 44}},   // Psalms 110:1 -> Matthew 22:44: sit at my right hand
    {{19, 118, 22}, {40, 21, 42}},  // Psalms 118:22 -> Matthew 21:42: the rejected stone
    {{29, 2, 28}, {44, 2, 17}},     // Joel 2:28 -> Acts 2:17: Spirit poured on all flesh
    {{5, 18, 15}, {44, 3, 22}},     // Deuteronomy 18:15 -> Acts 3:22: a prophet like me
    {{23, 42, 1}, {40, 12, 18}},    // Isaiah 42:1 -> Matthew 12:18: my chosen servant
    {{38, 13, 7}, {40, 26, 31}},    // Zechariah 13:7 -> Matthew 26:31: strike the shepherd
    {{19, 2, 7}, {58, 1, 5}},       // Psalms 2:7 -> Hebrews 1:5: you are my son, today I have become your father
    {{23, 6, 9}, {40, 13, 14}},     // Isaiah 6:9 -> Matthew 13:14: hearing you will hear
    {{24, 31, 31}, {58, 8, 8}},     // Jeremiah 31:31 -> Hebrews 8:8: a new covenant
    {{30, 9, 11}, {44, 15, 16}},    // Amos 9:11 -> Acts 15:16: rebuild the tent of David
    {{1, 12, 3}, {48, 3, 8}},       // Genesis 12:3 -> Galatians 3:8: in you all nations blessed
    {{19, 78, 2}, {40, 13, 35}},    // Psalms 78:2 -> Matthew 13:35: I will open my mouth in parables
    {{23, 28, 16}, {60, 2, 6}},     // Isaiah 28:16 -> 1 Peter 2:6: a chief cornerstone in Zion
    {{19, 8, 2}, {40, 21, 16}},     // Psalms 8:2 -> Matthew 21:16: out of the mouth of babes
    {{39, 4, 6}, {42, 1, 17}},      // Malachi 4:6 -> Luke 1:17: turn the hearts of the fathers
    {{23, 35, 5}, {40, 11, 5}},     // Isaiah 35:5 -> Matthew 11:5: the blind see, the deaf hear
    {{27, 7, 13}, {40, 26, 64}},    // Daniel 7:13 -> Matthew 26:64: Son of Man on the clouds
    {{32, 1, 17}, {40, 12, 40}},    // Jonah 1:17 -> Matthew 12:40: three days in the fish
    {{4, 21, 9}, {43, 3, 14}},      // Numbers 21:9 -> John 3:14: the bronze serpent lifted up
    {{23, 65, 17}, {66, 21, 1}},    // Isaiah 65:17 -> Revelation 21:1: new heavens and a new earth
    {{23, 25, 8}, {66, 21, 4}},     // Isaiah 25:8 -> Revelation 21:4: God wipes away tears
    // Quotation and its source
    {{40, 4, 4}, {5, 8, 3}},        // Matthew 4:4 -> Deuteronomy 8:3: not by bread alone
    {{40, 4, 7}, {5, 6, 16}},       // Matthew 4:7 -> Deuteronomy 6:16: do not test the Lord
    {{40, 4, 10}, {5, 6, 13}},      // Matthew 4:10 -> Deuteronomy 6:13: worship and serve God only
    {{40, 4, 6}, {19, 91, 11}},     // Matthew 4:6 -> Psalms 91:11: angels in charge over you
    {{45, 1, 17}, {35, 2, 4}},      // Romans 1:17 -> Habakkuk 2:4: the righteous live by faith
    {{48, 3, 11}, {35, 2, 4}},      // Galatians 3:11 -> Habakkuk 2:4: the righteous live by faith
    {{58, 10, 38}, {35, 2, 4}},     // Hebrews 10:38 -> Habakkuk 2:4: my righteous one lives by faith
    {{45, 4, 3}, {1, 15, 6}},       // Romans 4:3 -> Genesis 15:6: Abraham believed God
    {{59, 2, 23}, {1, 15, 6}},      // James 2:23 -> Genesis 15:6: Abraham believed God
    {{40, 22, 37}, {5, 6, 5}},      // Matthew 22:37 -> Deuteronomy 6:5: love God with all your heart
    {{40, 22, 39}, {3, 19, 18}},    // Matthew 22:39 -> Leviticus 19:18: love your neighbour as yourself
    {{45, 3, 12}, {19, 14, 3}},     // Romans 3:12 -> Psalms 14:3: no one does good, not one
    {{45, 10, 13}, {29, 2, 32}},    // Romans 10:13 -> Joel 2:32: whoever calls on the name
    {{45, 12, 19}, {5, 32, 35}},    // Romans 12:19 -> Deuteronomy 32:35: vengeance is mine
    {{45, 12, 20}, {20, 25, 21}},   // Romans 12:20 -> Proverbs 25:21: if your enemy is hungry
    {{60, 1, 24}, {23, 40, 6}},     // 1 Peter 1:24 -> Isaiah 40:6: all flesh is like grass
    {{60, 1, 16}, {3, 11, 44}},     // 1 Peter 1:16 -> Leviticus 11:44: be holy, for I am holy
    {{58, 13, 5}, {5, 31, 6}},      // Hebrews 13:5 -> Deuteronomy 31:6: I will never leave you
    {{58, 12, 6}, {20, 3, 12}},     // Hebrews 12:6 -> Proverbs 3:12: the Lord disciplines whom he loves
    {{40, 19, 5}, {1, 2, 24}},      // Matthew 19:5 -> Genesis 2:24: the two become one flesh
    {{41, 12, 29}, {5, 6, 4}},      // Mark 12:29 -> Deuteronomy 6:4: hear, Israel, the Lord is one
    {{46, 1, 19}, {23, 29, 14}},    // 1 Corinthians 1:19 -> Isaiah 29:14: destroy the wisdom of the wise
    {{46, 2, 9}, {23, 64, 4}},      // 1 Corinthians 2:9 -> Isaiah 64:4: eye has not seen
    {{45, 9, 13}, {39, 1, 2}},      // Romans 9:13 -> Malachi 1:2: Jacob I loved
    {{45, 9, 15}, {2, 33, 19}},     // Romans 9:15 -> Exodus 33:19: mercy on whom I have mercy
    {{48, 3, 13}, {5, 21, 23}},     // Galatians 3:13 -> Deuteronomy 21:23: cursed is everyone hanged on a tree
    {{47, 6, 2}, {23, 49, 8}},      // 2 Corinthians 6:2 -> Isaiah 49:8: in an acceptable time I listened
    {{40, 9, 13}, {28, 6, 6}},      // Matthew 9:13 -> Hosea 6:6: mercy and not sacrifice
    {{40, 5, 38}, {2, 21, 24}},     // Matthew 5:38 -> Exodus 21:24: an eye for an eye
    {{40, 5, 21}, {2, 20, 13}},     // Matthew 5:21 -> Exodus 20:13: you shall not murder
    {{40, 5, 27}, {2, 20, 14}},     // Matthew 5:27 -> Exodus 20:14: you shall not commit adultery
    {{49, 6, 2}, {2, 20, 12}},      // Ephesians 6:2 -> Exodus 20:12: honour your father and mother
    {{43, 2, 17}, {19, 69, 9}},     // John 2:17 -> Psalms 69:9: zeal for your house
    {{44, 7, 49}, {23, 66, 1}},     // Acts 7:49 -> Isaiah 66:1: heaven is my throne
    {{59, 4, 6}, {20, 3, 34}},      // James 4:6 -> Proverbs 3:34: God resists the proud
    {{58, 3, 7}, {19, 95, 7}},      // Hebrews 3:7 -> Psalms 95:7: today if you hear his voice
    {{45, 11, 26}, {23, 59, 20}},   // Romans 11:26 -> Isaiah 59:20: the deliverer from Zion
    {{40, 21, 13}, {23, 56, 7}},    // Matthew 21:13 -> Isaiah 56:7: a house of prayer
    {{43, 12, 38}, {23, 53, 1}},    // John 12:38 -> Isaiah 53:1: who has believed our report
    {{45, 10, 15}, {23, 52, 7}},    // Romans 10:15 -> Isaiah 52:7: beautiful are the feet
    {{46, 15, 55}, {28, 13, 14}},   // 1 Corinthians 15:55 -> Hosea 13:14: death, where is your sting
    {{46, 15, 45}, {1, 2, 7}},      // 1 Corinthians 15:45 -> Genesis 2:7: the first man became a living soul
    {{58, 4, 4}, {1, 2, 2}},        // Hebrews 4:4 -> Genesis 2:2: God rested on the seventh day
    {{58, 5, 6}, {19, 110, 4}},     // Hebrews 5:6 -> Psalms 110:4: priest forever after Melchizedek
    {{40, 19, 4}, {1, 1, 27}},      // Matthew 19:4 -> Genesis 1:27: made them male and female
    {{40, 15, 8}, {23, 29, 13}},    // Matthew 15:8 -> Isaiah 29:13: honour me with their lips
    // Parallel passages in the Gospels
    {{40, 3, 13}, {41, 1, 9}},      // Matthew 3:13 -> Mark 1:9: Jesus baptised by John
    {{40, 4, 18}, {41, 1, 16}},     // Matthew 4:18 -> Mark 1:16: calling the fishermen
    {{40, 8, 2}, {41, 1, 40}},      // Matthew 8:2 -> Mark 1:40: the leper healed
    {{40, 9, 2}, {41, 2, 3}},       // Matthew 9:2 -> Mark 2:3: the paralytic let down
    {{40, 9, 9}, {42, 5, 27}},      // Matthew 9:9 -> Luke 5:27: calling of Matthew, Levi
    {{40, 12, 1}, {41, 2, 23}},     // Matthew 12:1 -> Mark 2:23: grain picked on the Sabbath
    {{40, 13, 3}, {41, 4, 3}},      // Matthew 13:3 -> Mark 4:3: the sower
    {{40, 13, 31}, {42, 13, 19}},   // Matthew 13:31 -> Luke 13:19: the mustard seed
    {{40, 8, 26}, {41, 4, 39}},     // Matthew 8:26 -> Mark 4:39: the storm calmed
    {{40, 14, 19}, {41, 6, 41}},    // Matthew 14:19 -> Mark 6:41: five loaves and two fish
    {{40, 16, 16}, {41, 8, 29}},    // Matthew 16:16 -> Mark 8:29: Peter's confession
    {{40, 17, 2}, {41, 9, 2}},      // Matthew 17:2 -> Mark 9:2: the transfiguration
    {{40, 19, 24}, {41, 10, 25}},   // Matthew 19:24 -> Mark 10:25: camel through the needle's eye
    {{40, 21, 9}, {41, 11, 9}},     // Matthew 21:9 -> Mark 11:9: Hosanna
    {{40, 22, 21}, {41, 12, 17}},   // Matthew 22:21 -> Mark 12:17: give to Caesar what is Caesar's
    {{40, 26, 26}, {41, 14, 22}},   // Matthew 26:26 -> Mark 14:22: this is my body
    {{40, 26, 39}, {42, 22, 42}},   // Matthew 26:39 -> Luke 22:42: let this cup pass
    {{40, 27, 46}, {41, 15, 34}},   // Matthew 27:46 -> Mark 15:34: Eloi, Eloi
    {{40, 28, 6}, {42, 24, 6}},     // Matthew 28:6 -> Luke 24:6: he is not here, he is risen
    {{40, 5, 3}, {42, 6, 20}},      // Matthew 5:3 -> Luke 6:20: blessed are the poor
    {{40, 6, 9}, {42, 11, 2}},      // Matthew 6:9 -> Luke 11:2: the Lord's prayer
    {{40, 7, 7}, {42, 11, 9}},      // Matthew 7:7 -> Luke 11:9: ask and it will be given
    {{41, 8, 34}, {40, 16, 24}},    // Mark 8:34 -> Matthew 16:24: take up his cross
    {{42, 3, 22}, {40, 3, 17}},     // Luke 3:22 -> Matthew 3:17: my beloved Son
    {{40, 24, 35}, {41, 13, 31}},   // Matthew 24:35 -> Mark 13:31: heaven and earth will pass away
    {{40, 26, 34}, {41, 14, 30}},   // Matthew 26:34 -> Mark 14:30: denial before the rooster crows
    {{40, 10, 30}, {42, 12, 7}},    // Matthew 10:30 -> Luke 12:7: the hairs of your head numbered
    {{40, 6, 24}, {42, 16, 13}},    // Matthew 6:24 -> Luke 16:13: no one can serve two masters
    {{40, 12, 39}, {42, 11, 29}},   // Matthew 12:39 -> Luke 11:29: the sign of Jonah
    {{41, 10, 14}, {42, 18, 16}},   // Mark 10:14 -> Luke 18:16: let the little children come
    {{40, 14, 19}, {43, 6, 11}},    // Matthew 14:19 -> John 6:11: feeding the five thousand in John
    // Parallels of Samuel and Kings in Chronicles, Isaiah, Jeremiah and the Psalms
    {{11, 3, 5}, {14, 1, 7}},       // 1 Kings 3:5 -> 2 Chronicles 1:7: ask what I should give you
    {{11, 8, 27}, {14, 6, 18}},     // 1 Kings 8:27 -> 2 Chronicles 6:18: heaven cannot contain you
    {{11, 9, 3}, {14, 7, 16}},      // 1 Kings 9:3 -> 2 Chronicles 7:16: my eyes and heart there perpetually
    {{11, 10, 1}, {14, 9, 1}},      // 1 Kings 10:1 -> 2 Chronicles 9:1: the queen of Sheba
    {{11, 12, 4}, {14, 10, 4}},     // 1 Kings 12:4 -> 2 Chronicles 10:4: your father made our yoke heavy
    {{11, 22, 17}, {14, 18, 16}},   // 1 Kings 22:17 -> 2 Chronicles 18:16: sheep without a shepherd
    {{12, 22, 8}, {14, 34, 15}},    // 2 Kings 22:8 -> 2 Chronicles 34:15: the book of the law found
    {{10, 7, 12}, {13, 17, 11}},    // 2 Samuel 7:12 -> 1 Chronicles 17:11: your offspring after you
    {{10, 7, 13}, {13, 17, 12}},    // 2 Samuel 7:13 -> 1 Chronicles 17:12: he shall build a house for my name
    {{10, 24, 1}, {13, 21, 1}},     // 2 Samuel 24:1 -> 1 Chronicles 21:1: David's census
    {{12, 14, 6}, {14, 25, 4}},     // 2 Kings 14:6 -> 2 Chronicles 25:4: fathers not put to death for children
    {{12, 21, 1}, {14, 33, 1}},     // 2 Kings 21:1 -> 2 Chronicles 33:1: Manasseh's reign
    {{12, 11, 2}, {14, 22, 11}},    // 2 Kings 11:2 -> 2 Chronicles 22:11: Jehosheba hides Joash
    {{11, 6, 1}, {14, 3, 1}},       // 1 Kings 6:1 -> 2 Chronicles 3:1: Solomon began to build the house
    {{11, 14, 21}, {14, 12, 13}},   // 1 Kings 14:21 -> 2 Chronicles 12:13: Rehoboam's reign
    {{12, 16, 2}, {14, 28, 1}},     // 2 Kings 16:2 -> 2 Chronicles 28:1: Ahaz's reign
    {{12, 18, 2}, {14, 29, 1}},     // 2 Kings 18:2 -> 2 Chronicles 29:1: Hezekiah's reign
    {{12, 22, 1}, {14, 34, 1}},     // 2 Kings 22:1 -> 2 Chronicles 34:1: Josiah's reign
    {{12, 18, 13}, {23, 36, 1}},    // 2 Kings 18:13 -> Isaiah 36:1: Sennacherib comes against Judah
    {{12, 20, 1}, {23, 38, 1}},     // 2 Kings 20:1 -> Isaiah 38:1: Hezekiah's sickness
    {{12, 25, 8}, {24, 52, 12}},    // 2 Kings 25:8 -> Jeremiah 52:12: Nebuzaradan burns Jerusalem
    {{10, 22, 2}, {19, 18, 2}},     // 2 Samuel 22:2 -> Psalms 18:2: my rock and my fortress
    // Other well-known links
    {{2, 20, 3}, {5, 5, 7}},        // Exodus 20:3 -> Deuteronomy 5:7: no other gods
    {{2, 20, 12}, {5, 5, 16}},      // Exodus 20:12 -> Deuteronomy 5:16: the commandment with promise
    {{19, 14, 1}, {19, 53, 1}},     // Psalms 14:1 -> Psalms 53:1: the fool says there is no God
    {{13, 16, 8}, {19, 105, 1}},    // 1 Chronicles 16:8 -> Psalms 105:1: give thanks, call on his name
    {{1, 14, 18}, {58, 7, 1}},      // Genesis 14:18 -> Hebrews 7:1: Melchizedek
    {{1, 28, 12}, {43, 1, 51}},     // Genesis 28:12 -> John 1:51: angels ascending and descending
    {{2, 12, 46}, {43, 19, 36}},    // Exodus 12:46 -> John 19:36: not a bone of the lamb broken
    {{3, 17, 11}, {58, 9, 22}},     // Leviticus 17:11 -> Hebrews 9:22: life in the blood
    {{46, 11, 24}, {42, 22, 19}},   // 1 Corinthians 11:24 -> Luke 22:19: in remembrance of me
    {{40, 28, 19}, {41, 16, 15}},   // Matthew 28:19 -> Mark 16:15: go into all the world
    {{2, 3, 14}, {43, 8, 58}},      // Exodus 3:14 -> John 8:58: I AM
};

// Well-known pairs that no source of the table links: no note cites one from the other, no
// topic holds both, and they share no rare word. They count in the share below as misses.
const ReferencePair kUnlinkedPairs[] = {
    {{1, 22, 8}, {43, 1, 29}},      // Genesis 22:8 -> John 1:29: God will provide the lamb
};

// Share of all the pairs above that rank in their source's top ten; the table reached it when its
// ranking was last tuned, and a change that lowers it is a step back.
constexpr double kTopTenShareFloor = 98.0;

TEST(CrossReferenceResource, WellKnownReferencesRankInTheTopTen) {
    const auto* table = resource();
    ASSERT_RESOURCE(table);
    std::vector<ReferencePair> pairs(std::begin(kLongHeldPairs), std::end(kLongHeldPairs));
    pairs.insert(pairs.end(), std::begin(kWellKnownPairs), std::end(kWellKnownPairs));
    const std::size_t allPairs = pairs.size() + std::size(kUnlinkedPairs);

    std::size_t listed = 0, inTopTen = 0;
    for (const auto& pair : pairs) {
        long long score = 0;
        const auto rank = rankOf(*table, pair, &score);
        EXPECT_NE(rank, 0) << titleOf(pair) << " is not listed";
        if (rank == 0) continue;
        std::printf("[ figures  ] %s: rank %td, score %lld\n", titleOf(pair).c_str(), rank, score);
        listed++;
        inTopTen += rank <= 10;
    }
    for (const auto& pair : kUnlinkedPairs) {
        // Once a source links one, it belongs with the others, which must all be listed.
        EXPECT_EQ(rankOf(*table, pair), 0) << titleOf(pair) << " is listed now: move it to kWellKnownPairs";
    }
    const double share = 100.0 * static_cast<double>(inTopTen) / static_cast<double>(allPairs);
    std::printf("[ figures  ] %zu well-known pairs, %zu listed, %zu (%.1f%%) in the top ten\n", allPairs, listed,
                inTopTen, share);
    EXPECT_GE(share, kTopTenShareFloor);

    for (const auto& pair : kLongHeldPairs) {
        const auto rank = rankOf(*table, pair);
        EXPECT_TRUE(rank >= 1 && rank <= 10) << titleOf(pair) << ": rank " << rank;
    }
}

// A verse's top ten should not be filled with verses that share nothing with it but a phrase
// found all over the text.
TEST(CrossReferenceResource, StockPhrasesAloneStayOutOfTheTopTen) {
    const auto* table = resource();
    ASSERT_RESOURCE(table);
    const ReferencePair cases[] = {
        {{1, 1, 1}, {24, 26, 1}},  // Genesis 1:1 -> Jeremiah 26:1: only "In the beginning"
        {{1, 1, 1}, {24, 27, 1}},  // Genesis 1:1 -> Jeremiah 27:1: only "In the beginning"
    };
    for (const auto& pair : cases) {
        const auto rank = rankOf(*table, pair);
        EXPECT_TRUE(rank == 0 || rank > 10) << titleOf(pair) << ": rank " << rank;
    }
}

}  // namespace
