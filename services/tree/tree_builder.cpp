/*
 * Gathers saved leaves into a draft of nested maps, then turns it into shared nodes. addScalar
 * makes containers along a path and counts each scalar it drops. markList only records paths;
 * finish applies them once every leaf is in, then build converts the draft bottom-up.
 */
#include "services/tree/tree_builder.h"

namespace services::tree {

TreeBuilder::TreeBuilder() = default;
TreeBuilder::~TreeBuilder() = default;

void TreeBuilder::addScalar(const Path& path, Value value) {
    if (path.empty()) {
        // A root that is already a container wins, so a scalar for the root is dropped.
        if (root_ && !root_->scalar) {
            ++dropped_;
        } else {
            root_ = std::make_unique<Draft>();
            root_->scalar = std::move(value);
        }
        return;
    }
    if (!root_ || root_->scalar) {
        if (root_) ++dropped_;
        root_ = std::make_unique<Draft>();
    }
    Draft* container = root_.get();
    for (std::size_t i = 0; i + 1 < path.size(); ++i) {
        auto& next = container->children[path[i]];
        // A scalar in the way gives way to a container and is counted as dropped.
        if (!next || next->scalar) {
            if (next) ++dropped_;
            next = std::make_unique<Draft>();
        }
        container = next.get();
    }
    auto& leaf = container->children[path.back()];
    // A container already at the leaf's path wins, and the new scalar is dropped.
    if (leaf && !leaf->scalar) {
        ++dropped_;
        return;
    }
    // A second scalar at the same path replaces the first, which counts as dropped.
    if (leaf) ++dropped_;
    leaf = std::make_unique<Draft>();
    leaf->scalar = std::move(value);
}

void TreeBuilder::markList(const Path& path) { lists_.insert(path); }

Node::Ptr TreeBuilder::build(Draft& draft) {
    if (draft.scalar) return Node::makeScalar(std::move(*draft.scalar));
    std::vector<ChildMap::Entry> entries;
    entries.reserve(draft.children.size());
    // Each draft goes as soon as its node is made, its key moved along: a large tree is never
    // held twice over.
    while (!draft.children.empty()) {
        auto child = draft.children.extract(draft.children.begin());
        Node::Ptr node = build(*child.mapped());
        child.mapped().reset();
        entries.push_back({std::move(child.key()), std::move(node)});
    }
    Node::Draft node = Node::makeMap(std::move(entries));
    // Keys that are not exactly 0..n-1, such as {"0", "2"}, leave the node a map.
    if (draft.list) node->convertMapToList();
    return node;
}

Node::Ptr TreeBuilder::finish() {
    // Marks are applied only here, since a mark may come before the leaves under its path.
    for (const auto& path : lists_) {
        Draft* draft = root_.get();
        for (const auto& key : path) {
            if (!draft) break;
            auto it = draft->children.find(key);
            draft = it == draft->children.end() ? nullptr : it->second.get();
        }
        // A mark on a path that is absent or holds a scalar is ignored.
        if (draft && !draft->scalar) draft->list = true;
    }
    lists_.clear();
    Node::Ptr tree = root_ ? build(*root_) : nullptr;
    root_.reset();
    return tree;
}

}  // namespace services::tree
