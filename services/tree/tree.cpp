#include "services/tree/tree.h"

#include <algorithm>
#include <utility>

#include "services/tree/storable.h"

namespace services::tree {

namespace {

std::string prefixOf(const Path& path, std::size_t length) {
    std::string text;
    for (std::size_t i = 0; i < length; ++i) {
        if (i > 0) text += '/';
        text += path[i];
    }
    return text;
}

// Writes of one operation may touch a container several times (created as a list, then made
// a map); only the first former kind and the final kind matter.
void mergeKindChanges(std::vector<KindChange>& changes) {
    std::vector<KindChange> merged;
    for (auto& change : changes) {
        auto it = std::find_if(merged.begin(), merged.end(),
                               [&](const KindChange& m) { return m.path == change.path; });
        if (it == merged.end()) {
            merged.push_back(std::move(change));
        } else {
            it->after = change.after;
        }
    }
    std::erase_if(merged, [](const KindChange& m) { return m.before == m.after; });
    changes = std::move(merged);
}

std::size_t joinedBytes(const Path& path) {
    std::size_t bytes = 0;
    for (const auto& key : path) bytes = childPathBytes(bytes, key.size());
    return bytes;
}

Node::Draft containerFor(std::string_view firstKey) {
    return firstKey == "0" ? Node::makeList() : Node::makeMap();
}

}  // namespace

const Node* Tree::find(const Path& path) const {
    const Node* node = root_.get();
    for (const auto& key : path) {
        if (!node) return nullptr;
        node = node->child(key);
    }
    return node;
}

Value Tree::valueAt(const Path& path) const {
    const Node* node = find(path);
    return node ? node->toValue() : Value();
}

platform::NewestChild Tree::newestChild(const Path& path) const {
    platform::NewestChild newest;
    const Node* node = find(path);
    if (!node || !node->isContainer() || node->childCount() == 0) return newest;
    newest.isMap = true;
    newest.allText = node->nonTextChildCount() == 0;
    if (node->kind() == NodeKind::map) {
        const auto& last = *node->mapChildren().last();
        newest.key = last.first;
        newest.value = last.second->toValue();
    } else {
        // Index keys compared as text: "9" is greater than "10".
        const auto& elements = node->listElements();
        for (std::size_t i = 0; i < elements.size(); ++i) {
            std::string key = std::to_string(i);
            if (key > newest.key) newest.key = std::move(key);
        }
        newest.value = node->child(newest.key)->toValue();
    }
    return newest;
}

Node::Ptr Tree::nodeAt(const Path& path) const {
    Node::Ptr node = root_;
    for (const auto& key : path) {
        if (!node) return nullptr;
        node = node->sharedChild(key);
    }
    return node;
}

// The write copies the containers on the path from the bottom up and installs the new root;
// every node off the path stays shared with the tree as it was.
void Tree::apply(const Path& path, Node::Ptr node, WriteEffects& effects) {
    const Node* existing = find(path);
    if (sameValue(existing, node.get())) return;
    Node::Ptr former = replaceAt(path, std::move(node), effects);
    effects.replaced.push_back({joinPath(path), path, std::move(former)});
}

Node::Ptr Tree::replaceAt(const Path& path, Node::Ptr node, WriteEffects& effects) {
    if (path.empty()) return std::exchange(root_, std::move(node));

    // chain[i] is the node at the path's first i keys as it is now (null when absent).
    std::vector<const Node*> chain;
    chain.reserve(path.size());
    chain.push_back(root_.get());
    for (std::size_t i = 1; i < path.size(); ++i) chain.push_back(chain.back() ? chain.back()->child(path[i - 1]) : nullptr);

    // Kind changes per depth, reported from the top down like the writes that make them.
    std::vector<std::vector<KindChange>> changesAt(path.size());
    auto record = [&](std::size_t depth, std::optional<NodeKind> before, std::optional<NodeKind> after) {
        changesAt[depth].push_back({prefixOf(path, depth), before, after});
    };

    Node::Ptr former;
    Node::Ptr below = std::move(node);  // what goes under path[depth]; null removes it
    bool removing = !below;
    for (std::size_t depth = path.size(); depth-- > 0;) {
        const Node* current = chain[depth];
        Node::Draft container;
        if (current && current->isContainer()) {
            container = current->copy();
        } else {
            // Only a write creates containers (a removal finds every one on its way).
            container = containerFor(path[depth]);
            record(depth, current ? std::optional(current->kind()) : std::nullopt, container->kind());
        }
        const NodeKind kindBefore = container->kind();
        Node::Ptr replaced = below ? container->putChild(path[depth], std::move(below))
                                   : container->takeChild(path[depth]);
        if (depth + 1 == path.size()) former = std::move(replaced);
        if (container->kind() != kindBefore) record(depth, kindBefore, container->kind());
        if (removing && container->childCount() == 0) {
            record(depth, container->kind(), std::nullopt);  // an emptied container goes too
            below = nullptr;
            continue;
        }
        removing = false;
        below = std::move(container);
    }
    root_ = std::move(below);
    for (auto& changes : changesAt)
        for (auto& change : changes) effects.kindChanges.push_back(std::move(change));
    return former;
}

WriteResult Tree::set(const Path& path, const Value& value, Admission admission) {
    WriteResult result;
    const bool checked = admission == Admission::newWrite;
    Conversion conversion = nodeFromValue(value, kMaxDepth - std::min(path.size(), kMaxDepth),
                                          checked ? std::optional(joinedBytes(path)) : std::nullopt);
    // A removal stores nothing, so only a value needs a path that every store can keep.
    if (checked && conversion.ok && conversion.node)
        if (auto problem = storedPathProblem(path)) conversion = {false, nullptr, std::move(*problem)};
    if (!conversion.ok) {
        result.refused = true;
        result.problem = std::move(conversion.problem);
        return result;
    }
    apply(path, std::move(conversion.node), result.effects);
    mergeKindChanges(result.effects.kindChanges);
    return result;
}

WriteResult Tree::setNode(const Path& path, Node::Ptr node) {
    WriteResult result;
    apply(path, std::move(node), result.effects);
    mergeKindChanges(result.effects.kindChanges);
    return result;
}

WriteResult Tree::remove(const Path& path) {
    WriteResult result;
    apply(path, nullptr, result.effects);
    mergeKindChanges(result.effects.kindChanges);
    return result;
}

WriteResult Tree::update(const Path& path, const platform::ValueMap& children, Admission admission) {
    WriteResult result;
    if (path.size() >= kMaxDepth && !children.empty()) {
        result.refused = true;
        result.problem = "a path deeper than the tree allows";
        return result;
    }
    struct Pending {
        std::string key;
        std::size_t index;
        bool isIndex;
        Node::Ptr node;
    };
    std::vector<Pending> pending;
    pending.reserve(children.size());
    const bool checked = admission == Admission::newWrite;
    const std::size_t pathBytes = joinedBytes(path);
    bool storesSomething = false;
    for (const auto& [key, value] : children) {
        if (!isValidKey(key)) {
            result.refused = true;
            result.problem = "the child key \"" + key + "\", which is empty, holds \"/\" or is not UTF-8";
            return result;
        }
        const std::size_t childBytes = childPathBytes(pathBytes, key.size());
        Conversion conversion =
            nodeFromValue(value, kMaxDepth - path.size() - 1, checked ? std::optional(childBytes) : std::nullopt);
        if (checked && conversion.ok && conversion.node) {
            storesSomething = true;
            if (auto problem = keyProblem(key)) conversion = {false, nullptr, std::move(*problem)};
            else if (childBytes > kMaxStoredPathBytes) conversion = {false, nullptr, kPathTooLong};
        }
        if (!conversion.ok) {
            result.refused = true;
            result.problem = std::move(conversion.problem);
            return result;
        }
        Pending p{key, 0, false, std::move(conversion.node)};
        p.isIndex = isCanonicalIndex(key, &p.index);
        pending.push_back(std::move(p));
    }
    if (storesSomething)
        if (auto problem = storedPathProblem(path)) {
            result.refused = true;
            result.problem = std::move(*problem);
            return result;
        }
    // Indexes in numeric order first, so {"0", "1", ..., "10"} under a missing node builds a list.
    std::stable_sort(pending.begin(), pending.end(), [](const Pending& a, const Pending& b) {
        if (a.isIndex != b.isIndex) return a.isIndex;
        return a.isIndex && a.index < b.index;
    });
    // Every child goes into one copy of the container, which is installed once at the end: an
    // update costs its own size, not its size times the container's (a list copies its elements).
    const Node* existing = find(path);
    bool drafted = false;
    Node::Draft container;  // once drafted: the node at `path` as the update leaves it (null: absent)
    std::vector<KindChange> containerChanges;
    auto recordContainer = [&](std::optional<NodeKind> before, std::optional<NodeKind> after) {
        containerChanges.push_back({prefixOf(path, path.size()), before, after});
    };
    Path childPath = path;
    childPath.emplace_back();
    for (auto& p : pending) {
        const Node* current = drafted ? container.get() : existing;
        const Node* before = current && current->isContainer() ? current->child(p.key) : nullptr;
        if (sameValue(before, p.node.get())) continue;
        if (!drafted) {
            if (existing && existing->isContainer()) container = existing->copy();
            drafted = true;
        }
        if (!container) {
            // Only a write gets here (there is nothing to remove): it makes the container.
            container = containerFor(p.key);
            recordContainer(current ? std::optional(current->kind()) : std::nullopt, container->kind());
        }
        const NodeKind kindBefore = container->kind();
        const bool removing = !p.node;
        Node::Ptr former = removing ? container->takeChild(p.key) : container->putChild(p.key, std::move(p.node));
        if (container->kind() != kindBefore) recordContainer(kindBefore, container->kind());
        if (removing && container->childCount() == 0) {
            recordContainer(container->kind(), std::nullopt);  // an emptied container goes
            container = nullptr;
        }
        childPath.back() = p.key;
        result.effects.replaced.push_back({joinPath(childPath), childPath, std::move(former)});
    }
    if (drafted) {
        replaceAt(path, std::move(container), result.effects);
        for (auto& change : containerChanges) result.effects.kindChanges.push_back(std::move(change));
    }
    mergeKindChanges(result.effects.kindChanges);
    return result;
}

}  // namespace services::tree
