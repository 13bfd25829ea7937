#pragma once
// The sync protocol between lectio-server and the network client (docs/SYNC_PROTOCOL.md):
// one JSON object per WebSocket text frame. Requests go from client to server and are answered
// exactly once; events go from server to client unasked.
//
// Decoding validates everything a peer can get wrong before the message reaches the service:
// the frame's size, its nesting depth and key lengths (checked while parsing, so a hostile
// frame is refused before it is built), the operation, the fields it needs and their types,
// and the paths (their length, their segments' lengths, empty segments, UTF-8).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>
#include <string>
#include <string_view>
#include <variant>

#include "platform/database.h"
#include "platform/value.h"
#include "services/auth_errors.h"

namespace services::sync {

using platform::Value;

struct Limits {
    std::size_t maxFrameBytes = 1 << 20;  // a whole frame
    std::size_t maxPathBytes = 1024;      // a path
    std::size_t maxKeyBytes = 256;        // a path segment, or a key anywhere in a frame
    std::size_t maxValueDepth = 32;       // nesting of a value: a scalar is 0, {"a": 1} is 1
    // A reader's whole record as JSON text; a write that would make it larger is refused.
    std::size_t maxRecordBytes = 32u << 20;
};

// Descriptions the server answers with besides the account errors (services/auth_errors.h).
// The client tells them apart: "Service is unavailable" means "not applied, send it again once
// the status is connected"; an invalid credential on resume means the user must sign in again.
inline constexpr const char* kPermissionDenied = database_errors::kPermissionDenied;
inline constexpr const char* kServiceUnavailable = database_errors::kServiceUnavailable;
// A write the database refused although it passed every check (a row PostgreSQL cannot take):
// only this write is not applied; the others of its batch are.
inline constexpr const char* kWriteNotStored = "The database could not store this write.";
inline constexpr const char* kInvalidCredential =
    "The user's credential is no longer valid. The user must sign in again.";

// The protocol's version, which the server states in every status event. Additive changes
// keep it; a server that states a higher one has changed what existing messages mean, and a
// client that does not know it sends nothing and tells the reader so.
inline constexpr std::uint32_t kProtocolVersion = 1;
inline constexpr const char* kServerTooNew = "This server needs a newer Lectio";

// What a client accepts from the server: a whole record can be large, and as deep as the tree
// allows.
inline constexpr Limits kServerMessageLimits{64u << 20, 64u << 10, 64u << 10, 64};

// Levels a frame may have above its value: the frame object and the children map of an update.
inline constexpr std::size_t kFrameLevelsAboveValue = 2;

enum class Op {
    signUp,
    signIn,
    resume,
    sendPasswordReset,
    signOut,
    updateEmail,
    set,
    update,
    remove,
    once,
    newest,
    observe,
    unobserve,
};

const char* opName(Op op);
std::optional<Op> opNamed(std::string_view name);
// The operations a connection may use before it is signed in.
bool allowedSignedOut(Op op);
// The operations that carry a path.
bool hasPath(Op op);

struct Request {
    std::uint64_t id = 0;  // positive
    Op op = Op::once;
    std::string email;     // signUp, signIn, sendPasswordReset, updateEmail
    std::string password;  // signUp, signIn
    std::string token;     // resume
    std::string path;      // set, update, remove, once, newest, observe
    Value value;           // set (null removes)
    platform::ValueMap children;  // update: single keys -> value (null removes that child)
    std::uint64_t sub = 0;        // unobserve: the id of the observe request
    // set, update, remove, optional: who made the write and its place in that writer's
    // increasing sequence. A write the server has already applied for this writer and record
    // (the same or a lower sequence) is answered and not applied again: a client resends
    // what was unanswered when a connection ended, and the resent write must not undo a newer
    // write that another device made meanwhile.
    std::optional<std::string> writer;  // at most kMaxWriterBytes
    std::uint64_t sequence = 0;         // positive when `writer` is given
};

inline constexpr std::size_t kMaxWriterBytes = 64;

// The one answer to a request. Which optional fields are present depends on the operation.
struct Response {
    std::uint64_t re = 0;
    bool ok = true;
    std::string error;                          // when !ok: shown to the user as it stands
    std::optional<std::string> uid;             // signUp, signIn, resume
    std::optional<std::string> email;           // signUp, signIn, resume
    std::optional<std::string> token;           // signUp, signIn
    std::optional<Value> value;                 // once
    std::optional<platform::NewestChild> newest;  // newest
};

// One node of an observed subtree with its new value (null: the node is gone).
struct Change {
    std::string path;
    Value value;
};

struct Event {
    // sessionEnded: the connection's session was ended elsewhere (signed out on another
    // connection, by a password change or reset, by an operator, or expired); the connection is
    // signed out, its observations were cancelled, and `error` says why.
    enum class Kind { value, cancel, status, sessionEnded };
    Kind kind = Kind::value;
    std::uint64_t sub = 0;   // value, cancel
    Value value;             // value (null: the node is missing); unused with `changes`
    // value: instead of the whole observed value, the nodes at or below the observed path that
    // one write changed, to be applied together and in order.
    std::optional<std::vector<Change>> changes;
    std::string error;       // cancel, sessionEnded
    bool connected = false;  // status
    std::uint32_t protocol = 0;  // status: the server's protocol version; 0 when not stated (version 1)
};

using ServerMessage = std::variant<Response, Event>;

// Why a frame was refused. With an id the request can be answered with the reason and the
// connection goes on; without one the peer is not speaking the protocol and the connection
// is closed with `closeCode` (1009 for a frame too big, 1008 otherwise).
struct DecodeFailure {
    std::optional<std::uint64_t> id;
    std::string reason;
    std::uint16_t closeCode = 1008;
};

std::variant<Request, DecodeFailure> decodeRequest(std::string_view frame, const Limits& limits = {});
// Unknown event kinds are refused with closeCode 0: a client ignores them (later servers may
// send more kinds).
std::variant<ServerMessage, DecodeFailure> decodeServerMessage(std::string_view frame,
                                                               const Limits& limits = kServerMessageLimits);

std::string encode(const Request& request);
std::string encode(const Response& response);
std::string encode(const Event& event);

// A value event in two parts, so that observers of one node can share the part that carries the
// value: head(sub) + body(event) is a frame equal (as JSON) to encode(event).
std::string valueEventHead(std::uint64_t sub);
std::string valueEventBody(const Event& event);

// An error answer to request `id`.
Response failure(std::uint64_t id, std::string error);

// Checks a path against the limits and the tree's rules; the reason when it is refused.
std::optional<std::string> pathProblem(std::string_view path, const Limits& limits);
// The nesting depth of a value (a scalar is 0).
std::size_t valueDepth(const Value& value);

}  // namespace services::sync
