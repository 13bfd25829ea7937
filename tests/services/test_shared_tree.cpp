// The value tree shares its nodes: a write copies only the nodes on its path, a node handed out
// keeps its value whatever is written later, and a map's children follow their key order after
// any mix of changes. Snapshots read the same from a shared node as from a plain value.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "platform/snapshot.h"
#include "service_test_support.h"
#include "services/tree/child_map.h"
#include "services/tree/tree.h"

namespace {

using platform::Snapshot;
using platform::Value;
using services::tree::ChildMap;
using services::tree::Node;
using services::tree::parsePath;
using services::tree::Path;
using services::tree::Tree;

// Text that does not parse yields an empty Path instead of stopping the test.
Path P(const std::string& text) { return parsePath(text).value_or(Path{}); }

// Walks the map in iteration order and flags any key not strictly greater than the one before,
// which catches repeats as well as disorder. Each child is read back as an int.
std::map<std::string, int> contents(const ChildMap& map) {
    std::map<std::string, int> out;
    std::string previous;
    bool first = true;
    for (const auto& [key, child] : map) {
        EXPECT_TRUE(first || previous < key) << "out of order at " << key;
        first = false;
        previous = key;
        out[key] = child->scalarValue().get<int>();
    }
    return out;
}

// Random puts and removals checked against std::map after every step, with copies taken on the
// way that must keep their contents.
TEST(ChildMapVersions, FollowsAnOrderedMapAndEveryCopyKeepsItsContents) {
    // The fixed seed makes the 4000 steps reproducible. Keys come from 600 values, so puts often
    // replace an existing key and removals often hit one. About one step in three is a removal.
    std::mt19937 random(7);
    ChildMap map;
    std::map<std::string, int> expected;
    std::vector<std::pair<ChildMap, std::map<std::string, int>>> versions;
    for (int step = 0; step < 4000; ++step) {
        const std::string key = std::to_string(random() % 600);
        if (random() % 3 == 0) {
            const bool had = expected.erase(key) > 0;
            // erase returns a non-null node exactly when the key was present, matching std::map's
            // erase count.
            EXPECT_EQ(map.erase(key) != nullptr, had) << key;
        } else {
            const int value = step;
            const bool had = expected.count(key) > 0;
            // assign returns the replaced child, non-null only when the key already existed.
            EXPECT_EQ(map.assign(key, Node::makeScalar(value)) != nullptr, had) << key;
            expected[key] = value;
        }
        ASSERT_EQ(map.size(), expected.size());
        // Steps 0, 250, …, 3750 record 16 copies together with their expected contents. All later
        // steps mutate only `map`, so each copy must stay as it was.
        if (step % 250 == 0) versions.emplace_back(map, expected);
    }
    EXPECT_EQ(contents(map), expected);
    ASSERT_FALSE(expected.empty());
    // last() follows string order, not numeric order. With keys "100" and "99", the last is "99".
    EXPECT_EQ(map.last()->first, expected.rbegin()->first);
    for (const auto& [key, value] : expected) ASSERT_NE(map.find(key), nullptr) << key;
    EXPECT_EQ(map.find("not a key"), nullptr);
    // The copies are checked only after all 4000 steps, so any sharing that leaked a later write
    // into them shows up here.
    for (const auto& [copy, itsContents] : versions) EXPECT_EQ(contents(copy), itsContents);
}

// Zero-padding with %03d makes string order match numeric order ("007" before "010"), so the
// entries really are sorted for fromSorted.
TEST(ChildMapVersions, BuildsFromSortedEntriesAndEmptiesCompletely) {
    std::vector<ChildMap::Entry> entries;
    for (int i = 0; i < 100; ++i) {
        char key[8];
        std::snprintf(key, sizeof key, "%03d", i);
        entries.push_back({key, Node::makeScalar(i)});
    }
    ChildMap map = ChildMap::fromSorted(entries);
    EXPECT_EQ(map.size(), 100u);
    EXPECT_EQ(map.last()->first, "099");
    // Erasing from the largest key down removes the current last entry each time, until nothing is
    // left.
    for (int i = 99; i >= 0; --i) {
        char key[8];
        std::snprintf(key, sizeof key, "%03d", i);
        ASSERT_NE(map.erase(key), nullptr);
    }
    EXPECT_TRUE(map.empty());
    // An empty map must have begin equal to end and no last entry.
    EXPECT_EQ(map.begin(), map.end());
    EXPECT_EQ(map.last(), nullptr);
}

TEST(SharedTree, AWriteSharesEverythingOffItsPathAndOldNodesKeepTheirValues) {
    Tree tree;
    // A 1000-child history under users/u gives the write below a large subtree that it must share
    // rather than copy.
    for (int i = 0; i < 1000; ++i) tree.set(P("users/u/history/" + std::to_string(1700000000 + i)), "1.1.1");
    tree.set(P("users/u/currentBook"), 1);
    tree.set(P("users/v/night"), true);

    // Holding these pointers keeps the old nodes alive, so the test can compare identities and
    // read the old values after the writes.
    const Node::Ptr historyBefore = tree.nodeAt(P("users/u/history"));
    const Node::Ptr recordBefore = tree.nodeAt(P("users/u"));
    const Node::Ptr otherUserBefore = tree.nodeAt(P("users/v"));

    // Only the nodes on the path to users/u are rebuilt. history sits below it and users/v beside
    // it, so both keep their exact objects.
    tree.update(P("users/u"), {{"currentBook", 2}, {"currentChapter", 3}});
    EXPECT_EQ(tree.nodeAt(P("users/u/history")), historyBefore);  // the same object, not a copy
    EXPECT_EQ(tree.nodeAt(P("users/v")), otherUserBefore);
    EXPECT_NE(tree.nodeAt(P("users/u")), recordBefore);
    EXPECT_EQ(recordBefore->child("currentBook")->scalarValue(), 1);  // handed out before: unchanged
    EXPECT_EQ(recordBefore->child("currentChapter"), nullptr);

    // Adding a child copies the history node. The instance handed out earlier must still report
    // its 1000 children.
    tree.set(P("users/u/history/1800000000"), "2.3.1");
    EXPECT_EQ(historyBefore->childCount(), 1000u);
    EXPECT_EQ(tree.nodeAt(P("users/u/history"))->childCount(), 1001u);
    // "1800000000" sorts after every "17000xxxxx" key, so it becomes the newest child.
    EXPECT_EQ(tree.newestChild(P("users/u/history")).key, "1800000000");

    // Removing the subtree from the tree does not touch the old node, which still has its 1000
    // children.
    tree.remove(P("users/u/history"));
    EXPECT_EQ(tree.nodeAt(P("users/u/history")), nullptr);
    EXPECT_EQ(historyBefore->childCount(), 1000u);
    // Compares values rather than pointers, so it checks only that users/v's contents came through
    // every write unchanged.
    EXPECT_TRUE(sameValue(tree.nodeAt(P("users/v")).get(), otherUserBefore.get()));
}

// Each value is read through both kinds of snapshot: a wrapped plain value and a tree node.
struct SnapshotCase {
    // Also used as the suffix of the generated test name.
    const char* name;
    Value value;
    const char* childPath;  // "/"-separated keys below the value ("" for the value itself)
    Value expected;         // the child's plain value (null when missing)
};

class SnapshotReads : public ::testing::TestWithParam<SnapshotCase> {};

// Applies child() once per key of the parsed path. "" parses to no keys and returns the root
// itself.
Snapshot descend(Snapshot snapshot, const std::string& path) {
    for (const auto& key : P(path)) snapshot = snapshot.child(key);
    return snapshot;
}

TEST_P(SnapshotReads, WrappedValuesAndTreeNodesAnswerAlike) {
    const auto& c = GetParam();
    // Every case must convert, so both snapshot kinds are built from the same value.
    auto conversion = services::tree::nodeFromValue(c.value, 60);
    ASSERT_TRUE(conversion.ok);
    // The same checks run against the wrapped plain value and against the tree node. Any accessor
    // that differs between the two fails here.
    for (const Snapshot& root : {Snapshot::of(c.value), Snapshot(conversion.node)}) {
        const Snapshot found = descend(root, c.childPath);
        EXPECT_EQ(found.toValue().dump(), c.expected.dump());
        EXPECT_EQ(found.exists(), !c.expected.is_null());
        EXPECT_EQ(found.isMap(), c.expected.is_object());
        EXPECT_EQ(found.isList(), c.expected.is_array());
        // Each typed accessor answers only for its own kind. For "TextIsNotANumber", text() gives
        // "5" while number() gives nothing.
        EXPECT_EQ(found.text(), c.expected.is_string() ? std::optional(c.expected.get<std::string>()) : std::nullopt);
        EXPECT_EQ(found.flag(), c.expected.is_boolean() ? std::optional(c.expected.get<bool>()) : std::nullopt);
        EXPECT_EQ(found.number(), c.expected.is_number() ? std::optional(c.expected.get<double>()) : std::nullopt);
        std::vector<std::string> keys;
        // Each child handed to forEachChild must equal the one reached through child(key). The
        // visit count must equal childCount(), so no child is skipped or repeated.
        found.forEachChild([&](const std::string& key, const Snapshot& child) {
            keys.push_back(key);
            EXPECT_EQ(child.toValue(), found.child(key).toValue());
        });
        EXPECT_EQ(keys.size(), found.childCount());
    }
}

// "s/1" indexes a list by its decimal position. "01" is not accepted as an index and reads as
// missing. "43" under h stays a map key. 24.0 must stay a floating-point value through both kinds,
// since dump() is compared.
INSTANTIATE_TEST_SUITE_P(
    Cases, SnapshotReads,
    ::testing::Values(
        SnapshotCase{"Record", Value::parse(R"({"currentBook":43,"night":true,"s":["2","5"]})"), "", Value::parse(R"({"currentBook":43,"night":true,"s":["2","5"]})")},
        SnapshotCase{"WholeNumber", Value::parse(R"({"currentBook":43})"), "currentBook", 43},
        SnapshotCase{"FloatingPoint", Value::parse(R"({"size":24.0})"), "size", 24.0},
        SnapshotCase{"Flag", Value::parse(R"({"night":false})"), "night", false},
        SnapshotCase{"TextIsNotANumber", Value::parse(R"({"currentBook":"5"})"), "currentBook", "5"},
        SnapshotCase{"ListElement", Value::parse(R"({"s":["2","5"]})"), "s/1", "5"},
        SnapshotCase{"ListIndexBeyondTheEnd", Value::parse(R"({"s":["2"]})"), "s/1", Value()},
        SnapshotCase{"IndexWithALeadingZero", Value::parse(R"({"s":["2","5"]})"), "s/01", Value()},
        SnapshotCase{"NumericKeysOfAMap", Value::parse(R"({"h":{"43":{"3":"16","\"\"":""}}})"), "h/43",
                     Value::parse(R"({"3":"16","\"\"":""})")},
        SnapshotCase{"BelowAScalar", Value::parse(R"({"night":true})"), "night/x", Value()},
        SnapshotCase{"MissingKey", Value::parse(R"({"night":true})"), "history", Value()}),
    [](const auto& info) { return std::string(info.param.name); });

// The embedded store hands its own nodes to snapshot observers: an unchanged subtree arrives as
// the very node delivered before, and the values match what plain observers get.
class SnapshotDelivery : public services_test::ServicesFixture {};

TEST_F(SnapshotDelivery, SnapshotsShareUnchangedSubtreesAndAgreeWithPlainValues) {
    // The 50 history entries exist before observing, so the first delivery holds history alone.
    for (int i = 0; i < 50; ++i) database->setValue("users/u/history/" + std::to_string(1700000000 + i), "1.1.1");
    std::vector<Snapshot> snapshots;
    services_test::Deliveries plain;
    database->observeSnapshot("users/u", [&](const Snapshot& s) { snapshots.push_back(s); });
    database->observe("users/u", plain.handler());
    queue.runUntilIdle();

    // updateChildValues and setValue each cause one delivery, giving three with the initial one.
    // The plain observer must see the same three values.
    database->updateChildValues("users/u", {{"currentBook", 2}, {"currentChapter", 1}, {"currentVerse", 1}});
    database->setValue("users/u/selectedVerses", Value::array({"3"}));
    queue.runUntilIdle();

    ASSERT_EQ(snapshots.size(), 3u);
    ASSERT_EQ(plain.values.size(), 3u);
    for (std::size_t i = 0; i < snapshots.size(); ++i) EXPECT_EQ(snapshots[i].toValue(), plain.values[i]);
    // history is unchanged between the first and third delivery, so both must hold the same node.
    // currentBook is untouched by the setValue, so the second and third share it too.
    EXPECT_EQ(snapshots[0].child("history").node(), snapshots[2].child("history").node());
    EXPECT_EQ(snapshots[1].child("currentBook").node(), snapshots[2].child("currentBook").node());
    // Later writes must not show through a snapshot that was already delivered.
    EXPECT_FALSE(snapshots[0].child("currentBook").exists());  // the first delivery kept its value
}

TEST_F(SnapshotDelivery, AnInvalidPathIsCancelledAndAMissingNodeArrivesEmpty) {
    std::string cancelled;
    int deliveries = 0;
    // The empty segment makes the path invalid. The observer is cancelled with an error naming the
    // path, and is never delivered to.
    database->observeSnapshot("users//x", [&](const Snapshot&) { ++deliveries; },
                              [&](const platform::DatabaseError& e) { cancelled = e.description; });
    // Starts as an existing snapshot, so a later exists() of false proves a delivery for the
    // missing node really arrived.
    Snapshot missing = Snapshot::of("placeholder");
    database->observeSnapshot("users/nobody", [&](const Snapshot& s) { missing = s; });
    queue.runUntilIdle();
    EXPECT_EQ(deliveries, 0);
    EXPECT_NE(cancelled.find("users//x"), std::string::npos);
    EXPECT_FALSE(missing.exists());
}

}  // namespace
