// What one connection may cost lectio-server, and what happens beyond: connections in total and
// per client address (behind a trusted proxy, the address it forwards), the upgrade request's
// body, observations, output held until a commit, writes per commit, a record's size, and flow
// control for a reader of large answers (paused, not closed; closed only when it stops reading).
#include <gtest/gtest.h>
#include <unistd.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>

#include "server_process.h"
#include "test_client.h"

namespace {

using namespace lectio_test;
using namespace services::sync;
using platform::Value;
namespace beast = boost::beast;
namespace http = beast::http;

// A WebSocket upgrade request sent by hand, so that its headers and body can be chosen. The
// connection stays open (and counted by the server) as long as the object lives.
struct RawUpgrade {
    boost::asio::io_context io;
    beast::tcp_stream stream{io};
    unsigned status = 0;
    std::string body;

    RawUpgrade(unsigned short port, const std::string& forwardedFor, std::size_t bodyBytes) {
        beast::error_code ec;
        stream.connect({boost::asio::ip::make_address("127.0.0.1"), port}, ec);
        if (ec) return;
        http::request<http::string_body> request{http::verb::get, "/v1", 11};
        request.set(http::field::host, "127.0.0.1");
        request.set(http::field::upgrade, "websocket");
        request.set(http::field::connection, "Upgrade");
        request.set(http::field::sec_websocket_key, "dGhlIHNhbXBsZSBub25jZQ==");
        request.set(http::field::sec_websocket_version, "13");
        if (!forwardedFor.empty()) request.set("X-Forwarded-For", forwardedFor);
        if (bodyBytes) {
            request.body() = std::string(bodyBytes, 'x');
            request.prepare_payload();
        }
        stream.expires_after(std::chrono::seconds(10));
        http::write(stream, request, ec);
        if (ec) return;
        beast::flat_buffer buffer;
        http::response_parser<http::string_body> parser;
        http::read_header(stream, buffer, parser, ec);
        if (ec) return;
        status = parser.get().result_int();
        if (status != 101) {
            http::read(stream, buffer, parser, ec);
            body = parser.get().body();
        }
        stream.expires_never();
    }
};

struct Attempt {
    std::string forwardedFor;
    std::size_t bodyBytes;
    unsigned status;
    const char* refusal;  // the start of the 503/413 text
};

struct ConnectionCase {
    const char* name;
    std::vector<std::string> arguments;
    std::vector<Attempt> attempts;  // made in order, each kept open
};

class ServerConnectionLimits : public ::testing::TestWithParam<ConnectionCase> {};

TEST_P(ServerConnectionLimits, AreCountedAndRefusedWithAReason) {
    ServerProcess server(GetParam().arguments);
    std::vector<std::unique_ptr<RawUpgrade>> open;
    int i = 0;
    for (const auto& attempt : GetParam().attempts) {
        open.push_back(std::make_unique<RawUpgrade>(server.port(), attempt.forwardedFor, attempt.bodyBytes));
        EXPECT_EQ(open.back()->status, attempt.status) << "attempt " << i;
        EXPECT_EQ(open.back()->body.rfind(attempt.refusal, 0), 0u) << "attempt " << i << ": " << open.back()->body;
        ++i;
    }
    // A refused connection is not counted, and a closed one is counted no longer.
    open.clear();
    usleep(200000);
    const auto& first = GetParam().attempts.front();
    EXPECT_EQ(RawUpgrade(server.port(), first.forwardedFor, first.bodyBytes).status, first.status);
}

const char* kFull = "Too many connections: the server is full";
const char* kFromAddress = "Too many connections from this address.";

INSTANTIATE_TEST_SUITE_P(
    Cases, ServerConnectionLimits,
    ::testing::Values(
        ConnectionCase{"PerAddress",
                       {"--max-connections-per-address", "2"},
                       {{"", 0, 101, ""}, {"", 0, 101, ""}, {"", 0, 503, kFromAddress}}},
        ConnectionCase{"InTotal",
                       {"--max-connections", "2"},
                       {{"203.0.113.1", 0, 101, ""}, {"203.0.113.2", 0, 101, ""}, {"203.0.113.3", 0, 503, kFull}}},
        // Loopback is a trusted proxy by default: the forwarded address is the client's.
        ConnectionCase{"ForwardedByATrustedProxy",
                       {"--max-connections-per-address", "1"},
                       {{"203.0.113.1", 0, 101, ""},
                        {"203.0.113.2", 0, 101, ""},
                        {"198.51.100.7, 203.0.113.3", 0, 101, ""},  // the nearest hop is the client
                        {"::ffff:203.0.113.2", 0, 503, kFromAddress},
                        {"203.0.113.1, 127.0.0.1", 0, 503, kFromAddress}}},  // back over a trusted hop
        ConnectionCase{"ForwardedByAPeerNotTrusted",
                       {"--max-connections-per-address", "1", "--trusted-proxy", "192.0.2.1"},
                       {{"203.0.113.1", 0, 101, ""}, {"203.0.113.2", 0, 503, kFromAddress}}},
        ConnectionCase{"ForwardedWithoutTrustingAnyProxy",
                       {"--max-connections-per-address", "1", "--trusted-proxy", "none"},
                       {{"203.0.113.1", 0, 101, ""}, {"203.0.113.2", 0, 503, kFromAddress}}},
        ConnectionCase{"UpgradeRequestWithABody", {}, {{"", 16, 413, "The upgrade request carries too large a body."}}},
        ConnectionCase{"UpgradeBodyWithinTheOption",
                       {"--max-upgrade-body", "64"},
                       {{"", 64, 101, ""}, {"", 65, 413, "The upgrade request"}}}),
    [](const auto& info) { return std::string(info.param.name); });

struct Reader {
    std::string email;
    std::string user;  // "users/<uid>"
};

Reader signUp(TestClient& client, const std::string& label) {
    Reader reader{uniqueEmail(label), ""};
    auto answer = client.signUp(reader.email);
    EXPECT_TRUE(answer.ok) << answer.error;
    reader.user = "users/" + answer.uid.value_or("");
    return reader;
}

Request request(Op op, const std::string& path) {
    Request r;
    r.op = op;
    r.path = path;
    return r;
}

long statusKilobytes(pid_t pid, const std::string& field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
    return 0;
}

TEST(ServerConnectionResources, ObservationsPerConnectionAreLimited) {
    ServerProcess server({"--max-observers", "3"});
    TestClient client(server.port());
    const Reader reader = signUp(client, "observers");
    std::vector<std::uint64_t> subs;
    for (int i = 0; i < 3; ++i) {
        subs.push_back(client.observe(reader.user + "/o" + std::to_string(i)));
        ASSERT_NE(subs.back(), 0u);
        ASSERT_TRUE(client.nextEvent());
    }
    const auto refused = client.call(request(Op::observe, reader.user + "/o3"));
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.error, "Too many observations on this connection (at most 3).");
    auto cancel = client.nextEvent();
    ASSERT_TRUE(cancel);
    EXPECT_EQ(cancel->kind, Event::Kind::cancel);
    EXPECT_EQ(cancel->sub, refused.re);

    // Another connection has its own allowance; one that ends an observation may make another.
    TestClient other(server.port());
    ASSERT_TRUE(other.signIn(reader.email).ok);
    EXPECT_NE(other.observe(reader.user + "/o3"), 0u);
    Request unobserve;
    unobserve.op = Op::unobserve;
    unobserve.sub = subs[0];
    ASSERT_TRUE(client.call(unobserve).ok);
    EXPECT_NE(client.observe(reader.user + "/o3"), 0u);
    EXPECT_TRUE(client.isOpen());
}

TEST(ServerConnectionResources, OutputHeldForACommitIsLimited) {
    ServerProcess server({"--max-held-output", "100000"});
    TestClient client(server.port());
    const Reader reader = signUp(client, "held");
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(client.observe(reader.user + "/blob"), 0u);
        ASSERT_TRUE(client.nextEvent());
    }
    // Its answer and three deliveries of 40 KB wait for the commit: more than 100 KB.
    ASSERT_TRUE(client.set(reader.user + "/small", 1).ok);
    client.send(setRequest(reader.user + "/blob", std::string(40000, 'b')));
    EXPECT_TRUE(client.waitForClose());
    EXPECT_EQ(client.closeCode(), 1008);
    EXPECT_EQ(client.closeReason(), "too much output waiting for a commit");
    // The write itself was applied and committed.
    TestClient again(server.port());
    ASSERT_TRUE(again.signIn(reader.email).ok);
    EXPECT_EQ(again.once(reader.user + "/blob").value.value_or(Value()).get<std::string>().size(), 40000u);
}

namespace {
// The record's version: every batch bumps it once.
long long recordVersion(const std::string& user) {
    const std::string query =
        "psql -Atq -c \"SELECT version FROM record_version WHERE uid = '" + user.substr(6) + "'\"";
    FILE* pipe = popen(query.c_str(), "r");
    if (!pipe) return -1;
    char line[64] = {};
    const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
    pclose(pipe);
    return read ? std::atoll(line) : -1;
}

// Sends the writes (the i-th setting the value i at `readPath`) without waiting, then a read of
// `readPath`: every write is answered in order, the read sees the last, and each write was one
// commit of its own.
void expectOneCommitPerWrite(TestClient& client, const Reader& reader, const std::vector<Request>& writes,
                             const std::string& readPath) {
    const int kWrites = static_cast<int>(writes.size());
    std::vector<std::uint64_t> ids;
    for (const Request& write : writes) ids.push_back(client.send(write));
    ids.push_back(client.send(request(Op::once, readPath)));
    int acknowledged = 0;
    std::optional<Value> last;
    while (auto message = client.next(10)) {
        auto* response = std::get_if<Response>(&*message);
        if (!response) continue;
        EXPECT_TRUE(response->ok) << response->error;
        ++acknowledged;
        if (response->re == ids.back()) {
            last = response->value;
            break;
        }
    }
    EXPECT_EQ(acknowledged, kWrites + 1) << "every write answered, in order";
    EXPECT_EQ(last, Value(kWrites - 1)) << "a read after the waiting writes sees them";
    EXPECT_EQ(recordVersion(reader.user), kWrites) << "one commit per write";
}
}  // namespace

// Every batch bumps the record's version once: with one write per batch, each write is one.
TEST(ServerConnectionResources, WritesPerCommitAreLimited) {
    ServerProcess server({"--max-batch-writes", "1"});
    TestClient client(server.port());
    const Reader reader = signUp(client, "batch");
    constexpr int kWrites = 60;
    std::vector<Request> writes;
    for (int i = 0; i < kWrites; ++i) writes.push_back(setRequest(reader.user + "/n", i));
    expectOneCommitPerWrite(client, reader, writes, reader.user + "/n");
}

// Writes of many rows each (a list of 40 elements is 41 rows) do not pile up into one commit
// while the one before commits: a batch that has the row limit takes no more.
TEST(ServerConnectionResources, RowsPerCommitAreLimited) {
    ServerProcess server({"--max-batch-rows", "40"});
    TestClient client(server.port());
    const Reader reader = signUp(client, "batch-rows");
    constexpr int kWrites = 30;
    std::vector<Request> writes;
    for (int i = 0; i < kWrites; ++i) writes.push_back(setRequest(reader.user + "/list", Value(std::vector<int>(40, i))));
    expectOneCommitPerWrite(client, reader, writes, reader.user + "/list/39");
}

TEST(ServerConnectionResources, AWriteThatWouldMakeTheRecordTooLargeIsRefused) {
    ServerProcess server({"--max-record", "100000"});
    TestClient client(server.port());
    const Reader reader = signUp(client, "record-size");
    ASSERT_TRUE(client.set(reader.user + "/a", std::string(60000, 'a')).ok);
    const std::string refusal = "The record would be larger than its limit of 100000 bytes.";
    EXPECT_EQ(client.set(reader.user + "/b", std::string(60000, 'b')).error, refusal);
    Request update = request(Op::update, reader.user + "/c");
    for (int i = 0; i < 5000; ++i) update.children[std::to_string(i)] = "0123456789";
    EXPECT_EQ(client.call(update).error, refusal);
    EXPECT_EQ(client.once(reader.user + "/b").value, Value());
    EXPECT_EQ(client.once(reader.user + "/c").value, Value());
    // Within the limit, writes go on; and a record may always shrink.
    EXPECT_TRUE(client.set(reader.user + "/b", std::string(30000, 'b')).ok);
    EXPECT_TRUE(client.set(reader.user + "/a", "short").ok);
    EXPECT_TRUE(client.set(reader.user + "/c", std::string(60000, 'c')).ok);
}

// Writes a record of about `megabytes` MB in frames within the frame limit.
void writeLargeRecord(TestClient& client, const std::string& user, int megabytes) {
    for (int i = 0; i < megabytes; ++i)
        ASSERT_TRUE(client.set(user + "/big/k" + std::to_string(i), std::string(1000000, 'a' + i % 26)).ok);
}

TEST(ServerFlowControl, ALargeRecordReachesAReaderThatReadsPromptly) {
    ServerProcess server;
    TestClient client(server.port());
    const Reader reader = signUp(client, "large");
    writeLargeRecord(client, reader.user, 18);
    const auto whole = client.call(request(Op::once, reader.user), 60);
    ASSERT_TRUE(whole.ok) << whole.error;
    EXPECT_EQ(whole.value.value_or(Value())["big"].size(), 18u);
    const auto sub = client.observe(reader.user);
    ASSERT_NE(sub, 0u);
    auto first = client.nextEvent(60);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->value, *whole.value);
    EXPECT_TRUE(client.isOpen()) << "closed with " << client.closeCode().value_or(0) << " " << client.closeReason();
    EXPECT_TRUE(client.set(reader.user + "/after", true).ok);
}

TEST(ServerFlowControl, AReaderBehindOnLargeAnswersIsPausedNotClosed) {
    ServerProcess server;
    TestClient client(server.port());
    const Reader reader = signUp(client, "paused");
    writeLargeRecord(client, reader.user, 18);
    const long before = statusKilobytes(server.pid(), "VmRSS");
    // Ten reads of the whole record asked at once, none taken for a while: 180 MB of answers
    // if the server made them all; it makes the next only once the reader has taken the last.
    constexpr int kReads = 10;
    for (int i = 0; i < kReads; ++i) client.send(request(Op::once, reader.user));
    long peak = before;
    for (int i = 0; i < 30; ++i) {
        usleep(100000);
        peak = std::max(peak, statusKilobytes(server.pid(), "VmRSS"));
    }
    int answered = 0;
    while (answered < kReads) {
        auto message = client.next(60);
        if (!message) break;
        if (auto* response = std::get_if<Response>(&*message); response && response->ok) ++answered;
    }
    EXPECT_EQ(answered, kReads);
    EXPECT_TRUE(client.isOpen());
    const double grewMb = (peak - before) / 1024.0;
    std::printf("server memory while the reader was behind: %.1f MB more (before: %.1f MB)\n", grewMb, before / 1024.0);
    EXPECT_LT(grewMb, 90) << "at most a few answers were made ahead of the reader";
}

TEST(ServerFlowControl, AReaderThatStopsReadingIsDropped) {
    ServerProcess server({"--stall-timeout", "1"});
    TestClient client(server.port());
    const Reader reader = signUp(client, "stalled");
    writeLargeRecord(client, reader.user, 18);
    client.send(request(Op::once, reader.user));
    sleep(4);  // the answer is far larger than the sockets hold: the server's write is stuck
    // What the sockets held arrives, then the end: the answer never completes.
    bool answered = false;
    while (auto message = client.next(20))
        if (std::holds_alternative<Response>(*message)) answered = true;
    EXPECT_FALSE(answered);
    EXPECT_FALSE(client.isOpen());
    TestClient other(server.port());
    EXPECT_TRUE(other.signIn(reader.email).ok) << "the server goes on";
}

// The scenario that took a server from 46 MB to 422 MB: 2,000 observations of one path on one
// connection, then a write of 200 KB to it.
TEST(ServerConnectionResources, ManyObserversOfALargeWriteAreBounded) {
    ServerProcess server;
    TestClient watcher(server.port());
    const Reader reader = signUp(watcher, "observed");
    const std::string path = reader.user + "/blob";
    int accepted = 0, refused = 0;
    for (int i = 0; i < 2000; ++i) watcher.send(request(Op::observe, path));
    while (accepted + refused < 2000) {
        auto message = watcher.next(20);
        if (!message) break;
        if (auto* response = std::get_if<Response>(&*message)) (response->ok ? accepted : refused)++;
    }
    EXPECT_EQ(accepted, 256) << "the default limit";
    EXPECT_EQ(refused, 2000 - 256);
    const long before = statusKilobytes(server.pid(), "VmRSS");
    TestClient writer(server.port());
    ASSERT_TRUE(writer.signIn(reader.email).ok);
    ASSERT_TRUE(writer.set(path, std::string(200000, 'w')).ok);
    int delivered = 0;
    while (delivered < accepted) {
        auto event = watcher.nextEvent(20);
        if (!event) break;
        if (event->kind == Event::Kind::value && event->value.is_string()) ++delivered;
    }
    EXPECT_EQ(delivered, accepted);
    const long peak = statusKilobytes(server.pid(), "VmHWM");
    const double grewMb = (peak - before) / 1024.0;
    std::printf("server memory for %d deliveries of 200 KB: %.1f MB more (before: %.1f MB)\n", accepted, grewMb,
                before / 1024.0);
    EXPECT_LT(grewMb, 80);
}

}  // namespace
