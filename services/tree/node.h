#pragma once
// One node of the value tree: a scalar (text, boolean, whole or floating-point number), a list
// or a keyed map. Containers are never empty; an empty container is an absent node.
//
// Nodes are shared and immutable once they are part of a tree: a write copies the nodes on its
// path (a map's copy shares its children, see ChildMap) and leaves every other node where it
// is, so a snapshot handed out earlier keeps its value and an unchanged subtree is the same
// object in every version of the tree. Only a Draft, a node not yet shared, is ever changed.
// Each container counts its children that are not text, so "are all values text?" costs
// nothing however many children there are.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/snapshot.h"
#include "platform/value.h"
#include "services/tree/child_map.h"

namespace services::tree {

using platform::Value;

enum class NodeKind { scalar, list, map };

class Node final : public platform::SnapshotNode {
public:
    using Ptr = std::shared_ptr<const Node>;
    // A node being built or changed: owned by one writer, not yet shared.
    using Draft = std::shared_ptr<Node>;
    using MapChildren = ChildMap;
    using ListElements = std::vector<Ptr>;

    // `value` must be a storable scalar (see nodeFromValue).
    static Draft makeScalar(Value value);
    static Draft makeMap();
    static Draft makeList();
    // A map of entries in strictly ascending key order (none null), built in linear time.
    static Draft makeMap(std::vector<ChildMap::Entry> sortedEntries);
    // A copy to change; a container's copy shares the children.
    Draft copy() const;

    NodeKind kind() const { return kind_; }
    bool isContainer() const { return kind_ != NodeKind::scalar; }
    bool isText() const { return kind_ == NodeKind::scalar && scalar_.is_string(); }
    const Value& scalarValue() const { return scalar_; }

    std::size_t childCount() const override;
    std::size_t nonTextChildCount() const { return nonTextChildren_; }
    // The size of the node's value as compact JSON text (as the sync protocol sends it), kept up
    // to date by every change, so a record's size is known without encoding it.
    std::size_t jsonBytes() const;
    const Node* child(std::string_view key) const;
    Ptr sharedChild(std::string_view key) const;

    // Places `node` (not null) under `key` and returns the child it replaces. A list stays a
    // list when `key` is one of its indexes or the next one, and becomes a map otherwise.
    Ptr putChild(std::string_view key, Ptr node);
    // Detaches a child. A list stays a list when its last element is taken, and becomes a map
    // when another one is (the remaining elements keep their indexes as keys).
    Ptr takeChild(std::string_view key);
    // A list becomes a map keyed by the element indexes, or a map whose keys are exactly
    // 0..n-1 becomes a list (false, unchanged, otherwise).
    void convertListToMap();
    bool convertMapToList();

    const MapChildren& mapChildren() const { return map_; }
    const ListElements& listElements() const { return list_; }
    // Visits the children in key order (text order for maps, index order for lists).
    void forEachChild(const std::function<void(const std::string& key, const Node& child)>& visit) const;

    Value toValue() const override;

    // The node as the screens' snapshots see it.
    platform::SnapshotKind snapshotKind() const override;
    const Value& snapshotScalar() const override;
    std::shared_ptr<const platform::SnapshotNode> snapshotChild(std::string_view key) const override;
    void forEachSnapshotChild(
        const std::function<void(const std::string&, std::shared_ptr<const platform::SnapshotNode>)>& visit)
        const override;

private:
    struct Token {};  // only the factories make nodes

public:
    Node(Token, NodeKind kind) : kind_(kind) {}

private:
    const Ptr* childSlot(std::string_view key) const;
    void count(const Node* child, int direction);
    // Adds or takes the JSON size of `child` under `key` (for a map, with its key).
    void weigh(std::string_view key, const Node* child, int direction);
    void weighKeys(int direction);

    NodeKind kind_;
    Value scalar_;
    MapChildren map_;
    ListElements list_;
    std::size_t nonTextChildren_ = 0;
    std::size_t scalarBytes_ = 0;  // a scalar's JSON size
    std::size_t childBytes_ = 0;   // a container's children's JSON sizes, with a map's keys
};

// The size of `text` as a JSON string, quotes and escapes included.
std::size_t jsonTextBytes(std::string_view text);

// Equal values of the same kinds: a whole number never equals a floating-point number, and a
// list never equals a map. Either side may be null (absent). Shared subtrees are equal at once.
bool sameValue(const Node* a, const Node* b);

// A value from a caller turned into a node. Nulls and empty containers are absent nodes;
// a list with a missing element in the middle becomes a map keyed by the indexes that are
// there (trailing missing elements are simply dropped). Refused: keys that are empty, contain
// "/" or are not UTF-8; text that is not UTF-8; non-finite numbers; binary values; nesting
// deeper than `depthBudget` levels below the node. A new write, whose node goes at a path of
// `pathBytes` bytes, is also refused what some store cannot keep (storable.h): NUL in keys or
// text, keys that are too long, paths beyond the stored path's length. Without `pathBytes` the
// value is data a store already holds, and only has to fit the tree.
struct Conversion {
    bool ok = false;
    Node::Ptr node;  // null when the value is absent
    std::string problem;
};
Conversion nodeFromValue(const Value& value, std::size_t depthBudget,
                         std::optional<std::size_t> pathBytes = std::nullopt);

// Whole numbers that fit are kept as signed integers, so 18 reads back the same way whether
// it was written as signed or unsigned.
Value normalizedScalar(const Value& value);

}  // namespace services::tree
