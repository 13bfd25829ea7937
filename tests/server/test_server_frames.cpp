// Large request frames are prepared (decoded, their writes' nodes built) on the server's frame
// threads, not on its network thread: while one connection's large frame is being prepared,
// another reader's requests are answered, and the connection's own requests are still answered
// in the order they came. The server runs in this process behind an EventGate that holds up
// the preparation of large frames until the test lets it go, so that the order of events is
// fixed rather than timed.
#include <gtest/gtest.h>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "server_process.h"
#include "services/server/sync_server.h"
#include "test_client.h"

namespace {

using namespace lectio_test;
using namespace services::sync;
using platform::Value;

constexpr std::size_t kLarge = 16 << 10;  // the server's default for a frame-thread frame

// Notes the thread every request frame is prepared on, and holds up the preparation of large
// frames on the frame threads while told to.
class PreparationGate final : public services::server::EventGate {
public:
    void requestPrepared(std::size_t bytes) override {
        std::unique_lock lock(mutex_);
        const bool onNetworkThread = std::this_thread::get_id() == networkThread_;
        if (bytes >= kLarge) (onNetworkThread ? largeOnNetworkThread_ : largeOnFrameThreads_)++;
        changed_.notify_all();
        if (bytes >= kLarge && !onNetworkThread && holding_) {
            ++held_;
            changed_.notify_all();
            changed_.wait(lock, [&] { return !holding_; });
            --held_;
        }
    }

    void hold() {
        std::lock_guard lock(mutex_);
        holding_ = true;
    }
    void release() {
        std::lock_guard lock(mutex_);
        holding_ = false;
        changed_.notify_all();
    }
    // Waits until `count` large frames have been prepared or are being held, wherever that was
    // (false after 20 s).
    bool waitForLarge(int count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(20),
                                 [&] { return largeOnNetworkThread_ + largeOnFrameThreads_ >= count; });
    }
    int largeOnNetworkThread() {
        std::lock_guard lock(mutex_);
        return largeOnNetworkThread_;
    }
    int largeOnFrameThreads() {
        std::lock_guard lock(mutex_);
        return largeOnFrameThreads_;
    }
    int held() {
        std::lock_guard lock(mutex_);
        return held_;
    }

    void setNetworkThread(std::thread::id id) {
        std::lock_guard lock(mutex_);
        networkThread_ = id;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool holding_ = false;
    int held_ = 0;
    int largeOnNetworkThread_ = 0;
    int largeOnFrameThreads_ = 0;
    std::thread::id networkThread_;
};

// A SyncServer in this process on its own network thread, behind a PreparationGate.
class GatedServer {
public:
    GatedServer() {
        char pattern[] = "/tmp/lectio-outbox.XXXXXX";
        outbox_ = mkdtemp(pattern);
        services::server::ServerOptions options;
        options.port = 0;
        options.conninfo = testDatabase();
        options.passwordCost = services::embedded::PasswordHashCost::minimum;
        options.mail.outboxDirectory = outbox_;
        options.gate = &gate;
        server_ = std::make_unique<services::server::SyncServer>(io_, options);
        problem = server_->start();
        thread_ = std::thread([this] { io_.run(); });
        gate.setNetworkThread(thread_.get_id());
    }
    ~GatedServer() {
        gate.release();
        work_.reset();
        boost::asio::post(io_, [this] { io_.stop(); });
        thread_.join();
        server_.reset();
        std::error_code ec;
        std::filesystem::remove_all(outbox_, ec);
    }
    unsigned short port() const { return server_->port(); }

    PreparationGate gate;
    std::string problem;

private:
    boost::asio::io_context io_;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_{io_.get_executor()};
    std::string outbox_;
    std::unique_ptr<services::server::SyncServer> server_;
    std::thread thread_;
};

// An update of `count` list elements, all `value`: well over kLarge from 2,000 elements on.
Request listUpdate(const std::string& path, int count, int value) {
    Request update;
    update.op = Op::update;
    update.path = path;
    for (int i = 0; i < count; ++i) update.children[std::to_string(i)] = value;
    return update;
}

Value listOf(int count, int value) {
    Value list = Value::array();
    for (int i = 0; i < count; ++i) list.push_back(value);
    return list;
}

Request onceRequest(const std::string& path) {
    Request once;
    once.op = Op::once;
    once.path = path;
    return once;
}

class ServerFrames : public ::testing::Test {
protected:
    void SetUp() override {
        requireServices();
        ASSERT_EQ(server.problem, "");
        sender = std::make_unique<TestClient>(server.port());
        email = uniqueEmail("frames");
        auto created = sender->signUp(email);
        ASSERT_TRUE(created.ok) << created.error;
        user = "users/" + *created.uid;
        bystander = std::make_unique<TestClient>(server.port());
        auto other = bystander->signUp(uniqueEmail("bystander"));
        ASSERT_TRUE(other.ok) << other.error;
        otherUser = "users/" + *other.uid;
        ASSERT_TRUE(bystander->set(otherUser + "/currentVerse", 7).ok);
    }

    // The next answer on `client` (events are skipped).
    static std::optional<Response> nextAnswer(TestClient& client) {
        while (auto message = client.next(20))
            if (auto* response = std::get_if<Response>(&*message)) return *response;
        return std::nullopt;
    }

    GatedServer server;
    std::unique_ptr<TestClient> sender, bystander;
    std::string email, user, otherUser;
};

TEST_F(ServerFrames, AnotherReaderIsAnsweredWhileALargeFrameIsPrepared) {
    constexpr int kElements = 20000;  // about 200 KiB of update
    server.gate.hold();
    const auto update = sender->send(listUpdate(user + "/list", kElements, 1));
    const auto read = sender->send(onceRequest(user + "/list"));
    ASSERT_TRUE(server.gate.waitForLarge(1));
    EXPECT_EQ(server.gate.largeOnNetworkThread(), 0) << "the large frame was decoded on the network thread";
    ASSERT_EQ(server.gate.held(), 1);

    // The network thread is free: the other reader is answered while the frame is held.
    auto verse = bystander->once(otherUser + "/currentVerse");
    ASSERT_TRUE(verse.ok) << verse.error;
    EXPECT_EQ(verse.value, Value(7));
    // The sender's read, which came after its update, waits for it.
    EXPECT_FALSE(sender->next(0.2).has_value()) << "a request was answered before the one before it";

    server.gate.release();
    auto first = nextAnswer(*sender);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->re, update);
    EXPECT_TRUE(first->ok) << first->error;
    auto second = nextAnswer(*sender);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->re, read);
    EXPECT_EQ(second->value, listOf(kElements, 1)) << "the read saw the tree before the update";
}

// One connection's requests, large and small, sent without waiting: each is answered in the
// order sent, and each read sees every write sent before it.
TEST_F(ServerFrames, RequestsAreAnsweredInTheOrderSentWhateverTheirSize) {
    constexpr int kElements = 4000;
    const std::string list = user + "/list", verse = user + "/currentVerse";
    // A large frame that fails to decode but names its id, so it is answered with the reason.
    const std::string unknownOp = R"({"op":"fly","padding":")" + std::string(kLarge, 'x') + "\"";
    struct Step {
        const char* name;
        std::optional<Request> request;  // else the raw frame below, with an id put in
        std::string raw;
        bool ok;
        std::optional<Value> read;  // what a once answers
    };
    const std::vector<Step> steps = {
        {"large update to 1", listUpdate(list, kElements, 1), "", true, std::nullopt},
        {"small set", setRequest(verse, 3), "", true, std::nullopt},
        {"small read of the list", onceRequest(list), "", true, listOf(kElements, 1)},
        {"large update to 2", listUpdate(list, kElements, 2), "", true, std::nullopt},
        {"large frame that fails", std::nullopt, unknownOp, false, std::nullopt},
        {"small set again", setRequest(verse, 4), "", true, std::nullopt},
        {"large update to 2 again (unchanged)", listUpdate(list, kElements, 2), "", true, std::nullopt},
        {"small read of the list", onceRequest(list), "", true, listOf(kElements, 2)},
        {"small read of the verse", onceRequest(verse), "", true, Value(4)},
    };
    std::vector<std::uint64_t> ids;
    for (const auto& step : steps) {
        if (step.request) {
            ids.push_back(sender->send(*step.request));
        } else {
            ids.push_back(sender->takeId());
            sender->sendRaw(R"({"id":)" + std::to_string(ids.back()) + "," + step.raw.substr(1) + "}");
        }
    }
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(steps[i].name);
        auto answer = nextAnswer(*sender);
        ASSERT_TRUE(answer) << "closed with " << sender->closeCode().value_or(0) << " " << sender->closeReason();
        EXPECT_EQ(answer->re, ids[i]);
        EXPECT_EQ(answer->ok, steps[i].ok) << answer->error;
        if (steps[i].read) {
            EXPECT_EQ(answer->value, *steps[i].read);
        }
    }
    EXPECT_GE(server.gate.largeOnFrameThreads(), 4);
    EXPECT_EQ(server.gate.largeOnNetworkThread(), 0);
}

// A connection that goes while its frame is being prepared: the server goes on serving, and the
// write is either dropped with the connection or applied whole (the server may take the frame in
// before it hears of the close), never in part.
TEST_F(ServerFrames, AConnectionClosedWhileItsFrameIsPreparedLeavesTheServerWhole) {
    constexpr int kElements = 3000;
    server.gate.hold();
    sender->send(listUpdate(user + "/list", kElements, 1));
    ASSERT_TRUE(server.gate.waitForLarge(1));
    ASSERT_EQ(server.gate.held(), 1);
    sender.reset();
    auto verse = bystander->once(otherUser + "/currentVerse");
    EXPECT_TRUE(verse.ok) << verse.error;
    server.gate.release();
    ASSERT_TRUE(waitUntil([&] { return server.gate.held() == 0; }, 20));

    TestClient again(server.port());
    auto signedIn = again.signIn(email);
    ASSERT_TRUE(signedIn.ok) << signedIn.error;
    auto list = again.once(user + "/list");
    ASSERT_TRUE(list.ok) << list.error;
    EXPECT_TRUE(list.value == Value() || list.value == listOf(kElements, 1)) << list.value.value_or(Value("no value")).dump().substr(0, 200);
    auto after = bystander->once(otherUser + "/currentVerse");
    EXPECT_TRUE(after.ok) << after.error;
}

}  // namespace
