// Two server processes on one database, with the events of one of them put in a chosen order:
// a record's load held until another process's announcement has arrived, and an announcement
// lost so that the next one shows a gap in the record's versions. The near server runs in this
// process behind an EventGate; the far one is a lectio-server process.
#include <gtest/gtest.h>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

#include "server_process.h"
#include "services/server/sync_server.h"
#include "test_client.h"

namespace {

using namespace lectio_test;
using namespace services::sync;
using platform::Value;

// Holds record loads and announcements for one reader as told; the held steps run on the
// network thread when released.
class HoldingGate final : public services::server::EventGate {
public:
    explicit HoldingGate(boost::asio::io_context& io) : io_(io) {}

    void recordRead(const std::string& uid, std::function<void()> apply) override {
        {
            std::lock_guard lock(mutex_);
            if (uid == reader && holdLoads) {
                heldLoads_.push_back(std::move(apply));
                changed_.notify_all();
                return;
            }
        }
        apply();
    }
    void announcementHeard(const std::string& uid, std::function<void()> take) override {
        {
            std::lock_guard lock(mutex_);
            if (uid == reader) {
                ++heard_;
                changed_.notify_all();
                if (dropAnnouncements > 0) {
                    --dropAnnouncements;
                    return;
                }
            }
        }
        take();
    }

    // Waits until `count` loads are held (or announcements heard); false after 20 s.
    bool waitForHeldLoads(std::size_t count) { return waitFor([&] { return heldLoads_.size() >= count; }); }
    bool waitForAnnouncements(int count) { return waitFor([&] { return heard_ >= count; }); }
    void releaseLoads() {
        std::vector<std::function<void()>> loads;
        {
            std::lock_guard lock(mutex_);
            holdLoads = false;
            loads.swap(heldLoads_);
        }
        for (auto& load : loads) boost::asio::post(io_, std::move(load));
    }

    // Set before the reader's record is first used (the steps come from the network thread).
    void follow(const std::string& uid) {
        std::lock_guard lock(mutex_);
        reader = uid;
    }
    void holdTheLoads() {
        std::lock_guard lock(mutex_);
        holdLoads = true;
    }
    void dropNextAnnouncements(int count) {
        std::lock_guard lock(mutex_);
        dropAnnouncements = count;
    }

private:
    std::string reader;
    bool holdLoads = false;
    int dropAnnouncements = 0;
    bool waitFor(const std::function<bool()>& done) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(20), done);
    }
    boost::asio::io_context& io_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::function<void()>> heldLoads_;
    int heard_ = 0;
};

// A SyncServer in this process on its own network thread.
class NearServer {
public:
    NearServer() : gate(io_) {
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
    }
    ~NearServer() {
        work_.reset();
        boost::asio::post(io_, [this] { io_.stop(); });
        thread_.join();
        server_.reset();
        std::error_code ec;
        std::filesystem::remove_all(outbox_, ec);
    }
    unsigned short port() const { return server_->port(); }

    std::string problem;

private:
    boost::asio::io_context io_;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_{io_.get_executor()};

public:
    HoldingGate gate;

private:
    std::string outbox_;
    std::unique_ptr<services::server::SyncServer> server_;
    std::thread thread_;
};

// The value events of `sub` until one satisfies `wanted`; the last one heard.
Value waitForValue(TestClient& client, std::uint64_t sub, const std::string& observed,
                   const std::function<bool(const Value&)>& wanted) {
    Value current;
    while (auto event = client.nextEvent(20)) {
        if (event->kind != Event::Kind::value || event->sub != sub) continue;
        if (event->changes) {
            for (const auto& change : *event->changes) {
                const std::string key = change.path.substr(observed.size() + 1);
                if (change.value.is_null()) {
                    if (current.is_object()) current.erase(key);
                }
                else current[key] = change.value;
            }
        } else {
            current = event->value;
        }
        if (wanted(current)) break;
    }
    return current;
}

class ServerEventOrder : public ::testing::Test {
protected:
    void SetUp() override {
        requireServices();
        ASSERT_EQ(near.problem, "");
        far = std::make_unique<TestClient>(farServer.port());
        auto created = far->signUp(uniqueEmail("order"));
        ASSERT_TRUE(created.ok);
        email = *created.email;
        user = "users/" + *created.uid;
        near.gate.follow(*created.uid);
    }

    NearServer near;
    ServerProcess farServer;
    std::unique_ptr<TestClient> far;
    std::string email, user;
};

TEST_F(ServerEventOrder, AnAnnouncementHeardWhileTheRecordLoadsIsAppliedAfterTheLoad) {
    near.gate.holdTheLoads();
    TestClient reader(near.port());
    ASSERT_TRUE(reader.signIn(email).ok);
    const auto sub = reader.send([&] {
        Request observe;
        observe.op = Op::observe;
        observe.path = user;
        return observe;
    }());
    // The record's state is read (without the writes below) and held before it is taken in.
    ASSERT_TRUE(near.gate.waitForHeldLoads(1));
    ASSERT_TRUE(far->set(user + "/a", 1).ok);
    ASSERT_TRUE(far->set(user + "/b", 2).ok);
    ASSERT_TRUE(near.gate.waitForAnnouncements(2)) << "both announcements arrive while the load is held";
    near.gate.releaseLoads();

    const Value heard = waitForValue(reader, sub, user, [](const Value& v) { return v.contains("b"); });
    EXPECT_EQ(heard, (Value{{"a", 1}, {"b", 2}})) << "the load, then what was announced meanwhile";
    EXPECT_EQ(reader.once(user).value, heard);
    // And the record goes on from there: the next announcement is applied in place.
    ASSERT_TRUE(far->set(user + "/c", 3).ok);
    EXPECT_EQ(waitForValue(reader, sub, user, [](const Value& v) { return v.contains("c"); })["c"], 3);
}

TEST_F(ServerEventOrder, AGapInTheAnnouncedVersionsLoadsTheRecordAgain) {
    TestClient reader(near.port());
    ASSERT_TRUE(reader.signIn(email).ok);
    Request observe;
    observe.op = Op::observe;
    observe.path = user;
    const auto sub = reader.send(observe);
    ASSERT_EQ(waitForValue(reader, sub, user, [](const Value&) { return true; }), Value()) << "a new reader's record";

    // The first write's announcement is lost on the way; the second's shows the gap.
    near.gate.dropNextAnnouncements(1);
    ASSERT_TRUE(far->set(user + "/a", 1).ok);
    ASSERT_TRUE(near.gate.waitForAnnouncements(1));
    ASSERT_TRUE(far->set(user + "/b", 2).ok);
    const Value heard = waitForValue(reader, sub, user, [](const Value& v) { return v.contains("b"); });
    EXPECT_EQ(heard, (Value{{"a", 1}, {"b", 2}})) << "the missed write is read from the database";
    EXPECT_EQ(reader.once(user).value, heard);
}

}  // namespace
