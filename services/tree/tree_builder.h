#pragma once
// Rebuilds a tree from its leaves, as a store saves them: one scalar per path, plus the paths
// of the containers that are lists. Leaves may come in any order. Saved state can be damaged,
// so conflicts have a fixed outcome: a container wins over a scalar at the same path (the
// scalar is dropped), and a list mark on a node whose keys are not exactly 0..n-1 leaves it a
// keyed map. The rows are gathered in a draft first and turned into shared nodes at the end,
// each map in one linear pass.
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "services/tree/node.h"
#include "services/tree/path.h"

namespace services::tree {

class TreeBuilder {
public:
    TreeBuilder();
    ~TreeBuilder();

    // `value` must be a storable scalar.
    void addScalar(const Path& path, Value value);
    void markList(const Path& path);
    // The tree, or null when nothing was added. The builder is empty afterwards.
    Node::Ptr finish();

    std::size_t droppedScalars() const { return dropped_; }

private:
    struct Draft {
        std::optional<Value> scalar;                                       // a scalar when set
        std::map<std::string, std::unique_ptr<Draft>, std::less<>> children;  // a container otherwise
        bool list = false;
    };
    static Node::Ptr build(Draft& draft);

    std::unique_ptr<Draft> root_;
    std::set<Path> lists_;
    std::size_t dropped_ = 0;
};

}  // namespace services::tree
