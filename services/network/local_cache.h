#pragma once
// The device's copy of the server's values, and what the screens see: the server's values with
// this device's writes that the server has not answered yet laid over them, in write order.
// So a write shows at once, an older value from the server never hides a newer local write,
// and a write the server refuses disappears again.
//
// Values from the server replace the cache only where they differ, so a large record that
// changed in one key costs one row in the device's file, not the whole record.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "services/embedded/node_table.h"
#include "services/network/client_file.h"
#include "services/tree/tree.h"

namespace services::network {

class LocalCache {
public:
    void load(tree::Node::Ptr serverRoot, std::set<std::string> knownPaths, std::vector<QueuedWrite> pending);

    // A write of this device, shown at once. With `awaitsAnswer` it stays laid over the
    // server's values until settle(). Refused writes change nothing.
    tree::WriteResult write(const QueuedWrite& write, bool awaitsAnswer);

    struct ServerChange {
        std::vector<tree::WriteEffects> visible;   // what changed for the screens
        std::vector<embedded::RowChange> rows;     // what the device's file must change
        bool newlyKnown = false;
    };

    // The server answered the write: it no longer lies over the server's values. An accepted
    // write goes into the server's values at once: the server answers a write before it sends
    // the values it changed, and may send none (an unobserved path), so waiting for them would
    // show the older value in between.
    ServerChange settle(std::int64_t sequence, bool accepted);
    // The server's whole value at `path` (from an observation or a read).
    ServerChange serverValue(const tree::Path& path, const platform::Value& value);

    // The cache holds the whole value of `path` (it or a path above it came from the server).
    bool isKnown(const tree::Path& path) const;
    const tree::Tree& visible() const { return visible_; }
    const tree::Tree& server() const { return server_; }
    const std::vector<QueuedWrite>& pending() const { return pending_; }

private:
    // The visible value at `path` made again from the server's values and the pending writes.
    void refresh(const tree::Path& path, std::vector<tree::WriteEffects>& out);

    tree::Tree server_;
    tree::Tree visible_;
    std::set<std::string> known_;
    std::vector<QueuedWrite> pending_;
};

// Applies a queued write to a tree (sign-outs change nothing).
tree::WriteResult applyWrite(tree::Tree& tree, const QueuedWrite& write);

// Equal values of equal kinds: 18 and 18.0 differ, as do a list and a map.
bool sameJson(const platform::Value& a, const platform::Value& b);

}  // namespace services::network
