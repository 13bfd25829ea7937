// The sync protocol codec: every message survives encoding and decoding with its value kinds
// intact, and frames that break the rules are refused with a reason and the right outcome
// (answered when the request's id is known, the connection closed otherwise).
#include <gtest/gtest.h>

#include <string>

#include "services/sync/protocol.h"

namespace {

using platform::Value;
using namespace services::sync;

// A refused frame is recorded as a test failure and a default Request is returned, so the
// remaining checks can still run and report.
Request decodedRequest(const std::string& frame) {
    auto decoded = decodeRequest(frame);
    if (auto* failure = std::get_if<DecodeFailure>(&decoded)) {
        ADD_FAILURE() << frame << " refused: " << failure->reason;
        return {};
    }
    return std::get<Request>(decoded);
}

Request make(Op op, std::uint64_t id) {
    Request r;
    r.op = op;
    r.id = id;
    return r;
}

// Each operation is sent with the fields it uses. The password mixes non-ASCII characters with
// quotes to exercise escaping. The path ends in a key made of two quote characters.
TEST(SyncProtocolRequests, EveryOperationSurvivesTheTripWithItsFields) {
    std::vector<Request> requests;
    auto signUp = make(Op::signUp, 1);
    signUp.email = "a@example.org";
    signUp.password = "pässwörd \"quoted\"";
    requests.push_back(signUp);
    auto signIn = signUp;
    signIn.op = Op::signIn;
    signIn.id = 2;
    requests.push_back(signIn);
    auto resume = make(Op::resume, 3);
    resume.token = std::string(64, 'f');
    requests.push_back(resume);
    auto reset = make(Op::sendPasswordReset, 4);
    reset.email = "b@example.org";
    requests.push_back(reset);
    requests.push_back(make(Op::signOut, 5));
    auto updateEmail = make(Op::updateEmail, 6);
    updateEmail.email = "c@example.org";
    requests.push_back(updateEmail);
    auto set = make(Op::set, 7);
    set.path = "users/U/highlights/43/\"\"";
    set.value = Value::parse(R"({"a": [1, 2.0, "x", true], "\"\"": "", "n": {"18": 18, "f": 18.0}})");
    requests.push_back(set);
    // value is left unset here, so a set whose value is the default must survive the round trip
    // too.
    auto setNull = make(Op::set, 8);
    setNull.path = "users/U/night";
    requests.push_back(setNull);
    auto update = make(Op::update, 9);
    update.path = "users/U/highlights/66";
    update.children = Value::parse(R"({"\"\"": "", "3": null, "4": 4.5})").get<platform::ValueMap>();
    requests.push_back(update);
    // The ids are derived from each operation's enum value, and all four share one path.
    for (Op op : {Op::remove, Op::once, Op::newest, Op::observe}) {
        auto r = make(op, 10 + static_cast<int>(op));
        r.path = "users/U/history";
        requests.push_back(r);
    }
    auto unobserve = make(Op::unobserve, 99);
    unobserve.sub = 12;
    requests.push_back(unobserve);

    // Every field is compared for every operation, including ones it never set. Decoding must not
    // invent fields, nor drop them.
    for (const auto& sent : requests) {
        SCOPED_TRACE(encode(sent));
        const Request got = decodedRequest(encode(sent));
        EXPECT_EQ(got.id, sent.id);
        EXPECT_EQ(got.op, sent.op);
        EXPECT_EQ(got.email, sent.email);
        EXPECT_EQ(got.password, sent.password);
        EXPECT_EQ(got.token, sent.token);
        EXPECT_EQ(got.path, sent.path);
        EXPECT_EQ(got.value, sent.value);
        EXPECT_EQ(got.children, sent.children);
        EXPECT_EQ(got.sub, sent.sub);
    }
}

// The 18 and 18.0 pair checks that decoding keeps integers and floats apart. "big" is the largest
// 64-bit unsigned value and must stay unsigned, and 1e300 must stay floating point.
TEST(SyncProtocolRequests, WholeAndFloatingPointNumbersStayApart) {
    auto set = make(Op::set, 1);
    set.path = "users/U/currentFontSize";
    set.value = Value::parse(R"({"whole": 18, "float": 18.0, "big": 18446744073709551615, "neg": -3, "exp": 1e300})");
    const std::string frame = encode(set);
    // The search expects "whole" to be written as the object's last key, compactly and with no
    // ".0".
    EXPECT_NE(frame.find("\"whole\":18}"), std::string::npos) << frame;
    EXPECT_NE(frame.find("\"float\":18.0"), std::string::npos) << frame;
    const Value got = decodedRequest(frame).value;
    EXPECT_TRUE(got["whole"].is_number_integer());
    EXPECT_FALSE(got["whole"].is_number_float());
    EXPECT_TRUE(got["float"].is_number_float());
    EXPECT_TRUE(got["big"].is_number_unsigned());
    EXPECT_EQ(got["big"].get<std::uint64_t>(), 18446744073709551615u);
    EXPECT_EQ(got["neg"].get<std::int64_t>(), -3);
    EXPECT_TRUE(got["exp"].is_number_float());
}

// One frame that decoding must refuse, together with the outcome the refusal must carry.
struct RefusalCase {
    const char* name;
    std::string frame;
    bool answered;           // the id is known: an error answer, the connection goes on
    std::uint16_t closeCode;  // when not answered
    const char* reasonPart;
};

// nested(3) gives "[[[1]]]": `levels` brackets on each side of `inner`.
std::string nested(std::size_t levels, const std::string& inner = "1") {
    return std::string(levels, '[') + inner + std::string(levels, ']');
}

class SyncProtocolRefusals : public ::testing::TestWithParam<RefusalCase> {};

// Every answered frame carries id 7, so its failure must report that id. Every other frame must
// report no id and the expected close code.
TEST_P(SyncProtocolRefusals, AreAnsweredOrCloseTheConnection) {
    const auto& c = GetParam();
    auto decoded = decodeRequest(c.frame);
    ASSERT_TRUE(std::holds_alternative<DecodeFailure>(decoded)) << c.frame.substr(0, 200);
    const auto& failure = std::get<DecodeFailure>(decoded);
    EXPECT_NE(failure.reason.find(c.reasonPart), std::string::npos) << failure.reason;
    if (c.answered) {
        ASSERT_TRUE(failure.id.has_value());
        EXPECT_EQ(*failure.id, 7u);
    } else {
        EXPECT_FALSE(failure.id.has_value());
        EXPECT_EQ(failure.closeCode, c.closeCode);
    }
}

// Default limits, used to build frames that go just past each bound.
const Limits kDefaults;

INSTANTIATE_TEST_SUITE_P(
    Frames, SyncProtocolRefusals,
    ::testing::Values(
        RefusalCase{"NotJson", "{\"id\": 7, \"op\": ", false, 1008, "not JSON"},
        RefusalCase{"NotAnObject", "[7, \"once\"]", false, 1008, "not a JSON object"},
        RefusalCase{"NoId", R"({"op": "once", "path": "users/U"})", false, 1008, "\"id\""},
        RefusalCase{"ZeroId", R"({"id": 0, "op": "once", "path": "users/U"})", false, 1008, "\"id\""},
        RefusalCase{"NegativeId", R"({"id": -7, "op": "once", "path": "users/U"})", false, 1008, "\"id\""},
        RefusalCase{"TextId", R"({"id": "7", "op": "once", "path": "users/U"})", false, 1008, "\"id\""},
        RefusalCase{"TooBig", "{\"id\": 7, \"op\": \"set\", \"path\": \"users/U/x\", \"value\": \"" +
                                  std::string(kDefaults.maxFrameBytes, 'x') + "\"}",
                    false, 1009, "larger than"},
        RefusalCase{"FrameTooDeep", "{\"id\": 7, \"op\": \"set\", \"path\": \"users/U\", \"value\": " + nested(100000) + "}",
                    false, 1008, "nested deeper"},
        RefusalCase{"KeyTooLong", "{\"id\": 7, \"op\": \"set\", \"path\": \"users/U\", \"value\": {\"" +
                                      std::string(kDefaults.maxKeyBytes + 1, 'k') + "\": 1}}",
                    false, 1008, "key is longer"},
        RefusalCase{"UnknownOp", R"({"id": 7, "op": "dropDatabase"})", true, 0, "Unknown operation \"dropDatabase\""},
        RefusalCase{"MissingOp", R"({"id": 7})", true, 0, "Unknown operation"},
        RefusalCase{"MissingPassword", R"({"id": 7, "op": "signIn", "email": "a@b.org"})", true, 0, "\"password\""},
        RefusalCase{"NumberAsEmail", R"({"id": 7, "op": "sendPasswordReset", "email": 5})", true, 0, "\"email\""},
        RefusalCase{"SetWithoutValue", R"({"id": 7, "op": "set", "path": "users/U/x"})", true, 0, "\"value\""},
        RefusalCase{"EmptySegment", R"({"id": 7, "op": "once", "path": "users//x"})", true, 0, "Invalid path"},
        RefusalCase{"TrailingSlash", R"({"id": 7, "op": "observe", "path": "users/U/"})", true, 0, "Invalid path"},
        RefusalCase{"PathNotText", R"({"id": 7, "op": "remove", "path": ["users"]})", true, 0, "\"path\""},
        RefusalCase{"NulInPath", R"({"id": 7, "op": "set", "path": "users/U/a\u0000b", "value": 1})", true, 0,
                    "NUL character"},
        RefusalCase{"NulInWriter",
                    R"({"id": 7, "op": "set", "path": "users/U/a", "value": 1, "writer": "phone\u0000", "seq": 1})",
                    true, 0, "NUL character"},
        RefusalCase{"HugeSegment", "{\"id\": 7, \"op\": \"once\", \"path\": \"users/" +
                                       std::string(kDefaults.maxKeyBytes + 1, 's') + "\"}",
                    true, 0, "key of the path is longer"},
        RefusalCase{"HugePath", "{\"id\": 7, \"op\": \"once\", \"path\": \"" +
                                    [] {
                                        // Appends 9-byte segments until the length first exceeds
                                        // maxPathBytes. The path ends at most 9 bytes past the
                                        // limit.
                                        std::string p = "users";
                                        while (p.size() <= kDefaults.maxPathBytes) p += "/abcdefgh";
                                        return p;
                                    }() + "\"}",
                    true, 0, "path is longer"},
        RefusalCase{"ValueTooDeep", "{\"id\": 7, \"op\": \"set\", \"path\": \"users/U\", \"value\": " +
                                        nested(kDefaults.maxValueDepth + 1) + "}",
                    true, 0, "nested deeper than 32"},
        RefusalCase{"UpdateChildTooDeep", "{\"id\": 7, \"op\": \"update\", \"path\": \"users/U\", \"children\": {\"a\": " +
                                              nested(kDefaults.maxValueDepth + 1) + "}}",
                    false, 1008, "nested deeper than 34"},
        RefusalCase{"UpdateWithList", R"({"id": 7, "op": "update", "path": "users/U", "children": [1]})", true, 0,
                    "\"children\""},
        RefusalCase{"UnobserveWithoutSub", R"({"id": 7, "op": "unobserve"})", true, 0, "\"sub\""}),
    [](const auto& info) { return info.param.name; });

// Every bound is inclusive. A value nested exactly maxValueDepth deep is accepted and measures
// exactly that depth.
TEST(SyncProtocolRequests, LimitsAreExactlyAtTheirBounds) {
    const std::string deepest = "{\"id\": 1, \"op\": \"set\", \"path\": \"users/U\", \"value\": " +
                                nested(kDefaults.maxValueDepth) + "}";
    EXPECT_EQ(valueDepth(decodedRequest(deepest).value), kDefaults.maxValueDepth);

    std::string path = "users";
    while (path.size() + 101 <= kDefaults.maxPathBytes) path += "/" + std::string(100, 'p');
    EXPECT_FALSE(pathProblem(path, kDefaults).has_value());
    EXPECT_FALSE(pathProblem("users/" + std::string(kDefaults.maxKeyBytes, 'k'), kDefaults).has_value());
    EXPECT_FALSE(pathProblem("", kDefaults).has_value()) << "the root is a path";
    EXPECT_FALSE(pathProblem("users/U/highlights/43/\"\"", kDefaults).has_value());
    // A lone 0xff byte is not valid UTF-8. A leading "/" gives an empty first segment.
    EXPECT_TRUE(pathProblem("users/\xff", kDefaults).has_value());
    EXPECT_TRUE(pathProblem("/users", kDefaults).has_value());

    // With a 64-byte limit, the frame passes as it is but fails once 64 spaces are appended. The
    // size is checked on the raw bytes, whitespace included.
    Limits small;
    small.maxFrameBytes = 64;
    const std::string frame = R"({"id": 1, "op": "once", "path": "users/U"})";
    ASSERT_LT(frame.size(), 64u);
    EXPECT_TRUE(std::holds_alternative<Request>(decodeRequest(frame, small)));
    EXPECT_TRUE(std::holds_alternative<DecodeFailure>(decodeRequest(frame + std::string(64, ' '), small)));
}

// Decodes a server frame and requires the expected kind, Response or Event. A refusal or the other
// kind is recorded as a failure and a default T is returned.
template <class T>
T serverMessage(const std::string& frame) {
    auto decoded = decodeServerMessage(frame);
    if (auto* failure = std::get_if<DecodeFailure>(&decoded)) {
        ADD_FAILURE() << frame << " refused: " << failure->reason;
        return {};
    }
    const auto& message = std::get<ServerMessage>(decoded);
    if (!std::holds_alternative<T>(message)) {
        ADD_FAILURE() << frame << " decoded as the other kind";
        return {};
    }
    return std::get<T>(message);
}

// ok is never set on signedIn yet decodes as true, so a response is ok unless marked otherwise.
// value and newest were unset and must stay absent.
TEST(SyncProtocolServerMessages, AnswersSurviveTheTrip) {
    Response signedIn;
    signedIn.re = 3;
    signedIn.uid = "UID";
    signedIn.email = "a@example.org";
    signedIn.token = "t0k3n";
    auto got = serverMessage<Response>(encode(signedIn));
    EXPECT_EQ(got.re, 3u);
    EXPECT_TRUE(got.ok);
    EXPECT_EQ(got.uid, signedIn.uid);
    EXPECT_EQ(got.email, signedIn.email);
    EXPECT_EQ(got.token, signedIn.token);
    EXPECT_FALSE(got.value.has_value());
    EXPECT_FALSE(got.newest.has_value());

    // failure() builds a response that is not ok, carrying that error text.
    got = serverMessage<Response>(encode(failure(4, kPermissionDenied)));
    EXPECT_EQ(got.re, 4u);
    EXPECT_FALSE(got.ok);
    EXPECT_EQ(got.error, "Permission Denied");

    Response once;
    once.re = 5;
    once.value = Value::parse(R"({"currentFontSize": 24.0, "currentBook": 43, "selectedVerses": ["x"]})");
    got = serverMessage<Response>(encode(once));
    ASSERT_TRUE(got.value.has_value());
    EXPECT_EQ(*got.value, *once.value);
    EXPECT_TRUE((*got.value)["currentFontSize"].is_number_float());

    // A present null must stay distinct from an absent value after the round trip.
    Response missing;
    missing.re = 6;
    missing.value = Value();
    got = serverMessage<Response>(encode(missing));
    ASSERT_TRUE(got.value.has_value()) << "a missing node is answered as null, not as no value";
    EXPECT_TRUE(got.value->is_null());

    Response newest;
    newest.re = 7;
    // The fields are isMap, allText, key and value. Only newest is set, so value must stay absent.
    newest.newest = platform::NewestChild{true, true, "1765432100", "19.23.1"};
    got = serverMessage<Response>(encode(newest));
    ASSERT_TRUE(got.newest.has_value());
    EXPECT_TRUE(got.newest->isMap);
    EXPECT_TRUE(got.newest->allText);
    EXPECT_EQ(got.newest->key, "1765432100");
    EXPECT_EQ(got.newest->value, "19.23.1");
    EXPECT_FALSE(got.value.has_value());
}

TEST(SyncProtocolServerMessages, EventsSurviveTheTrip) {
    // kind is left at its default, and the frame must decode as a value event.
    Event value;
    value.sub = 9;
    value.value = Value::parse(R"({"43": {"\"\"": "", "3": "16"}})");
    auto got = serverMessage<Event>(encode(value));
    EXPECT_EQ(got.kind, Event::Kind::value);
    EXPECT_EQ(got.sub, 9u);
    EXPECT_EQ(got.value, value.value);

    Event cancel;
    cancel.kind = Event::Kind::cancel;
    cancel.sub = 10;
    cancel.error = "Permission Denied";
    got = serverMessage<Event>(encode(cancel));
    EXPECT_EQ(got.kind, Event::Kind::cancel);
    EXPECT_EQ(got.sub, 10u);
    EXPECT_EQ(got.error, "Permission Denied");

    for (bool connected : {true, false}) {
        Event status;
        status.kind = Event::Kind::status;
        status.connected = connected;
        got = serverMessage<Event>(encode(status));
        EXPECT_EQ(got.kind, Event::Kind::status);
        EXPECT_EQ(got.connected, connected);
    }

    Event ended;
    ended.kind = Event::Kind::sessionEnded;
    ended.error = kInvalidCredential;
    got = serverMessage<Event>(encode(ended));
    EXPECT_EQ(got.kind, Event::Kind::sessionEnded);
    EXPECT_EQ(got.error, kInvalidCredential);
}

// An event name the client does not know yields a failure with close code 0, so the caller can
// skip the frame. Every malformed frame of a known shape must carry a nonzero close code.
TEST(SyncProtocolServerMessages, UnknownEventsAreIgnorableAndBrokenOnesAreNot) {
    auto unknown = decodeServerMessage(R"({"event": "welcome", "motd": "hi"})");
    ASSERT_TRUE(std::holds_alternative<DecodeFailure>(unknown));
    EXPECT_EQ(std::get<DecodeFailure>(unknown).closeCode, 0);

    // Known shapes with a missing, mistyped or invalid part: a value event without sub, an empty
    // changes list, a change without its value, a bad or non-text change path, changes given as an
    // object, a non-boolean connected, sessionEnded without an error, answers without ok or error,
    // and frames that fit neither kind.
    for (const char* broken : {R"({"event": "value", "value": 1})", R"({"event": "cancel", "sub": 1})",
                               R"({"event": "value", "sub": 1, "changes": []})",
                               R"({"event": "value", "sub": 1, "changes": [["users/u/a"]]})",
                               R"({"event": "value", "sub": 1, "changes": [["users//a", 1]]})",
                               R"({"event": "value", "sub": 1, "changes": [[1, 1]]})",
                               R"({"event": "value", "sub": 1, "changes": {"users/u/a": 1}})",
                               R"({"event": "status", "connected": "yes"})", R"({"event": "sessionEnded"})",
                               R"({"re": 1})",
                               R"({"re": 1, "ok": false})", R"({"hello": 1})", "[]", "nonsense"}) {
        auto decoded = decodeServerMessage(broken);
        ASSERT_TRUE(std::holds_alternative<DecodeFailure>(decoded)) << broken;
        EXPECT_NE(std::get<DecodeFailure>(decoded).closeCode, 0) << broken;
    }
}

// The changes keep their order, and a removed node travels as null. An event that carries a whole
// value must decode with no changes list at all.
TEST(SyncProtocolServerMessages, AValueEventCarriesTheWholeValueOrTheChangedNodesInOrder) {
    Event changed;
    changed.sub = 3;
    changed.changes = std::vector<Change>{{"users/u/currentBook", 2}, {"users/u/history", Value()}};
    const Event decoded = serverMessage<Event>(encode(changed));
    ASSERT_TRUE(decoded.changes);
    ASSERT_EQ(decoded.changes->size(), 2u);
    EXPECT_EQ((*decoded.changes)[0].path, "users/u/currentBook");
    EXPECT_EQ((*decoded.changes)[0].value, 2);
    EXPECT_TRUE((*decoded.changes)[1].value.is_null());
    Event whole;
    whole.sub = 3;
    whole.value = Value{{"a", 1}};
    EXPECT_FALSE(serverMessage<Event>(encode(whole)).changes);
}

// The server sends one delivery to many observers as a shared body behind each one's head.
TEST(SyncProtocolServerMessages, AValueEventInTwoPartsIsTheSameEvent) {
    Event changed;
    changed.sub = 41;
    changed.changes = std::vector<Change>{{"users/u/a\"b", 2.5}, {"users/u/gone", Value()}};
    Event whole;
    whole.sub = 7;
    whole.value = Value{{"list", Value::array({1, "two", nullptr})}, {"text", "line\nbreak"}};
    Event missing;
    missing.sub = 18446744073709551615u;
    for (const Event* event : {&changed, &whole, &missing}) {
        // The head carries only the sub, and the body carries the rest. Concatenated, they must
        // parse to the same JSON as encode() and decode to the same sub and payload. The largest
        // 64-bit sub checks that the head keeps every digit.
        const std::string frame = valueEventHead(event->sub) + valueEventBody(*event);
        EXPECT_EQ(Value::parse(frame), Value::parse(encode(*event))) << frame;
        const Event decoded = serverMessage<Event>(frame);
        EXPECT_EQ(decoded.sub, event->sub);
        EXPECT_EQ(decoded.value, event->value);
        EXPECT_EQ(decoded.changes.has_value(), event->changes.has_value());
    }
}

// A 60-level list must round-trip through decodeServerMessage intact.
TEST(SyncProtocolServerMessages, WholeDeepRecordsAreAcceptedFromTheServer) {
    Event value;
    value.sub = 1;
    value.value = Value::parse(nested(60));
    EXPECT_EQ(serverMessage<Event>(encode(value)).value, value.value);
}

}  // namespace
