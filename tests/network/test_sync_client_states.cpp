// The network client's states against a fake transport that plays the server frame by frame:
// a connection lost with requests unanswered, an answer lost with its connection, the server
// without its database, a session token the server refuses, and the offline queue across
// sign-out, sign-in as another reader and a restart. Virtual time, no socket, no server.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "network_device.h"
#include "platform/headless/virtual_time.h"
#include "services/auth_errors.h"
#include "services/network/network_status.h"
#include "services/network/sync_client.h"
#include "services/tree/path.h"
#include "syncstatus/status_text.h"

namespace {

using platform::Value;
using services::network::QueuedWrite;
using services::network::SyncClient;
using services::network::Transport;
using services::network::WebSocketConnection;
using namespace services::sync;

using network_test::TemporaryDirectory;

// The server's side of the client's one transport: what the client sent, decoded, and the
// connection's events, delivered as the socket's I/O thread would deliver them.
class FakeServer {
public:
    services::network::TransportFactory factory() {
        return [this](WebSocketConnection::Listener listener) {
            listener_ = std::move(listener);
            return std::make_unique<Link>(*this);
        };
    }

    // A server's first frame on every connection is its status: the client sends nothing before it.
    void open() {
        ++generation_;
        listener_.opened(generation_);
        status(true);
    }
    void close(const std::string& problem = "connection reset", std::uint16_t code = 0) {
        listener_.closed(generation_, problem, code);
    }
    void status(bool connected) {
        Event event;
        event.kind = Event::Kind::status;
        event.connected = connected;
        listener_.received(generation_, encode(event));
    }
    void answer(const Request& request, Response response = {}) {
        response.re = request.id;
        listener_.received(generation_, encode(response));
    }
    void refuse(const Request& request, const std::string& error) { answer(request, failure(request.id, error)); }
    // The connection's session was ended elsewhere (another device's sign-out, a new password).
    void sessionEnded() {
        Event event;
        event.kind = Event::Kind::sessionEnded;
        event.error = kInvalidCredential;
        listener_.received(generation_, encode(event));
    }
    void value(std::uint64_t sub, const Value& value) {
        Event event;
        event.sub = sub;
        event.value = value;
        listener_.received(generation_, encode(event));
    }

    // The requests sent since the last call, in order.
    std::vector<Request> take() { return std::exchange(sent_, {}); }

private:
    struct Link final : Transport {
        explicit Link(FakeServer& server) : server(server) {}
        void send(std::uint64_t generation, std::string frame) override {
            // As the socket does: a frame for a connection that is not open goes nowhere.
            if (generation != server.generation_) return;
            auto decoded = decodeRequest(frame);
            if (auto* request = std::get_if<Request>(&decoded)) server.sent_.push_back(*request);
            else ADD_FAILURE() << "the client sent a frame the server cannot read: " << frame;
        }
        void reconnect() override {}
        FakeServer& server;
    };

    WebSocketConnection::Listener listener_;
    std::uint64_t generation_ = 0;
    std::vector<Request> sent_;
};

// "op path" of each request, with the token of a resume and the session of a sign-in, for
// comparing the order of what went out.
std::vector<std::string> outline(const std::vector<Request>& requests) {
    std::vector<std::string> lines;
    for (const auto& r : requests) {
        std::string line = opName(r.op);
        if (!r.path.empty()) line += " " + r.path;
        if (r.op == Op::resume) line += " " + r.token;
        if (r.op == Op::signIn || r.op == Op::signUp) line += " " + r.email;
        lines.push_back(line);
    }
    return lines;
}

const Request* findRequest(const std::vector<Request>& requests, Op op, const std::string& path = {}) {
    for (const auto& r : requests)
        if (r.op == op && (path.empty() || r.path == path)) return &r;
    return nullptr;
}

Response signedIn(const std::string& token, const std::string& uid, const std::string& email) {
    Response r;
    r.token = token;
    r.uid = uid;
    r.email = email;
    return r;
}

class SyncClientStates : public ::testing::Test {
protected:
    // A client on the device's data directory (a restart makes another on the same one).
    void start() {
        client.reset();
        SyncClient::Options options;
        options.address = *services::network::parseServerAddress("ws://127.0.0.1:7777/v1").address;
        options.dataDirectory = directory.path();
        options.transport = server.factory();
        client = SyncClient::create(std::move(options), queue);
        connection = client->observeConnection([this](const Value& v) { connected.push_back(v.get<bool>()); });
        run();
    }
    void run() { queue.runUntilIdle(); }

    // Signs in as `uid` (token "T-<uid>") over an open connection.
    void signIn(const std::string& uid) {
        std::optional<platform::AuthError> error;
        client->signIn(uid + "@example.org", "a long password",
                       [&](const auto&, const auto& e) { error = e; });
        run();
        auto sent = server.take();
        const Request* request = findRequest(sent, Op::signIn);
        ASSERT_TRUE(request);
        server.answer(*request, signedIn("T-" + uid, uid, uid + "@example.org"));
        run();
        ASSERT_FALSE(error) << error->description;
        ASSERT_TRUE(client->currentUser());
    }
    // Answers every request sent since the last look with success.
    void answerAll() {
        for (const auto& r : server.take()) server.answer(r);
        run();
    }
    Value visible(const std::string& path) {
        auto segments = services::tree::parsePath(path);
        return client->cache().visible().valueAt(*segments);
    }

    TemporaryDirectory directory;
    platform::headless::VirtualClock clock;
    platform::headless::VirtualMainQueue queue{clock};
    FakeServer server;
    std::shared_ptr<SyncClient> client;
    platform::ObservationHandle connection = 0;
    std::vector<bool> connected;

    void SetUp() override {
        start();
        server.open();
        server.status(true);
        run();
        signIn("A");
        answerAll();
    }
    void TearDown() override { client.reset(); }
};

TEST_F(SyncClientStates, AWriteWhoseConnectionEndedUnansweredIsSentAgainUnderItsSequence) {
    client->write(QueuedWrite::Kind::set, "users/A/currentVerse", 5);
    run();
    auto sent = server.take();
    ASSERT_TRUE(findRequest(sent, Op::set, "users/A/currentVerse"));
    const Request first = *findRequest(sent, Op::set, "users/A/currentVerse");
    ASSERT_TRUE(first.writer);

    // The connection ends before the answer (the server may or may not have applied it).
    server.close();
    run();
    EXPECT_EQ(connected.back(), false);
    EXPECT_EQ(client->queuedWrites(), 1u) << "kept until answered";
    EXPECT_EQ(visible("users/A/currentVerse"), 5) << "the screens keep the write";

    server.open();
    run();
    sent = server.take();
    EXPECT_EQ(outline(sent), (std::vector<std::string>{"resume T-A", "set users/A/currentVerse"}))
        << "the session first, then the write";
    const Request* again = findRequest(sent, Op::set, "users/A/currentVerse");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->writer, first.writer);
    EXPECT_EQ(again->sequence, first.sequence) << "a resend keeps its place, so the server can tell it";
    EXPECT_EQ(again->value, 5);
    for (const auto& r : sent) server.answer(r);
    server.status(true);
    run();
    EXPECT_EQ(client->queuedWrites(), 0u);
    EXPECT_EQ(client->cache().server().valueAt({"users", "A", "currentVerse"}), 5);
    EXPECT_EQ(connected.back(), true);
}

// A frame over the server's size limit ends the connection (close code 1009) before any answer.
// Sent again, it would end every connection after it: the write in it is dropped and told as
// not saved, and the writes around it are sent again as after any lost connection. A lost
// connection without that code keeps every write.
TEST_F(SyncClientStates, AWriteTooLargeForTheServerIsDroppedOnceItsCloseSaysSo) {
    struct Case {
        const char* name;
        std::uint16_t closeCode;
        bool dropped;
    };
    for (const Case& c : {Case{"message too big", 1009, true}, Case{"going away", 1001, false},
                          Case{"no close frame", 0, false}}) {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<std::string, std::string>> refusals;
        client->setRefusalListener([&](const std::string& path, const std::string& reason) {
            refusals.emplace_back(path, reason);
        });
        client->write(QueuedWrite::Kind::set, "users/A/currentVerse", 7);
        client->write(QueuedWrite::Kind::set, "users/A/notes", std::string(4096, 'n'));
        client->write(QueuedWrite::Kind::set, "users/A/currentChapter", 8);
        run();
        ASSERT_EQ(outline(server.take()), (std::vector<std::string>{"set users/A/currentVerse", "set users/A/notes",
                                                                    "set users/A/currentChapter"}));
        server.close("the server closed the connection", c.closeCode);
        run();
        server.open();
        run();
        std::vector<std::string> resent{"resume T-A", "set users/A/currentVerse", "set users/A/notes",
                                        "set users/A/currentChapter"};
        if (c.dropped) resent.erase(resent.begin() + 2);
        EXPECT_EQ(outline(server.take()), resent);
        if (c.dropped) {
            EXPECT_EQ(refusals, (std::vector<std::pair<std::string, std::string>>{
                                    {"users/A/notes", services::network::kTooLargeForServer}}));
            EXPECT_EQ(visible("users/A/notes"), Value()) << "the screens see the server's value again";
        } else {
            EXPECT_TRUE(refusals.empty());
            EXPECT_EQ(client->queuedWrites(), 3u);
        }
        // What is left goes again after the next lost connection, and lands.
        server.close();
        run();
        server.open();
        run();
        answerAll();
        EXPECT_EQ(client->queuedWrites(), 0u);
        EXPECT_EQ(client->cache().server().valueAt({"users", "A", "currentChapter"}), 8);
        client->setRefusalListener({});
        client->write(QueuedWrite::Kind::remove, "users/A/notes", Value());
        run();
        answerAll();
    }
}

TEST_F(SyncClientStates, WritesRefusedForAnUnavailableDatabaseWaitForItAndGoAgainInOrder) {
    std::vector<Value> heard;
    client->observe("users/A/currentVerse", [&](const Value& v) { heard.push_back(v); }, {});
    run();
    for (const auto& r : server.take()) {
        if (r.op == Op::observe) {
            server.answer(r);
            server.value(r.id, 1);
        } else {
            server.answer(r);
        }
    }
    run();
    ASSERT_EQ(heard, (std::vector<Value>{1}));

    client->write(QueuedWrite::Kind::set, "users/A/currentVerse", 2);
    client->write(QueuedWrite::Kind::set, "users/A/currentChapter", 3);
    run();
    auto sent = server.take();
    ASSERT_EQ(outline(sent), (std::vector<std::string>{"set users/A/currentVerse", "set users/A/currentChapter"}));
    const auto firstSequence = sent[0].sequence, secondSequence = sent[1].sequence;
    // The server has lost its database: it says so and refuses both.
    server.status(false);
    for (const auto& r : sent) server.refuse(r, kServiceUnavailable);
    run();
    EXPECT_EQ(connected.back(), false) << "without its database the server counts as offline";
    EXPECT_EQ(client->queuedWrites(), 2u) << "nothing is dropped";
    EXPECT_EQ(visible("users/A/currentVerse"), 2);
    EXPECT_EQ(heard.back(), 2) << "the observer is not taken back to the server's value";
    EXPECT_TRUE(server.take().empty()) << "nothing is sent again before the database is back";

    // A write made meanwhile waits behind them.
    client->write(QueuedWrite::Kind::set, "users/A/currentBook", 43);
    run();
    for (const auto& r : server.take()) server.refuse(r, kServiceUnavailable);
    run();

    server.status(true);
    run();
    sent = server.take();
    ASSERT_EQ(outline(sent), (std::vector<std::string>{"set users/A/currentVerse", "set users/A/currentChapter",
                                                       "set users/A/currentBook"}));
    EXPECT_EQ(sent[0].sequence, firstSequence);
    EXPECT_EQ(sent[1].sequence, secondSequence);
    for (const auto& r : sent) server.answer(r);
    run();
    EXPECT_EQ(client->queuedWrites(), 0u);
    EXPECT_EQ(connected.back(), true);
    EXPECT_EQ(client->cache().server().valueAt({"users", "A", "currentBook"}), 43);
}

TEST_F(SyncClientStates, ARefusedTokenSignsTheReaderOutAndTakesBackItsWrites) {
    client->write(QueuedWrite::Kind::set, "users/A/currentVerse", 9);
    run();
    answerAll();
    ASSERT_EQ(client->cache().server().valueAt({"users", "A", "currentVerse"}), 9);
    server.close();
    run();
    client->write(QueuedWrite::Kind::set, "users/A/currentVerse", 10);
    run();
    ASSERT_EQ(visible("users/A/currentVerse"), 10);

    // Meanwhile the token was revoked elsewhere.
    server.open();
    run();
    auto sent = server.take();
    ASSERT_EQ(outline(sent), (std::vector<std::string>{"resume T-A", "set users/A/currentVerse"}));
    // The connection ends before the write's own refusal arrives.
    server.refuse(sent[0], kInvalidCredential);
    server.close();
    run();
    EXPECT_FALSE(client->currentUser()) << "signed out on this device";
    EXPECT_EQ(client->queuedWrites(), 0u) << "what was written under the refused token can never land";
    EXPECT_EQ(visible("users/A/currentVerse"), 9) << "the screens see the server's value again";

    // Nothing goes out under the refused token again, neither the old write nor a new one.
    server.open();
    client->write(QueuedWrite::Kind::set, "users/A/currentVerse", 11);
    run();
    EXPECT_TRUE(server.take().empty());
}

// However the server says that the session is over (its resume refused, or the event on a live
// connection), the device ends up in one state: signed out by the server, told so on the status
// line, and the writes of that session dropped and told as not saved.
TEST_F(SyncClientStates, ASessionEndedByTheServerLeavesOneStateHoweverItIsSaid) {
    enum class Said { resumeRefused, sessionEndedEvent };
    for (Said said : {Said::resumeRefused, Said::sessionEndedEvent}) {
        SCOPED_TRACE(said == Said::resumeRefused ? "resume refused" : "sessionEnded event");
        if (!client->currentUser()) {
            signIn("A");
            answerAll();
        }
        std::vector<std::string> refusedPaths;
        client->setRefusalListener([&](const std::string& path, const std::string&) { refusedPaths.push_back(path); });
        client->write(QueuedWrite::Kind::set, "users/A/currentVerse", 9);
        run();
        answerAll();
        server.close();
        run();
        client->write(QueuedWrite::Kind::set, "users/A/currentVerse", 10);
        run();
        server.open();
        run();
        auto sent = server.take();
        ASSERT_EQ(outline(sent), (std::vector<std::string>{"resume T-A", "set users/A/currentVerse"}));
        if (said == Said::resumeRefused) {
            server.refuse(sent[0], kInvalidCredential);
        } else {
            server.answer(sent[0]);
            server.sessionEnded();
        }
        run();
        EXPECT_FALSE(client->currentUser());
        EXPECT_TRUE(client->sessionEndedByServer());
        const platform::SyncStatus status = services::network::statusOf(*client, {}, 0);
        EXPECT_EQ(status.state, platform::SyncState::endedByServer);
        EXPECT_EQ(status.reason, platform::OfflineReason::sessionRefused);
        EXPECT_EQ(syncstatus::statusLineText(status), "Signed out by the server: sign in again");
        EXPECT_EQ(client->queuedWrites(), 0u);
        EXPECT_EQ(visible("users/A/currentVerse"), 9) << "the screens see the server's value again";
        EXPECT_EQ(refusedPaths, std::vector<std::string>{"users/A/currentVerse"}) << "told once as not saved";
        client->setRefusalListener({});
        // The session's own answer to the write, arriving late, changes nothing.
        server.answer(sent[1]);
        run();
        EXPECT_EQ(client->queuedWrites(), 0u);
        EXPECT_TRUE(server.take().empty()) << "nothing goes out under the ended session";
    }
}

// Signed out offline, then signed in as another reader: the first reader's writes go under the
// first reader's token, before the revocation of it, and the new reader's under the new token.
TEST_F(SyncClientStates, WritesQueuedBeforeAnOfflineSignOutGoUnderTheirOwnSessionBeforeTheNextReader) {
    server.close();
    run();
    client->write(QueuedWrite::Kind::set, "users/A/currentVerse", 7);
    EXPECT_FALSE(client->signOut());
    client->write(QueuedWrite::Kind::set, "users/A/currentVerse", 8);  // signed out: this device only
    run();
    EXPECT_EQ(client->queuedWrites(), 2u) << "the write and the revocation of its session";

    // The application restarts before the connection comes back.
    start();
    EXPECT_EQ(client->queuedWrites(), 2u);
    std::optional<platform::AuthError> error;
    client->signIn("B@example.org", "a long password", [&](const auto&, const auto& e) { error = e; });
    server.open();
    run();
    auto sent = server.take();
    ASSERT_EQ(outline(sent), (std::vector<std::string>{"resume T-A", "set users/A/currentVerse", "signOut",
                                                       "signIn B@example.org"}));
    EXPECT_EQ(sent[1].value, 7) << "the write made while signed in, not the one after";
    for (std::size_t i = 0; i + 1 < sent.size(); ++i) server.answer(sent[i]);
    server.answer(sent.back(), signedIn("T-B", "B", "B@example.org"));
    server.status(true);
    run();
    ASSERT_FALSE(error);
    EXPECT_EQ(client->currentUser()->uid, "B");
    EXPECT_EQ(client->queuedWrites(), 0u);

    client->write(QueuedWrite::Kind::set, "users/B/currentVerse", 1);
    run();
    EXPECT_EQ(outline(server.take()), (std::vector<std::string>{"set users/B/currentVerse"}))
        << "the connection is B's: no resume of A's token before B's write";
}

// Signed in as another reader while A's writes are still queued (offline): A's writes are not
// dropped and not sent under B's session; A's session is revoked after them.
TEST_F(SyncClientStates, SigningInAsAnotherReaderKeepsTheFormerReadersQueuedWritesUnderTheirSession) {
    server.close();
    run();
    client->write(QueuedWrite::Kind::set, "users/A/currentVerse", 7);
    std::optional<platform::AuthError> error;
    client->signIn("B@example.org", "a long password", [&](const auto&, const auto& e) { error = e; });
    server.open();
    run();
    auto sent = server.take();
    ASSERT_EQ(outline(sent), (std::vector<std::string>{"resume T-A", "set users/A/currentVerse", "signIn B@example.org"}));
    for (std::size_t i = 0; i + 1 < sent.size(); ++i) server.answer(sent[i]);
    server.answer(sent.back(), signedIn("T-B", "B", "B@example.org"));
    run();
    ASSERT_FALSE(error);
    sent = server.take();
    EXPECT_EQ(outline(sent), (std::vector<std::string>{"resume T-A", "signOut", "resume T-B"}))
        << "A's session is revoked, then the connection is B's again";
    for (const auto& r : sent) server.answer(r);
    run();
    EXPECT_EQ(client->queuedWrites(), 0u) << client->diagnostics();
    EXPECT_EQ(client->currentUser()->uid, "B");
}

// A reader who signs out offline and back in: the writes made before are delivered under the
// former token (still valid until its revocation, which follows them), not dropped.
TEST_F(SyncClientStates, TheSameReaderSigningBackInKeepsTheWritesOfTheFormerSession) {
    server.close();
    run();
    client->write(QueuedWrite::Kind::set, "users/A/currentVerse", 7);
    client->signOut();
    std::optional<platform::AuthError> error;
    client->signIn("A@example.org", "a long password", [&](const auto&, const auto& e) { error = e; });
    server.open();
    run();
    auto sent = server.take();
    ASSERT_EQ(outline(sent), (std::vector<std::string>{"resume T-A", "set users/A/currentVerse", "signOut",
                                                       "signIn A@example.org"}));
    for (std::size_t i = 0; i + 1 < sent.size(); ++i) server.answer(sent[i]);
    server.answer(sent.back(), signedIn("T-A2", "A", "A@example.org"));
    run();
    ASSERT_FALSE(error);
    EXPECT_EQ(client->queuedWrites(), 0u);
    EXPECT_EQ(client->cache().server().valueAt({"users", "A", "currentVerse"}), 7);
}

// A sign-in whose connection ends before the answer, or that never finds one, is a network
// error, never an answer of the server's.
TEST_F(SyncClientStates, ASignInWithoutAnAnswerIsANetworkError) {
    client->signOut();
    answerAll();
    std::vector<std::string> errors;
    auto record = [&](const auto& user, const auto& e) {
        EXPECT_FALSE(user);
        errors.push_back(e ? e->description : "");
    };
    client->signIn("A@example.org", "a long password", record);
    run();
    ASSERT_TRUE(findRequest(server.take(), Op::signIn));
    server.close();
    run();
    client->signIn("A@example.org", "a long password", record);  // offline: waits for a connection
    queue.advance(10.5);
    EXPECT_EQ(errors, (std::vector<std::string>{services::auth_errors::kNetworkError,
                                                services::auth_errors::kNetworkError}));
    EXPECT_FALSE(client->currentUser());
}

// "last saved" survives a restart that begins offline: the moment the device last had every
// change on the server is kept beside its cache, and a damaged mark is taken as none.
TEST_F(SyncClientStates, TheLastSavedMomentOutlivesARestartThatBeginsOffline) {
    const std::string mark = directory.path() + "/last-saved";
    queue.advance(600);
    auto status = std::make_unique<services::network::NetworkStatus>(client, queue, clock, mark);
    client->write(QueuedWrite::Kind::set, "users/A/currentVerse", 5);
    answerAll();
    ASSERT_EQ(status->status().state, platform::SyncState::saved);
    queue.advance(120);
    const double saved = clock.now();  // everything was on the server up to the moment it went
    server.close();
    run();
    ASSERT_EQ(status->status().state, platform::SyncState::offline);
    EXPECT_EQ(status->status().lastSaved, saved);

    // The application ends offline and starts again, still offline.
    status.reset();
    start();
    status = std::make_unique<services::network::NetworkStatus>(client, queue, clock, mark);
    EXPECT_EQ(status->status().lastSaved, saved);
    status.reset();

    for (const char* damaged : {"", "yesterday", "12 13", "-5", "nan"}) {
        std::ofstream(mark, std::ios::trunc) << damaged;
        services::network::NetworkStatus restarted(client, queue, clock, mark);
        EXPECT_EQ(restarted.status().lastSaved, std::nullopt) << damaged;
    }
}

}  // namespace
