// lectio-server's store under writes PostgreSQL cannot take and a store connection that breaks:
// what no store can keep is refused up front with its reason, a row the database still rejects
// is refused to its writer alone while the rest of its batch commits, a commit never leaves its
// transaction open, deadlocks are tried again, and a connection the server ended is replaced
// without anyone noticing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <random>
#include <thread>

#include "server_process.h"
#include "services/server/record_store.h"
#include "services/server/server_schema.h"
#include "services/tree/storable.h"
#include "test_client.h"

namespace {

using namespace lectio_test;
using namespace services::sync;
using platform::Value;
using services::server::Batch;
using services::server::BatchWrite;
using services::server::PgConnection;
using services::server::RowChange;

// Letters PostgreSQL cannot compress, so that a long key takes its full size in an index entry.
std::string randomKey(std::size_t length) {
    static std::mt19937 random(std::random_device{}());
    static const std::string letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string key;
    for (std::size_t i = 0; i < length; ++i) key += letters[random() % letters.size()];
    return key;
}

// Three nested keys of 250 characters under the record, and eight more levels below: a path
// of about 2,800 bytes, beyond the 2,704 bytes of one entry of the `node` primary key.
Request oversizedWrite(const std::string& user) {
    Value value = 1;
    for (int level = 0; level < 8; ++level) value = Value{{randomKey(250), value}};
    return setRequest(user + "/" + randomKey(250) + "/" + randomKey(250) + "/" + randomKey(250), value);
}

std::string signUp(TestClient& client, const std::string& label) {
    auto answer = client.signUp(uniqueEmail(label));
    EXPECT_TRUE(answer.ok) << answer.error;
    return "users/" + answer.uid.value_or("");
}

// True when no status event said the database was gone (events are consumed).
bool neverToldDisconnected(TestClient& client) {
    while (auto event = client.nextEvent(0.2))
        if (event->kind == Event::Kind::status && !event->connected) return false;
    return client.isOpen();
}

TEST(ServerStore, WritesNoStoreCanKeepAreAnsweredWithTheirReason) {
    ServerProcess server;
    TestClient client(server.port());
    const std::string user = signUp(client, "storable");
    const std::string nul("before\0after", 12);
    Request update;
    update.op = Op::update;
    update.path = user + "/notes";
    update.children = {{"a" + std::string(1, '\0'), 1}};
    struct Case {
        const char* name;
        Request request;
        std::string answer;
    };
    const std::vector<Case> cases = {
        {"NestedLongKeys", oversizedWrite(user), services::tree::kPathTooLong},
        {"NulInText", setRequest(user + "/note", nul), services::tree::kNulRefused},
        {"NulInAKey", setRequest(user + "/notes", Value{{"b", 1}, {nul, 2}}), services::tree::kNulRefused},
        {"NulInAChildKey", update, services::tree::kNulRefused},
        {"NulInThePath", setRequest(user + "/" + nul, 1), services::tree::kNulRefused},
    };
    for (const auto& c : cases) {
        const Response answer = client.call(c.request);
        EXPECT_FALSE(answer.ok) << c.name;
        EXPECT_EQ(answer.error, c.answer) << c.name;
    }
    ASSERT_TRUE(client.set(user + "/note", "before").ok) << "the connection goes on";
    EXPECT_EQ(*client.once(user).value, (Value{{"note", "before"}}));
    EXPECT_TRUE(neverToldDisconnected(client));
}

TEST(ServerStore, AnOversizedWriteIsRefusedToItsWriterAloneWhileAnotherCommits) {
    ServerProcess server;
    TestClient writer(server.port()), other(server.port());
    const std::string user = signUp(writer, "oversized");
    const std::string otherEmail = uniqueEmail("bystander");
    auto otherAccount = other.signUp(otherEmail);
    ASSERT_TRUE(otherAccount.ok);
    const std::string otherUser = "users/" + *otherAccount.uid;
    // Both in the same moment, so that they would share a batch.
    const auto refusedId = writer.send(oversizedWrite(user));
    const auto acceptedId = other.send(setRequest(otherUser + "/currentVerse", 7));
    std::optional<Response> refused, accepted;
    for (int i = 0; i < 20 && (!refused || !accepted); ++i) {
        if (!refused)
            if (auto m = writer.next(0.5); m && std::holds_alternative<Response>(*m)) refused = std::get<Response>(*m);
        if (!accepted)
            if (auto m = other.next(0.5); m && std::holds_alternative<Response>(*m)) accepted = std::get<Response>(*m);
    }
    ASSERT_TRUE(refused && accepted);
    EXPECT_EQ(refused->re, refusedId);
    EXPECT_FALSE(refused->ok);
    EXPECT_EQ(refused->error, services::tree::kPathTooLong);
    EXPECT_EQ(accepted->re, acceptedId);
    EXPECT_TRUE(accepted->ok) << accepted->error;

    // The server goes on serving both, and what was acknowledged is stored.
    EXPECT_TRUE(writer.set(user + "/currentVerse", 3).ok);
    EXPECT_TRUE(other.set(otherUser + "/currentChapter", 2).ok);
    EXPECT_TRUE(neverToldDisconnected(writer));
    EXPECT_TRUE(neverToldDisconnected(other));
    ServerProcess fresh;
    TestClient again(fresh.port());
    ASSERT_TRUE(again.signIn(otherEmail).ok);
    EXPECT_EQ(*again.once(otherUser).value, (Value{{"currentVerse", 7}, {"currentChapter", 2}}));
}

// A row the checks let through but the database rejects (here: a constraint the test adds)
// is refused to its writer with an answer of its own; the writes around it commit, nobody hears
// of it, and the server keeps serving.
TEST(ServerStore, ARowTheDatabaseRejectsIsRefusedAloneAndTheRestOfTheBatchCommits) {
    const std::string poison = "poison-" + randomKey(12);
    PgConnection admin(testDatabase());
    ASSERT_TRUE(admin.isOpen()) << admin.problem();
    ASSERT_TRUE(admin.exec("ALTER TABLE node ADD CONSTRAINT test_" + poison.substr(7) + " CHECK (value IS DISTINCT FROM " +
                           admin.literal(poison) + ") NOT VALID")
                    .ok);
    struct DropConstraint {
        PgConnection& admin;
        std::string name;
        ~DropConstraint() { admin.exec("ALTER TABLE node DROP CONSTRAINT " + name); }
    } drop{admin, "test_" + poison.substr(7)};

    ServerProcess server;
    TestClient writer(server.port()), watcher(server.port());
    const std::string email = uniqueEmail("poison");
    auto created = writer.signUp(email);
    ASSERT_TRUE(created.ok);
    const std::string user = "users/" + *created.uid;
    ASSERT_TRUE(watcher.signIn(email).ok);
    const auto sub = watcher.observe(user + "/notes");
    ASSERT_TRUE(watcher.nextEvent());

    const auto first = writer.send(setRequest(user + "/notes/a", "one"));
    const auto bad = writer.send(setRequest(user + "/notes/b", poison));
    const auto last = writer.send(setRequest(user + "/notes/c", "three"));
    std::map<std::uint64_t, Response> answers;
    while (answers.size() < 3) {
        auto message = writer.next(10);
        ASSERT_TRUE(message) << "every write is answered";
        if (auto* response = std::get_if<Response>(&*message)) answers[response->re] = *response;
    }
    EXPECT_TRUE(answers[first].ok);
    EXPECT_FALSE(answers[bad].ok);
    EXPECT_EQ(answers[bad].error, kWriteNotStored);
    EXPECT_TRUE(answers[last].ok);

    const Value expected = Value{{"a", "one"}, {"c", "three"}};
    EXPECT_EQ(*writer.once(user + "/notes").value, expected);
    // The watcher ends where the database is and never saw the refused value on the way.
    Value seen;
    while (auto event = watcher.nextEvent(1)) {
        ASSERT_EQ(event->sub, sub);
        if (event->changes) {
            for (const auto& change : *event->changes) {
                EXPECT_NE(change.value, Value(poison));
                if (!seen.is_object()) seen = Value::object();
                const std::string key = change.path.substr(change.path.rfind('/') + 1);
                if (change.value.is_null()) seen.erase(key);
                else seen[key] = change.value;
            }
        } else {
            EXPECT_FALSE(event->value.is_object() && event->value.contains("b"));
            seen = event->value;
        }
    }
    EXPECT_EQ(seen, expected);

    EXPECT_TRUE(writer.set(user + "/notes/d", "four").ok) << "the server keeps serving";
    EXPECT_TRUE(neverToldDisconnected(writer));
    ServerProcess fresh;
    TestClient reader(fresh.port());
    ASSERT_TRUE(reader.signIn(email).ok);
    EXPECT_EQ(*reader.once(user + "/notes").value, (Value{{"a", "one"}, {"c", "three"}, {"d", "four"}}));
}

// The store connection ended by the database (an administrator, a fail-over) while idle is
// replaced before the next commit: the clients hear nothing of it.
TEST(ServerStore, AStoreConnectionTheServerEndedIsReplacedUnnoticed) {
    ServerProcess server;
    TestClient client(server.port());
    const std::string user = signUp(client, "terminated");
    ASSERT_TRUE(client.set(user + "/currentVerse", 1).ok);
    PgConnection admin(testDatabase());
    ASSERT_TRUE(admin.isOpen()) << admin.problem();
    const std::string name = "lectio-server " + std::to_string(server.pid()) + " store";
    for (int verse = 2; verse <= 4; ++verse) {
        auto ended = admin.exec("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE application_name = $1",
                                {name});
        ASSERT_TRUE(ended.ok) << ended.error;
        ASSERT_EQ(ended.rows.size(), 1u) << "the store connection is named";
        // Until its backend has gone, the connection looks alive.
        for (int i = 0; i < 100; ++i) {
            auto left = admin.exec("SELECT count(*) FROM pg_stat_activity WHERE application_name = $1", {name});
            if (left.ok && left.rows[0][0] == "0") break;
            usleep(20000);
        }
        const Response answer = client.set(user + "/currentVerse", verse);
        EXPECT_TRUE(answer.ok) << answer.error;
    }
    EXPECT_EQ(*client.once(user + "/currentVerse").value, 4);
    EXPECT_TRUE(neverToldDisconnected(client));
}

// Rows saved before the limits existed stay readable: a record is held as the database has it.
TEST(ServerStore, ARecordSavedBeyondTheWriteLimitsIsStillServed) {
    ServerProcess server;
    TestClient client(server.port());
    const std::string email = uniqueEmail("legacy");
    auto created = client.signUp(email);
    ASSERT_TRUE(created.ok);
    const std::string user = "users/" + *created.uid;
    std::string longPath = user;
    while (longPath.size() < services::tree::kMaxStoredPathBytes + 200) longPath += "/" + randomKey(200);
    PgConnection admin(testDatabase());
    ASSERT_TRUE(admin.isOpen()) << admin.problem();
    ASSERT_TRUE(admin.exec("INSERT INTO node (path, type, value) VALUES ($1, 'text', 'old')", {longPath}).ok);
    TestClient reader(server.port());
    ASSERT_TRUE(reader.signIn(email).ok);
    const Value record = reader.once(user).value.value_or(Value());
    Value expected = "old";
    const auto keys = *services::tree::parsePath(longPath.substr(user.size() + 1));
    for (auto key = keys.rbegin(); key != keys.rend(); ++key) expected = Value{{*key, expected}};
    EXPECT_EQ(record, expected);
}

// How row changes are grouped into statements: a run of one kind shares a statement, up to
// kRowsPerStatement rows; a put run is cut where a path comes again.
TEST(RecordRows, RunsOfRowChangesShareStatements) {
    using Kind = RowChange::Kind;
    const auto quote = [](const std::string& text) { return "'" + text + "'"; };
    auto puts = [](std::size_t n) {
        std::vector<RowChange> rows;
        for (std::size_t i = 0; i < n; ++i) rows.push_back({Kind::put, "u/l/" + std::to_string(i), "text", "y"});
        return rows;
    };
    auto deletes = [](std::size_t n) {
        std::vector<RowChange> rows;
        for (std::size_t i = 0; i < n; ++i) rows.push_back({Kind::deleteRow, "u/l/" + std::to_string(i), "", {}});
        return rows;
    };
    const std::size_t full = services::server::kRowsPerStatement;
    struct Case {
        const char* name;
        std::vector<RowChange> rows;
        std::size_t statements;
    };
    const std::vector<Case> cases = {
        {"Nothing", {}, 0},
        {"OnePut", puts(1), 1},
        {"AFullStatementOfPuts", puts(full), 1},
        {"OnePutMoreThanAStatement", puts(full + 1), 2},
        {"ListOf80000", puts(80000), 80000 / full},
        {"DeletionsOfRows", deletes(2 * full + 5), 3},
        {"APathPutTwice", {{Kind::put, "u/a", "text", "1"}, {Kind::put, "u/a", "text", "2"}}, 2},
        {"KindsInTurn",
         {{Kind::put, "u/a", "text", "1"}, {Kind::deleteRow, "u/b", "", {}}, {Kind::put, "u/c", "text", "3"}},
         3},
        {"ASubtreeDeletedAndRefilled",
         {{Kind::deleteSubtree, "u/l", "", {}}, {Kind::put, "u/l", "list", {}}, {Kind::put, "u/l/0", "text", "x"}},
         2},
    };
    for (const auto& c : cases) {
        const auto statements = services::server::sqlFor(c.rows, quote);
        EXPECT_EQ(statements.size(), c.statements) << c.name;
        if (c.rows.size() > 10) continue;
        // Each row is in a statement of its own kind; a path written twice is in two statements.
        for (const auto& row : c.rows) {
            const auto rowsOfPath = std::count_if(c.rows.begin(), c.rows.end(),
                                                  [&](const RowChange& other) { return other.path == row.path; });
            const auto statementsOfPath = std::count_if(statements.begin(), statements.end(), [&](const auto& sql) {
                return sql.find(quote(row.path)) != std::string::npos;
            });
            EXPECT_EQ(statementsOfPath, rowsOfPath) << c.name << ": " << row.path;
        }
    }
}

// The commit itself, against the test database. The fixture makes the schema itself (as a
// server does when it starts), so each test also runs alone.
class CommitBatch : public ::testing::Test {
protected:
    void SetUp() override {
        uid = "commit-" + randomKey(10);
        PgConnection connection(testDatabase());
        ASSERT_TRUE(connection.isOpen()) << connection.problem();
        ASSERT_EQ(services::server::ensureSchema(connection), "");
    }
    std::string path(const std::string& key) const { return "users/" + uid + "/" + key; }
    BatchWrite write(const std::string& key, const std::string& text) {
        batch.rows.push_back({RowChange::Kind::put, path(key), "text", text});
        BatchWrite w;
        w.uid = uid;
        w.write = Value::array({"s", path(key), text});
        w.id = ++ids;
        return w;
    }
    std::optional<std::string> stored(PgConnection& connection, const std::string& key) {
        auto result = connection.exec("SELECT value FROM node WHERE path = $1", {path(key)});
        EXPECT_TRUE(result.ok) << result.error;
        if (!result.ok || result.rows.empty()) return std::nullopt;
        return result.rows[0][0];
    }

    std::string uid;
    Batch batch;
    std::uint64_t ids = 0;
};

// Row changes as the tree makes them, in runs longer than a statement, with paths written twice
// and deletions between puts: the record's rows end as the changes say, in their order.
TEST_F(CommitBatch, RowChangesLeaveTheRowsTheyDescribe) {
    using Kind = RowChange::Kind;
    using Rows = std::map<std::string, std::string>;  // key below the record -> "type:value"
    PgConnection connection(testDatabase());
    ASSERT_TRUE(connection.isOpen()) << connection.problem();
    struct Case {
        const char* name;
        Rows before;
        std::vector<RowChange> changes;  // paths below the record
        Rows after;
    };
    auto put = [](const std::string& key, const std::string& text) { return RowChange{Kind::put, key, "text", text}; };
    auto indexes = [](std::size_t from, std::size_t to, const std::string& value) {
        Rows rows;
        for (std::size_t i = from; i < to; ++i) rows["l/" + std::to_string(i)] = "text:" + value;
        return rows;
    };
    auto merged = [](Rows a, const Rows& b) {
        a.insert(b.begin(), b.end());
        return a;
    };
    std::vector<Case> cases;
    {
        Case c{"ManyPuts", {}, {}, indexes(0, 2500, "y")};
        for (std::size_t i = 0; i < 2500; ++i) c.changes.push_back(put("l/" + std::to_string(i), "y"));
        cases.push_back(std::move(c));
    }
    {
        Case c{"AListReplacedWhole", merged({{"l", "list:"}, {"m", "text:kept"}}, indexes(0, 3000, "x")), {},
               merged({{"l", "list:"}, {"m", "text:kept"}}, indexes(0, 1500, "y"))};
        c.changes = {{Kind::deleteSubtree, "l", "", {}}, {Kind::put, "l", "list", {}}};
        for (std::size_t i = 0; i < 1500; ++i) c.changes.push_back(put("l/" + std::to_string(i), "y"));
        cases.push_back(std::move(c));
    }
    {
        Case c{"ManyRowsDeleted", indexes(0, 2500, "x"), {}, indexes(2000, 2500, "x")};
        for (std::size_t i = 0; i < 2000; ++i) c.changes.push_back({Kind::deleteRow, "l/" + std::to_string(i), "", {}});
        cases.push_back(std::move(c));
    }
    cases.push_back({"APathPutTwice", {}, {put("a", "1"), put("b", "2"), put("a", "3")}, {{"a", "text:3"}, {"b", "text:2"}}});
    cases.push_back({"DeletedThenPutAgain",
                     {{"a", "text:old"}, {"b", "text:old"}},
                     {{Kind::deleteRow, "a", "", {}}, {Kind::deleteRow, "b", "", {}}, put("a", "new")},
                     {{"a", "text:new"}}});
    cases.push_back({"PutThenDeleted", {}, {put("a", "1"), {Kind::deleteRow, "a", "", {}}, put("b", "2")},
                     {{"b", "text:2"}}});

    for (const auto& c : cases) {
        uid = "commit-" + randomKey(10);
        batch = Batch{};
        for (const auto& [key, cell] : c.before) {
            const auto colon = cell.find(':');
            const std::string type = cell.substr(0, colon);
            ASSERT_TRUE(connection
                            .exec("INSERT INTO node (path, type, value) VALUES ($1, $2, $3)",
                                  {path(key), type,
                                   type == "list" ? std::nullopt : std::optional(cell.substr(colon + 1))})
                            .ok);
        }
        for (auto change : c.changes) {
            change.path = path(change.path);
            batch.rows.push_back(std::move(change));
        }
        BatchWrite w;
        w.uid = uid;
        w.write = Value::array({"s", path("l"), nullptr});
        batch.add(w);
        const auto outcome = services::server::commitBatch(connection, batch, "test");
        ASSERT_TRUE(outcome.ok) << c.name << ": " << outcome.error;
        EXPECT_TRUE(outcome.refused.empty()) << c.name << ": " << outcome.refused[0].error;
        EXPECT_EQ(outcome.versions.at(uid), 1) << c.name;

        auto stored = connection.exec("SELECT substr(path, length($1) + 1), type, value FROM node WHERE path LIKE $1 || '%'",
                                      {"users/" + uid + "/"});
        ASSERT_TRUE(stored.ok) << stored.error;
        Rows after;
        for (const auto& row : stored.rows) after[*row[0]] = *row[1] + ":" + row[2].value_or("");
        EXPECT_EQ(after.size(), c.after.size()) << c.name;
        EXPECT_TRUE(after == c.after) << c.name;
    }
}

// A write of many rows, one of them beyond a btree entry: the whole write is left out, the
// writes around it commit.
TEST_F(CommitBatch, AManyRowWriteWithARowTheDatabaseCannotIndexIsLeftOutWhole) {
    PgConnection connection(testDatabase());
    ASSERT_TRUE(connection.isOpen()) << connection.problem();
    batch.add(write("before", "1"));
    for (int i = 0; i < 1500; ++i) batch.rows.push_back({RowChange::Kind::put, path("wide/" + std::to_string(i)), "text", "x"});
    batch.rows.push_back({RowChange::Kind::put, path("wide/" + randomKey(3000)), "text", "x"});
    for (int i = 1500; i < 2500; ++i) batch.rows.push_back({RowChange::Kind::put, path("wide/" + std::to_string(i)), "text", "x"});
    BatchWrite refused;
    refused.uid = uid;
    refused.write = Value::array({"u", path("wide"), Value::object()});
    batch.add(refused);
    batch.add(write("after", "3"));

    const auto outcome = services::server::commitBatch(connection, batch, "test");
    ASSERT_TRUE(outcome.ok) << outcome.error;
    ASSERT_EQ(outcome.refused.size(), 1u);
    EXPECT_EQ(outcome.refused[0].index, 1u);
    EXPECT_EQ(stored(connection, "before"), "1");
    EXPECT_EQ(stored(connection, "after"), "3");
    EXPECT_FALSE(stored(connection, "wide/0"));
    EXPECT_FALSE(stored(connection, "wide/2499"));
}

TEST_F(CommitBatch, ARowTheDatabaseCannotIndexIsLeftOutAndTheTransactionEnds) {
    PgConnection connection(testDatabase());
    ASSERT_TRUE(connection.isOpen()) << connection.problem();
    batch.add(write("before", "1"));
    const std::string tooLong = randomKey(3000);  // beyond a btree entry, and not compressible
    batch.rows.push_back({RowChange::Kind::put, path(tooLong), "text", "x"});
    BatchWrite refused;
    refused.uid = uid;
    refused.write = Value::array({"s", path(tooLong), "x"});
    batch.add(refused);
    batch.add(write("after", "3"));

    const auto outcome = services::server::commitBatch(connection, batch, "test");
    ASSERT_TRUE(outcome.ok) << outcome.error;
    ASSERT_EQ(outcome.refused.size(), 1u);
    EXPECT_EQ(outcome.refused[0].index, 1u);
    EXPECT_NE(outcome.refused[0].error.find("index row"), std::string::npos) << outcome.refused[0].error;
    EXPECT_EQ(outcome.versions.count(uid), 1u);
    EXPECT_TRUE(connection.exec("SELECT 1").ok) << "no transaction was left open";
    EXPECT_EQ(stored(connection, "before"), "1");
    EXPECT_EQ(stored(connection, "after"), "3");
    EXPECT_FALSE(stored(connection, tooLong));
}

// Another process that holds a record's nodes in the opposite order: the commit that meets the
// deadlock is tried again, after the other one, and stores its values.
TEST_F(CommitBatch, ADeadlockIsTriedAgain) {
    PgConnection setup(testDatabase());
    ASSERT_TRUE(setup.isOpen()) << setup.problem();
    ASSERT_TRUE(setup.exec("INSERT INTO node (path, type, value) VALUES ($1, 'text', 'old'), ($2, 'text', 'old')",
                           {path("a"), path("b")})
                    .ok);
    batch.add(write("a", "server"));
    batch.add(write("b", "server"));

    PgConnection other(testDatabase());
    ASSERT_TRUE(other.isOpen()) << other.problem();
    // Which waiting backend meets the deadlock is a matter of timers: each looks once, its
    // deadlock_timeout after it began to wait. The commit waits first and looks after 3 s, by
    // when the other has long closed the cycle even on a loaded machine (a shorter wait could
    // look too early, find no cycle and never look again); the other looks only after 30 s.
    ASSERT_TRUE(other.exec("SET deadlock_timeout = '30s'").ok);
    ASSERT_TRUE(other.exec("BEGIN").ok);
    ASSERT_TRUE(other.exec("UPDATE node SET value = 'other' WHERE path = $1", {path("b")}).ok);
    const int otherPid = std::stoi(*other.exec("SELECT pg_backend_pid()").rows[0][0]);

    services::server::BatchOutcome outcome;
    std::thread committing([&] {
        PgConnection connection(testDatabase(), "commit-batch-test");
        if (!connection.exec("SET deadlock_timeout = '3s'").ok) ADD_FAILURE() << "deadlock_timeout not set";
        outcome = services::server::commitBatch(connection, batch, "test");
    });
    // Once the commit waits for "b", the other transaction takes "a": a deadlock, found by the
    // commit.
    bool waiting = false;
    for (int i = 0; i < 500 && !waiting; ++i) {
        auto blocked = setup.exec(
            "SELECT count(*) FROM pg_stat_activity WHERE application_name = 'commit-batch-test' AND "
            "$1 = ANY(pg_blocking_pids(pid))",
            {std::to_string(otherPid)});
        waiting = blocked.ok && blocked.rows[0][0] == "1";
        if (!waiting) usleep(10000);
    }
    ASSERT_TRUE(waiting);
    EXPECT_TRUE(other.exec("UPDATE node SET value = 'other' WHERE path = $1", {path("a")}).ok);
    EXPECT_TRUE(other.exec("COMMIT").ok);
    committing.join();
    ASSERT_TRUE(outcome.ok) << outcome.error;
    EXPECT_GE(outcome.retries, 1);
    EXPECT_EQ(stored(setup, "a"), "server");
    EXPECT_EQ(stored(setup, "b"), "server");
}

// A commit takes its records' version rows before any node: while another process commits to
// the same record, it waits without holding a node that the other may need next.
TEST_F(CommitBatch, TheRecordIsLockedBeforeItsNodes) {
    PgConnection setup(testDatabase());
    ASSERT_TRUE(setup.isOpen()) << setup.problem();
    ASSERT_TRUE(setup.exec("INSERT INTO record_version (uid, version) VALUES ($1, 1)", {uid}).ok);
    ASSERT_TRUE(setup.exec("INSERT INTO node (path, type, value) VALUES ($1, 'text', 'old')", {path("a")}).ok);
    batch.add(write("a", "server"));
    PgConnection other(testDatabase());
    ASSERT_TRUE(other.isOpen()) << other.problem();
    ASSERT_TRUE(other.exec("BEGIN").ok);
    ASSERT_TRUE(other.exec("UPDATE record_version SET version = version + 1 WHERE uid = $1", {uid}).ok);
    services::server::BatchOutcome outcome;
    std::thread committing([&] {
        PgConnection connection(testDatabase(), "commit-order-test");
        outcome = services::server::commitBatch(connection, batch, "test");
    });
    bool waiting = false;
    for (int i = 0; i < 500 && !waiting; ++i) {
        auto blocked = setup.exec(
            "SELECT count(*) FROM pg_stat_activity WHERE application_name = 'commit-order-test' AND "
            "wait_event_type = 'Lock'");
        waiting = blocked.ok && blocked.rows[0][0] == "1";
        if (!waiting) usleep(10000);
    }
    ASSERT_TRUE(waiting);
    ASSERT_TRUE(setup.exec("BEGIN").ok);
    auto taken = setup.exec("SELECT path FROM node WHERE path = $1 FOR UPDATE NOWAIT", {path("a")});
    EXPECT_TRUE(taken.ok) << "the waiting commit holds no node yet: " << taken.error;
    EXPECT_TRUE(setup.exec("ROLLBACK").ok);
    EXPECT_TRUE(other.exec("COMMIT").ok);
    committing.join();
    ASSERT_TRUE(outcome.ok) << outcome.error;
    EXPECT_EQ(outcome.versions[uid], 3);
    EXPECT_EQ(stored(setup, "a"), "server");
}

}  // namespace
