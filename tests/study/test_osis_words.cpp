// A verse's words and their numbers from OSIS markup: phrases the source leaves half tagged,
// the slips of small words carrying a content word's number, and markup that is not the verse.
#include <gtest/gtest.h>

#include "tools/study/osis_words.h"

namespace {

// "word=H1|other words=G2" for the words of `osis`.
std::string summary(const char* osis) {
    std::string out;
    for (const auto& w : study_tools::taggedWords(osis)) {
        // The separator goes only between entries, so a verse with no tagged words gives an empty
        // string, which is what several cases expect.
        if (!out.empty()) out += '|';
        // strongsLabel writes the number without leading zeros, so a source lemma of "G0025" shows
        // here as "G25".
        out += w.words + "=" + study::strongsLabel(w.number);
    }
    return out;
}

}  // namespace

// Each case pairs OSIS input with the expected summary. In the Genesis case, "In" and "and" carry
// H430, the number "God" also carries, so both are dropped. "the" keeps H853 because no content
// word in the verse carries H853.
TEST(OsisWords, PhrasesSlipsAndSkippedMarkup) {
    struct Case {
        const char* what;
        const char* osis;
        const char* words;
    };
    // In the case where a dropped slip does not take the words after it, "here" would join the
    // phrase of "In". Because "In" is dropped as a slip of "God"'s H1, "here" goes with it and
    // only "God=H1" remains.
    const Case cases[] = {
        {"tagged words in order, leading zeros dropped",
         R"(<w lemma="strong:G2316">God</w> <w lemma="strong:G0025">loved</w>)", "God=G2316|loved=G25"},
        {"an untagged word after a tagged one joins its phrase",
         R"(<w lemma="strong:G3439">only</w> born</q><note>“only born” is μονογενη</note><q><w lemma="strong:G5207">Son</w>)",
         "only born=G3439|Son=G5207"},
        {"the phrase ends at punctuation",
         R"(<w lemma="strong:G2889">world</w>, that <w lemma="strong:G1325">gave</w>)", "world=G2889|gave=G1325"},
        {"the phrase ends at markup", R"(<w lemma="strong:H1">one</w><q/>two <w lemma="strong:H2">three</w>)",
         "one=H1|three=H2"},
        {"several untagged words join up to the next tagged word",
         R"(<w lemma="strong:H3808">shall not</w> want at all <w lemma="strong:H2">x</w>)", "shall not want at all=H3808|x=H2"},
        {"a small word carrying a content word's number is dropped (Genesis 1:1)",
         R"(<w lemma="strong:H0430">In</w> <w lemma="strong:H0853">the</w> <w lemma="strong:H7225">beginning</w>, <w lemma="strong:H0430">God</w><note placement="foot">The Hebrew word rendered “God” is “אֱלֹהִ֑ים”</note><w lemma="strong:H1254">created</w> <w lemma="strong:H0853">the</w> <w lemma="strong:H8064">heavens</w> <w lemma="strong:H0430">and</w> <w lemma="strong:H0853">the</w> <w lemma="strong:H0776">earth</w>.)",
         "the=H853|beginning=H7225|God=H430|created=H1254|the=H853|heavens=H8064|the=H853|earth=H776"},
        {"small words repeating Yahweh's number are dropped (Psalm 23:1)",
         R"(<w lemma="strong:H3068">Yahweh</w> <w lemma="strong:H3068">is</w> <w lemma="strong:H3068">my</w> <w lemma="strong:H7462">shepherd</w>;)",
         "Yahweh=H3068|shepherd=H7462"},
        {"a dropped slip does not take the words after it",
         R"(<w lemma="strong:H1">In</w> here <w lemma="strong:H1">God</w>)", "God=H1"},
        {"small words that alone carry a number keep it",
         R"(<w lemma="strong:G0846">he</w> <w lemma="strong:G1325">gave</w> <w lemma="strong:G0846">his</w>)",
         "he=G846|gave=G1325|his=G846"},
        {"a capitalised small word is still small", R"(<w lemma="strong:G1">THE</w> <w lemma="strong:G1">Word</w>)", "Word=G1"},
        {"titles and notes are skipped",
         R"(<title type="psalm">A Psalm by <w lemma="strong:H1732">David</w>.</title> <w lemma="strong:H3068">Yahweh</w><note>see <w lemma="strong:H9">x</w></note>)",
         "Yahweh=H3068"},
        {"a malformed or missing number is no tag",
         R"(<w lemma="strong:H99999">odd</w> <w lemma="lemma.TR:x">bare</w> <w>none</w> <w lemma="strong:X12">bad</w>)", ""},
        {"the first of several numbers is taken",
         R"(<w lemma="strong:H0853 strong:H7225">word</w>)", "word=H853"},
        {"entities are decoded", R"(<w lemma="strong:H1">a&amp;b</w>)", "a&b=H1"},
        {"an unclosed word still gives its text no number", R"(<w lemma="strong:H1">open)", ""},
        {"a broken tag ends the scan", R"(<w lemma="strong:H1">one</w> <w lemma="strong:H2)", "one=H1"},
        {"no markup at all", "plain words only.", ""},
        {"nothing", "", ""},
    };
    // EXPECT rather than ASSERT lets every case run after a failure, and the case's description
    // names the failing input.
    for (const auto& c : cases) EXPECT_EQ(summary(c.osis), c.words) << c.what;
}

TEST(OsisWords, FunctionWordsAreTheSmallClosedClassOnly) {
    // Matching ignores case, since "In" counts as well as "in".
    for (const char* word : {"in", "In", "the", "and", "is", "my", "shall"}) EXPECT_TRUE(study_tools::isFunctionWord(word)) << word;
    // Only whole listed words match: "inn" starts with "in" but is not a function word, and the
    // empty string is not one either.
    for (const char* word : {"God", "beginning", "loved", "Yahweh", "", "inn"}) EXPECT_FALSE(study_tools::isFunctionWord(word)) << word;
}
