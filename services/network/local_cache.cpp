#include "services/network/local_cache.h"

#include <algorithm>

namespace services::network {

using platform::Value;
using tree::Path;

namespace {

bool isPrefix(const Path& prefix, const Path& path) {
    return prefix.size() <= path.size() && std::equal(prefix.begin(), prefix.end(), path.begin());
}

// Replaces the tree's value at `path` by `value`, descending into maps present on both sides so
// that only the keys that differ are written.
void setMinimal(tree::Tree& tree, Path& path, const Value& value, std::vector<tree::WriteEffects>& out) {
    auto record = [&out](tree::WriteResult result) {
        if (!result.refused && result.effects.changed()) out.push_back(std::move(result.effects));
    };
    const tree::Node* node = tree.find(path);
    if (node && node->kind() == tree::NodeKind::map && value.is_object() && !value.empty()) {
        std::vector<std::string> gone;
        node->forEachChild([&](const std::string& key, const tree::Node&) {
            if (!value.contains(key)) gone.push_back(key);
        });
        // Children are written before the absent ones go, so the map never empties on the way.
        for (const auto& [key, child] : value.items()) {
            path.push_back(key);
            setMinimal(tree, path, child, out);
            path.pop_back();
        }
        for (const auto& key : gone) {
            path.push_back(key);
            record(tree.remove(path));
            path.pop_back();
        }
        return;
    }
    // The server's value is data it holds: kept even where a new write would be refused.
    record(tree.set(path, value, tree::Admission::heldData));
}

}  // namespace

bool sameJson(const Value& a, const Value& b) {
    if (a.type() != b.type()) {
        // Whole numbers may come signed or unsigned; both are whole.
        const bool aWhole = a.is_number_integer(), bWhole = b.is_number_integer();
        return aWhole && bWhole && a == b;
    }
    if (a.is_object()) {
        if (a.size() != b.size()) return false;
        for (auto it = a.begin(), jt = b.begin(); it != a.end(); ++it, ++jt)
            if (it.key() != jt.key() || !sameJson(*it, *jt)) return false;
        return true;
    }
    if (a.is_array()) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!sameJson(a[i], b[i])) return false;
        return true;
    }
    return a == b;
}

tree::WriteResult applyWrite(tree::Tree& tree, const QueuedWrite& write) {
    auto path = tree::parsePath(write.path);
    if (!path) return {true, "invalid path", {}};
    switch (write.kind) {
        case QueuedWrite::Kind::set: return tree.set(*path, write.value);
        case QueuedWrite::Kind::update:
            if (!write.value.is_object()) return {true, "the children are not a map", {}};
            return tree.update(*path, write.value.get<platform::ValueMap>());
        case QueuedWrite::Kind::remove: return tree.remove(*path);
        case QueuedWrite::Kind::signOut: break;
    }
    return {};
}

void LocalCache::load(tree::Node::Ptr serverRoot, std::set<std::string> knownPaths, std::vector<QueuedWrite> pending) {
    server_.reset(std::move(serverRoot));
    // Nodes are immutable and shared: the visible tree starts as the server's, copied only
    // where the pending writes change it.
    visible_.reset(server_.nodeAt({}));
    known_ = std::move(knownPaths);
    pending_ = std::move(pending);
    for (const auto& write : pending_) applyWrite(visible_, write);
}

tree::WriteResult LocalCache::write(const QueuedWrite& write, bool awaitsAnswer) {
    tree::WriteResult result = applyWrite(visible_, write);
    if (!result.refused && awaitsAnswer) pending_.push_back(write);
    return result;
}

LocalCache::ServerChange LocalCache::settle(std::int64_t sequence, bool accepted) {
    ServerChange change;
    auto it = std::find_if(pending_.begin(), pending_.end(), [&](const QueuedWrite& w) { return w.sequence == sequence; });
    if (it == pending_.end()) return change;
    const QueuedWrite write = std::move(*it);
    pending_.erase(it);
    if (write.kind == QueuedWrite::Kind::signOut) return change;
    auto path = tree::parsePath(write.path);
    if (!path) return change;
    if (accepted) {
        tree::WriteResult result = applyWrite(server_, write);
        if (!result.refused) embedded::NodeTable::rowChangesFor(server_, result.effects, change.rows);
    }
    refresh(*path, change.visible);
    return change;
}

LocalCache::ServerChange LocalCache::serverValue(const Path& path, const Value& value) {
    ServerChange change;
    std::vector<tree::WriteEffects> serverEffects;
    Path walk = path;
    setMinimal(server_, walk, value, serverEffects);
    for (const auto& effects : serverEffects) embedded::NodeTable::rowChangesFor(server_, effects, change.rows);
    change.newlyKnown = !isKnown(path);
    if (change.newlyKnown) known_.insert(tree::joinPath(path));
    if (serverEffects.empty()) return change;
    refresh(path, change.visible);
    return change;
}

bool LocalCache::isKnown(const Path& path) const {
    std::string prefix;
    if (known_.count(prefix)) return true;
    for (const auto& key : path) {
        prefix += prefix.empty() ? key : "/" + key;
        if (known_.count(prefix)) return true;
    }
    return false;
}

void LocalCache::refresh(const Path& path, std::vector<tree::WriteEffects>& out) {
    auto record = [&out](tree::WriteResult result) {
        if (!result.refused && result.effects.changed()) out.push_back(std::move(result.effects));
    };
    Path walk = path;
    setMinimal(visible_, walk, server_.valueAt(path), out);
    // A pending write above the path covers more than the path, so every later write must be
    // laid again over what it covers; otherwise only the writes that touch the path matter.
    const bool coveredFromAbove = std::any_of(pending_.begin(), pending_.end(), [&](const QueuedWrite& w) {
        auto p = tree::parsePath(w.path);
        return p && p->size() < path.size() && isPrefix(*p, path);
    });
    for (const auto& write : pending_) {
        auto p = tree::parsePath(write.path);
        if (!p) continue;
        if (coveredFromAbove || isPrefix(*p, path) || isPrefix(path, *p)) record(applyWrite(visible_, write));
    }
}

}  // namespace services::network
