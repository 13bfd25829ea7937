/*
 * Presents a plain Value tree through the Snapshot interface. Snapshot::of moves the value into
 * shared storage, and every node made from it points into that storage while holding a share of
 * it, so children stay usable as long as any node does. Null values and empty objects or arrays
 * count as missing: they give the empty Snapshot and are skipped when iterating. The typed readers
 * return nothing when the scalar has another type or the node is a map or list.
 */
#include "platform/snapshot.h"

#include <charconv>

namespace platform {

namespace {

bool isMissing(const Value& value) { return value.is_null() || (value.is_structured() && value.empty()); }

// A plain value seen as a snapshot: the nodes of one value share its storage.
class ValueSnapshotNode final : public SnapshotNode {
public:
    ValueSnapshotNode(std::shared_ptr<const Value> root, const Value* at) : root_(std::move(root)), at_(at) {}

    SnapshotKind snapshotKind() const override {
        if (at_->is_object()) return SnapshotKind::map;
        if (at_->is_array()) return SnapshotKind::list;
        return SnapshotKind::scalar;
    }

    const Value& snapshotScalar() const override {
        static const Value none;
        // Maps and lists have no scalar value, so they answer with a shared null.
        return at_->is_structured() ? none : *at_;
    }

    std::shared_ptr<const SnapshotNode> snapshotChild(std::string_view key) const override {
        const Value* child = nullptr;
        if (at_->is_object()) {
            auto it = at_->find(std::string(key));
            if (it != at_->end()) child = &*it;
        } else if (at_->is_array()) {
            std::size_t index = 0;
            const char* end = key.data() + key.size();
            auto [stop, error] = std::from_chars(key.data(), end, index);
            // An array index must be plain decimal with no sign, no leading zero and no trailing
            // text. "0" and "12" work; "01", "1x", "-1" and the empty key find nothing.
            const bool canonical = error == std::errc() && stop == end && (key.size() == 1 || key[0] != '0');
            if (canonical && index < at_->size()) child = &(*at_)[index];
        }
        return wrap(child);
    }

    std::size_t childCount() const override { return at_->is_structured() ? at_->size() : 0; }

    void forEachSnapshotChild(const std::function<void(const std::string&, std::shared_ptr<const SnapshotNode>)>&
                                  visit) const override {
        if (at_->is_object()) {
            for (const auto& [key, child] : at_->items())
                if (auto node = wrap(&child)) visit(key, std::move(node));
        } else if (at_->is_array()) {
            for (std::size_t i = 0; i < at_->size(); ++i)
                if (auto node = wrap(&(*at_)[i])) visit(std::to_string(i), std::move(node));
        }
    }

    Value toValue() const override { return *at_; }

private:
    std::shared_ptr<const SnapshotNode> wrap(const Value* child) const {
        if (!child || isMissing(*child)) return nullptr;
        return std::make_shared<ValueSnapshotNode>(root_, child);
    }

    std::shared_ptr<const Value> root_;
    const Value* at_;
};

}  // namespace

// A missing value gives the empty Snapshot, whose node is null.
Snapshot Snapshot::of(Value value) {
    if (isMissing(value)) return {};
    auto root = std::make_shared<const Value>(std::move(value));
    const Value* at = root.get();
    return Snapshot(std::make_shared<ValueSnapshotNode>(std::move(root), at));
}

const Value& Snapshot::scalar() const {
    static const Value none;
    return node_ ? node_->snapshotScalar() : none;
}

std::optional<std::string> Snapshot::text() const {
    const Value& v = scalar();
    if (!v.is_string()) return std::nullopt;
    return v.get<std::string>();
}

std::optional<bool> Snapshot::flag() const {
    const Value& v = scalar();
    if (!v.is_boolean()) return std::nullopt;
    return v.get<bool>();
}

std::optional<double> Snapshot::number() const {
    const Value& v = scalar();
    if (!v.is_number()) return std::nullopt;
    return v.get<double>();
}

Snapshot Snapshot::child(std::string_view key) const {
    // A scalar or empty snapshot has no children, whatever the key.
    if (!node_ || node_->snapshotKind() == SnapshotKind::scalar) return {};
    return Snapshot(node_->snapshotChild(key));
}

void Snapshot::forEachChild(const std::function<void(const std::string&, const Snapshot&)>& visit) const {
    if (!node_) return;
    node_->forEachSnapshotChild(
        [&](const std::string& key, std::shared_ptr<const SnapshotNode> child) { visit(key, Snapshot(std::move(child))); });
}

}  // namespace platform
