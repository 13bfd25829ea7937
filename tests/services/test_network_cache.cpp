// The network client's parts that need no server: server addresses (ws:// only for this
// computer), the cache that lays unanswered writes over the server's values, and the device's
// file (queued writes and the session across restarts).
#include <sqlite3.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "service_test_support.h"
#include "services/network/client_file.h"
#include "services/network/local_cache.h"
#include "services/network/server_address.h"
#include "services/tree/tree_builder.h"

namespace {

using platform::Value;
using services::network::ClientFile;
using services::network::LocalCache;
using services::network::QueuedWrite;

// Tests the parts of the network client that work without a server. parseServerAddress normalises
// an address, filling in port 443 for wss and the path /v1 and lowering the scheme and host, or
// refuses it with a problem. LocalCache keeps the server's tree and the queued writes not yet
// answered, and its visible tree lays those writes over the server tree. serverValue and settle
// return the row changes the device's file has to save. ClientFile is a SQLite file for each
// server holding the queued writes, the writer's name and next sequence, the session and the
// cached server values, and only one process can hold it open at a time.
struct AddressCase {
    const char* text;
    const char* written;  // the address as understood, or "" when refused
};

class ServerAddresses : public ::testing::TestWithParam<AddressCase> {};

TEST_P(ServerAddresses, AreUnderstoodOrRefusedWithAReason) {
    const auto reading = services::network::parseServerAddress(GetParam().text);
    // An empty expected text means the address must be refused.
    if (*GetParam().written == '\0') {
        EXPECT_FALSE(reading.address) << reading.address->text();
        EXPECT_FALSE(reading.problem.empty());
    } else {
        ASSERT_TRUE(reading.address) << reading.problem;
        EXPECT_EQ(reading.address->text(), GetParam().written);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ServerAddresses,
    ::testing::Values(AddressCase{"wss://sync.example.org", "wss://sync.example.org:443/v1"},
                      AddressCase{"WSS://Sync.Example.org:8443/lectio/v1", "wss://sync.example.org:8443/lectio/v1"},
                      AddressCase{"ws://localhost:9000", "ws://localhost:9000/v1"},
                      AddressCase{"ws://127.0.0.5:9000/v1", "ws://127.0.0.5:9000/v1"},
                      AddressCase{"ws://[::1]:9000", "ws://[::1]:9000/v1"},
                      AddressCase{"wss://[2001:db8::1]", "wss://[2001:db8::1]:443/v1"},
                      // Plain WebSocket beyond this computer would carry passwords in the clear.
                      AddressCase{"ws://sync.example.org", ""}, AddressCase{"ws://192.168.1.10:9000", ""},
                      AddressCase{"ws://[2001:db8::1]:9000", ""}, AddressCase{"https://sync.example.org", ""},
                      AddressCase{"sync.example.org", ""}, AddressCase{"wss://sync.example.org:0", ""},
                      AddressCase{"wss://sync.example.org:70000", ""}, AddressCase{"wss://user@sync.example.org", ""},
                      AddressCase{"wss://", ""}, AddressCase{"wss://exa mple.org", ""},
                      AddressCase{"wss://example.org/a b", ""}, AddressCase{"wss://[::1", ""}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

// Builds a queued write with a fixed token "t". The value defaults to null, which is what remove
// and signOut rows use.
QueuedWrite queued(std::int64_t sequence, QueuedWrite::Kind kind, std::string path, Value value = nullptr) {
    QueuedWrite w;
    w.sequence = sequence;
    w.token = "t";
    w.kind = kind;
    w.path = std::move(path);
    w.value = std::move(value);
    return w;
}

Value visibleAt(const LocalCache& cache, const std::string& path) {
    // parsePath's result is dereferenced, so only paths that parse may be passed.
    return cache.visible().valueAt(*services::tree::parsePath(path));
}

TEST(NetworkCache, UnansweredWritesStayOverOlderServerValuesUntilSettled) {
    LocalCache cache;
    // load with nullptr and two empty lists starts with no server tree, no known paths and no
    // queued writes.
    cache.load(nullptr, {}, {});
    cache.serverValue({"users", "u"}, {{"currentVerse", 4}, {"night", false}});
    cache.write(queued(1, QueuedWrite::Kind::set, "users/u/currentVerse", 5), true);
    cache.write(queued(2, QueuedWrite::Kind::set, "users/u/currentVerse", 6), true);

    // The server's value from before these writes does not take them back.
    auto change = cache.serverValue({"users", "u"}, {{"currentVerse", 4}, {"night", true}});
    // currentVerse shows 6, the latest write, over the server's 4, while night shows the server's
    // new true.
    EXPECT_EQ(visibleAt(cache, "users/u"), (Value{{"currentVerse", 6}, {"night", true}}));
    // night changed on screen, so the change lists visible paths.
    EXPECT_FALSE(change.visible.empty());

    // The server answers the first write before it sends the value it made: the answer alone
    // must not show the older value again, and the echo that follows changes nothing.
    auto answered = cache.settle(1, /*accepted=*/true);
    // It still shows 6 because write 2 is pending over the server tree, which now holds 5 from the
    // accepted write.
    EXPECT_EQ(visibleAt(cache, "users/u/currentVerse"), 6);
    EXPECT_EQ(cache.server().valueAt({"users", "u", "currentVerse"}), 5);
    EXPECT_EQ(answered.rows.size(), 1u);
    // The echo of 5 matches the server tree already, so it produces no rows to save.
    EXPECT_TRUE(cache.serverValue({"users", "u"}, {{"currentVerse", 5}, {"night", true}}).rows.empty());
    // A write the server refuses disappears again.
    cache.settle(2, /*accepted=*/false);
    // With write 2 refused and dropped, the visible value falls back to the server's 5.
    EXPECT_EQ(visibleAt(cache, "users/u/currentVerse"), 5);
    EXPECT_TRUE(cache.pending().empty());
}

TEST(NetworkCache, AWriteAboveAServerValueIsLaidAgainWithTheWritesAfterIt) {
    LocalCache cache;
    cache.load(nullptr, {}, {});
    cache.write(queued(1, QueuedWrite::Kind::set, "users/u/selectedVerses", Value::array({"1", "2"})), true);
    cache.write(queued(2, QueuedWrite::Kind::update, "users/u", {{"night", true}}), true);
    cache.write(queued(3, QueuedWrite::Kind::set, "users/u/selectedVerses/0", "x"), true);
    // The server's ["7"] is covered by write 1, then write 2 adds night and write 3 replaces
    // element 0, which gives ["x","2"].
    cache.serverValue({"users", "u", "selectedVerses"}, Value::array({"7"}));
    EXPECT_EQ(visibleAt(cache, "users/u"), (Value{{"night", true}, {"selectedVerses", Value::array({"x", "2"})}}));
    // Setting the path ".../0" keeps the list a list rather than turning it into an object with
    // key "0".
    EXPECT_EQ(visibleAt(cache, "users/u/selectedVerses").type(), Value::value_t::array);
}

TEST(NetworkCache, AnsweredWritesBecomeTheServersValue) {
    LocalCache cache;
    cache.load(nullptr, {}, {});
    cache.write(queued(1, QueuedWrite::Kind::set, "users/u/history/1765432100", "43.3.16"), true);
    // An accepted write moves into the server tree even before any echo arrives.
    cache.settle(1, /*accepted=*/true);
    EXPECT_EQ(cache.server().valueAt({"users", "u", "history", "1765432100"}), "43.3.16");
    EXPECT_EQ(visibleAt(cache, "users/u/history/1765432100"), "43.3.16");
}

TEST(NetworkCache, ServerValuesChangeOnlyTheRowsThatDifferAndKeepKinds) {
    LocalCache cache;
    cache.load(nullptr, {}, {});
    Value record = {{"currentFontSize", 18}, {"highlights", {{"43", {{"3", "16"}, {"\"\"", ""}}}}}};
    for (int i = 0; i < 200; ++i) record["history"][std::to_string(1765432100 + i)] = "1.1.1";
    auto first = cache.serverValue({"users", "u"}, record);
    // The first value for an unknown path is newlyKnown and gives at least one row per leaf, which
    // is more than the 200 history entries.
    EXPECT_TRUE(first.newlyKnown);
    EXPECT_GT(first.rows.size(), 200u);

    record["currentFontSize"] = 18.0;
    record["history"].erase("1765432100");
    auto second = cache.serverValue({"users", "u"}, record);
    EXPECT_FALSE(second.newlyKnown);
    // One row rewritten (18 became 18.0) and one deleted, not the whole record.
    std::vector<std::string> rows;
    for (const auto& row : second.rows) {
        using Kind = services::embedded::RowChange::Kind;
        // Labels each row for comparison; the third kind is a delete of everything below a path.
        const char* kind = row.kind == Kind::put ? "put " : row.kind == Kind::deleteRow ? "delete " : "delete below ";
        rows.push_back(kind + row.path + (row.kind == Kind::put ? " " + row.type : ""));
    }
    // Sorted, because only the set of rows is checked, not their order.
    std::sort(rows.begin(), rows.end());
    // Only the re-typed currentFontSize and the erased history key produce rows. A floating-point
    // value is stored with the type "real".
    EXPECT_EQ(rows, (std::vector<std::string>{"delete users/u/history/1765432100", "put users/u/currentFontSize real"}));
    EXPECT_TRUE(cache.server().valueAt({"users", "u", "currentFontSize"}).is_number_float());
    // Decimal keys stay a keyed map.
    EXPECT_TRUE(visibleAt(cache, "users/u/highlights/43").is_object());
    // Everything below users/u is known once users/u has been received, while users/v is not.
    EXPECT_TRUE(cache.isKnown({"users", "u", "history"}));
    EXPECT_FALSE(cache.isKnown({"users", "v"}));
}

TEST(NetworkCache, SameJsonTellsWholeFromFloatingPointNumbersAndListsFromMaps) {
    using services::network::sameJson;
    // Signed and unsigned 1 count as the same, but integer and floating-point numbers do not, nor
    // does a list and a map with key "0", even when nested.
    EXPECT_TRUE(sameJson(Value{{"a", 1}}, Value{{"a", 1u}}));
    EXPECT_FALSE(sameJson(Value(18), Value(18.0)));
    EXPECT_FALSE(sameJson(Value::array({"x"}), Value{{"0", "x"}}));
    EXPECT_FALSE(sameJson(Value{{"a", Value::array({1, 2})}}, Value{{"a", Value::array({1, 2.0})}}));
    EXPECT_TRUE(sameJson(Value{{"a", Value::array({1, "2"})}}, Value{{"a", Value::array({1, "2"})}}));
}

TEST(NetworkClientFile, KeepsQueuedWritesInOrderAndTheSessionAcrossRestarts) {
    services_test::TemporaryDirectory directory;
    // Each host and port gets its own file path inside the directory.
    const std::string path = services::network::clientFilePath(directory.path(), "sync.example.org", "443");
    std::string error;
    {
        auto file = ClientFile::open(path, error);
        ASSERT_TRUE(file) << error;
        ASSERT_TRUE(file->append(queued(3, QueuedWrite::Kind::set, "users/u/currentFontSize", 24.0)));
        ASSERT_TRUE(file->append(queued(4, QueuedWrite::Kind::update, "users/u/highlights/66", {{"\"\"", ""}})));
        ASSERT_TRUE(file->append(queued(5, QueuedWrite::Kind::remove, "users/u/history")));
        ASSERT_TRUE(file->append(queued(6, QueuedWrite::Kind::signOut, "")));
        // Removing write 4 leaves 3, 5 and 6; removing 6 later leaves 3 and 5.
        ASSERT_TRUE(file->removeWrite(4));
        ASSERT_TRUE(file->saveSession(services::network::Session{"token", "uid", "reader@example.com"}));

        // One process at a time: a second one would replay the same writes.
        std::string second;
        // A second open while the first is held fails and reports that the file is in use.
        EXPECT_FALSE(ClientFile::open(path, second));
        EXPECT_NE(second.find("in use"), std::string::npos) << second;
    }
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    // Masking with 077 keeps the group and other permission bits, which must all be clear.
    EXPECT_EQ(info.st_mode & 077, 0u) << "the session token must be readable by its owner only";

    auto file = ClientFile::open(path, error);
    ASSERT_TRUE(file) << error;
    // The device's name as a writer stays; its sequence is past every write it ever queued,
    // also those answered since.
    auto writer = file->loadWriter();
    ASSERT_TRUE(writer);
    // The writer's name is generated once and is 32 characters long.
    EXPECT_EQ(writer->name.size(), 32u);
    // 7 is one past the highest sequence ever appended, 6, even though write 4 was removed.
    EXPECT_EQ(writer->nextSequence, 7);
    ASSERT_TRUE(file->removeWrite(6));
    auto writes = file->loadQueue();
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0].sequence, 3);
    EXPECT_TRUE(writes[0].value.is_number_float());
    EXPECT_EQ(writes[1].kind, QueuedWrite::Kind::remove);
    file.reset();
    file = ClientFile::open(path, error);
    ASSERT_TRUE(file) << error;
    EXPECT_EQ(file->loadWriter()->name, writer->name);
    EXPECT_EQ(file->loadWriter()->nextSequence, 7) << "answered writes never take the sequence back";
    ASSERT_TRUE(file->loadSession());
    EXPECT_EQ(file->loadSession()->email, "reader@example.com");
    // Saving an empty session clears it, so loadSession then finds nothing.
    ASSERT_TRUE(file->saveSession(std::nullopt));
    EXPECT_FALSE(file->loadSession());
}

TEST(NetworkClientFile, AFileOfTheFirstVersionGetsAWriterPastTheWritesItHolds) {
    services_test::TemporaryDirectory directory;
    const std::string path = services::network::clientFilePath(directory.path(), "localhost", "9000");
    std::string error;
    {
        auto file = ClientFile::open(path, error);
        ASSERT_TRUE(file) << error;
        ASSERT_TRUE(file->append(queued(3, QueuedWrite::Kind::set, "users/u/currentBook", 2)));
        ASSERT_TRUE(file->append(queued(8, QueuedWrite::Kind::set, "users/u/currentBook", 3)));
    }
    // What the first version left: no writer at all.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    // Dropping the writer table and its trigger and setting user_version to 1 leaves what the
    // first version of the file had.
    EXPECT_EQ(sqlite3_exec(db, "DROP TRIGGER writer_follows_queue; DROP TABLE writer; PRAGMA user_version = 1;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);

    auto file = ClientFile::open(path, error);
    ASSERT_TRUE(file) << error;
    ASSERT_TRUE(file->loadWriter());
    // Reopening creates the writer with its sequence one past the highest queued write, 8, so it
    // becomes 9, and keeps both queued writes.
    EXPECT_EQ(file->loadWriter()->nextSequence, 9);
    EXPECT_EQ(file->loadQueue().size(), 2u);
}

TEST(NetworkClientFile, ItsLogGoesBackIntoTheFileWhileItIsOpenWithoutHoldingUpTheWriter) {
    services_test::TemporaryDirectory directory;
    const std::string path = services::network::clientFilePath(directory.path(), "localhost", "9000");
    std::string error;
    auto file = ClientFile::open(path, error);
    ASSERT_TRUE(file) << error;
    // The writer's commits only append to the log; the file itself grows when the
    // checkpointer's thread has copied the log into it.
    LocalCache cache;
    cache.load(nullptr, {}, {});
    Value record = Value::object();
    // 200 values of 1000 characters each, so the file must reach 200,000 bytes once the log has
    // been copied in.
    for (int i = 0; i < 200; ++i) record["k" + std::to_string(i)] = std::string(1000, 'a' + i % 26);
    auto change = cache.serverValue({"users", "u"}, record);
    // saveCache takes the row changes from the cache and the paths now known.
    ASSERT_TRUE(file->saveCache(change.rows, {"users/u"}));
    bool copied = false;
    // Waits up to 500 times 10 ms, five seconds, for the checkpointer's thread.
    for (int i = 0; i < 500 && !copied; ++i) {
        copied = std::filesystem::file_size(path) >= 200 * 1000;
        if (!copied) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(copied) << "the file holds " << std::filesystem::file_size(path) << " bytes";
}

TEST(NetworkClientFile, KeepsTheServersValuesAndWhatIsKnown) {
    services_test::TemporaryDirectory directory;
    const std::string path = services::network::clientFilePath(directory.path(), "localhost", "9000");
    std::string error;
    {
        auto file = ClientFile::open(path, error);
        ASSERT_TRUE(file) << error;
        LocalCache cache;
        cache.load(nullptr, {}, {});
        auto change = cache.serverValue({"users", "u"}, {{"selectedVerses", Value::array({"x"})}, {"currentBook", 43}});
        ASSERT_TRUE(file->saveCache(change.rows, {"users/u"}));
    }
    auto file = ClientFile::open(path, error);
    ASSERT_TRUE(file) << error;
    auto loaded = file->loadCache();
    ASSERT_TRUE(loaded.ok);
    LocalCache cache;
    // The cache is rebuilt from the saved tree and known paths, with one queued write laid over
    // them.
    cache.load(std::move(loaded.node), file->loadKnownPaths(),
               {queued(1, QueuedWrite::Kind::set, "users/u/currentBook", 44)});
    // currentBook is known because its parent users/u was saved as known.
    EXPECT_TRUE(cache.isKnown({"users", "u", "currentBook"}));
    EXPECT_EQ(cache.server().valueAt({"users", "u", "currentBook"}), 43);
    // The visible record shows the queued 44 over the saved 43, with selectedVerses still a list.
    EXPECT_EQ(visibleAt(cache, "users/u"), (Value{{"currentBook", 44}, {"selectedVerses", Value::array({"x"})}}));
}

}  // namespace
