// How the embedded database delivers: asynchronously through each device's main queue, in the
// order of the writes, nothing for unchanged values, never after an observation or a client is
// gone, and only after the write is saved.
#include <fstream>

#include "service_test_support.h"
#include "services/embedded/embedded_store.h"
#include "services/tree/storable.h"

namespace {

using platform::Value;
using services_test::Deliveries;
using services_test::ServicesFixture;

// Tests how the embedded database client delivers changes, using ServicesFixture for the database,
// services, queue, clock, reopen and read. An observation first posts the current value, null when
// the path is absent, to the device's main queue, then posts one delivery for each write that
// changes the observed value, in write order and holding the value as it was after that write.
// Writes collect in a pending batch in the shared store, which is committed before any delivery
// runs and committed at once when it reaches kMaxBatch. Removed observations and destroyed clients
// get nothing more, even for deliveries already posted, and the store refuses and counts writes it
// cannot keep.
class DatabaseDelivery : public ServicesFixture {};

TEST_F(DatabaseDelivery, ObserveDeliversTheCurrentValueAsynchronouslyThenEveryChange) {
    database->setValue("users/u/night", false);
    Deliveries night;
    Deliveries missing;
    database->observe("users/u/night", night.handler());
    database->observe("users/u/nothing", missing.handler());
    // observe never delivers synchronously, even when the value is already known.
    EXPECT_TRUE(night.values.empty());
    queue.runUntilIdle();
    EXPECT_EQ(night.values, std::vector<Value>{false});
    // An absent path delivers a null Value rather than nothing.
    EXPECT_EQ(missing.values, std::vector<Value>{Value()});

    database->setValue("users/u/night", true);
    EXPECT_EQ(night.values.size(), 1u);  // never inside the write
    queue.runUntilIdle();
    EXPECT_EQ(night.values, (std::vector<Value>{false, true}));
}

TEST_F(DatabaseDelivery, DeliveriesFollowTheWritesWithTheValueAsItWasThen) {
    Deliveries record;
    Deliveries chapter;
    database->observe("users/u", record.handler());
    database->observe("users/u/currentChapter", chapter.handler());
    queue.runUntilIdle();

    database->setValue("users/u/currentBook", 2);
    database->setValue("users/u/currentChapter", 3);
    database->setValue("users/u/currentVerse", 4);
    queue.runUntilIdle();

    // Four deliveries: the initial null plus one per write. Each holds the record as it was just
    // after its own write: values[2] has currentBook and currentChapter but no currentVerse, even
    // though all three writes were made before the queue ran.
    ASSERT_EQ(record.values.size(), 4u);
    EXPECT_EQ(record.values[1].dump(), R"({"currentBook":2})");
    EXPECT_EQ(record.values[2].dump(), R"({"currentBook":2,"currentChapter":3})");
    EXPECT_EQ(record.values[3].dump(), R"({"currentBook":2,"currentChapter":3,"currentVerse":4})");
    // The chapter observer hears only the write under its own path; the book and verse writes
    // leave its value unchanged.
    EXPECT_EQ(chapter.values, (std::vector<Value>{Value(), 3}));
}

TEST_F(DatabaseDelivery, ObserversOfDifferentPathsHearWritesInWriteOrder) {
    std::vector<std::string> heard;
    database->observe("a", [&](const Value& v) { heard.push_back("a=" + v.dump()); });
    database->observe("b", [&](const Value& v) { heard.push_back("b=" + v.dump()); });
    queue.runUntilIdle();
    // This drops the two initial null deliveries, so only the writes are compared.
    heard.clear();
    database->setValue("b", 1);
    database->setValue("a", 1);
    database->setValue("b", 2);
    queue.runUntilIdle();
    // Delivery order follows the writes across paths rather than grouping them by observer.
    EXPECT_EQ(heard, (std::vector<std::string>{"b=1", "a=1", "b=2"}));
}

TEST_F(DatabaseDelivery, UnchangedValuesDeliverNothing) {
    database->setValue("users/u", Value::parse(R"({"night":false,"selectedVerses":["x"],"size":18})"));
    Deliveries record;
    database->observe("users/u", record.handler());
    queue.runUntilIdle();
    ASSERT_EQ(record.values.size(), 1u);

    // Each of these writes leaves the record equal to what it was: the same scalar, the same array
    // element, an equal array, an update with the current values, and removing a key that is
    // absent.
    database->setValue("users/u/night", false);
    database->setValue("users/u/selectedVerses/0", "x");
    database->setValue("users/u/selectedVerses", Value::array({"x"}));
    database->updateChildValues("users/u", {{"night", false}, {"size", 18}});
    database->removeValue("users/u/absent");
    queue.runUntilIdle();
    EXPECT_EQ(record.values.size(), 1u);

    // 18.0 is a floating-point number and 18 is an integer, so the record counts as changed.
    database->setValue("users/u/size", 18.0);  // a different kind of number is a change
    queue.runUntilIdle();
    EXPECT_EQ(record.values.size(), 2u);
}

TEST_F(DatabaseDelivery, AnObserverThatWritesBackWhatItReadComesToRest) {
    // The profile screen's observer writes `night` back on every delivery.
    database->setValue("users/u/night", true);
    int deliveries = 0;
    database->observe("users/u", [&](const Value& record) {
        ++deliveries;
        // record.value("night", false) reads the key, with false if it is missing, so the observer
        // writes back the value it just received.
        database->setValue("users/u/night", record.value("night", false));
    });
    queue.runUntilIdle();
    // The write-back leaves night unchanged and posts nothing, so the loop stops after one
    // delivery and the queue drains.
    EXPECT_EQ(deliveries, 1);
    EXPECT_FALSE(queue.hasPendingBlocks());

    database->setValue("users/u/username", "n");
    queue.runUntilIdle();
    // The username change delivers once; the night write-back inside that delivery again changes
    // nothing.
    EXPECT_EQ(deliveries, 2);
    EXPECT_FALSE(queue.hasPendingBlocks());
}

TEST_F(DatabaseDelivery, WritesOfOneDeviceReachTheObserversOfAnother) {
    platform::headless::VirtualMainQueue otherQueue(clock);
    // The second client posts to its own queue, so each queue has to be run for its own observers
    // to hear anything.
    auto otherDevice = services->makeDatabaseClient(otherQueue);
    Deliveries heardHere;
    Deliveries heardThere;
    database->observe("users/u/currentBook", heardHere.handler());
    otherDevice->observe("users/u/currentBook", heardThere.handler());
    queue.runUntilIdle();
    otherQueue.runUntilIdle();

    otherDevice->setValue("users/u/currentBook", 43);
    queue.runUntilIdle();
    otherQueue.runUntilIdle();
    EXPECT_EQ(heardHere.values, (std::vector<Value>{Value(), 43}));
    EXPECT_EQ(heardThere.values, (std::vector<Value>{Value(), 43}));
}

TEST_F(DatabaseDelivery, RemovedObservationsHearNothingMore) {
    Deliveries removedEarly;
    Deliveries removedLater;
    Deliveries kept;
    auto early = database->observe("x", removedEarly.handler());
    auto later = database->observe("x", removedLater.handler());
    database->observe("x", kept.handler());
    // observe returns a non-zero handle, distinct for each observation, which removeObserver
    // takes.
    EXPECT_NE(early, 0u);
    EXPECT_NE(early, later);
    database->removeObserver(early);  // before even the first delivery ran
    queue.runUntilIdle();

    database->setValue("x", 1);
    database->removeObserver(later);  // with a delivery already posted
    queue.runUntilIdle();
    EXPECT_TRUE(removedEarly.values.empty());
    // The later observation got its initial null before removal but not the change that was
    // already posted.
    EXPECT_EQ(removedLater.values, std::vector<Value>{Value()});
    EXPECT_EQ(kept.values, (std::vector<Value>{Value(), 1}));

    // A handler may remove its own observation.
    int calls = 0;
    platform::ObservationHandle self = 0;
    // self is assigned before the handler can run, because observe only posts. The first run (x is
    // already 2 by then) removes the observation, so the posted change and the write of 3 reach
    // nobody, leaving calls at 1.
    self = database->observe("x", [&](const Value&) {
        ++calls;
        database->removeObserver(self);
    });
    database->setValue("x", 2);
    queue.runUntilIdle();
    database->setValue("x", 3);
    queue.runUntilIdle();
    EXPECT_EQ(calls, 1);
}

TEST_F(DatabaseDelivery, NothingReachesADestroyedClientsHandlers) {
    platform::headless::VirtualMainQueue otherQueue(clock);
    auto otherDevice = services->makeDatabaseClient(otherQueue);
    auto alive = std::make_shared<int>(0);
    std::weak_ptr<int> watch = alive;
    int calls = 0;
    // The handler holds only a weak_ptr, so it can tell whether it runs after alive was reset.
    auto handler = [&calls, watch](const Value&) {
        ++calls;
        EXPECT_FALSE(watch.expired());
    };
    otherDevice->observe("x", handler);
    otherDevice->observeSingleEvent("x", handler);
    otherDevice->readNewestChild("x", [&](const platform::NewestChild&) { ++calls; });
    otherDevice->observeConnectionState(handler);
    database->setValue("x", 1);
    // The client is destroyed while its initial value, single event, newest child, connection
    // state and the change to 1 are still waiting on otherQueue; none of them may run.
    otherDevice.reset();
    alive.reset();
    otherQueue.runUntilIdle();
    queue.runUntilIdle();
    // A write after destruction must post nothing to the destroyed client's queue.
    database->setValue("x", 2);
    otherQueue.runUntilIdle();
    EXPECT_EQ(calls, 0);
}

// The embedded file could keep these, PostgreSQL could not: both stores refuse them alike, at
// write time, with lectio-server's answer, and nothing of them is saved.
TEST_F(DatabaseDelivery, WritesThatNoStoreCanKeepAreRefusedWithTheServersAnswer) {
    auto& store = services->store();
    // The length argument keeps the embedded NUL; building from a plain C string would stop at it.
    const std::string nul("before\0after", 12);
    Value deep = 1;  // seven levels of 250-byte keys: 2,266 bytes of path in all
    // Each pass wraps the previous value in an object whose single key is 250 copies of one
    // letter, 'a' through 'g', which gives seven levels.
    for (char c = 'a'; c < 'h'; ++c) deep = Value{{std::string(250, c), deep}};
    struct Case {
        std::function<void()> write;
        std::string answer;
    };
    const std::vector<Case> cases = {
        {[&] { database->setValue("users/u/note", nul); }, services::tree::kNulRefused},
        {[&] { database->setValue("users/u/notes", Value{{"a", 1}, {nul, 2}}); }, services::tree::kNulRefused},
        {[&] { database->updateChildValues("users/u", {{nul, 1}}); }, services::tree::kNulRefused},
        {[&] { database->setValue("users/u/" + nul, 1); }, services::tree::kNulRefused},
        {[&] { database->setValue("users/u/long", Value{{std::string(257, 'k'), 1}}); }, services::tree::kKeyTooLong},
        {[&] { database->setValue("users/u/" + std::string(250, 'p') + "/" + std::string(250, 'q'), deep); },
         services::tree::kPathTooLong},
    };
    // refusedWrites goes up by one for each case, and lastRefusal holds the answer for the latest
    // case. The cases put a NUL in a value, in a nested key, in an update key and in the path,
    // then use a 257-character key and an over-long path.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        cases[i].write();
        EXPECT_EQ(store.refusedWrites(), i + 1);
        EXPECT_EQ(store.lastRefusal(), cases[i].answer) << "case " << i;
    }
    database->setValue("users/u/kept", "yes");
    queue.runUntilIdle();
    // reopen reloads the store from its file, so read shows only what was actually saved.
    reopen();
    EXPECT_EQ(read("users/u"), (Value{{"kept", "yes"}})) << "nothing of the refused writes was saved";
}

TEST_F(DatabaseDelivery, PathsWithAnEmptyKeyAreRefused) {
    auto& store = services->store();
    // An empty key between two slashes is refused for set, update and remove, and a key containing
    // a slash is refused too. All four are counted, and the root stays null.
    database->setValue("users//night", true);
    database->updateChildValues("users//x", {{"a", 1}});
    database->removeValue("users//x");
    database->setValue("users/u/x", {{"bad/key", 1}});
    EXPECT_EQ(store.refusedWrites(), 4u);
    EXPECT_TRUE(store.tree().valueAt({}).is_null());

    std::vector<std::string> cancels;
    Deliveries values;
    // The third argument is a cancel handler. A path the store refuses gets no values; its cancel
    // handler is called later on the queue with a description naming the path.
    database->observe("users//x", values.handler(), [&](const platform::DatabaseError& e) { cancels.push_back(e.description); });
    database->observeSingleEvent("users//y", values.handler(), [&](const platform::DatabaseError& e) { cancels.push_back(e.description); });
    auto removedFirst = database->observe("users//z", values.handler(), [&](const platform::DatabaseError& e) { cancels.push_back(e.description); });
    // An observation removed before the queue runs hears neither a value nor a cancel, so only two
    // cancels arrive.
    database->removeObserver(removedFirst);
    EXPECT_TRUE(cancels.empty());
    queue.runUntilIdle();
    EXPECT_TRUE(values.values.empty());
    ASSERT_EQ(cancels.size(), 2u);
    EXPECT_NE(cancels[0].find("users//x"), std::string::npos);
    EXPECT_NE(cancels[1].find("users//y"), std::string::npos);
}

TEST_F(DatabaseDelivery, ConnectionStateIsTrueForAnOpenStore) {
    Deliveries connection;
    database->observeConnectionState(connection.handler());
    EXPECT_TRUE(connection.values.empty());
    queue.runUntilIdle();
    EXPECT_EQ(connection.values, std::vector<Value>{true});
}

// The store path lies below a regular file, so opening the store fails. The services report a
// problem and are not connected, but the client still keeps and delivers values in memory.
TEST(DatabaseWithoutStore, UnopenableDirectoryMeansDisconnectedButWorkingInMemory) {
    services_test::TemporaryDirectory directory;
    const std::string notADirectory = directory.path() + "/file";
    std::ofstream(notADirectory) << "in the way";
    platform::headless::VirtualClock clock;
    platform::headless::VirtualMainQueue queue(clock);
    auto services = services_test::openServices(notADirectory + "/data");
    EXPECT_FALSE(services->isConnected());
    EXPECT_FALSE(services->problem().empty());

    auto database = services->makeDatabaseClient(queue);
    Deliveries connection;
    Deliveries value;
    database->observeConnectionState(connection.handler());
    database->observe("users/u/night", value.handler());
    database->setValue("users/u/night", true);
    queue.runUntilIdle();
    EXPECT_EQ(connection.values, std::vector<Value>{false});
    EXPECT_EQ(value.values, (std::vector<Value>{Value(), true}));
}

TEST_F(DatabaseDelivery, WritesAreSavedInOneBatchBeforeAnyoneHearsOfThem) {
    auto& store = services->store();
    std::vector<std::size_t> pendingAtDelivery;
    // Each delivery records how many writes were still waiting to be committed when it ran.
    database->observe("n", [&](const Value&) { pendingAtDelivery.push_back(store.pendingWrites()); });
    queue.runUntilIdle();
    for (int i = 1; i <= 100; ++i) database->setValue("n", i);
    database->setValue("other", 1);
    // 101 writes are waiting: 100 to n and 1 to other.
    EXPECT_EQ(store.pendingWrites(), 101u);
    queue.runUntilIdle();
    // 101 deliveries: the initial one from the earlier runUntilIdle and 100 changes. The write to
    // other does not touch n, and each delivery saw 0 pending, so the batch was committed first.
    ASSERT_EQ(pendingAtDelivery.size(), 101u);
    for (auto pending : pendingAtDelivery) EXPECT_EQ(pending, 0u);

    // A batch that grows too large is committed without waiting for the queue.
    for (std::size_t i = 0; i < services::embedded::EmbeddedStore::kMaxBatch; ++i)
        database->setValue("bulk/" + std::to_string(i), static_cast<int>(i));
    // Reaching kMaxBatch committed the batch during the writes, before the queue ran.
    EXPECT_EQ(store.pendingWrites(), 0u);
    queue.runUntilIdle();
}

TEST_F(DatabaseDelivery, ADeliveryOnAnotherDevicesQueueAlsoWaitsForTheSave) {
    platform::headless::VirtualMainQueue otherQueue(clock);
    auto otherDevice = services->makeDatabaseClient(otherQueue);
    auto& store = services->store();
    std::vector<std::size_t> pendingAtDelivery;
    otherDevice->observe("n", [&](const Value&) { pendingAtDelivery.push_back(store.pendingWrites()); });
    otherQueue.runUntilIdle();
    database->setValue("n", 1);  // this device's queue, with the batch's flush block, never runs
    otherQueue.runUntilIdle();
    // Both deliveries on the other device saw 0 pending, so the commit does not depend on the
    // writing device's queue.
    EXPECT_EQ(pendingAtDelivery, (std::vector<std::size_t>{0, 0}));
}

TEST_F(DatabaseDelivery, OnceReadsAndNewestChildAnswerAsynchronously) {
    database->setValue("h/1", "1.1.1");
    bool once = false;
    bool newest = false;
    // A once-read and a newest-child read each answer once, asynchronously, with the value at that
    // time; "1" is the only child, so it is the newest.
    database->observeSingleEvent("h", [&](const Value& v) {
        once = true;
        EXPECT_EQ(v.dump(), R"({"1":"1.1.1"})");
    });
    database->readNewestChild("h", [&](const platform::NewestChild& n) {
        newest = true;
        EXPECT_EQ(n.key, "1");
    });
    EXPECT_FALSE(once || newest);
    queue.runUntilIdle();
    EXPECT_TRUE(once && newest);
    // If the once-read heard this write, its check on the dump would fail.
    database->setValue("h/2", "2.2.2");
    queue.runUntilIdle();  // a once-read hears nothing more
}

}  // namespace
