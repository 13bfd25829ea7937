// The network client against a real lectio-server on PostgreSQL: devices of one reader follow
// each other, another reader sees nothing, writes made offline land after reconnecting (also
// across a restart of the device), a server killed during a stream of writes loses none of
// them, and signing out revokes the session.
#include <gtest/gtest.h>

#include "network_device.h"
#include "server_process.h"  // tests/server: lectio-server on the test cluster
#include "services/auth_errors.h"
#include "services/sync/protocol.h"

namespace {

using platform::Value;

using network_test::Device;
using network_test::TemporaryDirectory;

using lectio_test::uniqueEmail;

class NetworkClient : public ::testing::Test {
protected:
    lectio_test::ServerProcess server;
    TemporaryDirectory data;
    std::string directoryOf(const std::string& device) { return data.path() + "/" + device; }
};

TEST_F(NetworkClient, DevicesOfOneReaderFollowEachOtherAndAnotherReaderSeesNothing) {
    Device a(server.url(), directoryOf("a"));
    Device b(server.url(), directoryOf("b"));
    Device c(server.url(), directoryOf("c"));
    const std::string email = uniqueEmail("reader");
    const std::string uid = a.signUpOrIn(email);
    ASSERT_FALSE(uid.empty()) << a.lastError;
    a.database().setValue("users/" + uid + "/currentBook", 1);
    ASSERT_TRUE(a.settle());

    ASSERT_EQ(b.signUpOrIn(email, /*signUp=*/false), uid);
    std::vector<Value> seenByB;
    b.database().observe("users/" + uid + "/currentVerse", [&](const Value& v) { seenByB.push_back(v); });
    // B also mirrors the whole record, as the reading screen does: the server sends it whole
    // once, then only what each write changed, and B's copy stays equal to the server's.
    Value recordOnB;
    b.database().observe("users/" + uid, [&](const Value& v) { recordOnB = v; });
    ASSERT_TRUE(b.settle());

    // Three moves on A reach B in order, with whole and floating-point numbers as written.
    for (int verse : {2, 3, 4}) a.database().setValue("users/" + uid + "/currentVerse", verse);
    a.database().setValue("users/" + uid + "/currentFontSize", 24.0);
    a.database().setValue("users/" + uid + "/highlights/43/3", "16");
    a.database().updateChildValues("users/" + uid + "/highlights/66", {{"\"\"", ""}});
    ASSERT_TRUE(a.settle());
    ASSERT_TRUE(b.waitFor([&] { return !seenByB.empty() && seenByB.back() == 4; }));
    EXPECT_EQ(seenByB, (std::vector<Value>{Value(), 2, 3, 4}));
    Value record = b.readOnce("users/" + uid);
    const Value onServer = a.readOnce("users/" + uid);  // A observes none of it: the server answers
    ASSERT_TRUE(b.waitFor([&] { return recordOnB == onServer; })) << recordOnB.dump() << "\n" << onServer.dump();
    EXPECT_TRUE(recordOnB["currentFontSize"].is_number_float());
    EXPECT_TRUE(record["currentFontSize"].is_number_float());
    EXPECT_TRUE(record["highlights"]["43"].is_object());
    EXPECT_EQ(record["highlights"]["66"], (Value{{"\"\"", ""}}));

    // A selection made on B comes back to A as a list.
    std::vector<Value> selectionOnA;
    a.database().observe("users/" + uid + "/selectedVerses", [&](const Value& v) { selectionOnA.push_back(v); });
    b.database().setValue("users/" + uid + "/selectedVerses", Value::array({"2", "5"}));
    ASSERT_TRUE(a.waitFor([&] { return !selectionOnA.empty() && selectionOnA.back().is_array(); }));
    EXPECT_EQ(selectionOnA.back(), Value::array({"2", "5"}));

    // Another reader can neither read nor observe nor change the first reader's record.
    const std::string other = c.signUpOrIn(uniqueEmail("other"));
    ASSERT_FALSE(other.empty()) << c.lastError;
    std::string cancelled;
    std::vector<Value> seenByC;
    c.database().observe(
        "users/" + uid, [&](const Value& v) { seenByC.push_back(v); },
        [&](const platform::DatabaseError& e) { cancelled = e.description; });
    c.database().setValue("users/" + uid + "/currentVerse", 99);
    ASSERT_TRUE(c.waitFor([&] { return !cancelled.empty() && c.sync().queuedWrites() == 0; }));
    EXPECT_EQ(cancelled, "Permission Denied");
    for (const Value& v : seenByC) EXPECT_FALSE(v.contains("currentFontSize")) << v.dump();
    ASSERT_TRUE(a.settle());
    EXPECT_EQ(a.readOnce("users/" + uid + "/currentVerse"), 4);
}

// The reading screen observes the whole record as a snapshot: deliveries hand out the cache's
// own nodes, so a part that did not change (a long history) is the same node, not a copy.
TEST_F(NetworkClient, ASnapshotObserverGetsTheCachesNodesAndNoUnchangedValue) {
    Device a(server.url(), directoryOf("a"));
    Device b(server.url(), directoryOf("b"));
    const std::string email = uniqueEmail("snapshots");
    const std::string uid = a.signUpOrIn(email);
    ASSERT_EQ(b.signUpOrIn(email, /*signUp=*/false), uid);
    const std::string record = "users/" + uid;
    Value history = Value::object();
    for (int i = 0; i < 100; ++i) history[std::to_string(1765000000 + i)] = "1.1.1";
    a.database().setValue(record + "/history", history);
    a.database().setValue(record + "/currentVerse", 1);
    ASSERT_TRUE(a.settle());

    std::vector<platform::Snapshot> seen;
    b.database().observeSnapshot(record, [&](const platform::Snapshot& s) { seen.push_back(s); });
    ASSERT_TRUE(b.waitFor([&] { return !seen.empty() && seen.back()["currentVerse"].number() == 1.0; }));
    const platform::SnapshotNode* historyNode = seen.back()["history"].node();
    ASSERT_NE(historyNode, nullptr);

    a.database().setValue(record + "/currentVerse", 2);
    ASSERT_TRUE(b.waitFor([&] { return seen.back()["currentVerse"].number() == 2.0; }));
    EXPECT_EQ(seen.back()["history"].node(), historyNode) << "the unchanged history is the same node";
    const std::size_t deliveries = seen.size();
    a.database().setValue(record + "/currentVerse", 2);
    ASSERT_TRUE(a.settle());
    ASSERT_TRUE(b.settle());
    EXPECT_EQ(seen.size(), deliveries) << "nothing for a value written again unchanged";
    EXPECT_EQ(seen.back().toValue(), a.readOnce(record));
}

TEST_F(NetworkClient, ConnectionStateFollowsTheSocketAndOfflineWritesLandInOrder) {
    Device a(server.url(), directoryOf("a"));
    Device b(server.url(), directoryOf("b"));
    const std::string email = uniqueEmail("reader");
    const std::string uid = a.signUpOrIn(email);
    ASSERT_EQ(b.signUpOrIn(email, /*signUp=*/false), uid);
    std::vector<Value> connection;
    a.database().observeConnectionState([&](const Value& v) { connection.push_back(v); });
    std::vector<Value> verses;
    a.database().observe("users/" + uid + "/currentVerse", [&](const Value& v) { verses.push_back(v); });
    ASSERT_TRUE(a.settle());
    ASSERT_TRUE(a.waitFor([&] { return !connection.empty() && connection.back() == true; }));

    server.kill9();
    ASSERT_TRUE(a.waitFor([&] { return connection.back() == false; }));
    // Offline, the writes show at once from the cache and wait in the queue.
    for (int verse = 1; verse <= 5; ++verse) a.database().setValue("users/" + uid + "/currentVerse", verse);
    a.database().setValue("users/" + uid + "/history/1765432100", "1.1.5");
    ASSERT_TRUE(a.waitFor([&] { return !verses.empty() && verses.back() == 5; }));
    EXPECT_EQ(verses, (std::vector<Value>{Value(), 1, 2, 3, 4, 5}));
    EXPECT_EQ(a.sync().queuedWrites(), 6u);

    // The device restarts while the server is still away: the queue is in its file.
    a.restart(server.url());
    EXPECT_EQ(a.sync().queuedWrites(), 6u);
    EXPECT_EQ(a.readOnce("users/" + uid + "/currentVerse"), 5) << "the cache answers offline";

    ASSERT_TRUE(server.restart());
    ASSERT_TRUE(a.settle(30)) << a.sync().lastConnectionProblem();
    EXPECT_EQ(a.sync().queuedWrites(), 0u);
    ASSERT_TRUE(b.settle(30));
    EXPECT_EQ(b.readOnce("users/" + uid + "/currentVerse"), 5);
    EXPECT_EQ(b.readOnce("users/" + uid + "/history"), (Value{{"1765432100", "1.1.5"}}));
    // The signed-in session survived the restart.
    ASSERT_TRUE(a.auth().currentUser());
    EXPECT_EQ(a.auth().currentUser()->uid, uid);

    // Restarted again with nothing queued, the device writes on: its writes are new to the
    // server, not taken for resends of those before the restart.
    a.restart(server.url());
    ASSERT_EQ(a.sync().queuedWrites(), 0u);
    a.database().setValue("users/" + uid + "/currentVerse", 6);
    ASSERT_TRUE(a.settle(30));
    ASSERT_TRUE(b.settle(30));
    EXPECT_EQ(b.readOnce("users/" + uid + "/currentVerse"), 6);
}

TEST_F(NetworkClient, AServerKilledDuringAStreamOfWritesLosesNoneAndCachesAgree) {
    Device a(server.url(), directoryOf("a"));
    Device b(server.url(), directoryOf("b"));
    const std::string email = uniqueEmail("reader");
    const std::string uid = a.signUpOrIn(email);
    ASSERT_EQ(b.signUpOrIn(email, /*signUp=*/false), uid);
    Value lastOnB;
    b.database().observe("users/" + uid, [&](const Value& v) { lastOnB = v; });
    a.database().observe("users/" + uid, [](const Value&) {});
    ASSERT_TRUE(a.settle());

    constexpr int kWrites = 300;
    for (int i = 0; i < kWrites; ++i) {
        a.database().setValue("users/" + uid + "/history/" + std::to_string(1765432100 + i), "1.1." + std::to_string(i));
        a.database().setValue("users/" + uid + "/currentVerse", i);
        if (i % 10 == 0) a.queue.runUntilIdle();
        if (i == kWrites / 3) server.kill9();
        if (i == 2 * kWrites / 3) ASSERT_TRUE(server.restart());
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    ASSERT_TRUE(a.settle(60)) << a.sync().lastConnectionProblem();
    ASSERT_TRUE(b.settle(60));
    ASSERT_TRUE(b.waitFor([&] { return lastOnB.value("currentVerse", -1) == kWrites - 1; }));

    // Every write is in the database (read by a device that has never seen the record), and
    // both devices' caches hold exactly what it holds.
    Device fresh(server.url(), directoryOf("fresh"));
    ASSERT_EQ(fresh.signUpOrIn(email, /*signUp=*/false), uid);
    const Value stored = fresh.readOnce("users/" + uid);
    ASSERT_TRUE(stored.contains("history"));
    EXPECT_EQ(stored["history"].size(), static_cast<std::size_t>(kWrites));
    EXPECT_EQ(stored["currentVerse"], kWrites - 1);
    EXPECT_EQ(lastOnB, stored);
    EXPECT_EQ(a.sync().cache().visible().valueAt({"users", uid}), stored);
    EXPECT_EQ(a.sync().cache().server().valueAt({"users", uid}), stored);
}

TEST_F(NetworkClient, SigningOutRevokesTheSessionEvenWhenMadeOffline) {
    Device a(server.url(), directoryOf("a"));
    const std::string email = uniqueEmail("reader");
    const std::string uid = a.signUpOrIn(email);
    ASSERT_TRUE(a.settle());
    // A copy of the device's file holds the same token, as a stolen copy would.
    a.clients = {};
    std::filesystem::copy(directoryOf("a"), directoryOf("copy"), std::filesystem::copy_options::recursive);
    a.start(server.url());
    ASSERT_TRUE(a.settle());

    server.kill9();
    ASSERT_TRUE(a.waitFor([&] { return !a.sync().isConnected(); }));
    EXPECT_FALSE(a.auth().signOut());
    EXPECT_FALSE(a.auth().currentUser());
    ASSERT_TRUE(server.restart());
    ASSERT_TRUE(a.settle(30));

    // The copy starts with the remembered session and writes at once; the server refuses the
    // revoked token, the copy is signed out and its write never lands. The reader is told both:
    // the status says so, and the write is told as refused, once.
    Device copy(server.url(), directoryOf("copy"));
    ASSERT_TRUE(copy.auth().currentUser());
    std::vector<platform::RefusedChange> refused;
    copy.clients.status->observeRefusals([&](const auto& told) { refused.insert(refused.end(), told.begin(), told.end()); });
    copy.database().setValue("users/" + uid + "/currentVerse", 77);
    ASSERT_TRUE(copy.waitFor([&] { return !copy.auth().currentUser() && copy.sync().queuedWrites() == 0; }));
    EXPECT_NE(copy.readOnce("users/" + uid + "/currentVerse"), 77) << "the refused write is taken back";
    ASSERT_TRUE(copy.waitFor([&] { return !refused.empty(); }));
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].path, "users/" + uid + "/currentVerse");
    EXPECT_EQ(refused[0].reason, services::network::kSessionEndedBeforeSent);
    EXPECT_EQ(copy.clients.status->status().state, platform::SyncState::endedByServer);

    Device check(server.url(), directoryOf("check"));
    ASSERT_EQ(check.signUpOrIn(email, /*signUp=*/false), uid) << check.lastError;
    EXPECT_EQ(check.readOnce("users/" + uid + "/currentVerse"), Value());
}

TEST_F(NetworkClient, ADeviceWhoseSessionEndsElsewhereIsSignedOutAtOnce) {
    Device a(server.url(), directoryOf("a"));
    const std::string email = uniqueEmail("reader");
    const std::string uid = a.signUpOrIn(email);
    ASSERT_TRUE(a.settle());
    // A copy of the device's file holds the same token and is online with it.
    a.clients = {};
    std::filesystem::copy(directoryOf("a"), directoryOf("copy"), std::filesystem::copy_options::recursive);
    a.start(server.url());
    Device copy(server.url(), directoryOf("copy"));
    std::string cancelled;
    copy.database().observe(
        "users/" + uid, [](const Value&) {}, [&](const platform::DatabaseError& e) { cancelled = e.description; });
    ASSERT_TRUE(copy.settle());
    ASSERT_TRUE(a.settle());
    ASSERT_TRUE(copy.auth().currentUser());

    EXPECT_FALSE(a.auth().signOut());
    // The copy makes no request of its own: the server tells it.
    EXPECT_TRUE(copy.waitFor([&] { return !copy.auth().currentUser(); })) << "signed out";
    EXPECT_TRUE(copy.waitFor([&] { return !cancelled.empty(); }));
    EXPECT_EQ(cancelled, services::sync::kInvalidCredential);
}

// What the reader is told: where the changes are, as the connection comes and goes, and each
// change the server refuses, once.
TEST_F(NetworkClient, TheStatusFollowsTheConnectionTheQueueAndRefusals) {
    using platform::SyncState;
    Device a(server.url(), directoryOf("a"));
    platform::SyncStatusSource& status = *a.clients.status;
    std::vector<platform::SyncStatus> told;
    status.observeStatus([&](const platform::SyncStatus& s) { told.push_back(s); });
    std::vector<platform::RefusedChange> refused;
    status.observeRefusals([&](const auto& r) { refused.insert(refused.end(), r.begin(), r.end()); });
    ASSERT_TRUE(a.waitFor([&] { return !told.empty(); }));
    EXPECT_EQ(told.back().state, SyncState::signedOut);
    EXPECT_EQ(told.back().host, "127.0.0.1");

    const std::string uid = a.signUpOrIn(uniqueEmail("reader"));
    ASSERT_FALSE(uid.empty()) << a.lastError;
    ASSERT_TRUE(a.settle());
    ASSERT_TRUE(a.waitFor([&] { return told.back().state == SyncState::saved; }));
    const double savedAt = a.clock.now();

    server.kill9();
    ASSERT_TRUE(a.waitFor([&] { return told.back().state == SyncState::offline; }));
    EXPECT_EQ(told.back().reason, platform::OfflineReason::noNetwork);
    EXPECT_EQ(told.back().lastSaved, savedAt);
    a.queue.advance(60);  // a minute offline: the time of the last save stays
    a.database().updateChildValues("users/" + uid, {{"currentBook", 2}, {"currentChapter", 1}, {"currentVerse", 1}});
    a.database().setValue("users/" + uid + "/history/1765432100", "2.1.1");
    a.database().setValue("users/" + uid + "/highlights/2/1", "3");
    ASSERT_TRUE(a.waitFor([&] { return told.back().waiting == 3; }));
    EXPECT_EQ(told.back().state, SyncState::offline);
    const std::string record = "users/" + uid;
    EXPECT_EQ(told.back().waitingPaths,
              (std::vector<std::string>{record + "/currentBook", record + "/currentChapter", record + "/currentVerse",
                                        record + "/history", record + "/highlights"}))
        << "an update names the children it changes";
    EXPECT_EQ(told.back().lastSaved, savedAt);

    ASSERT_TRUE(server.restart());
    ASSERT_TRUE(a.settle(30)) << a.sync().lastConnectionProblem();
    ASSERT_TRUE(a.waitFor([&] { return told.back().state == SyncState::saved; }));
    EXPECT_EQ(told.back().waiting, 0u);
    EXPECT_TRUE(refused.empty());

    // Outside the reader's record: refused, dropped from the queue, told once.
    a.database().setValue("elsewhere/x", 1);
    a.database().setValue("users/not-" + uid + "/night", true);
    ASSERT_TRUE(a.waitFor([&] { return refused.size() == 2 && a.sync().queuedWrites() == 0; }));
    EXPECT_EQ(refused[0].path, "elsewhere/x");
    EXPECT_EQ(refused[0].reason, "Permission Denied");
    EXPECT_EQ(refused[1].path, "users/not-" + uid + "/night");
    a.waitFor([] { return false; }, 0.2);
    EXPECT_EQ(refused.size(), 2u) << "each refusal is told once";
    EXPECT_EQ(status.status().state, SyncState::saved);
}

// A write whose frame is over the server's size limit makes the server close the connection
// (1009) instead of answering. The device drops it once, tells the reader it was not saved, and
// goes on syncing: it is not sent again on every reconnection.
TEST_F(NetworkClient, AWriteOverTheServersFrameLimitIsToldNotSavedAndNotSentAgain) {
    Device a(server.url(), directoryOf("a"));
    std::vector<platform::RefusedChange> refused;
    a.clients.status->observeRefusals([&](const auto& r) { refused.insert(refused.end(), r.begin(), r.end()); });
    const std::string uid = a.signUpOrIn(uniqueEmail("large"));
    ASSERT_FALSE(uid.empty()) << a.lastError;
    const std::string record = "users/" + uid;
    a.database().setValue(record + "/currentVerse", 1);
    ASSERT_TRUE(a.settle());

    a.database().setValue(record + "/notes", std::string((1 << 20) + 1000, 'n'));  // over the default 1 MiB
    a.database().setValue(record + "/currentVerse", 2);
    ASSERT_TRUE(a.waitFor([&] { return !refused.empty() && a.sync().queuedWrites() == 0; }))
        << a.sync().diagnostics();
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].path, record + "/notes");
    EXPECT_EQ(refused[0].reason, services::network::kTooLargeForServer);
    ASSERT_TRUE(a.settle());
    EXPECT_EQ(a.readOnce(record + "/currentVerse"), 2) << "the write after it landed";
    EXPECT_EQ(a.readOnce(record + "/notes"), Value());
    a.waitFor([] { return false; }, 0.5);
    EXPECT_EQ(refused.size(), 1u) << "told once";
    EXPECT_TRUE(a.sync().isSettled());
}

TEST_F(NetworkClient, AccountErrorsAreTheServersTextsAndOfflineTheNetworkError) {
    Device a(server.url(), directoryOf("a"));
    const std::string email = uniqueEmail("reader");
    ASSERT_FALSE(a.signUpOrIn(email).empty());
    a.auth().signOut();
    std::string error;
    bool answered = false;
    a.auth().signIn(email, "wrong-password", [&](const auto&, const auto& e) {
        error = e ? e->description : "";
        answered = true;
    });
    ASSERT_TRUE(a.waitFor([&] { return answered; }));
    EXPECT_EQ(error, services::auth_errors::kWrongPassword);

    server.kill9();
    ASSERT_TRUE(a.waitFor([&] { return !a.sync().isConnected(); }));
    answered = false;
    a.auth().signIn(email, "secret1", [&](const auto&, const auto& e) {
        error = e ? e->description : "";
        answered = true;
    });
    a.queue.advance(10);  // the wait for a connection runs on the device's clock
    ASSERT_TRUE(a.waitFor([&] { return answered; }));
    EXPECT_EQ(error, services::auth_errors::kNetworkError);
}

}  // namespace
