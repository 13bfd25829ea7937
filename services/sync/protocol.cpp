/*
 * Turns protocol frames into requests, responses and events and back again, refusing bad input
 * with a message meant for the client. Every decode first passes the frame through parseFrame,
 * whose SAX parser stops at the first level nested too deep or key too long, and then reads the
 * fields through Fields, which keeps only the first problem. Failures found before a request's id
 * is known carry no id; later ones carry it, so the refusal can be matched to its request. The
 * encoders write the same field names the decoders read, and dump() is the only way out to text.
 */
#include "services/sync/protocol.h"

#include <algorithm>
#include <array>
#include <limits>

#include "services/tree/path.h"
#include "services/tree/storable.h"

namespace services::sync {

namespace {

using Json = platform::Value;

// opName and opNamed both scan this table, so an Op without a row here encodes as "" and is never
// decoded; the array size must match the row count.
constexpr std::array<std::pair<Op, const char*>, 13> kOpNames{{
    {Op::signUp, "signUp"},
    {Op::signIn, "signIn"},
    {Op::resume, "resume"},
    {Op::sendPasswordReset, "sendPasswordReset"},
    {Op::signOut, "signOut"},
    {Op::updateEmail, "updateEmail"},
    {Op::set, "set"},
    {Op::update, "update"},
    {Op::remove, "remove"},
    {Op::once, "once"},
    {Op::newest, "newest"},
    {Op::observe, "observe"},
    {Op::unobserve, "unobserve"},
}};

// Builds the document like nlohmann's own DOM parser, but stops the parse as soon as the
// frame nests too deep or holds a key that is too long, so nothing big is built for them.
class LimitedSax {
public:
    // The false turns off exceptions in nlohmann's DOM builder, so a refused frame ends the parse
    // through a false return instead of a throw.
    LimitedSax(Json& root, std::size_t maxDepth, std::size_t maxKeyBytes)
        : dom_(root, false), maxDepth_(maxDepth), maxKeyBytes_(maxKeyBytes) {}

    bool null() { return dom_.null(); }
    bool boolean(bool v) { return dom_.boolean(v); }
    bool number_integer(Json::number_integer_t v) { return dom_.number_integer(v); }
    bool number_unsigned(Json::number_unsigned_t v) { return dom_.number_unsigned(v); }
    bool number_float(Json::number_float_t v, const Json::string_t& s) { return dom_.number_float(v, s); }
    bool string(Json::string_t& v) { return dom_.string(v); }
    bool binary(Json::binary_t&) { return refuse("binary values are not allowed"); }
    // Depth is counted before the DOM opens the level, so the parse stops at the first level over
    // the limit: with a limit of 3, the fourth nested opening brace or bracket is refused.
    bool start_object(std::size_t n) { return deeper() && dom_.start_object(n); }
    bool key(Json::string_t& k) {
        // The key is refused before the DOM stores it, so an overlong key is never copied into the
        // document.
        if (k.size() > maxKeyBytes_) return refuse("a key is longer than " + std::to_string(maxKeyBytes_) + " bytes");
        return dom_.key(k);
    }
    bool end_object() {
        // Each close undoes the increment its opening made in deeper(), so depth_ is the current
        // nesting level.
        --depth_;
        return dom_.end_object();
    }
    bool start_array(std::size_t n) { return deeper() && dom_.start_array(n); }
    bool end_array() {
        --depth_;
        return dom_.end_array();
    }
    template <class Exception>
    bool parse_error(std::size_t position, const std::string&, const Exception&) {
        // A problem set earlier is kept, so the message names the first thing that went wrong; the
        // position is the byte offset nlohmann reports.
        if (problem_.empty()) problem_ = "not JSON (at byte " + std::to_string(position) + ")";
        return false;
    }

    const std::string& problem() const { return problem_; }

private:
    bool deeper() {
        if (++depth_ > maxDepth_) return refuse("nested deeper than " + std::to_string(maxDepth_) + " levels");
        return true;
    }
    bool refuse(std::string why) {
        problem_ = std::move(why);
        return false;
    }

    nlohmann::detail::json_sax_dom_parser<Json> dom_;
    std::size_t maxDepth_;
    std::size_t maxKeyBytes_;
    std::size_t depth_ = 0;
    std::string problem_;
};

struct Parsed {
    Json document;
    std::optional<DecodeFailure> failure;
};

// The size check comes before any parsing; its failure carries 1009, the WebSocket close code for
// a message too big.
Parsed parseFrame(std::string_view frame, const Limits& limits) {
    Parsed parsed;
    if (frame.size() > limits.maxFrameBytes) {
        parsed.failure = DecodeFailure{std::nullopt, "The frame is larger than " + std::to_string(limits.maxFrameBytes) + " bytes.", 1009};
        return parsed;
    }
    // kFrameLevelsAboveValue is added so that the levels of the frame wrapped around a value do
    // not count against maxValueDepth.
    LimitedSax sax(parsed.document, limits.maxValueDepth + kFrameLevelsAboveValue, limits.maxKeyBytes);
    // The final true makes the parse strict: anything but whitespace after the value makes it
    // fail.
    const bool ok = Json::sax_parse(frame.begin(), frame.end(), &sax, nlohmann::detail::input_format_t::json, true);
    // A complete JSON value that is not an object, such as an array or a number, is also refused,
    // with "not a JSON object" when the SAX parser found no problem; the document is reset so that
    // no partly built tree is used.
    if (!ok || !parsed.document.is_object()) {
        parsed.failure = DecodeFailure{std::nullopt,
                                       "Malformed frame: " + (sax.problem().empty() ? std::string("not a JSON object")
                                                                                    : sax.problem()) + "."};
        parsed.document = nullptr;
    }
    return parsed;
}

// Accepts only a positive whole number: 0, negatives, floats such as 3.0, and text all give
// nullopt. For example, "-2" parses as a signed integer and fails the second test.
std::optional<std::uint64_t> positiveInteger(const Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end()) return std::nullopt;
    if (it->is_number_unsigned() && it->get<std::uint64_t>() > 0) return it->get<std::uint64_t>();
    if (it->is_number_integer() && it->get<std::int64_t>() > 0) return static_cast<std::uint64_t>(it->get<std::int64_t>());
    return std::nullopt;
}

// Reads the typed fields of a decoded object; the first problem is kept and named.
class Fields {
public:
    // Holds a reference to the decoded object, so a Fields must not outlive it.
    explicit Fields(const Json& object) : object_(object) {}

    void text(const char* key, std::string& out) {
        auto it = object_.find(key);
        // A missing field and one of the wrong type give the same message.
        if (it == object_.end() || !it->is_string()) return fail(std::string("The field \"") + key + "\" must be text.");
        out = it->get<std::string>();
    }
    void optionalText(const char* key, std::optional<std::string>& out) {
        auto it = object_.find(key);
        // An absent optional field leaves out untouched.
        if (it == object_.end()) return;
        if (!it->is_string()) return fail(std::string("The field \"") + key + "\" must be text.");
        out = it->get<std::string>();
    }
    void boolean(const char* key, bool& out) {
        auto it = object_.find(key);
        if (it == object_.end() || !it->is_boolean()) return fail(std::string("The field \"") + key + "\" must be true or false.");
        out = it->get<bool>();
    }
    void id(const char* key, std::uint64_t& out) {
        if (auto v = positiveInteger(object_, key)) out = *v;
        else fail(std::string("The field \"") + key + "\" must be a positive whole number.");
    }
    void value(const char* key, Value& out, std::size_t maxDepth) {
        auto it = object_.find(key);
        if (it == object_.end()) return fail(std::string("The field \"") + key + "\" is missing.");
        // valueDepth counts scalars as 0, so a maxDepth of 0 admits only a scalar value.
        if (valueDepth(*it) > maxDepth)
            return fail("The value is nested deeper than " + std::to_string(maxDepth) + " levels.");
        out = *it;
    }
    // The optional writer of a write and its sequence, together or not at all.
    void writer(std::optional<std::string>& writer, std::uint64_t& sequence) {
        // Neither field present means no writer. If either one is present, both are required: a
        // "seq" without "writer" leaves writer empty and fails the check below.
        if (!object_.contains("writer") && !object_.contains("seq")) return;
        optionalText("writer", writer);
        if (problem_.empty() && (!writer || writer->empty() || writer->size() > kMaxWriterBytes))
            return fail("The field \"writer\" must be text of 1 to " + std::to_string(kMaxWriterBytes) + " bytes.");
        // The problem_.empty() guard is what makes *writer safe here, because the check above has
        // failed unless writer holds 1 to kMaxWriterBytes bytes.
        if (problem_.empty() && writer->find('\0') != std::string::npos) return fail(tree::kNulRefused);
        id("seq", sequence);
        // The sequence is capped at the largest int64_t, so it fits a signed 64-bit column or
        // field.
        if (problem_.empty() && sequence > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            fail("The field \"seq\" is too large.");
    }
    void path(std::string& out, const Limits& limits) {
        text("path", out);
        // The path is checked only if it was text, so a missing path is reported as missing and
        // not as invalid.
        if (problem_.empty())
            if (auto why = pathProblem(out, limits)) fail(*why);
    }

    const std::string& problem() const { return problem_; }

private:
    void fail(std::string why) {
        if (problem_.empty()) problem_ = std::move(why);
    }
    const Json& object_;
    std::string problem_;
};

// These four keys are merged into the top level of a response by encode(Response), where
// decodeServerMessage looks for them.
Json newestJson(const platform::NewestChild& newest) {
    return Json{{"isMap", newest.isMap}, {"allText", newest.allText}, {"key", newest.key}, {"value", newest.value}};
}

// The dump is compact and keeps non-ASCII text as UTF-8; invalid UTF-8 is replaced with U+FFFD
// instead of throwing.
std::string dump(const Json& json) { return json.dump(-1, ' ', false, Json::error_handler_t::replace); }

}  // namespace

const char* opName(Op op) {
    for (const auto& [candidate, name] : kOpNames)
        if (candidate == op) return name;
    return "";
}

std::optional<Op> opNamed(std::string_view name) {
    for (const auto& [op, candidate] : kOpNames)
        if (name == candidate) return op;
    return std::nullopt;
}

bool allowedSignedOut(Op op) {
    return op == Op::signUp || op == Op::signIn || op == Op::resume || op == Op::sendPasswordReset;
}

bool hasPath(Op op) {
    return op == Op::set || op == Op::update || op == Op::remove || op == Op::once || op == Op::newest ||
           op == Op::observe;
}

// A scalar has depth 0, an empty object or array 1, and {"a":[1]} 2: one more than the deepest
// child.
std::size_t valueDepth(const Value& value) {
    if (!value.is_structured()) return 0;
    std::size_t deepest = 0;
    for (const auto& child : value) deepest = std::max(deepest, valueDepth(child));
    return deepest + 1;
}

std::optional<std::string> pathProblem(std::string_view path, const Limits& limits) {
    // The path shown in the message is cut to its first 64 bytes.
    const std::string shown(path.substr(0, 64));
    if (path.size() > limits.maxPathBytes)
        return "The path is longer than " + std::to_string(limits.maxPathBytes) + " bytes.";
    std::size_t start = 0;
    // Walks the keys between slashes, empty ones included; the last key ends at the path's end
    // because find gives npos. For example, with maxKeyBytes 1, "a/bb" passes "a" and then fails
    // on "bb", of length 4 − 2 = 2. Key lengths are checked before parsePath, so an overlong key
    // is reported even when the path is invalid for another reason.
    while (start <= path.size() && !path.empty()) {
        const std::size_t slash = std::min(path.find('/', start), path.size());
        if (slash - start > limits.maxKeyBytes)
            return "A key of the path is longer than " + std::to_string(limits.maxKeyBytes) + " bytes.";
        start = slash + 1;
    }
    if (!tree::parsePath(path))
        return "Invalid path \"" + shown + "\": keys must be non-empty UTF-8 text without \"/\".";
    // A NUL byte is refused even in a path that parsePath accepts.
    if (path.find('\0') != std::string_view::npos) return tree::kNulRefused;
    return std::nullopt;
}

Response failure(std::uint64_t id, std::string error) {
    Response response;
    response.re = id;
    response.ok = false;
    response.error = std::move(error);
    return response;
}

// Every field of the request is read before the single check at the end, and Fields keeps the
// first problem, so the refusal names the earliest bad field.
std::variant<Request, DecodeFailure> decodeRequest(std::string_view frame, const Limits& limits) {
    Parsed parsed = parseFrame(frame, limits);
    if (parsed.failure) return *parsed.failure;
    const Json& object = parsed.document;

    Request request;
    if (auto id = positiveInteger(object, "id")) request.id = *id;
    else return DecodeFailure{std::nullopt, "A request needs \"id\", a positive whole number."};

    auto opField = object.find("op");
    std::optional<Op> op;
    // An op that is missing or not text leaves op unset and shows an empty name in the refusal.
    if (opField != object.end() && opField->is_string()) op = opNamed(opField->get_ref<const std::string&>());
    if (!op) {
        const std::string shown = opField != object.end() && opField->is_string()
                                      ? opField->get<std::string>().substr(0, 64)
                                      : std::string();
        return DecodeFailure{request.id, "Unknown operation \"" + shown + "\"."};
    }
    request.op = *op;

    Fields fields(object);
    switch (request.op) {
        case Op::signUp:
        case Op::signIn:
            fields.text("email", request.email);
            fields.text("password", request.password);
            break;
        case Op::resume: fields.text("token", request.token); break;
        case Op::sendPasswordReset:
        case Op::updateEmail: fields.text("email", request.email); break;
        case Op::signOut: break;
        case Op::set:
            fields.path(request.path, limits);
            fields.value("value", request.value, limits.maxValueDepth);
            // Only set, update and remove take a writer, and encode(Request) writes it back for
            // the same three.
            fields.writer(request.writer, request.sequence);
            break;
        case Op::update: {
            fields.path(request.path, limits);
            fields.writer(request.writer, request.sequence);
            auto it = object.find("children");
            // The children check runs only when the path and writer passed, so an earlier problem
            // is still the one reported, and a bad map returns at once.
            if (fields.problem().empty() && (it == object.end() || !it->is_object())) {
                return DecodeFailure{request.id, "The field \"children\" must be a keyed map."};
            }
            if (fields.problem().empty()) {
                // Each child's depth is checked against maxValueDepth on its own, so the map's own
                // level does not count against the limit.
                for (const auto& [key, child] : it->items()) {
                    if (valueDepth(child) > limits.maxValueDepth)
                        return DecodeFailure{request.id, "The value is nested deeper than " +
                                                             std::to_string(limits.maxValueDepth) + " levels."};
                }
                request.children = it->get<platform::ValueMap>();
            }
            break;
        }
        case Op::remove:
            fields.path(request.path, limits);
            fields.writer(request.writer, request.sequence);
            break;
        case Op::once:
        case Op::newest:
        case Op::observe: fields.path(request.path, limits); break;
        case Op::unobserve: fields.id("sub", request.sub); break;
    }
    if (!fields.problem().empty()) return DecodeFailure{request.id, fields.problem()};
    return request;
}

std::variant<ServerMessage, DecodeFailure> decodeServerMessage(std::string_view frame, const Limits& limits) {
    Parsed parsed = parseFrame(frame, limits);
    if (parsed.failure) return *parsed.failure;
    const Json& object = parsed.document;
    Fields fields(object);

    // The presence of "re" alone makes the frame a response; every other frame must be an event.
    if (object.contains("re")) {
        Response response;
        fields.id("re", response.re);
        fields.boolean("ok", response.ok);
        // An error text is required only when "ok" was read and is false.
        if (fields.problem().empty() && !response.ok) fields.text("error", response.error);
        fields.optionalText("uid", response.uid);
        fields.optionalText("email", response.email);
        fields.optionalText("token", response.token);
        // "isMap" selects the newest-child form, whose "value" becomes newest.value and not
        // response.value, which mirrors encode(Response).
        if (object.contains("isMap")) {
            platform::NewestChild newest;
            fields.boolean("isMap", newest.isMap);
            fields.boolean("allText", newest.allText);
            fields.text("key", newest.key);
            fields.value("value", newest.value, limits.maxValueDepth);
            response.newest = std::move(newest);
        } else if (object.contains("value")) {
            response.value.emplace();
            fields.value("value", *response.value, limits.maxValueDepth);
        }
        if (!fields.problem().empty()) return DecodeFailure{std::nullopt, fields.problem()};
        return ServerMessage{std::move(response)};
    }

    auto kind = object.find("event");
    if (kind == object.end() || !kind->is_string())
        return DecodeFailure{std::nullopt, "A server message needs \"re\" or \"event\"."};
    Event event;
    const std::string& name = kind->get_ref<const std::string&>();
    if (name == "value") {
        event.kind = Event::Kind::value;
        fields.id("sub", event.sub);
        // "changes" takes the place of "value" and must be a non-empty list of [path, value]
        // pairs, for example [["a/b",1]], each path passing pathProblem and each value within the
        // depth limit.
        if (auto changes = object.find("changes"); changes != object.end()) {
            if (!changes->is_array() || changes->empty())
                return DecodeFailure{std::nullopt, "The field \"changes\" must be a non-empty list."};
            event.changes.emplace();
            for (const auto& change : *changes) {
                if (!change.is_array() || change.size() != 2 || !change[0].is_string() ||
                    pathProblem(change[0].get_ref<const std::string&>(), limits))
                    return DecodeFailure{std::nullopt, "A change must be a path and a value."};
                if (valueDepth(change[1]) > limits.maxValueDepth)
                    return DecodeFailure{std::nullopt, "The value is nested deeper than " +
                                                           std::to_string(limits.maxValueDepth) + " levels."};
                event.changes->push_back({change[0].get<std::string>(), change[1]});
            }
        } else {
            fields.value("value", event.value, limits.maxValueDepth);
        }
    } else if (name == "cancel") {
        event.kind = Event::Kind::cancel;
        fields.id("sub", event.sub);
        fields.text("error", event.error);
    } else if (name == "status") {
        event.kind = Event::Kind::status;
        fields.boolean("connected", event.connected);
        if (auto it = object.find("protocol"); it != object.end()) {
            // The protocol number must be unsigned and fit 32 bits, so a negative, fractional or
            // larger number is refused.
            if (it->is_number_unsigned() && it->get<std::uint64_t>() <= std::numeric_limits<std::uint32_t>::max())
                event.protocol = it->get<std::uint32_t>();
            else
                return DecodeFailure{std::nullopt, "The field \"protocol\" must be a whole number."};
        }
    } else if (name == "sessionEnded") {
        event.kind = Event::Kind::sessionEnded;
        fields.text("error", event.error);
    } else {
        // Unlike the other failures, this one passes 0 explicitly as its last field.
        return DecodeFailure{std::nullopt, "Unknown event \"" + name.substr(0, 64) + "\".", 0};
    }
    if (!fields.problem().empty()) return DecodeFailure{std::nullopt, fields.problem()};
    return ServerMessage{std::move(event)};
}

// Writes the fields that decodeRequest reads for each op. "writer" and "seq" are added only for a
// write that has a writer, together, as Fields::writer requires.
std::string encode(const Request& request) {
    Json out{{"id", request.id}, {"op", opName(request.op)}};
    switch (request.op) {
        case Op::signUp:
        case Op::signIn:
            out["email"] = request.email;
            out["password"] = request.password;
            break;
        case Op::resume: out["token"] = request.token; break;
        case Op::sendPasswordReset:
        case Op::updateEmail: out["email"] = request.email; break;
        case Op::signOut: break;
        case Op::set:
            out["path"] = request.path;
            out["value"] = request.value;
            break;
        case Op::update:
            out["path"] = request.path;
            out["children"] = request.children;
            break;
        case Op::remove:
        case Op::once:
        case Op::newest:
        case Op::observe: out["path"] = request.path; break;
        case Op::unobserve: out["sub"] = request.sub; break;
    }
    if (request.writer && (request.op == Op::set || request.op == Op::update || request.op == Op::remove)) {
        out["writer"] = *request.writer;
        out["seq"] = request.sequence;
    }
    return dump(out);
}

std::string encode(const Response& response) {
    Json out{{"re", response.re}, {"ok", response.ok}};
    if (!response.ok) out["error"] = response.error;
    if (response.uid) out["uid"] = *response.uid;
    if (response.email) out["email"] = *response.email;
    if (response.token) out["token"] = *response.token;
    // The newest-child fields go at the top level and take precedence over a plain value, so the
    // response never carries both.
    if (response.newest) out.update(newestJson(*response.newest));
    else if (response.value) out["value"] = *response.value;
    return dump(out);
}

// The head ends with a comma and the body ends with the closing brace, so head followed by body is
// one JSON object. The body does not mention the sub, so a single body can follow the heads of
// many observers.
std::string valueEventHead(std::uint64_t sub) { return R"({"event":"value","sub":)" + std::to_string(sub) + ","; }

std::string valueEventBody(const Event& event) {
    // Either the whole value or the list of changes is sent, whichever the event carries.
    if (!event.changes) return R"("value":)" + dump(event.value) + "}";
    Json changes = Json::array();
    for (const auto& change : *event.changes) changes.push_back(Json::array({change.path, change.value}));
    return R"("changes":)" + dump(changes) + "}";
}

std::string encode(const Event& event) {
    switch (event.kind) {
        case Event::Kind::value: {
            if (!event.changes) return dump(Json{{"event", "value"}, {"sub", event.sub}, {"value", event.value}});
            Json changes = Json::array();
            for (const auto& change : *event.changes) changes.push_back(Json::array({change.path, change.value}));
            return dump(Json{{"event", "value"}, {"sub", event.sub}, {"changes", std::move(changes)}});
        }
        case Event::Kind::cancel: return dump(Json{{"event", "cancel"}, {"sub", event.sub}, {"error", event.error}});
        case Event::Kind::status: {
            Json out{{"event", "status"}, {"connected", event.connected}};
            // "protocol" is written only when event.protocol tests true.
            if (event.protocol) out["protocol"] = event.protocol;
            return dump(out);
        }
        case Event::Kind::sessionEnded: return dump(Json{{"event", "sessionEnded"}, {"error", event.error}});
    }
    // Reached only for a kind outside the switch, which yields an empty string.
    return {};
}

}  // namespace services::sync
