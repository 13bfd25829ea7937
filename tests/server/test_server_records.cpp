// The record over lectio-server: the tree's shapes and kinds, the newest child, observations
// in commit order without deliveries for unchanged values, the access rule, and refusals of
// bad input that leave the connection (or at least everyone else) served.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "server_process.h"
#include "test_client.h"

namespace {

using namespace lectio_test;
using namespace services::sync;
using platform::Value;

// Drives a running server over WebSocket connections to check the record tree. It covers how
// written values keep their JSON kinds, which child counts as newest, and what observers receive
// and in what order. It also checks that one account cannot touch another's data, and how
// malformed frames, floods, slow readers and silent connections are handled. Most tests share one
// server process per suite, started with a high request rate; tests that need other options start
// their own ServerProcess. Every test signs up a fresh account through uniqueEmail, so records
// never overlap between tests.
class ServerRecords : public ::testing::Test {
protected:
    // Started once per test suite and deleted after its last test. A rate of 2000 keeps the
    // per-connection request limit out of reach of ordinary tests.
    static void SetUpTestSuite() { server_ = new ServerProcess({"--rate", "2000"}); }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    // A signed-in connection and its record's path.
    std::string signUp(TestClient& client) {
        auto answer = client.signUp(uniqueEmail("records"));
        EXPECT_TRUE(answer.ok) << answer.error;
        // value_or keeps the returned path well-formed after a failed sign-up; the EXPECT above
        // already reports that failure.
        return "users/" + answer.uid.value_or("");
    }
    // Shared by every test of a suite, including ServerRefusals, which derives from this fixture;
    // it is null between suites.
    static ServerProcess* server_;
};
ServerProcess* ServerRecords::server_ = nullptr;

// For update the value must be a map, since its entries become the children to write. Every other
// op carries the value as it is, which is null by default for remove, once and observe.
Request writeRequest(Op op, const std::string& path, const Value& value = {}) {
    Request r;
    r.op = op;
    r.path = path;
    if (op == Op::update) r.children = value.get<platform::ValueMap>();
    else r.value = value;
    return r;
}

TEST_F(ServerRecords, WritesKeepTheTreesShapesAndKinds) {
    TestClient client(server_->port());
    const std::string user = signUp(client);
    ASSERT_TRUE(client.set(user + "/currentFontSize", 18).ok);
    ASSERT_TRUE(client.set(user + "/size2", 24.0).ok);
    ASSERT_TRUE(client.set(user + "/selectedVerses/0", "x").ok);
    ASSERT_TRUE(client.set(user + "/highlights/43/3", "16").ok);
    // The key is made of two quote characters; it must be stored as plain text, not parsed as
    // JSON.
    ASSERT_TRUE(client.call(writeRequest(Op::update, user + "/highlights/66", Value{{"\"\"", ""}})).ok);
    ASSERT_TRUE(client.set(user + "/gone/a", 1).ok);
    // Removing the only child leaves gone empty, and the read below expects an empty node to read
    // as null.
    ASSERT_TRUE(client.call(writeRequest(Op::remove, user + "/gone/a")).ok);

    const Value record = *client.once(user).value;
    // The key 0 under selectedVerses makes an array. The decimal keys 43 and 66 under highlights
    // still make a map.
    EXPECT_EQ(record, Value::parse(R"({"currentFontSize": 18, "size2": 24.0, "selectedVerses": ["x"],
                                      "highlights": {"43": {"3": "16"}, "66": {"\"\"": ""}}})"));
    // The kinds are checked one by one because the comparison above need not tell the integer 18
    // from a float, or 24.0 from 24.
    EXPECT_TRUE(record["currentFontSize"].is_number_integer());
    EXPECT_TRUE(record["size2"].is_number_float());
    EXPECT_TRUE(record["selectedVerses"].is_array());
    EXPECT_TRUE(record["highlights"].is_object()) << "decimal keys still make a keyed map";
    EXPECT_TRUE(client.once(user + "/gone").value->is_null());

    // A key with a slash would read as a deeper path, so the whole write is refused and nothing is
    // stored under bad.
    auto refused = client.set(user + "/bad", Value{{"a/b", 1}});
    EXPECT_FALSE(refused.ok) << "a key with a slash is refused";
    EXPECT_TRUE(client.once(user + "/bad").value->is_null());
}

TEST_F(ServerRecords, NewestChildIsTheGreatestKey) {
    TestClient client(server_->port());
    const std::string user = signUp(client);
    // The keys are written out of order, so the newest must be found by the greatest key and not
    // by the last write; all three have ten digits, so text order and numeric order agree.
    for (const char* key : {"1700000003", "1700000010", "1700000001"})
        ASSERT_TRUE(client.set(user + "/history/" + key, std::string("1.1.") + key).ok);
    Request newest;
    newest.op = Op::newest;
    newest.path = user + "/history";
    auto answer = client.call(newest);
    ASSERT_TRUE(answer.ok && answer.newest);
    // isMap says the node is a map and allText says its children are all strings; a path with no
    // data gives no map, as the last check shows.
    EXPECT_TRUE(answer.newest->isMap);
    EXPECT_TRUE(answer.newest->allText);
    EXPECT_EQ(answer.newest->key, "1700000010");
    EXPECT_EQ(answer.newest->value, "1.1.1700000010");
    newest.path = user + "/nothing";
    EXPECT_FALSE(client.call(newest).newest->isMap);
}

TEST_F(ServerRecords, ObserversHearEveryChangeInOrderAndNoUnchangedValue) {
    const std::string email = uniqueEmail("order");
    TestClient writer(server_->port());
    auto created = writer.signUp(email);
    ASSERT_TRUE(created.ok);
    const std::string user = "users/" + *created.uid;
    ASSERT_TRUE(writer.set(user + "/currentVerse", 1).ok);

    TestClient reader(server_->port());
    ASSERT_TRUE(reader.signIn(email).ok);
    const auto sub = reader.observe(user + "/currentVerse");
    // An observation first delivers the current value, here 1, before any change.
    auto first = reader.nextEvent();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->sub, sub);
    EXPECT_EQ(first->value, 1);
    const auto recordSub = reader.observe(user);
    ASSERT_TRUE(reader.nextEvent());  // the whole record, at once

    // send does not wait for answers, so the writes reach the server back to back. The repeated 2
    // and the repeated 4 must produce no event.
    for (int verse : {2, 2, 3, 4, 4, 5}) writer.send(writeRequest(Op::set, user + "/currentVerse", verse));
    writer.send(writeRequest(Op::set, user + "/other", true));
    std::vector<Value> verses;
    int recordEvents = 0;
    // Events are read until none comes for 2 seconds, which ends the loop once every write has
    // been delivered.
    while (auto event = reader.nextEvent(2)) {
        if (event->sub == sub) verses.push_back(event->value);
        else if (event->sub == recordSub) ++recordEvents;
    }
    EXPECT_EQ(verses, (std::vector<Value>{2, 3, 4, 5})) << "in order, and nothing for the repeated values";
    EXPECT_EQ(recordEvents, 5) << "the record changed four times for the verse and once for the other key";
}

// A large record is not sent again for every small write: an observer of the record hears the
// nodes a write changed below it, all of one write in one event; a write at or above the
// observed node brings the whole value.
TEST_F(ServerRecords, ARecordObserverHearsOnlyWhatEachWriteChanged) {
    const std::string email = uniqueEmail("changes");
    TestClient writer(server_->port());
    auto created = writer.signUp(email);
    ASSERT_TRUE(created.ok);
    const std::string user = "users/" + *created.uid;
    Value history = Value::object();
    // 200 children with keys 1765000000 to 1765000199, and values cycling from 1.1.1 to 1.1.30,
    // make the record large enough that a whole copy per write would show.
    for (int i = 0; i < 200; ++i) history[std::to_string(1765000000 + i)] = "1.1." + std::to_string(i % 30 + 1);
    ASSERT_TRUE(writer.set(user + "/history", history).ok);

    TestClient reader(server_->port());
    ASSERT_TRUE(reader.signIn(email).ok);
    const auto sub = reader.observe(user);
    auto first = reader.nextEvent();
    ASSERT_TRUE(first);
    // changes is empty on a whole-value event and set on a delta; the first event after observe is
    // the whole value.
    EXPECT_FALSE(first->changes);
    EXPECT_EQ(first->value["history"].size(), 200u) << "the first event is the whole record";

    ASSERT_TRUE(writer.call(writeRequest(Op::update, user, Value{{"currentBook", 2}, {"currentChapter", 3}})).ok);
    auto place = reader.nextEvent();
    ASSERT_TRUE(place && place->changes);
    EXPECT_EQ(place->sub, sub);
    // Both children of the one update come in a single event, in key order: currentBook first,
    // then currentChapter with 3.
    ASSERT_EQ(place->changes->size(), 2u) << "one event for the one write";
    EXPECT_EQ((*place->changes)[0].path, user + "/currentBook");
    EXPECT_EQ((*place->changes)[1].value, 3);

    ASSERT_TRUE(writer.set(user + "/history/1766000000", "2.3.1").ok);
    auto added = reader.nextEvent();
    ASSERT_TRUE(added && added->changes);
    ASSERT_EQ(added->changes->size(), 1u);
    EXPECT_EQ((*added->changes)[0].path, user + "/history/1766000000");
    EXPECT_EQ((*added->changes)[0].value, "2.3.1");

    // Removing a subtree is reported as one change at the removed path, with a null value.
    ASSERT_TRUE(writer.call(writeRequest(Op::remove, user + "/history")).ok);
    auto removed = reader.nextEvent();
    ASSERT_TRUE(removed && removed->changes);
    EXPECT_TRUE((*removed->changes)[0].value.is_null());

    // A set on the observed node itself replaces it, so the event carries the whole new value
    // instead of changes.
    ASSERT_TRUE(writer.set(user, Value{{"currentBook", 7}}).ok);
    auto whole = reader.nextEvent();
    ASSERT_TRUE(whole);
    EXPECT_FALSE(whole->changes);
    EXPECT_EQ(whole->value, (Value{{"currentBook", 7}}));
}

TEST_F(ServerRecords, ASecondDeviceOfTheReaderSeesTheWrites) {
    const std::string email = uniqueEmail("devices");
    TestClient first(server_->port());
    auto created = first.signUp(email);
    ASSERT_TRUE(created.ok);
    const std::string user = "users/" + *created.uid;
    TestClient second(server_->port());
    ASSERT_TRUE(second.signIn(email).ok);
    const auto sub = second.observe(user + "/currentBook");
    // Observing a path that was never written first reports null.
    EXPECT_TRUE(second.nextEvent()->value.is_null());
    ASSERT_TRUE(first.set(user + "/currentBook", 43).ok);
    auto event = second.nextEvent();
    ASSERT_TRUE(event);
    EXPECT_EQ(event->sub, sub);
    EXPECT_EQ(event->value, 43);

    Request unobserve;
    unobserve.op = Op::unobserve;
    unobserve.sub = sub;
    ASSERT_TRUE(second.call(unobserve).ok);
    ASSERT_TRUE(first.set(user + "/currentBook", 44).ok);
    // Half a second without an event is taken to show that the cancelled subscription no longer
    // delivers.
    EXPECT_FALSE(second.nextEvent(0.5)) << "nothing after unobserve";
}

TEST_F(ServerRecords, OneUserNeverReachesAnotherUsersRecord) {
    TestClient owner(server_->port());
    const std::string ownerRecord = signUp(owner);
    ASSERT_TRUE(owner.set(ownerRecord + "/secret", "mine").ok);
    TestClient intruder(server_->port());
    const std::string intruderRecord = signUp(intruder);
    TestClient anonymous(server_->port());

    // Besides the other record and its child, the list holds users, the root, an empty path, a
    // path outside users, the owner's path short by one character, and the reader's own path with
    // one character added, so a prefix match on either side must not grant access.
    const std::vector<std::string> paths = {ownerRecord, ownerRecord + "/secret", "users", "", "other/x",
                                            ownerRecord.substr(0, ownerRecord.size() - 1),
                                            intruderRecord + "x"};
    for (auto* client : {&intruder, &anonymous}) {
        for (const auto& path : paths) {
            for (Op op : {Op::once, Op::newest, Op::set, Op::remove, Op::observe}) {
                // Every op gets the same value. For reads the value goes unused, and for observe
                // the test checks that the subscription is cancelled rather than dropped in
                // silence.
                auto request = writeRequest(op, path, "stolen");
                auto answer = client->call(request);
                EXPECT_FALSE(answer.ok) << opName(op) << " " << path;
                EXPECT_EQ(answer.error, kPermissionDenied) << opName(op) << " " << path;
                EXPECT_FALSE(answer.value.has_value());
                // A refused observe yields both an error answer and a cancel event for the
                // subscription id that the answer names in re.
                if (op == Op::observe) {
                    auto cancel = client->nextEvent();
                    ASSERT_TRUE(cancel);
                    EXPECT_EQ(cancel->kind, Event::Kind::cancel);
                    EXPECT_EQ(cancel->sub, answer.re);
                    EXPECT_EQ(cancel->error, kPermissionDenied);
                }
            }
        }
    }
    // After all the refusals, the owner's record must hold exactly what the owner wrote.
    EXPECT_EQ(*owner.once(ownerRecord).value, (Value{{"secret", "mine"}}));
}

TEST_F(ServerRecords, SigningOutCancelsObservations) {
    TestClient client(server_->port());
    const std::string user = signUp(client);
    const auto sub = client.observe(user);
    ASSERT_TRUE(client.nextEvent());
    Request signOut;
    signOut.op = Op::signOut;
    // Signing out sends a cancel event for the open observation and also removes read access, so
    // the later once is denied.
    ASSERT_TRUE(client.call(signOut).ok);
    auto cancel = client.nextEvent();
    ASSERT_TRUE(cancel);
    EXPECT_EQ(cancel->kind, Event::Kind::cancel);
    EXPECT_EQ(cancel->sub, sub);
    EXPECT_EQ(client.once(user).error, kPermissionDenied);
}

// One malformed frame. name labels the test instance. frame is sent raw after OWN is replaced by
// the sender's record path and an id of 100 by the client's next id. closeCode is the WebSocket
// close status expected when the server drops the connection.
struct BadFrame {
    const char* name;
    std::string frame;
    std::optional<std::uint16_t> closeCode;  // nullopt: answered with an error
};

class ServerRefusals : public ServerRecords, public ::testing::WithParamInterface<BadFrame> {};

TEST_P(ServerRefusals, BadFramesAreRefusedAndOthersAreStillServed) {
    const auto& c = GetParam();
    TestClient bystander(server_->port());
    const std::string record = signUp(bystander);
    ASSERT_TRUE(bystander.set(record + "/kept", 1).ok);

    TestClient attacker(server_->port());
    const std::string own = signUp(attacker);
    std::string frame = c.frame;
    // Every OWN becomes the second client's own record path, so the frame targets data that client
    // may write, and only the frame's form is on trial.
    for (auto at = frame.find("OWN"); at != std::string::npos; at = frame.find("OWN")) frame.replace(at, 3, own);
    // The text "id": 100 is 9 characters long. It becomes the client's next id, because ids must
    // keep increasing; the NoId and IdNotIncreasing frames lack this text and keep what they have.
    if (auto at = frame.find("\"id\": 100"); at != std::string::npos)
        frame.replace(at, 9, "\"id\": " + std::to_string(attacker.takeId()));
    attacker.sendRaw(frame);
    // A close code means the frame ends its connection. Otherwise the server must answer with an
    // error and keep serving that same connection, as the following set proves.
    if (c.closeCode) {
        EXPECT_TRUE(attacker.waitForClose());
        EXPECT_EQ(attacker.closeCode(), c.closeCode);
    } else {
        auto answer = attacker.next();
        ASSERT_TRUE(answer);
        ASSERT_TRUE(std::holds_alternative<Response>(*answer));
        EXPECT_FALSE(std::get<Response>(*answer).ok);
        EXPECT_TRUE(attacker.set(own + "/after", 1).ok) << "the connection goes on";
    }
    // Whatever became of the other connection, the first account's data and its service are
    // untouched.
    EXPECT_EQ(*bystander.once(record).value, (Value{{"kept", 1}}));
    EXPECT_TRUE(bystander.set(record + "/still", true).ok);
}

// deep(2) gives [[1]]. 5000 levels are more than the server will parse; 33 levels parse but exceed
// the nesting allowed in a stored value.
std::string deep(int levels) { return std::string(levels, '[') + "1" + std::string(levels, ']'); }

// 1008 and 1009 are the WebSocket close codes for a policy violation and for a message too big;
// TooBig carries 2 << 20, that is 2,097,152 bytes of x.
INSTANTIATE_TEST_SUITE_P(
    Frames, ServerRefusals,
    ::testing::Values(
        BadFrame{"NotJson", "{\"id\": 100,", 1008},
        BadFrame{"NoId", R"({"op": "once", "path": "OWN"})", 1008},
        BadFrame{"TooBig", "{\"id\": 100, \"op\": \"set\", \"path\": \"OWN/x\", \"value\": \"" +
                               std::string(2 << 20, 'x') + "\"}",
                 1009},
        BadFrame{"TooDeepToParse", "{\"id\": 100, \"op\": \"set\", \"path\": \"OWN/x\", \"value\": " + deep(5000) + "}",
                 1008},
        BadFrame{"UnknownOp", R"({"id": 100, "op": "dropTable", "path": "OWN"})", std::nullopt},
        BadFrame{"EmptySegment", R"({"id": 100, "op": "set", "path": "OWN//x", "value": 1})", std::nullopt},
        BadFrame{"HugeSegment", "{\"id\": 100, \"op\": \"set\", \"path\": \"OWN/" + std::string(300, 's') +
                                    "\", \"value\": 1}",
                 std::nullopt},
        BadFrame{"ValueTooDeep", "{\"id\": 100, \"op\": \"set\", \"path\": \"OWN/x\", \"value\": " + deep(33) + "}",
                 std::nullopt},
        BadFrame{"IdNotIncreasing", R"({"id": 1, "op": "once", "path": "OWN"})", std::nullopt},
        BadFrame{"WriterWithoutSequence", R"({"id": 100, "op": "set", "path": "OWN/x", "value": 1, "writer": "w"})",
                 std::nullopt},
        BadFrame{"SequenceWithoutWriter", R"({"id": 100, "op": "set", "path": "OWN/x", "value": 1, "seq": 3})",
                 std::nullopt},
        BadFrame{"SequenceZero", R"({"id": 100, "op": "remove", "path": "OWN/x", "writer": "w", "seq": 0})",
                 std::nullopt},
        BadFrame{"SequenceBeyondTheDatabase",
                 R"({"id": 100, "op": "set", "path": "OWN/x", "value": 1, "writer": "w", "seq": 18446744073709551615})",
                 std::nullopt},
        BadFrame{"WriterTooLong", "{\"id\": 100, \"op\": \"set\", \"path\": \"OWN/x\", \"value\": 1, \"writer\": \"" +
                                      std::string(65, 'w') + "\", \"seq\": 1}",
                 std::nullopt}),
    [](const auto& info) { return info.param.name; });

TEST_F(ServerRecords, AFloodOfRequestsClosesTheConnection) {
    // 20 requests a second with bursts of 40: the limit is met however slowly this server
    // works through the flood (a sanitizer build, a busy machine), since it counts the
    // requests as it reads them.
    ServerProcess server({"--rate", "20"});
    TestClient flooder(server.port());
    const std::string own = signUp(flooder);
    // Sending stops as soon as the connection closes, so at most 2000 requests go out, and usually
    // far fewer.
    for (int i = 0; i < 2000 && flooder.isOpen(); ++i) flooder.send(writeRequest(Op::once, own));
    EXPECT_TRUE(flooder.waitForClose());
    // 1008 is the policy-violation close code; the second client then shows that the server still
    // serves others.
    EXPECT_EQ(flooder.closeCode(), 1008);
    TestClient other(server.port());
    // The signUp helper returns users/ plus the uid, six characters before the uid, so a longer
    // string means a uid came back.
    EXPECT_TRUE(signUp(other).size() > 6);
}

TEST(ServerSlowReaders, AnObserverThatStopsReadingIsClosedAndTheOthersKeepUp) {
    // Unsent output is capped at 16 MB here (the default is larger, for records that large).
    ServerProcess server({"--max-output", "16777216"});
    const std::string email = uniqueEmail("slow");
    TestClient writer(server.port());
    auto created = writer.signUp(email);
    ASSERT_TRUE(created.ok);
    const std::string path = "users/" + *created.uid + "/notes";
    TestClient slow(server.port()), steady(server.port());
    for (TestClient* observer : {&slow, &steady}) {
        ASSERT_TRUE(observer->signIn(email).ok);
        observer->observe(path);
        ASSERT_TRUE(observer->nextEvent());
    }
    // From here on `slow` never reads: its events pile up in the socket and then on the server,
    // whose limit for unsent output (16 MB) plus what the sockets hold is well below 40 MB.
    constexpr int kWrites = 100;
    int acknowledged = 0, heard = 0;
    for (int i = 0; i < kWrites; ++i) {
        // 100 writes of 400,000 bytes make 40 MB of events for the observer that does not read.
        // That is more than the 16 MB cap plus socket buffers, so the server must give up on it.
        const std::string value(400000, static_cast<char>('a' + i % 26));
        // Each set waits for its acknowledgement, and steady reads its event right after, so only
        // one value is in flight at a time.
        acknowledged += writer.set(path, value).ok;
        auto event = steady.nextEvent();
        heard += event && event->value == value;
    }
    EXPECT_EQ(acknowledged, kWrites);
    EXPECT_EQ(heard, kWrites) << "the observer that reads hears every write, in order";
    // Up to 20 seconds are allowed for the server to notice the pile-up and close with 1008.
    EXPECT_TRUE(slow.waitForClose(20));
    EXPECT_EQ(slow.closeCode(), 1008);
}

TEST_F(ServerRecords, ARecordIsLetGoOnceItsReaderHasNoConnection) {
    const std::string email = uniqueEmail("away");
    std::string path;
    {
        TestClient device(server_->port());
        auto created = device.signUp(email);
        ASSERT_TRUE(created.ok);
        path = "users/" + *created.uid + "/note";
        ASSERT_TRUE(device.set(path, "before").ok);
        // A second connection of the reader that goes away keeps the record for the first.
        TestClient other(server_->port());
        ASSERT_TRUE(other.signIn(email).ok);
    }
    // While the reader is away an operator changes the record in the database. A server that
    // still held the record would answer from memory with the old value.
    const std::string edit = "psql -q -c \"UPDATE node SET value = 'after' WHERE path = '" + path + "'\" >/dev/null";
    // The edit goes straight to the node table through psql, so the server can only see it by
    // reading the database again.
    ASSERT_EQ(std::system(edit.c_str()), 0);
    Value seen;
    // Polls up to 50 times at 100 ms, five seconds in all, with a fresh connection each time,
    // since the record is let go only once the server has noticed that both earlier connections
    // closed.
    for (int attempt = 0; attempt < 50 && seen != "after"; ++attempt) {
        usleep(100000);  // the server learns of the closed connections in its own time
        TestClient back(server_->port());
        ASSERT_TRUE(back.signIn(email).ok);
        seen = back.once(path).value.value_or(Value());
    }
    EXPECT_EQ(seen, "after");
}

TEST(ServerTimeouts, SilentAndHalfOpenConnectionsAreDropped) {
    ServerProcess server({"--idle-timeout", "1", "--handshake-timeout", "1"});
    // A TCP connection that never upgrades.
    boost::asio::io_context io;
    boost::asio::ip::tcp::socket raw(io);
    raw.connect({boost::asio::ip::make_address("127.0.0.1"), server.port()});
    // Both limits are 1 s here; the waits below allow several times that, and stay below the
    // defaults (10 s, 60 s), so that only the options given can have closed them.
    EXPECT_TRUE(waitForHangUp(raw.native_handle(), 8)) << "the server hangs up after the handshake time";
    char byte;
    boost::system::error_code ec;
    // One byte is asked for. An eof or reset with no data shows the server closed the unfinished
    // handshake without writing any reply.
    raw.read_some(boost::asio::buffer(&byte, 1), ec);
    EXPECT_TRUE(ec == boost::asio::error::eof || ec == boost::asio::error::connection_reset)
        << "without sending anything: " << ec.message();

    // A WebSocket peer that stops answering pings: the client below never runs its io loop.
    TestClient silent(server.port());
    ASSERT_TRUE(silent.isOpen());
    // With no io loop the client answers no pings, so the idle timeout closes it; up to 30 seconds
    // are allowed.
    EXPECT_TRUE(silent.waitForHangUpUnread(30)) << "closed after the idle time";
}

}  // namespace
