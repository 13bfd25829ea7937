// The supplied-word marks of a shipped parallel text, turned into plain text and italic ranges.
#include <gtest/gtest.h>

#include "parallel/supplied_words.h"

using parallel::withoutSuppliedMarks;

namespace {

std::vector<std::string> italicWords(const parallel::ShownVerse& v) {
    std::vector<std::string> words;
    for (auto [first, last] : v.supplied) words.push_back(v.text.substr(first, last - first));
    return words;
}

}  // namespace

TEST(SuppliedWords, MarksBecomeItalicRangesOfThePlainText) {
    struct Case {
        const char* marked;
        const char* text;
        std::vector<std::string> italic;
    };
    const Case cases[] = {
        {"Blessed {are} the undefiled", "Blessed are the undefiled", {"are"}},
        {"{It is} good, {and} {so}.", "It is good, and so.", {"It is", "and", "so"}},
        {"no marks at all", "no marks at all", {}},
        {"á su Hijo {unigénito}", "á su Hijo unigénito", {"unigénito"}},
        // Damage never loses words: an open mark runs to the end, a stray close is dropped,
        // an empty pair marks nothing.
        {"left {open to the end", "left open to the end", {"open to the end"}},
        {"stray} close", "stray close", {}},
        {"empty {} pair", "empty  pair", {}},
        {"", "", {}},
    };
    for (const Case& c : cases) {
        const parallel::ShownVerse shown = withoutSuppliedMarks(c.marked);
        EXPECT_EQ(shown.text, c.text) << c.marked;
        EXPECT_EQ(italicWords(shown), c.italic) << c.marked;
    }
}
