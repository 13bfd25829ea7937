// libFuzzer target for the sync protocol's frame decoders.
//
// Any bytes are decoded as a client's request and as a server's message; the run must neither
// crash nor overflow the stack, whatever the nesting. A request that is accepted must keep the
// limits (its path and its values), and encoding it must give a frame that decodes to the same
// request, field by field (the writer and its sequence too); the same holds for server messages:
// every field of an answer, and of an event, with the changes of a write in their order.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "services/sync/protocol.h"

namespace {

using namespace services::sync;

void checkRequest(std::string_view frame) {
    Limits limits;
    limits.maxFrameBytes = 4096;  // small enough for the fuzzer to reach the limit
    limits.maxValueDepth = 8;
    auto decoded = decodeRequest(frame, limits);
    if (auto* failure = std::get_if<DecodeFailure>(&decoded)) {
        if (failure->reason.empty()) std::abort();
        if (!failure->id && failure->closeCode != 1008 && failure->closeCode != 1009) std::abort();
        return;
    }
    const Request& request = std::get<Request>(decoded);
    if (request.id == 0) std::abort();
    if (hasPath(request.op) && pathProblem(request.path, limits)) std::abort();
    if (valueDepth(request.value) > limits.maxValueDepth) std::abort();
    for (const auto& [key, child] : request.children)
        if (valueDepth(child) > limits.maxValueDepth) std::abort();

    Limits roomy = limits;
    roomy.maxFrameBytes = 1 << 20;  // escaping may make the frame longer
    auto again = decodeRequest(encode(request), roomy);
    if (!std::holds_alternative<Request>(again)) std::abort();
    const Request& back = std::get<Request>(again);
    if (back.id != request.id || back.op != request.op || back.path != request.path || back.email != request.email ||
        back.password != request.password || back.token != request.token || back.sub != request.sub ||
        back.value != request.value || back.children != request.children || back.writer != request.writer ||
        back.sequence != request.sequence)
        std::abort();
}

bool sameNewest(const std::optional<platform::NewestChild>& a, const std::optional<platform::NewestChild>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || (a->isMap == b->isMap && a->allText == b->allText && a->key == b->key && a->value == b->value);
}

bool sameChanges(const std::optional<std::vector<Change>>& a, const std::optional<std::vector<Change>>& b) {
    if (a.has_value() != b.has_value()) return false;
    if (!a) return true;
    if (a->size() != b->size()) return false;
    for (std::size_t i = 0; i < a->size(); ++i)
        if ((*a)[i].path != (*b)[i].path || (*a)[i].value != (*b)[i].value) return false;
    return true;
}

void checkServerMessage(std::string_view frame) {
    auto decoded = decodeServerMessage(frame);
    if (std::holds_alternative<DecodeFailure>(decoded)) return;
    const auto& message = std::get<ServerMessage>(decoded);
    const std::string encoded = std::visit([](const auto& m) { return encode(m); }, message);
    auto again = decodeServerMessage(encoded);
    if (!std::holds_alternative<ServerMessage>(again)) std::abort();
    if (std::get<ServerMessage>(again).index() != message.index()) std::abort();
    if (const auto* event = std::get_if<Event>(&message)) {
        const auto& back = std::get<Event>(std::get<ServerMessage>(again));
        if (back.kind != event->kind || back.sub != event->sub || back.value != event->value ||
            back.error != event->error || back.connected != event->connected || !sameChanges(back.changes, event->changes))
            std::abort();
    }
    if (const auto* response = std::get_if<Response>(&message)) {
        const auto& back = std::get<Response>(std::get<ServerMessage>(again));
        if (back.re != response->re || back.ok != response->ok || back.error != response->error ||
            back.uid != response->uid || back.email != response->email || back.token != response->token ||
            back.value != response->value || !sameNewest(back.newest, response->newest))
            std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view frame(reinterpret_cast<const char*>(data), size);
    checkRequest(frame);
    checkServerMessage(frame);
    return 0;
}
