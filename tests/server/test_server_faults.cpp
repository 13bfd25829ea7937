// Faults lectio-server survives: a kill -9 during a stream of writes (every acknowledged write
// is stored), PostgreSQL restarted under load (clients are told, the server recovers by
// itself), and several server processes on one database (writes accepted by one reach the
// observers of another, and their records agree).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "server_process.h"
#include "services/server/pg_connection.h"
#include "services/auth_errors.h"
#include "test_client.h"

namespace {

using namespace lectio_test;
using namespace services::sync;
using platform::Value;

// Sends `count` writes of users/U/stream/k<i> without waiting, then collects the indexes whose
// writes were acknowledged until `stop` has run (after `stopAfter` acknowledgements) and the
// connection has ended.
std::set<int> streamWrites(TestClient& client, const std::string& user, int count, std::size_t stopAfter,
                           const std::function<void()>& stop) {
    std::map<std::uint64_t, int> indexOf;
    for (int i = 0; i < count; ++i) indexOf[client.send(setRequest(user + "/stream/k" + std::to_string(i), i))] = i;
    std::set<int> acknowledged;
    bool stopped = false;
    while (true) {
        auto message = client.next(stopped ? 5 : 30);
        if (!message) break;
        if (auto* response = std::get_if<Response>(&*message); response && response->ok && indexOf.count(response->re))
            acknowledged.insert(indexOf[response->re]);
        if (!stopped && acknowledged.size() >= stopAfter) {
            stop();
            stopped = true;
        }
    }
    if (!stopped) stop();
    return acknowledged;
}

TEST(ServerFaults, EveryAcknowledgedWriteSurvivesAKill9) {
    ServerProcess server;
    const std::string email = uniqueEmail("kill");
    std::string user;
    std::set<int> acknowledged;
    {
        TestClient client(server.port());
        auto created = client.signUp(email);
        ASSERT_TRUE(created.ok);
        user = "users/" + *created.uid;
        acknowledged = streamWrites(client, user, 3000, 200, [&] { server.kill9(); });
    }
    ASSERT_GE(acknowledged.size(), 200u);
    ASSERT_LT(acknowledged.size(), 3000u) << "the kill came in the middle of the stream";
    ASSERT_TRUE(server.restart());
    TestClient after(server.port());
    ASSERT_TRUE(after.signIn(email).ok);
    const Value stored = after.once(user + "/stream").value.value_or(Value());
    std::size_t missing = 0;
    for (int i : acknowledged)
        if (!stored.is_object() || !stored.contains("k" + std::to_string(i)) || stored["k" + std::to_string(i)] != i)
            ++missing;
    EXPECT_EQ(missing, 0u) << "of " << acknowledged.size() << " acknowledged writes";
}

TEST(ServerFaults, PostgresRestartedUnderLoadIsReportedAndRecoveredFrom) {
    const char* cluster = std::getenv("LECTIO_TEST_PG_CLUSTER");
    ASSERT_TRUE(cluster && *cluster) << "with_services.sh names the test cluster";
    ServerProcess server;
    const std::string email = uniqueEmail("restart");
    TestClient writer(server.port());
    auto created = writer.signUp(email);
    ASSERT_TRUE(created.ok);
    const std::string user = "users/" + *created.uid;
    TestClient watcher(server.port());
    ASSERT_TRUE(watcher.signIn(email).ok);
    watcher.observe(user + "/stream");
    ASSERT_TRUE(watcher.nextEvent());

    // A first stream, every write acknowledged: the watcher hears it.
    constexpr int kStored = 200, kWrites = 3000;
    std::map<std::uint64_t, int> indexOf;
    std::set<int> acknowledged;
    auto sendStream = [&](int from, int to) {
        for (int i = from; i < to; ++i) indexOf[writer.send(setRequest(user + "/stream/k" + std::to_string(i), i))] = i;
    };
    auto collect = [&](const ServerMessage& message) {
        if (auto* response = std::get_if<Response>(&message); response && response->ok && indexOf.count(response->re))
            acknowledged.insert(indexOf[response->re]);
    };
    sendStream(0, kStored);
    while (acknowledged.size() < kStored) {
        auto message = writer.next(30);
        if (!message) break;
        collect(*message);
    }
    ASSERT_EQ(acknowledged.size(), std::size_t{kStored});

    // The rest is under way when PostgreSQL restarts: another transaction holds the record's
    // version row, which a commit locks first, so one commit waits and the writes after it are
    // applied in the server's memory only.
    services::server::PgConnection holder(testDatabase());
    ASSERT_TRUE(holder.isOpen()) << holder.problem();
    ASSERT_TRUE(holder.exec("BEGIN").ok);
    ASSERT_TRUE(holder.exec("SELECT version FROM record_version WHERE uid = $1 FOR UPDATE", {*created.uid}).ok);
    const auto holderPid = holder.exec("SELECT pg_backend_pid()");
    ASSERT_TRUE(holderPid.ok && !holderPid.rows.empty());
    sendStream(kStored, kWrites);
    EXPECT_TRUE(waitUntil(
        [&] {
            auto waiting = holder.exec("SELECT count(*) FROM pg_stat_activity WHERE $1 = ANY(pg_blocking_pids(pid))",
                                       {holderPid.rows[0][0]});
            return waiting.ok && !waiting.rows.empty() && waiting.rows[0][0] != "0";
        },
        20))
        << "a commit waits for the record";
    const std::string restart = std::string("pg_ctlcluster ") + cluster + " restart -m fast >/dev/null 2>&1";
    ASSERT_EQ(std::system(restart.c_str()), 0);
    while (auto message = writer.next(5)) collect(*message);

    // The watcher hears that the database is gone, and the connection ends with "try again later".
    // Every value it heard before had been stored: deliveries wait for the commit.
    bool toldDisconnected = false;
    std::map<std::string, Value> heard;  // key below stream -> the last value heard
    const std::string streamPrefix = user + "/stream/";
    while (auto event = watcher.nextEvent(10)) {
        if (event->kind == Event::Kind::status && !event->connected) toldDisconnected = true;
        if (event->kind != Event::Kind::value) continue;
        if (event->changes) {
            for (const auto& change : *event->changes)
                if (change.path.starts_with(streamPrefix)) heard[change.path.substr(streamPrefix.size())] = change.value;
        } else if (event->value.is_object()) {
            for (const auto& [key, value] : event->value.items()) heard[key] = value;
        }
    }
    EXPECT_TRUE(toldDisconnected);
    EXPECT_FALSE(heard.empty()) << "the watcher heard the writes stored before the restart";
    EXPECT_TRUE(watcher.waitForClose());
    EXPECT_EQ(watcher.closeCode(), 1013);

    // The same server process serves again once PostgreSQL is back.
    std::unique_ptr<TestClient> again;
    for (int attempt = 0; attempt < 100; ++attempt) {
        again = std::make_unique<TestClient>(server.port());
        if (again->firstStatus()) break;
        usleep(200000);
    }
    ASSERT_TRUE(again && again->firstStatus()) << "the server reconnected to its database by itself";
    Request resume;
    resume.op = Op::resume;
    resume.token = *created.token;
    ASSERT_TRUE(again->call(resume).ok);
    const Value stored = again->once(user + "/stream").value.value_or(Value());
    std::size_t missing = 0;
    for (int i : acknowledged)
        if (!stored.is_object() || !stored.contains("k" + std::to_string(i))) ++missing;
    EXPECT_EQ(missing, 0u) << "of " << acknowledged.size() << " acknowledged writes";
    std::size_t heardButNotStored = 0;
    for (const auto& [key, value] : heard)
        if (!stored.is_object() || !stored.contains(key) || stored[key] != value) ++heardButNotStored;
    EXPECT_EQ(heardButNotStored, 0u) << "of " << heard.size() << " values the watcher heard";
    EXPECT_TRUE(again->set(user + "/afterRestart", true).ok);
}

// PostgreSQL ends every connection when it restarts, the accounts' connections too, while they
// wait for work. The first account requests after it must find a connection made again, on
// every account thread (the hashing ones for sign-in, the quick one for resume and reset mail).
TEST(ServerFaults, AccountRequestsRightAfterAPostgresRestartSucceed) {
    const char* cluster = std::getenv("LECTIO_TEST_PG_CLUSTER");
    ASSERT_TRUE(cluster && *cluster) << "with_services.sh names the test cluster";
    ServerProcess server({"--account-threads", "2"});
    const std::string email = uniqueEmail("accounts-restart");
    auto created = TestClient(server.port()).signUp(email);
    ASSERT_TRUE(created.ok && created.token) << created.error;

    const std::string restart = std::string("pg_ctlcluster ") + cluster + " restart -m fast >/dev/null 2>&1";
    ASSERT_EQ(std::system(restart.c_str()), 0);
    std::unique_ptr<TestClient> client;
    for (int attempt = 0; attempt < 100; ++attempt) {
        client = std::make_unique<TestClient>(server.port());
        if (client->firstStatus()) break;
        usleep(200000);
    }
    ASSERT_TRUE(client && client->firstStatus()) << "the server has its database again";

    Request resume;
    resume.op = Op::resume;
    resume.token = *created.token;
    const Response resumed = client->call(resume);
    EXPECT_TRUE(resumed.ok) << resumed.error;
    Request reset;
    reset.op = Op::sendPasswordReset;
    reset.email = email;
    const Response mailed = client->call(reset);
    EXPECT_TRUE(mailed.ok) << mailed.error;
    // Sign-ins at once, so that both hashing threads take one.
    std::vector<std::unique_ptr<TestClient>> readers;
    std::vector<std::uint64_t> ids;
    for (int i = 0; i < 4; ++i) {
        readers.push_back(std::make_unique<TestClient>(server.port()));
        Request signIn;
        signIn.op = Op::signIn;
        signIn.email = email;
        signIn.password = "secret-password";
        ids.push_back(readers.back()->send(signIn));
    }
    for (std::size_t i = 0; i < readers.size(); ++i) {
        std::optional<Response> answer;
        while (auto message = readers[i]->next(30)) {
            if (auto* r = std::get_if<Response>(&*message); r && r->re == ids[i]) {
                answer = *r;
                break;
            }
        }
        ASSERT_TRUE(answer) << "sign-in " << i;
        EXPECT_TRUE(answer->ok) << "sign-in " << i << ": " << answer->error;
    }
}

TEST(ServerFaults, FailedSignInsOnEveryServerProcessCountTowardsOneBlock) {
    ServerProcess first;
    ServerProcess second;
    const std::string email = uniqueEmail("guessed");
    TestClient onFirst(first.port()), onSecond(second.port());
    ASSERT_TRUE(onFirst.signUp(email).ok);
    // Five wrong passwords spread over the two processes: neither saw five on its own.
    for (TestClient* client : {&onFirst, &onSecond, &onFirst, &onSecond, &onFirst})
        EXPECT_EQ(client->signIn(email, "wrong-password").error, services::auth_errors::kWrongPassword);
    EXPECT_EQ(onSecond.signIn(email).error, services::auth_errors::kTooManyRequests);
    EXPECT_EQ(onFirst.signIn(email).error, services::auth_errors::kTooManyRequests);
    // Another address is not held up by the block.
    const std::string other = uniqueEmail("unrelated");
    ASSERT_TRUE(onSecond.signUp(other).ok);
    EXPECT_TRUE(onFirst.signIn(other).ok);
}

// A client resends what was unanswered when its connection ended. A resend of a write that was
// applied must not undo what another device wrote since: on the process that applied it, on
// another process, and on one that loads the record from the database afterwards.
TEST(ServerFaults, AWriteResentAfterALostAnswerIsNotAppliedAgain) {
    ServerProcess first;
    ServerProcess second;
    const std::string email = uniqueEmail("resend");
    TestClient deviceA(first.port());
    auto created = deviceA.signUp(email);
    ASSERT_TRUE(created.ok);
    const std::string user = "users/" + *created.uid;
    TestClient deviceB(second.port());
    ASSERT_TRUE(deviceB.signIn(email).ok);
    deviceB.observe(user + "/selectedVerses");
    ASSERT_TRUE(deviceB.nextEvent());

    auto written = [&](const Value& value, const std::string& writer, std::uint64_t sequence) {
        Request r = setRequest(user + "/selectedVerses", value);
        r.writer = writer;
        r.sequence = sequence;
        return r;
    };
    const Value cleared = Value::array({"x"}), chosen = Value::array({"2", "4"});
    ASSERT_TRUE(deviceA.call(written(cleared, "device-a", 5)).ok);
    ASSERT_TRUE(deviceB.nextEvent());  // A's write has reached the second process
    ASSERT_TRUE(deviceB.call(written(chosen, "device-b", 1)).ok);
    ASSERT_TRUE(deviceB.nextEvent());

    // A's answer was lost: A resends, to its process and to the other one.
    EXPECT_TRUE(deviceA.call(written(cleared, "device-a", 5)).ok) << "a resend is answered";
    ASSERT_TRUE(waitUntil([&] { return deviceA.once(user + "/selectedVerses").value == chosen; }, 20))
        << "B's write reaches the first process";
    EXPECT_TRUE(deviceA.call(written(cleared, "device-a", 5)).ok);
    EXPECT_TRUE(deviceA.call(written(cleared, "device-a", 4)).ok) << "an older write of the writer too";
    TestClient deviceAAgain(second.port());
    ASSERT_TRUE(deviceAAgain.signIn(email).ok);
    EXPECT_TRUE(deviceAAgain.call(written(cleared, "device-a", 5)).ok);
    EXPECT_EQ(*deviceA.once(user + "/selectedVerses").value, chosen);
    EXPECT_EQ(*deviceAAgain.once(user + "/selectedVerses").value, chosen);
    EXPECT_FALSE(deviceB.nextEvent(0.5)) << "B heard nothing undo its write";

    // A process that loads the record from the database knows the writer's sequence too.
    ServerProcess third;
    TestClient fresh(third.port());
    ASSERT_TRUE(fresh.signIn(email).ok);
    EXPECT_TRUE(fresh.call(written(cleared, "device-a", 5)).ok);
    EXPECT_EQ(*fresh.once(user + "/selectedVerses").value, chosen);
    // The writer's next write, and the same name on another reader's record, are applied.
    ASSERT_TRUE(fresh.call(written(cleared, "device-a", 6)).ok);
    EXPECT_EQ(*fresh.once(user + "/selectedVerses").value, cleared);
    TestClient other(third.port());
    auto otherReader = other.signUp(uniqueEmail("resend-other"));
    ASSERT_TRUE(otherReader.ok);
    Request elsewhere = setRequest("users/" + *otherReader.uid + "/selectedVerses", chosen);
    elsewhere.writer = "device-a";
    elsewhere.sequence = 1;
    ASSERT_TRUE(other.call(elsewhere).ok);
    EXPECT_EQ(*other.once("users/" + *otherReader.uid + "/selectedVerses").value, chosen);
}

TEST(ServerFaults, TwoServerProcessesShareWritesThroughTheDatabase) {
    ServerProcess first;
    ServerProcess second;
    const std::string email = uniqueEmail("scale");
    TestClient onFirst(first.port());
    auto created = onFirst.signUp(email);
    ASSERT_TRUE(created.ok);
    const std::string user = "users/" + *created.uid;
    TestClient onSecond(second.port());
    ASSERT_TRUE(onSecond.signIn(email).ok);
    const auto sub = onSecond.observe(user + "/currentVerse");
    ASSERT_TRUE(onSecond.nextEvent());

    for (int verse = 1; verse <= 30; ++verse) ASSERT_TRUE(onFirst.set(user + "/currentVerse", verse).ok);
    std::vector<Value> heard;
    while (heard.size() < 30) {
        auto event = onSecond.nextEvent(10);
        if (!event) break;
        if (event->sub == sub) heard.push_back(event->value);
    }
    std::vector<Value> expected;
    for (int verse = 1; verse <= 30; ++verse) expected.push_back(verse);
    EXPECT_EQ(heard, expected) << "every write, in commit order, on the other process";

    // Both processes write to the record at once; afterwards both hold what the database holds.
    for (int i = 0; i < 200; ++i) {
        onFirst.send(setRequest(user + "/a/" + std::to_string(i), i));
        onSecond.send(setRequest(user + "/b/" + std::to_string(i), i));
        onFirst.send(setRequest(user + "/same", i));
        onSecond.send(setRequest(user + "/same", -i));
    }
    Request readBack;
    readBack.op = Op::once;
    readBack.path = user;
    // Each connection's read follows its own writes: each process has applied all of them.
    const Value fromFirst = onFirst.call(readBack).value.value_or(Value());
    const Value fromSecond = onSecond.call(readBack).value.value_or(Value());
    ASSERT_TRUE(fromFirst.is_object() && fromSecond.is_object());
    EXPECT_EQ(fromFirst["a"].size(), 200u);
    EXPECT_EQ(fromSecond["b"].size(), 200u);
    // Once the last announcements have reached the other process, both hold the same record.
    Value settledFirst, settledSecond;
    EXPECT_TRUE(waitUntil(
        [&] {
            settledFirst = onFirst.call(readBack).value.value_or(Value());
            settledSecond = onSecond.call(readBack).value.value_or(Value());
            return settledFirst == settledSecond;
        },
        20))
        << "first: " << settledFirst.dump() << "\nsecond: " << settledSecond.dump();
    EXPECT_EQ(settledFirst["a"].size(), 200u);
    EXPECT_EQ(settledFirst["b"].size(), 200u);
    ServerProcess third;
    TestClient fresh(third.port());
    ASSERT_TRUE(fresh.signIn(email).ok);
    EXPECT_EQ(fresh.call(readBack).value.value_or(Value()), settledFirst) << "and that is what is stored";
}

}  // namespace
