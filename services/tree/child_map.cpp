/*
 * Implements the persistent AVL map. Each change walks from the root down to its key and rebuilds
 * only the links on that path through balance, sharing every untouched subtree with the previous
 * root. The public methods hand root_ to the static ChildMapOps functions, store the new top they
 * return and keep size_ in step. find and last only walk the tree. The iterator keeps a stack of
 * links and visits them in key order.
 */
#include "services/tree/child_map.h"

#include <algorithm>

#include "services/tree/node.h"

namespace services::tree {

// One entry of the search tree with its two subtrees. Immutable once made.
class ChildMap::Link {
public:
    // The height is fixed when the link is made, counting an empty subtree as 0, so a leaf has
    // height 1.
    Link(Entry e, std::shared_ptr<const Link> l, std::shared_ptr<const Link> r)
        : entry(std::move(e)), left(std::move(l)), right(std::move(r)),
          height(1 + std::max(heightOf(left), heightOf(right))) {}

    static int heightOf(const std::shared_ptr<const Link>& link) { return link ? link->height : 0; }

    Entry entry;
    std::shared_ptr<const Link> left, right;
    int height;
};

namespace {

using LinkPtr = std::shared_ptr<const ChildMap::Link>;
using Entry = ChildMap::Entry;

// The operations on links, each returning the new top of the subtree it changed.
struct ChildMapOps {
    using Link = ChildMap::Link;

    static LinkPtr make(Entry entry, LinkPtr left, LinkPtr right) {
        return std::make_shared<const Link>(std::move(entry), std::move(left), std::move(right));
    }

    // A subtree of `entry` over `left` and `right`, whose heights differ by at most two,
    // rebalanced so that they differ by at most one.
    static LinkPtr balance(Entry entry, LinkPtr left, LinkPtr right) {
        // Example: adding "a" below "b" below "c" gives a left side of height 2 against 0, and "b"
        // rises to the top over "a" and "c".
        const int hl = Link::heightOf(left);
        const int hr = Link::heightOf(right);
        if (hl > hr + 1) {
            if (Link::heightOf(left->left) >= Link::heightOf(left->right))
                return make(left->entry, left->left, make(std::move(entry), left->right, std::move(right)));
            // Here left->right is taller than left->left, so it cannot be null.
            const Link& inner = *left->right;
            return make(inner.entry, make(left->entry, left->left, inner.left),
                        make(std::move(entry), inner.right, std::move(right)));
        }
        if (hr > hl + 1) {
            if (Link::heightOf(right->right) >= Link::heightOf(right->left))
                return make(right->entry, make(std::move(entry), std::move(left), right->left), right->right);
            const Link& inner = *right->left;
            return make(inner.entry, make(std::move(entry), std::move(left), inner.left),
                        make(right->entry, inner.right, right->right));
        }
        return make(std::move(entry), std::move(left), std::move(right));
    }

    // `former` is set only when the key already exists, and `added` only when a new link is made;
    // `child` is moved out once, at the link that takes it.
    static LinkPtr assign(const LinkPtr& link, std::string_view key, ChildMap::NodePtr& child,
                          ChildMap::NodePtr& former, bool& added) {
        if (!link) {
            added = true;
            return make(Entry{std::string(key), std::move(child)}, nullptr, nullptr);
        }
        const int order = key.compare(link->entry.first);
        if (order < 0) return balance(link->entry, assign(link->left, key, child, former, added), link->right);
        if (order > 0) return balance(link->entry, link->left, assign(link->right, key, child, former, added));
        former = link->entry.second;
        // Replacing keeps both subtrees, so no height changes and no rebalancing is needed on the
        // way up.
        return make(Entry{link->entry.first, std::move(child)}, link->left, link->right);
    }

    // Removes the leftmost link of a non-empty subtree and copies its entry into `least`.
    static LinkPtr eraseLeast(const LinkPtr& link, Entry& least) {
        if (!link->left) {
            least = link->entry;
            return link->right;
        }
        return balance(link->entry, eraseLeast(link->left, least), link->right);
    }

    // `key` is in the subtree.
    static LinkPtr erase(const LinkPtr& link, std::string_view key, ChildMap::NodePtr& former) {
        const int order = key.compare(link->entry.first);
        if (order < 0) return balance(link->entry, erase(link->left, key, former), link->right);
        if (order > 0) return balance(link->entry, link->left, erase(link->right, key, former));
        former = link->entry.second;
        if (!link->left) return link->right;
        if (!link->right) return link->left;
        // A link with two subtrees is replaced by the least entry of its right subtree, which
        // keeps the key order.
        Entry least;
        LinkPtr right = eraseLeast(link->right, least);
        return balance(std::move(least), link->left, std::move(right));
    }

    // Splitting at the middle gives subtree heights that differ by at most one, so balance is not
    // needed. For five entries the middle is index 2, over 0..1 and 3..4. Entries are moved out of
    // the vector.
    static LinkPtr build(std::vector<Entry>& entries, std::size_t begin, std::size_t end) {
        if (begin == end) return nullptr;
        const std::size_t middle = begin + (end - begin) / 2;
        LinkPtr left = build(entries, begin, middle);
        LinkPtr right = build(entries, middle + 1, end);
        return make(std::move(entries[middle]), std::move(left), std::move(right));
    }
};

}  // namespace

// The pointer points into a link of the current version, so a later assign or erase on this map
// can release it.
const ChildMap::NodePtr* ChildMap::find(std::string_view key) const {
    const Link* link = root_.get();
    while (link) {
        const int order = key.compare(link->entry.first);
        if (order == 0) return &link->entry.second;
        link = order < 0 ? link->left.get() : link->right.get();
    }
    return nullptr;
}

const Entry* ChildMap::last() const {
    const Link* link = root_.get();
    if (!link) return nullptr;
    while (link->right) link = link->right.get();
    return &link->entry;
}

ChildMap::NodePtr ChildMap::assign(std::string_view key, NodePtr child) {
    NodePtr former;
    bool added = false;
    root_ = ChildMapOps::assign(root_, key, child, former, added);
    if (added) ++size_;
    return former;
}

ChildMap::NodePtr ChildMap::erase(std::string_view key) {
    // Checking first keeps ChildMapOps::erase's precondition and leaves root_ untouched when the
    // key is absent.
    if (!find(key)) return nullptr;
    NodePtr former;
    root_ = ChildMapOps::erase(root_, key, former);
    --size_;
    return former;
}

// The order is not checked here; find and the iterator rely on it.
ChildMap ChildMap::fromSorted(std::vector<Entry> entries) {
    ChildMap map;
    map.size_ = entries.size();
    map.root_ = ChildMapOps::build(entries, 0, entries.size());
    return map;
}

// Pushes the link and all its left descendants, so the stack's top is the least entry of that
// subtree.
void ChildMap::const_iterator::descendLeft(const Link* link) {
    for (; link; link = link->left.get()) path_.push_back(link);
}

const Entry& ChildMap::const_iterator::operator*() const { return path_.back()->entry; }

// The next entry is the least one in the current link's right subtree, or else the nearest
// ancestor still on the stack. An empty stack equals end().
ChildMap::const_iterator& ChildMap::const_iterator::operator++() {
    const Link* current = path_.back();
    path_.pop_back();
    descendLeft(current->right.get());
    return *this;
}

// For an empty map nothing is pushed, so begin() equals end().
ChildMap::const_iterator ChildMap::begin() const {
    const_iterator it;
    it.descendLeft(root_.get());
    return it;
}

}  // namespace services::tree
