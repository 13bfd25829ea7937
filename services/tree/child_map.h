#pragma once
// The children of a keyed map node in key order (keys compared as text), kept as a persistent
// balanced search tree (AVL). Entries are never changed in place: a change builds new entries
// along its way from the top (O(log n) of them) and shares every other entry with the map it
// came from. So copying a map costs one pointer, and a snapshot handed out before a change
// keeps seeing the map as it was, however many children it has.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace services::tree {

class Node;

class ChildMap {
public:
    using NodePtr = std::shared_ptr<const Node>;
    // `first` is the key and `second` the child, as in the standard maps.
    struct Entry {
        std::string first;
        NodePtr second;
    };

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    // The child under `key`, or null.
    const NodePtr* find(std::string_view key) const;
    // The entry with the greatest key, or null when empty.
    const Entry* last() const;

    // Puts `child` under `key`; returns the child it replaces (null when the key is new).
    NodePtr assign(std::string_view key, NodePtr child);
    // Takes the child under `key` out; returns it (null when there was none).
    NodePtr erase(std::string_view key);

    // A map of entries given in strictly ascending key order, built in linear time.
    static ChildMap fromSorted(std::vector<Entry> entries);

    // True when both maps are the same version (then they are equal without looking further).
    bool sameVersionAs(const ChildMap& other) const { return root_ == other.root_; }

    class Link;
    class const_iterator {
    public:
        const Entry& operator*() const;
        const Entry* operator->() const { return &**this; }
        const_iterator& operator++();
        bool operator==(const const_iterator& other) const { return path_ == other.path_; }
        bool operator!=(const const_iterator& other) const { return !(*this == other); }

    private:
        friend class ChildMap;
        void descendLeft(const Link* link);
        std::vector<const Link*> path_;  // from the root to the current entry, left turns only
    };
    const_iterator begin() const;
    const_iterator end() const { return {}; }

private:
    std::shared_ptr<const Link> root_;
    std::size_t size_ = 0;
};

}  // namespace services::tree
