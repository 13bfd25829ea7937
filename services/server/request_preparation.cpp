/*
 * Decodes a frame and, for a set or update on a parseable path, builds its announced write and the
 * tree nodes it will need, moving the request's payload into the write rather than copying it.
 * Decode failures and other ops pass through untouched.
 */
#include "services/server/request_preparation.h"

#include "services/server/record_store.h"

namespace services::server {

PreparedRequest prepareRequest(std::string_view frame, const sync::Limits& limits) {
    PreparedRequest prepared{sync::decodeRequest(frame, limits), std::nullopt, {}};
    auto* request = std::get_if<sync::Request>(&prepared.decoded);
    // Only set and update carry a payload to prepare; a decode failure or any other op returns
    // with no write and empty nodes.
    if (!request || (request->op != sync::Op::set && request->op != sync::Op::update)) return prepared;
    const auto segments = tree::parsePath(request->path);
    if (!segments) return prepared;  // refused where the path is checked
    // The value moves into the write rather than being copied: the request no longer needs it.
    if (request->op == sync::Op::set) {
        tree::Value write = announcedSet(request->path, nullptr);
        write[2] = std::move(request->value);
        request->value = nullptr;
        prepared.nodes = tree::Tree::prepareSet(*segments, write[2]);
        prepared.write = std::move(write);
    } else {
        tree::Value write = announcedUpdate(request->path, {});
        write[2] = tree::Value(std::move(request->children));
        request->children.clear();
        prepared.nodes = tree::Tree::prepareUpdate(*segments, write[2].get_ref<const platform::ValueMap&>());
        prepared.write = std::move(write);
    }
    return prepared;
}

}  // namespace services::server
