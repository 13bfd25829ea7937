// The builder's ranking of cross references: evidence that many verses share alike (stock
// words and phrases) never lifts a reference above one of substance.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tools/cross_references/reference_evidence.h"

namespace {

using crossrefs::Evidence;
using crossrefs::GroupMember;
using crossrefs::ReferenceEvidence;

// One ranked reference of verse 0: target verse, integer score, and whether only stock evidence
// supports it. The defaulted == lets EXPECT_EQ compare whole vectors.
struct Expected {
    int target, score;
    bool stockOnly;
    bool operator==(const Expected&) const = default;
};

// Found by googletest through argument lookup, so a failed comparison prints each entry readably.
void PrintTo(const Expected& e, std::ostream* out) {
    *out << "{" << e.target << ", " << e.score << (e.stockOnly ? ", stock only}" : "}");
}

struct RankingCase {
    std::string name;
    // Chapter of each verse: verses in different chapters neither support one another nor
    // count half.
    std::vector<int> chapterOfVerse;
    std::function<void(ReferenceEvidence&)> addEvidence;
    // Expected ranking of verse 0's references, best first.
    std::vector<Expected> referencesOfVerse0;
};

// Builds a two-member group, giving each member the same value for both fields.
std::vector<GroupMember> pair(int a, int b) { return {{a, a}, {b, b}}; }

TEST(ReferenceRanking, StockEvidenceAloneRanksBelowSubstance) {
    // Case one traced: the stock group with verse 1 scores 50 but has no substance behind it, so
    // it is listed after targets 2 (5) and 3 (3), and its score is cut to 3.
    const RankingCase cases[] = {
        {"stock alone is listed after substance, its score cut to theirs",
         {0, 1, 2, 3},
         [](ReferenceEvidence& e) {
             e.addGroup(pair(0, 1), 50, 0.5, Evidence::stock);
             // With no weight or kind given, the group counts as substance.
             e.addGroup(pair(0, 2), 5);
             e.addLink(0, 3, 3);
         },
         {{2, 5, false}, {3, 3, false}, {1, 3, true}}},
        {"stock backed by substance counts in full",
         {0, 1, 2},
         [](ReferenceEvidence& e) {
             e.addGroup(pair(0, 1), 40, 0.5, Evidence::stock);
             // A link of 2 backs the stock group, so target 1 scores 40 + 2 = 42 and is not stock
             // only.
             e.addLink(0, 1, 2);
             e.addGroup(pair(0, 2), 20);
         },
         {{1, 42, false}, {2, 20, false}}},
        {"substance below the minimum does not back stock",
         {0, 1, 2},
         [](ReferenceEvidence& e) {
             e.addGroup(pair(0, 1), 40, 0.5, Evidence::stock);
             // A link of 0.5 is too small to back the stock, so target 1 stays stock only and is
             // cut to target 2's score of 10.
             e.addLink(0, 1, 0.5);
             e.addLink(0, 2, 10);
         },
         {{2, 10, false}, {1, 10, true}}},
        {"with nothing of substance, stock keeps its order and scores",
         {0, 1, 2},
         [](ReferenceEvidence& e) {
             e.addGroup(pair(0, 1), 7, 0.5, Evidence::stock);
             e.addGroup(pair(0, 2), 9, 0.5, Evidence::stock);
         },
         {{2, 9, true}, {1, 7, true}}},
        {"a neighbour's substance backs a target's stock",
         {0, 1, 1},
         [](ReferenceEvidence& e) {
             e.addGroup(pair(0, 1), 40, 0.5, Evidence::stock);
             // Verses 1 and 2 share chapter 1, so each lends 0.15 of its score to the other.
             e.addLink(0, 2, 20);
         },
         // 40 + 0.15 * 20 and 20 + 0.15 * 40
         {{1, 43, false}, {2, 26, false}}},
        {"a stock group of many verses is stock for every member",
         {0, 1, 2, 3},
         [](ReferenceEvidence& e) {
             e.addGroup({{0, 0}, {1, 1}, {2, 2}}, 30, 0.5, Evidence::stock);
             e.addLink(0, 3, 4);
         },
         {{3, 4, false}, {1, 4, true}, {2, 4, true}}},
    };
    for (const auto& c : cases) {
        // Evidence is built over the chapter of each verse, indexed by verse number.
        ReferenceEvidence evidence(c.chapterOfVerse);
        c.addEvidence(evidence);
        // at(0) throws if verse 0 has no list, which turns a lost verse into a test failure.
        const auto ranked = evidence.rank({});
        std::vector<Expected> got;
        for (const auto& t : ranked.at(0)) got.push_back({t.target, t.score, t.stockOnly});
        EXPECT_EQ(got, c.referencesOfVerse0) << c.name;
    }
}

}  // namespace
