/*
 * Stores directed links and verse groups as flat arrays and ranks targets for every verse. `rank`
 * builds an index once, giving each verse its group memberships and outgoing links as contiguous
 * slices. `rankOne` then sums scores into dense per-verse buffers that it shares across verses,
 * and resets only the entries it touched. A group is expanded only while one of its members is
 * being scored, so the work per verse is the total size of its groups.
 */
#include "tools/cross_references/reference_evidence.h"

#include <algorithm>
#include <cmath>

namespace crossrefs {

ReferenceEvidence::ReferenceEvidence(std::vector<int> chapterOfVerse) : chapterOfVerse_(std::move(chapterOfVerse)) {}

void ReferenceEvidence::addLink(int from, int to, double weight) {
    // Drops self-links, verses outside the space and weights that are not positive; the negated
    // test also rejects NaN.
    if (from == to || from < 0 || to < 0 || from >= verseCount() || to >= verseCount() || !(weight > 0)) return;
    links_.push_back({from, to, static_cast<float>(weight)});
}

void ReferenceEvidence::addGroup(std::vector<GroupMember> members, double pairWeight, double sameRunFactor,
                                 Evidence kind) {
    // Invalid members go first. The sort then puts equal verses together, the larger share first,
    // so unique keeps the largest: {5, 0.5} and {5, 0.8} leave {5, 0.8}.
    std::erase_if(members,
                  [&](const GroupMember& m) { return m.verse < 0 || m.verse >= verseCount() || !(m.share > 0); });
    std::stable_sort(members.begin(), members.end(), [](const GroupMember& a, const GroupMember& b) {
        return a.verse != b.verse ? a.verse < b.verse : a.share > b.share;
    });
    members.erase(std::unique(members.begin(), members.end(),
                              [](const GroupMember& a, const GroupMember& b) { return a.verse == b.verse; }),
                  members.end());
    // The group records its slice of members_ and both pair weights: pairWeight 2 with factor 0.5
    // gives 2 apart and 1 within a run.
    if (members.size() < 2 || !(pairWeight > 0)) return;
    groups_.push_back({static_cast<uint32_t>(members_.size()), static_cast<uint32_t>(members.size()),
                       static_cast<float>(pairWeight), static_cast<float>(pairWeight * sameRunFactor),
                       kind == Evidence::stock});
    members_.insert(members_.end(), members.begin(), members.end());
}

// Per verse: the groups it belongs to (with its run and share there) and its outgoing links.
struct ReferenceEvidence::Index {
    struct Membership {
        uint32_t group;
        int run;
        float share;
    };
    std::vector<uint32_t> groupStart, linkStart;
    std::vector<Membership> memberships;
    std::vector<uint32_t> linkOrder;
};

// Counting sort: counts go one slot ahead and prefix sums turn them into starts, e.g. verse 0 in
// two groups and verse 1 in one give groupStart {0, 2, 3}. The fill cursors then place each entry,
// keeping group and link order within a verse.
ReferenceEvidence::Index ReferenceEvidence::buildIndex() const {
    const auto n = chapterOfVerse_.size();
    Index index;
    index.groupStart.assign(n + 1, 0);
    index.linkStart.assign(n + 1, 0);
    for (const GroupMember& m : members_) index.groupStart[static_cast<size_t>(m.verse) + 1]++;
    for (const Link& l : links_) index.linkStart[static_cast<size_t>(l.from) + 1]++;
    for (size_t i = 0; i < n; ++i) {
        index.groupStart[i + 1] += index.groupStart[i];
        index.linkStart[i + 1] += index.linkStart[i];
    }
    index.memberships.resize(members_.size());
    std::vector<uint32_t> fill(index.groupStart.begin(), index.groupStart.end() - 1);
    for (uint32_t g = 0; g < groups_.size(); ++g)
        for (uint32_t k = 0; k < groups_[g].count; ++k) {
            const GroupMember& m = members_[groups_[g].first + k];
            index.memberships[fill[static_cast<size_t>(m.verse)]++] = {g, m.run, m.share};
        }
    index.linkOrder.resize(links_.size());
    std::vector<uint32_t> linkFill(index.linkStart.begin(), index.linkStart.end() - 1);
    for (uint32_t i = 0; i < links_.size(); ++i) index.linkOrder[linkFill[static_cast<size_t>(links_[i].from)]++] = i;
    return index;
}

std::vector<ScoredTarget> ReferenceEvidence::rankOne(size_t v, const Index& index, const RankingOptions& options,
                                                     std::vector<float>& score, std::vector<float>& substance,
                                                     std::vector<int>& touched) const {
    // score and substance are all zero on entry; touched lists the targets made nonzero, so only
    // those are visited and then cleared again below.
    touched.clear();
    auto add = [&](int target, float w, bool stock) {
        const auto t = static_cast<size_t>(target);
        if (t == v || !(w > 0)) return;
        // Every added weight is positive, so a zero score marks a target's first touch.
        if (score[t] == 0.0f) touched.push_back(target);
        score[t] += w;
        if (!stock) substance[t] += w;
    };
    for (uint32_t i = index.groupStart[v]; i < index.groupStart[v + 1]; ++i) {
        const auto& own = index.memberships[i];
        const Group& g = groups_[own.group];
        for (uint32_t k = 0; k < g.count; ++k) {
            const GroupMember& other = members_[g.first + k];
            // The verse meets itself in its own groups; add skips it. A pair gets the same-run
            // weight when both members share a run, times both shares: weight 2 and shares 0.5 and
            // 1 give 1.
            add(other.verse, (other.run == own.run ? g.sameRunWeight : g.weight) * other.share * own.share, g.stock);
        }
    }
    for (uint32_t i = index.linkStart[v]; i < index.linkStart[v + 1]; ++i)
        add(links_[index.linkOrder[i]].to, links_[index.linkOrder[i]].weight, false);

    const auto n = static_cast<int>(chapterOfVerse_.size());
    auto sameChapter = [&](int a, int b) {
        return chapterOfVerse_[static_cast<size_t>(a)] == chapterOfVerse_[static_cast<size_t>(b)];
    };
    std::vector<ScoredTarget> found;
    found.reserve(touched.size());
    // The target's own evidence and what its neighbours lend it.
    auto withSupport = [&](int t, const std::vector<float>& of) {
        double total = of[static_cast<size_t>(t)];
        for (int distance : {-2, -1, 1, 2}) {
            const int neighbour = t + distance;
            if (neighbour < 0 || neighbour >= n || static_cast<size_t>(neighbour) == v || !sameChapter(t, neighbour))
                continue;
            const double support = options.neighbourSupport * of[static_cast<size_t>(neighbour)] / std::abs(distance);
            total += std::min(support, options.neighbourSupportCap);
        }
        return total;
    };
    for (int t : touched) {
        double total = withSupport(t, score);
        // Stock-only means the substance, with neighbour support, stays below the minimum.
        const bool stockOnly = withSupport(t, substance) < options.substanceMinimum;
        // The same-chapter factor applies after support and before rounding: 2.6 * 0.5 = 1.3
        // rounds to 1.
        if (sameChapter(t, static_cast<int>(v))) total *= options.sameChapterFactor;
        const int s = static_cast<int>(std::lround(total));
        if (s >= options.minimumScore) found.push_back({t, s, stockOnly});
    }
    for (int t : touched) score[static_cast<size_t>(t)] = substance[static_cast<size_t>(t)] = 0.0f;

    // Targets of substance come before stock-only ones, then higher scores, then lower verse
    // index; only the first limit entries are fully sorted.
    auto better = [](const ScoredTarget& a, const ScoredTarget& b) {
        if (a.stockOnly != b.stockOnly) return b.stockOnly;
        return a.score != b.score ? a.score > b.score : a.target < b.target;
    };
    const auto limit = static_cast<size_t>(std::max(options.limit, 0));
    if (found.size() > limit) {
        std::partial_sort(found.begin(), found.begin() + static_cast<std::ptrdiff_t>(limit), found.end(), better);
        found.resize(limit);
    } else {
        std::sort(found.begin(), found.end(), better);
    }
    // The reader orders by score alone, keeping file order for ties.
    const auto firstStock =
        std::find_if(found.begin(), found.end(), [](const ScoredTarget& t) { return t.stockOnly; });
    // Stock-only scores are cut to the last substance score, so sorting by score with ties kept
    // still lists them last: substance 9 and 4 then stock 7 gives 7 → 4. If the first target is
    // stock-only, or there are none, nothing changes.
    if (firstStock != found.begin())
        for (auto it = firstStock; it != found.end(); ++it)
            it->score = std::min(it->score, std::prev(firstStock)->score);
    return found;
}

// The score buffers and the touched list are allocated once here and reused for every verse.
std::vector<std::vector<ScoredTarget>> ReferenceEvidence::rank(const RankingOptions& options) const {
    const Index index = buildIndex();
    std::vector<std::vector<ScoredTarget>> ranked(chapterOfVerse_.size());
    std::vector<float> score(chapterOfVerse_.size(), 0.0f), substance(chapterOfVerse_.size(), 0.0f);
    std::vector<int> touched;
    for (size_t v = 0; v < ranked.size(); ++v) ranked[v] = rankOne(v, index, options, score, substance, touched);
    return ranked;
}

}  // namespace crossrefs
