// The shared value tree: shape rules, refused writes, change detection and the newest child.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <tuple>

#include "services/tree/observer_index.h"
#include "services/tree/storable.h"
#include "services/tree/tree.h"
#include "services/tree/tree_builder.h"

namespace {

using platform::Value;
using services::tree::ObserverIndex;
using services::tree::parsePath;
using services::tree::Path;
using services::tree::Tree;

// Parses path text and records a test failure naming the text if parsing fails. The fallback is
// the empty Path, which these tests use to address the whole tree, so a mistyped path writes at
// the root instead of stopping the test.
Path P(const std::string& text) {
    auto path = parsePath(text);
    EXPECT_TRUE(path) << text;
    return path.value_or(Path{});
}

// Uses the two-argument Tree::set and fails the test if the write is refused. remove discards its
// result because the shape tests only look at the resulting tree.
void set(Tree& tree, const std::string& path, const Value& v) { EXPECT_FALSE(tree.set(P(path), v).refused) << path; }
void remove(Tree& tree, const std::string& path) { tree.remove(P(path)); }
// Passes the children as a ValueMap, so `children` must hold an object; each key names one child
// under `path`.
void update(Tree& tree, const std::string& path, const Value& children) {
    EXPECT_FALSE(tree.update(P(path), children.get<platform::ValueMap>()).refused);
}

// One shape case. `writes` runs against a fresh tree, and `expected` is compared with the whole
// tree afterwards, both as a value and as compact text.
struct ShapeCase {
    const char* name;
    std::function<void(Tree&)> writes;
    Value expected;  // the whole tree
};

class TreeShapes : public ::testing::TestWithParam<ShapeCase> {};

// Also checks the root's stored byte count against the compact dump, so a case fails if any write
// leaves that count stale.
TEST_P(TreeShapes, WritesLeaveTheTreeInTheExpectedShape) {
    Tree tree;
    GetParam().writes(tree);
    // The empty path reads the whole tree; a tree left with nothing compares equal to a null
    // Value, as the empty-container and emptied-parent cases expect.
    const Value actual = tree.valueAt({});
    EXPECT_EQ(actual, GetParam().expected) << actual.dump();
    EXPECT_EQ(actual.dump(), GetParam().expected.dump());  // also tells a list from a map
    // root() can yield null, for example when the writes leave nothing, so the byte-count check
    // runs only when a root exists.
    if (tree.root()) {
        EXPECT_EQ(tree.root()->jsonBytes(), actual.dump().size()) << "kept up to date by every write";
    }
}

const Value kQuoteKey = "\"\"";  // the highlight marker's key: two double-quote characters

INSTANTIATE_TEST_SUITE_P(
    Cases, TreeShapes,
    ::testing::Values(
        ShapeCase{"ListWrittenWhole", [](Tree& t) { set(t, "s", Value::array({"x"})); }, Value::parse(R"({"s":["x"]})")},
        ShapeCase{"ChildZeroOfMissingNodeMakesAList", [](Tree& t) { set(t, "s/0", "x"); },
                  Value::parse(R"({"s":["x"]})")},
        ShapeCase{"NextIndexAppends", [](Tree& t) { set(t, "s/0", "a"); set(t, "s/1", "b"); },
                  Value::parse(R"({"s":["a","b"]})")},
        ShapeCase{"IndexBeyondTheNextMakesAMap",
                  [](Tree& t) { set(t, "s", Value::array({"a", "b"})); set(t, "s/5", "c"); },
                  Value::parse(R"({"s":{"0":"a","1":"b","5":"c"}})")},
        ShapeCase{"NonIndexKeyMakesAMap", [](Tree& t) { set(t, "s", Value::array({"a"})); set(t, "s/k", "c"); },
                  Value::parse(R"({"s":{"0":"a","k":"c"}})")},
        ShapeCase{"RemovingTheLastElementKeepsAList",
                  [](Tree& t) { set(t, "s", Value::array({"a", "b"})); remove(t, "s/1"); },
                  Value::parse(R"({"s":["a"]})")},
        ShapeCase{"RemovingAnEarlierElementMakesAMap",
                  [](Tree& t) { set(t, "s", Value::array({"a", "b"})); remove(t, "s/0"); },
                  Value::parse(R"({"s":{"1":"b"}})")},
        ShapeCase{"DecimalKeysUnderAMissingNodeMakeAMap", [](Tree& t) { set(t, "h/43/3", "16"); },
                  Value::parse(R"({"h":{"43":{"3":"16"}}})")},
        ShapeCase{"HighlightMarkerKeyIsOrdinary",
                  [](Tree& t) {
                      set(t, "h/43/3", "3,7,12");
                      set(t, "h/43/\"\"", "");
                      set(t, "h/66/1", "5");
                      // Empty text is stored as a value rather than treated as a removal, so the
                      // marker key survives beside "1" under "66".
                      update(t, "h/66", {{"\"\"", ""}});
                  },
                  Value::parse(R"({"h":{"43":{"\"\"":"","3":"3,7,12"},"66":{"\"\"":"","1":"5"}}})")},
        ShapeCase{"UpdateWithIndexKeysUnderMissingNodeBuildsAList",
                  [](Tree& t) {
                      // The keys are built as text from "0" to "10". The test expects a list in
                      // numeric order even though "10" sorts before "2" as text.
                      Value children = Value::object();
                      for (int i = 0; i <= 10; ++i) children[std::to_string(i)] = i;
                      update(t, "l", children);
                  },
                  Value::parse(R"({"l":[0,1,2,3,4,5,6,7,8,9,10]})")},
        ShapeCase{"UpdateChangesOnlyTheNamedChildren",
                  [](Tree& t) {
                      set(t, "r", {{"a", 1}, {"b", 2}, {"c", 3}});
                      // A null child removes "c", "b" is replaced, "d" is added and "a", which is
                      // not named, is left alone.
                      update(t, "r", {{"b", 20}, {"c", nullptr}, {"d", 4}});
                  },
                  Value::parse(R"({"r":{"a":1,"b":20,"d":4}})")},
        ShapeCase{"RemovingTheLastChildRemovesEmptyParents",
                  [](Tree& t) { set(t, "users/u/history/1", "1.1.1"); remove(t, "users/u/history/1"); }, Value()},
        ShapeCase{"ClearedNodeCanBeWrittenAgain",
                  [](Tree& t) {
                      set(t, "u/h/43/3", "16");
                      // Removing "u/h" empties "u", which then disappears too. The next write
                      // rebuilds both levels as maps because "1" is not the next index of a
                      // missing node.
                      remove(t, "u/h");
                      set(t, "u/h/1/1", "1");
                  },
                  Value::parse(R"({"u":{"h":{"1":{"1":"1"}}}})")},
        ShapeCase{"WritingBelowAScalarReplacesIt", [](Tree& t) { set(t, "a", true); set(t, "a/b", 1); },
                  Value::parse(R"({"a":{"b":1}})")},
        ShapeCase{"ListWithAGapBecomesAMap", [](Tree& t) { set(t, "l", Value::parse("[1,null,3,null]")); },
                  Value::parse(R"({"l":{"0":1,"2":3}})")},
        ShapeCase{"EmptyContainersAreAbsent",
                  [](Tree& t) { set(t, "a", Value::parse(R"({"x":{},"y":[],"z":null})")); }, Value()},
        ShapeCase{"TextAndKeysWithEscapes",
                  [](Tree& t) {
                      set(t, "q\"k\\", "a\"b\\c\n\t\x01\u00e9");
                      set(t, "l", Value::array({true, 2.5, -7}));
                      remove(t, "l/0");  // the list's indexes become keys
                  },
                  Value::parse(R"({"l":{"1":2.5,"2":-7},"q\"k\\":"a\"b\\c\n\t\u0001\u00e9"})")},
        ShapeCase{"NumbersKeepTheirKind",
                  [](Tree& t) {
                      set(t, "i", 18);
                      set(t, "f", 24.0);
                      set(t, "u", 7u);
                      set(t, "big", std::numeric_limits<std::uint64_t>::max());
                  },
                  Value::parse(R"({"big":18446744073709551615,"f":24.0,"i":18,"u":7})")},
        ShapeCase{"RootCanBeReplaced", [](Tree& t) { set(t, "a", 1); set(t, "", {{"b", 2}}); },
                  Value::parse(R"({"b":2})")}),
    [](const auto& info) { return std::string(info.param.name); });

// Checks that integer and floating-point numbers keep their own kinds and that change detection
// treats 18 and 18.0 as different values.
TEST(TreeNumbers, WholeAndFloatingPointNumbersStayDistinct) {
    Tree tree;
    set(tree, "size", 18);
    EXPECT_TRUE(tree.valueAt(P("size")).is_number_integer());
    EXPECT_FALSE(tree.valueAt(P("size")).is_number_float());
    // 18 and 18.0 are different values: replacing one with the other is a change.
    EXPECT_TRUE(tree.set(P("size"), 18.0).effects.changed());
    EXPECT_TRUE(tree.valueAt(P("size")).is_number_float());
    // Writing the same float a second time reports no change, so the comparison is exact and
    // includes the number's kind.
    EXPECT_FALSE(tree.set(P("size"), 18.0).effects.changed());
    // Unsigned whole numbers read back like signed ones.
    set(tree, "n", 5u);
    // Only the reported type is compared: an unsigned 5 must read back with the same type as a
    // signed 5.
    EXPECT_EQ(tree.valueAt(P("n")).type(), Value(5).type());
}

// Empty segments, a leading or trailing slash and bytes that are not valid text all make parsePath
// return nothing. The empty string is valid and means the root.
TEST(TreePaths, EmptySegmentsAndBadTextAreRefused) {
    for (const char* bad : {"users//x", "/users", "users/", "/", "a/\xff"}) EXPECT_FALSE(parsePath(bad)) << bad;
    // A segment made of two double-quote characters is an ordinary key and is kept exactly as
    // written.
    EXPECT_EQ(parsePath("users/\"\"/x")->at(1), "\"\"");
    EXPECT_TRUE(parsePath("")->empty());
    std::string deep = "k";
    // Builds a path with exactly kMaxDepth segments. It is accepted, and one more segment is
    // refused.
    for (std::size_t i = 1; i < services::tree::kMaxDepth; ++i) deep += "/k";
    EXPECT_TRUE(parsePath(deep));
    EXPECT_FALSE(parsePath(deep + "/k"));
}

// Each value must be refused as a whole, with a non-empty problem and the tree left exactly as it
// was, even when only one part of the value is bad.
TEST(TreeWrites, ValuesTheTreeCannotHoldAreRefusedWhole) {
    Tree tree;
    set(tree, "keep", "me");
    const Value before = tree.valueAt({});
    Value tooDeep = 1;
    // Wraps the scalar in 70 nested single-element lists to go past the allowed nesting.
    for (int i = 0; i < 70; ++i) tooDeep = Value::array({tooDeep});
    const std::vector<Value> refused = {
        {{"ok", 1}, {"a/b", 2}},                       // key with "/"
        {{"ok", 1}, {"", 2}},                          // empty key
        {{"n", std::nan("")}},                         // not finite
        {{"n", std::numeric_limits<double>::infinity()}},
        Value("\xc3\x28"),                             // not UTF-8
        Value::binary({1, 2, 3}),
        tooDeep,
    };
    for (const auto& value : refused) {
        auto result = tree.set(P("keep"), value);
        // Dumps with a replacing error handler so the failure message can still print the value
        // that is not UTF-8.
        EXPECT_TRUE(result.refused) << value.dump(-1, ' ', false, Value::error_handler_t::replace);
        EXPECT_FALSE(result.problem.empty());
        EXPECT_EQ(tree.valueAt({}), before);
    }
    // Updates follow the same rule: one bad child refuses the whole update, including the valid
    // "fine" child, and "keep2" is never created.
    EXPECT_TRUE(tree.update(P("keep2"), {{"a/b", 1}}).refused);
    EXPECT_TRUE(tree.update(P("keep2"), {{"fine", 1}, {"bad", std::nan("")}}).refused);
    EXPECT_EQ(tree.valueAt({}), before);
}

// What no store can keep is refused when it is written, with the same answer in every store
// (storable.h): NUL in keys and text, keys beyond 256 bytes, stored paths beyond 2,048 bytes.
using services::tree::Admission;
using services::tree::WriteResult;

// Builds a string with a NUL byte between the two parts; std::string keeps the NUL, which a C
// string literal would cut off.
std::string withNul(const std::string& before, const std::string& after) { return before + '\0' + after; }

// A path of exactly `bytes` bytes: keys of at most 200 letters joined by "/".
Path pathOfBytes(std::size_t bytes) {
    // Adds keys until the joined length reaches `bytes`, counting one "/" before every key after
    // the first.
    Path path;
    std::size_t length = 0;
    while (length < bytes) {
        const std::size_t room = bytes - length - (path.empty() ? 0 : 1);
        // A full 200-byte key is not used when it would leave exactly 1 byte, which could only
        // hold a separator. For 201 bytes this gives a 150-byte key, then "/" and a 50-byte key.
        const std::size_t key = room > 200 ? (room - 200 < 2 ? 150 : 200) : room;
        // Each key repeats one letter, cycling a to z by position, so neighbouring keys differ.
        path.push_back(std::string(key, static_cast<char>('a' + path.size() % 26)));
        length += key + (path.size() > 1 ? 1 : 0);
    }
    return path;
}

Path plus(Path path, const std::string& key) {
    path.push_back(key);
    return path;
}

// One storability case. `write` is called with an Admission mode, and `problem` is the exact
// message expected for a new write.
struct StorableCase {
    const char* name;
    std::function<WriteResult(Tree&, Admission)> write;
    std::string problem;  // "" when the write is stored
};

class TreeStorable : public ::testing::TestWithParam<StorableCase> {};

// A new write must return exactly the expected problem, be refused only when a problem is
// expected, and leave the tree unchanged when refused.
TEST_P(TreeStorable, NewWritesAreRefusedWhatNoStoreCanKeep) {
    Tree tree;
    set(tree, "keep", "me");
    const Value before = tree.valueAt({});
    const WriteResult result = GetParam().write(tree, Admission::newWrite);
    EXPECT_EQ(result.problem, GetParam().problem);
    EXPECT_EQ(result.refused, !GetParam().problem.empty());
    if (result.refused) EXPECT_EQ(tree.valueAt({}), before) << "a refused write changes nothing";
}

// The same writes under heldData must never be refused, including those that are refused as new
// writes.
TEST_P(TreeStorable, DataAStoreAlreadyHoldsIsKeptWhole) {
    Tree tree;
    EXPECT_FALSE(GetParam().write(tree, Admission::heldData).refused);
}

std::string key(std::size_t bytes) { return std::string(bytes, 'k'); }

// "users" plus "/reader" plus three 250-byte keys with their separators comes to 765 bytes of
// stored path.
const Path kFindingPath = {"users", "reader", std::string(250, 'x'), std::string(250, 'y'), std::string(250, 'z')};

// Nests `levels` single-key maps, each key being keyBytes copies of a letter that changes per
// level, with 1 at the bottom.
Value nestedKeys(int levels, std::size_t keyBytes) {
    Value value = 1;
    for (int i = 0; i < levels; ++i) value = Value{{std::string(keyBytes, static_cast<char>('a' + i)), value}};
    return value;
}

// Under kFindingPath, eight nested 250-byte keys add 8 × 251 = 2,008 bytes, reaching 2,773, which
// is past the 2,048 limit.
INSTANTIATE_TEST_SUITE_P(
    Cases, TreeStorable,
    ::testing::Values(
        StorableCase{"NulInText", [](Tree& t, Admission a) { return t.set(P("note"), withNul("before", "after"), a); },
                     services::tree::kNulRefused},
        StorableCase{"NulInListText",
                     [](Tree& t, Admission a) { return t.set(P("list"), Value::array({"ok", withNul("", "x")}), a); },
                     services::tree::kNulRefused},
        StorableCase{"NulInAKeyOfTheValue",
                     [](Tree& t, Admission a) { return t.set(P("map"), Value{{withNul("x", "1"), 1}}, a); },
                     services::tree::kNulRefused},
        StorableCase{"NulInAKeyOfThePath",
                     [](Tree& t, Admission a) { return t.set({"users", withNul("x", "1")}, 1, a); },
                     services::tree::kNulRefused},
        StorableCase{"NulInAnUpdatedChildsKey",
                     [](Tree& t, Admission a) { return t.update(P("map"), {{withNul("x", "2"), 1}}, a); },
                     services::tree::kNulRefused},
        StorableCase{"NulInAnUpdatedChildsText",
                     [](Tree& t, Admission a) { return t.update(P("map"), {{"x", withNul("a", "b")}}, a); },
                     services::tree::kNulRefused},
        StorableCase{"KeyOf256BytesIsStored", [](Tree& t, Admission a) { return t.set(P("map"), Value{{key(256), 1}}, a); },
                     ""},
        StorableCase{"KeyOf257BytesInTheValue",
                     [](Tree& t, Admission a) { return t.set(P("map"), Value{{key(257), 1}}, a); },
                     services::tree::kKeyTooLong},
        StorableCase{"KeyOf257BytesInThePath", [](Tree& t, Admission a) { return t.set({"map", key(257)}, 1, a); },
                     services::tree::kKeyTooLong},
        StorableCase{"KeyOf257BytesUpdated", [](Tree& t, Admission a) { return t.update(P("map"), {{key(257), 1}}, a); },
                     services::tree::kKeyTooLong},
        StorableCase{"PathOf2048BytesIsStored", [](Tree& t, Admission a) { return t.set(pathOfBytes(2048), 1, a); },
                     ""},
        StorableCase{"PathOf2049Bytes", [](Tree& t, Admission a) { return t.set(pathOfBytes(2049), 1, a); },
                     services::tree::kPathTooLong},
        StorableCase{"ValueKeysReachingExactly2048Bytes",
                     [](Tree& t, Admission a) { return t.set(pathOfBytes(2040), Value{{"1234567", 1}}, a); }, ""},
        StorableCase{"ValueKeysReachingBeyond",
                     [](Tree& t, Admission a) { return t.set(pathOfBytes(2040), Value{{"12345678", 1}}, a); },
                     services::tree::kPathTooLong},
        StorableCase{"ListIndexesCountAsKeys",
                     [](Tree& t, Admission a) {
                         // "/9" ends at 2,048 bytes, "/10" one beyond.
                         return t.set(pathOfBytes(2046), Value::array({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}), a);
                     },
                     services::tree::kPathTooLong},
        StorableCase{"UpdatedChildReachingBeyond",
                     [](Tree& t, Admission a) { return t.update(pathOfBytes(2040), {{"12345678", 1}}, a); },
                     services::tree::kPathTooLong},
        StorableCase{"UpdatedChildReachingExactly2048Bytes",
                     [](Tree& t, Admission a) { return t.update(pathOfBytes(2040), {{"1234567", 1}}, a); }, ""},
        StorableCase{"NestedLongKeysUnderTheRecord",
                     [](Tree& t, Admission a) { return t.set(kFindingPath, nestedKeys(8, 250), a); },
                     services::tree::kPathTooLong},
        StorableCase{"RemovingBeyondTheLimitsStoresNothing",
                     [](Tree& t, Admission a) {
                         // Writing null is a removal. Both removals go past the path limits, and
                         // the second also uses a 300-byte key, yet nothing is expected to be
                         // refused.
                         auto removed = t.set(plus(pathOfBytes(2049), withNul("x", "")), Value(), a);
                         // Returns the first result if it was refused, so the test reports that
                         // refusal instead of trying the update.
                         return removed.refused ? removed : t.update(pathOfBytes(2049), {{key(300), Value()}}, a);
                     },
                     ""}),
    [](const auto& info) { return info.param.name; });

// Which observers a write reaches.
struct ChangeCase {
    // `reached` lists observed paths in the order the index is expected to report them; the test
    // compares them as an ordered vector.
    const char* name;
    Value initial;
    std::function<services::tree::WriteResult(Tree&)> write;
    std::vector<std::string> reached;
};

class TreeChangeDetection : public ::testing::TestWithParam<ChangeCase> {};

// Registers every observed path and checks which of them the write's effects reach. Paths with the
// same value before and after must not be reached.
TEST_P(TreeChangeDetection, OnlyObserversWhoseValueChangedAreReached) {
    const std::vector<std::string> observed = {"",          "users",         "users/u",  "users/u/night",
                                               "users/u/email", "users/v",   "users/u/list", "users/u/list/0",
                                               "users/u/list/1", "users/u/missing"};
    Tree tree;
    tree.set({}, GetParam().initial);
    ObserverIndex index;
    for (std::size_t i = 0; i < observed.size(); ++i) index.add(i + 1, observed[i]);

    auto result = GetParam().write(tree);
    std::vector<std::string> reached;
    for (auto id : index.affected(tree, result.effects)) reached.push_back(observed[id - 1]);
    EXPECT_EQ(reached, GetParam().reached);
}

const Value kRecord = Value::parse(
    R"({"users":{"u":{"night":false,"email":"a@b.co","list":["x","y"]},"v":{"night":true}}})");

INSTANTIATE_TEST_SUITE_P(
    Cases, TreeChangeDetection,
    ::testing::Values(
        ChangeCase{"SameValueReachesNobody", kRecord, [](Tree& t) { return t.set(P("users/u/night"), false); }, {}},
        ChangeCase{"SameListBothWaysReachesNobody", kRecord,
                   [](Tree& t) { return t.set(P("users/u/list/0"), "x"); }, {}},
        ChangeCase{"ChangedLeafReachesItsAncestors", kRecord,
                   [](Tree& t) { return t.set(P("users/u/night"), true); },
                   {"", "users", "users/u", "users/u/night"}},
        ChangeCase{"ReplacingARecordReachesOnlyChangedDescendants", kRecord,
                   [](Tree& t) {
                       // Only "night" and list element 1 change, so "users/u/email",
                       // "users/u/list/0" and the absent "users/u/missing" are not reached.
                       return t.set(P("users/u"), Value::parse(R"({"night":true,"email":"a@b.co","list":["x","z"]})"));
                   },
                   {"", "users", "users/u", "users/u/night", "users/u/list", "users/u/list/1"}},
        ChangeCase{"UpdateReachesOnlyChangedChildren", kRecord,
                   [](Tree& t) { return t.update(P("users/u"), {{"night", false}, {"email", "new@b.co"}}); },
                   {"", "users", "users/u", "users/u/email"}},
        ChangeCase{"ListTurningIntoAMapKeepsElementValues", kRecord,
                   [](Tree& t) { return t.remove(P("users/u/list/0")); },
                   {"", "users", "users/u", "users/u/list", "users/u/list/0"}},
        ChangeCase{"RemovingANodeReachesObserversBelowIt", kRecord, [](Tree& t) { return t.remove(P("users/u")); },
                   {"", "users", "users/u", "users/u/night", "users/u/email", "users/u/list", "users/u/list/0",
                    "users/u/list/1"}},
        ChangeCase{"WholeNumberToFloatIsAChange", Value::parse(R"({"users":{"u":{"night":18}}})"),
                   [](Tree& t) { return t.set(P("users/u/night"), 18.0); },
                   {"", "users", "users/u", "users/u/night"}},
        ChangeCase{"RootWriteComparesEveryObserver", kRecord,
                   [](Tree& t) {
                       // Copies the record and changes only users/v/night. Replacing the whole
                       // tree must still reach only "", "users" and "users/v".
                       Value changed = kRecord;
                       changed["users"]["v"]["night"] = false;
                       return t.set({}, changed);
                   },
                   {"", "users", "users/v"}}),
    [](const auto& info) { return std::string(info.param.name); });

// An update is one write of several children: it must leave the tree, and report, what writing
// its children one by one (indexes in numeric order first) does, however it is carried out.
struct UpdateCase {
    // One update case: the starting tree, the node to update, and a map of child keys to values,
    // where null means remove.
    const char* name;
    Value initial;  // the whole tree
    const char* path;
    Value children;
};

// What a write leaves behind: the final tree, every replaced path with its former value in report
// order, and the net kind change per path.
struct Outcome {
    Value tree;
    std::vector<std::pair<std::string, Value>> replaced;  // path, former value
    std::set<std::tuple<std::string, int, int>> kindChanges;  // path, before, after (-1: absent)
};

// Turns an optional node kind into an int for comparison, with -1 standing for absent.
int kindCode(const std::optional<services::tree::NodeKind>& kind) { return kind ? static_cast<int>(*kind) : -1; }

// Appends replaced entries in report order. For kind changes, the first report of a path sets both
// ends and later reports move only the "after" end, so a sequence of writes nets out to one change
// per path.
void collect(const services::tree::WriteEffects& effects, Outcome& outcome,
             std::map<std::string, std::pair<int, int>>& netKinds, std::vector<std::string>& order) {
    for (const auto& r : effects.replaced)
        outcome.replaced.push_back({r.path, r.before ? r.before->toValue() : Value()});
    for (const auto& k : effects.kindChanges) {
        auto [it, fresh] = netKinds.try_emplace(k.path, kindCode(k.before), kindCode(k.after));
        if (fresh) order.push_back(k.path);
        else it->second.second = kindCode(k.after);
    }
}

// Reads the final tree and keeps only the paths whose net kind differs, so a path that changed
// kind and changed back counts as no change.
Outcome settle(const Tree& tree, Outcome outcome, const std::map<std::string, std::pair<int, int>>& netKinds) {
    outcome.tree = tree.valueAt({});
    for (const auto& [path, change] : netKinds)
        if (change.first != change.second) outcome.kindChanges.insert({path, change.first, change.second});
    return outcome;
}

class TreeUpdate : public ::testing::TestWithParam<UpdateCase> {};

// Runs the update once, then replays its children one by one on a second tree. The final tree, the
// replaced values and the net kind changes must all match.
TEST_P(TreeUpdate, DoesWhatWritingEachChildDoes) {
    const auto& c = GetParam();
    std::map<std::string, std::pair<int, int>> kinds, oneByOneKinds;
    std::vector<std::string> order;

    Tree tree;
    tree.set({}, c.initial);
    auto result = tree.update(P(c.path), c.children.get<platform::ValueMap>());
    ASSERT_FALSE(result.refused) << result.problem;
    Outcome outcome;
    collect(result.effects, outcome, kinds, order);
    outcome = settle(tree, outcome, kinds);
    // The update itself must never report a kind change whose two ends are equal.
    for (const auto& k : result.effects.kindChanges) EXPECT_NE(k.before, k.after) << k.path;

    Tree reference;
    reference.set({}, c.initial);
    std::vector<std::pair<std::string, Value>> children;
    for (const auto& [key, value] : c.children.items()) children.emplace_back(key, value);
    // Canonical indexes come first, in ascending numeric order. Other keys keep their original
    // relative order because the sort is stable. For example, {"0","k","2"} replays as "0", "2",
    // "k".
    std::stable_sort(children.begin(), children.end(), [](const auto& a, const auto& b) {
        std::size_t x = 0, y = 0;
        const bool ax = services::tree::isCanonicalIndex(a.first, &x), bx = services::tree::isCanonicalIndex(b.first, &y);
        if (ax != bx) return ax;
        return ax && x < y;
    });
    Outcome expected;
    for (const auto& [key, value] : children) {
        Path childPath = P(c.path);
        childPath.push_back(key);
        collect(reference.set(childPath, value).effects, expected, oneByOneKinds, order);
    }
    expected = settle(reference, expected, oneByOneKinds);

    EXPECT_EQ(outcome.tree.dump(), expected.tree.dump());
    EXPECT_EQ(outcome.replaced, expected.replaced);
    EXPECT_EQ(outcome.kindChanges, expected.kindChanges);
    if (tree.root()) {
        // After an update, the root's byte count must still equal the length of the compact dump.
        EXPECT_EQ(tree.root()->jsonBytes(), outcome.tree.dump().size());
    }
}

// Builds a list of `count` consecutive integers starting at `offset`.
Value listOf(int count, int offset = 0) {
    Value list = Value::array();
    for (int i = 0; i < count; ++i) list.push_back(i + offset);
    return list;
}

// Builds children "from" up to "to" minus one. With the default null value, index i gets i × 10,
// so indexChildren(3, 5) gives {"3":30,"4":40}. Null children cannot be requested through this
// helper.
Value indexChildren(int from, int to, const Value& value = Value()) {
    Value children = Value::object();
    for (int i = from; i < to; ++i) children[std::to_string(i)] = value.is_null() ? Value(i * 10) : value;
    return children;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TreeUpdate,
    ::testing::Values(
        UpdateCase{"ListIndexesChangedInPlace", {{"u", {{"l", listOf(500)}}}}, "u/l", indexChildren(0, 500)},
        UpdateCase{"ListAppendedAtItsEnd", {{"u", {{"l", listOf(3)}}}}, "u/l", indexChildren(3, 300)},
        UpdateCase{"SameValuesChangeNothing", {{"u", {{"l", listOf(50)}}}}, "u/l", Value{{"0", 0}, {"49", 49}}},
        UpdateCase{"IndexBeyondTheEndMakesAMap", {{"u", {{"l", listOf(3)}}}}, "u/l", Value{{"1", "b"}, {"7", "x"}}},
        UpdateCase{"RemovingAnEarlierElementMakesAMap", {{"u", {{"l", listOf(4)}}}}, "u/l",
                   Value{{"1", nullptr}, {"3", "z"}}},
        UpdateCase{"RemovingTheTailKeepsAList", {{"u", {{"l", listOf(6)}}}}, "u/l",
                   Value{{"5", nullptr}, {"4", nullptr}, {"0", "a"}}},
        UpdateCase{"EmptiedListGoesWithItsParents", {{"u", {{"l", listOf(2)}}}}, "u/l",
                   Value{{"0", nullptr}, {"1", nullptr}}},
        UpdateCase{"EmptiedThenWrittenAgain", {{"u", {{"l", listOf(2)}}}}, "u/l",
                   Value{{"0", nullptr}, {"1", nullptr}, {"k", 1}}},
        UpdateCase{"MissingNodeBuiltAsAListWithItsParents", Value(), "a/b/c", indexChildren(0, 20)},
        UpdateCase{"MissingNodeWithOtherKeysIsAMap", {{"a", 1}}, "x/y", Value{{"0", 1}, {"k", 2}, {"2", 3}}},
        UpdateCase{"ScalarReplacedByAContainer", {{"u", {{"s", "text"}}}}, "u/s", Value{{"0", "a"}, {"1", "b"}}},
        UpdateCase{"RemovalsUnderAScalarChangeNothing", {{"u", {{"s", "text"}}}}, "u/s", Value{{"0", nullptr}}},
        UpdateCase{"MapChildrenReplacedAndRemoved", {{"u", {{"m", {{"a", 1}, {"b", 2}, {"c", 3}}}}}}, "u/m",
                   Value{{"a", nullptr}, {"b", {{"deep", listOf(3)}}}, {"d", 4}}},
        UpdateCase{"ContainerChildrenBecomeScalars", {{"u", {{"l", Value::array({listOf(2), listOf(2)})}}}}, "u/l",
                   Value{{"0", "flat"}, {"1", nullptr}}},
        UpdateCase{"AtTheRoot", {{"a", 1}, {"b", 2}}, "", Value{{"a", nullptr}, {"b", nullptr}, {"c", 3}}}),
    [](const auto& info) { return std::string(info.param.name); });

// newestChild picks the greatest child key compared as text. isMap is false for a missing node,
// and allText says whether every child value is text.
TEST(TreeNewestChild, GreatestKeyAsTextAndWhetherEveryValueIsText) {
    Tree tree;
    EXPECT_FALSE(tree.newestChild(P("h")).isMap);
    set(tree, "h/1765432100", "1.1.1");
    set(tree, "h/1765432200", "1.1.2");
    set(tree, "h/999", "9.9.9");  // greater than "1765432200" as text
    auto newest = tree.newestChild(P("h"));
    EXPECT_TRUE(newest.isMap);
    EXPECT_TRUE(newest.allText);
    EXPECT_EQ(newest.key, "999");
    EXPECT_EQ(newest.value, "9.9.9");

    // One value that is not text is remembered until it is replaced or removed.
    set(tree, "h/1765432150", 5);
    EXPECT_FALSE(tree.newestChild(P("h")).allText);
    set(tree, "h/1765432150/x", "now a map");
    EXPECT_FALSE(tree.newestChild(P("h")).allText);
    set(tree, "h/1765432150", "text again");
    EXPECT_TRUE(tree.newestChild(P("h")).allText);
    set(tree, "h/1765432150", Value::array({"a"}));
    // The child is first replaced by a list and then removed; the test expects allText to be true
    // again after the removal.
    remove(tree, "h/1765432150");
    EXPECT_TRUE(tree.newestChild(P("h")).allText);

    set(tree, "s", "scalar");
    EXPECT_FALSE(tree.newestChild(P("s")).isMap);

    Value eleven = Value::array();
    for (int i = 0; i < 11; ++i) eleven.push_back(std::to_string(i));
    set(tree, "l", eleven);
    // A list also reports isMap as true, and its indexes are compared as text.
    newest = tree.newestChild(P("l"));
    EXPECT_TRUE(newest.isMap);
    EXPECT_EQ(newest.key, "9");  // "9" > "10" as text
    EXPECT_EQ(newest.value, "9");
}

// The builder accepts rows in any order. Lists are marked separately, and scalars that conflict
// with children are dropped.
TEST(TreeBuilderFromRows, RebuildsShapesAndSettlesConflicts) {
    services::tree::TreeBuilder builder;
    // "s/1" arrives before both the list mark and "s/0", yet the result is the list ["a","b"].
    builder.addScalar(P("s/1"), "b");
    builder.markList(P("s"));
    builder.addScalar(P("s/0"), "a");
    // "gap" is marked as a list, but index 1 is missing, so it is built as a map.
    builder.markList(P("gap"));
    builder.addScalar(P("gap/0"), 1);
    builder.addScalar(P("gap/2"), 3);
    // Whether the scalar comes before or after its child ("c" and "d"), the child wins and the
    // scalar is dropped, giving the two dropped scalars counted below.
    builder.addScalar(P("c"), "scalar that loses");
    builder.addScalar(P("c/x"), 1);
    builder.addScalar(P("d/x"), 2);
    builder.addScalar(P("d"), "scalar that loses too");
    // A list mark with no rows under it produces no node.
    builder.markList(P("nothing/here"));
    Tree tree;
    tree.reset(builder.finish());
    EXPECT_EQ(tree.valueAt({}).dump(), R"({"c":{"x":1},"d":{"x":2},"gap":{"0":1,"2":3},"s":["a","b"]})");
    EXPECT_EQ(builder.droppedScalars(), 2u);
    // Counts are right after building, too.
    EXPECT_TRUE(tree.newestChild(P("s")).allText);
    EXPECT_FALSE(tree.newestChild(P("gap")).allText);
}

}  // namespace
