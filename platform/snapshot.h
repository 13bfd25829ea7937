#pragma once
// An immutable, shared view of one node of the database's tree, as an observation delivers it.
// Copying a Snapshot copies one pointer; looking at a child does not copy the node's value. A
// store that keeps its tree as shared immutable nodes hands out its own nodes, so a delivery
// costs the same however large the observed node is; any other store's values are wrapped.
//
// A missing node is the empty Snapshot. Typed reads answer nothing when the node is missing or
// of another kind; they never convert (text is never read as a number).
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/value.h"

namespace platform {

enum class SnapshotKind { scalar, list, map };

// What a store implements to hand out its nodes. Never changes once handed out.
class SnapshotNode {
public:
    virtual ~SnapshotNode() = default;
    virtual SnapshotKind snapshotKind() const = 0;
    // The text, boolean or number of a scalar; null for a container.
    virtual const Value& snapshotScalar() const = 0;
    // The child under `key` (list elements under "0", "1", ...), or null.
    virtual std::shared_ptr<const SnapshotNode> snapshotChild(std::string_view key) const = 0;
    virtual std::size_t childCount() const = 0;
    // Children in key order (text order for maps, index order for lists).
    virtual void forEachSnapshotChild(
        const std::function<void(const std::string& key, std::shared_ptr<const SnapshotNode> child)>& visit) const = 0;
    virtual Value toValue() const = 0;
};

class Snapshot {
public:
    Snapshot() = default;  // a missing node
    explicit Snapshot(std::shared_ptr<const SnapshotNode> node) : node_(std::move(node)) {}
    // Wraps a plain value (null and empty lists or maps are missing nodes).
    static Snapshot of(Value value);

    bool exists() const { return node_ != nullptr; }
    bool isMap() const { return node_ && node_->snapshotKind() == SnapshotKind::map; }
    bool isList() const { return node_ && node_->snapshotKind() == SnapshotKind::list; }
    bool isScalar() const { return node_ && node_->snapshotKind() == SnapshotKind::scalar; }

    // The scalar value; null for a container or a missing node.
    const Value& scalar() const;
    std::optional<std::string> text() const;
    std::optional<bool> flag() const;
    std::optional<double> number() const;

    // The child under `key` of a map or list; missing otherwise.
    Snapshot child(std::string_view key) const;
    Snapshot operator[](std::string_view key) const { return child(key); }
    std::size_t childCount() const { return node_ ? node_->childCount() : 0; }
    void forEachChild(const std::function<void(const std::string& key, const Snapshot& child)>& visit) const;

    // The node as a plain value (a full copy: costs in proportion to the node's size).
    Value toValue() const { return node_ ? node_->toValue() : Value(); }
    explicit operator Value() const { return toValue(); }

    // The shared node itself: two snapshots of an unchanged subtree hold the same one.
    const SnapshotNode* node() const { return node_.get(); }

private:
    std::shared_ptr<const SnapshotNode> node_;
};

using SnapshotHandler = std::function<void(const Snapshot&)>;

}  // namespace platform
