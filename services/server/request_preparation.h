#pragma once
// A request frame turned into what the server acts on: decoded and, for a set or update, its
// write as announced with the write's nodes for the tree already built. This is the costly part
// of a large frame (a 1 MiB update of 90,000 list elements), and it needs nothing of the
// server's state: the server does it on its frame threads, and the network thread only applies
// the result (see SyncServer::process).
#include <cstddef>
#include <optional>
#include <string_view>
#include <variant>

#include "services/sync/protocol.h"
#include "services/tree/tree.h"

namespace services::server {

struct PreparedRequest {
    std::variant<sync::Request, sync::DecodeFailure> decoded;
    // set and update on a well-formed path: the write as announced, without its writer's mark
    // (the request's value or children have been moved into it), and its nodes.
    std::optional<tree::Value> write;
    tree::PreparedWrite nodes;
};

PreparedRequest prepareRequest(std::string_view frame, const sync::Limits& limits);

}  // namespace services::server
