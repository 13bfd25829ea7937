/*
 * Runs a soak client against the sync server. It repeatedly opens WebSocket connections to local
 * ports, signs in or up, and runs randomly chosen named scenarios. These send malformed,
 * oversized, deeply nested, flooding or cross-account requests. The nested `Connection` wraps a
 * Beast WebSocket on its own `io_context`. It queues outgoing frames, keeps at most one read and
 * one write in flight, and keeps only responses whose ids went out through `request`. Callers move
 * it forward with `pump`, `flush` or `await`. All choices draw on a generator seeded from the
 * options. `run` tallies connections, server closes and runs per name, and `breaches_` collects
 * requests outside the own data that succeeded.
 */
#include "hostile_client.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <memory>
#include <optional>
#include <sstream>
#include <thread>

#include "services/sync/protocol.h"

namespace soak {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using asio::ip::tcp;
using platform::Value;
using services::sync::Op;
using services::sync::Request;
using services::sync::Response;
using Clock = std::chrono::steady_clock;

namespace {

// One password for every account this client creates, so `signIn` can later re-enter with the
// stored email.
constexpr const char* kPassword = "hostile-password";
// 1 << 20 is 1048576 bytes. The oversized scenario sends exactly this much or more, and
// idle-connections uses it as the body length.
constexpr std::size_t kMaxFrame = 1 << 20;  // the server's default request limit

// Turns fractional seconds into the clock's duration, for example 0.02 into 20 ms, so deadlines
// can add it.
std::chrono::steady_clock::duration seconds(double s) {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
}

// One value nested `depth` levels deep: {"d": {"d": ... 1}}.
Value nested(std::size_t depth) {
    // Each pass wraps the previous value one level deeper, so `nested(2)` is {"d":{"d":1}}, and
    // depth 0 returns the bare 1.
    Value v = 1;
    for (std::size_t i = 0; i < depth; ++i) v = Value{{"d", std::move(v)}};
    return v;
}

}  // namespace

// A WebSocket connection whose every operation is bounded in time: the attacker must never
// hang on a server that stops reading, so all I/O is asynchronous and run in slices.
class HostileClient::Connection {
public:
    // Closing the socket makes pending reads and writes complete with errors. Their handlers
    // capture `this`, so the context runs for up to 200 ms to let them finish before the members
    // go.
    ~Connection() {
        shut();
        io_.restart();
        io_.run_for(std::chrono::milliseconds(200));
    }

    bool open(unsigned short port) {
        // `done` and `result` are locals captured by reference, and the loop below runs the
        // context until a handler sets `done`.
        bool done = false;
        beast::error_code result;
        auto& tcpStream = beast::get_lowest_layer(ws_);
        tcpStream.expires_after(std::chrono::seconds(10));
        // A failed connect records the error and stops. A successful one chains the WebSocket
        // handshake on path /v1.
        tcpStream.async_connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), [&](beast::error_code ec) {
            if (ec) {
                result = ec;
                done = true;
                return;
            }
            ws_.async_handshake("127.0.0.1:" + std::to_string(port), "/v1", [&](beast::error_code ec2) {
                result = ec2;
                done = true;
            });
        });
        const auto deadline = Clock::now() + std::chrono::seconds(15);
        while (!done) {
            // Once 15 s have passed, the socket is closed on every slice, which makes the
            // outstanding connect or handshake fail and set `done`.
            if (Clock::now() > deadline) shut();
            // `run_for` leaves the context stopped when it runs out of work, so it must be
            // restarted before each slice.
            io_.restart();
            io_.run_for(std::chrono::milliseconds(20));
        }
        if (result) return false;
        // The 10 s expiry was only for connecting, so later reads may wait indefinitely, as they
        // do while paused.
        tcpStream.expires_never();
        // 64u << 20 is 67108864 bytes, room for replies such as big-record's final read of up to
        // twenty 900000-byte strings.
        ws_.read_message_max(64u << 20);
        open_ = true;
        // `open_` must already be true here, because `arm` does nothing without it.
        arm();
        return true;
    }

    bool isOpen() const { return open_; }
    bool closedByServer() const { return closedByServer_; }

    // Shares `nextId_` with `request`, so raw frames and encoded requests never reuse an id on one
    // connection.
    std::uint64_t takeId() { return nextId_++; }

    void send(std::string frame, bool binary = false) {
        // Frames sent after the connection ended are dropped.
        if (!open_) return;
        outbox_.emplace_back(std::move(frame), binary);
        // Only one write may be outstanding on a Beast stream, so while `writeNext` is draining, a
        // new frame just waits in the queue.
        if (!writing_) writeNext();
    }

    std::uint64_t request(Request r) {
        r.id = nextId_++;
        // Only ids in `wanted_` have their responses kept by `take`. Every other server frame is
        // discarded.
        wanted_.insert(r.id);
        send(services::sync::encode(r));
        return r.id;
    }

    // The answer to request `id`, if it comes within `s` seconds.
    std::optional<Response> await(std::uint64_t id, double s) {
        const auto deadline = Clock::now() + seconds(s);
        while (open_ && !answers_.count(id) && Clock::now() < deadline) pump(0.02);
        auto it = answers_.find(id);
        if (it == answers_.end()) return std::nullopt;
        Response r = std::move(it->second);
        // The answer is removed, so a second `await` on the same id returns nullopt.
        answers_.erase(it);
        return r;
    }

    std::optional<Response> call(Request r, double s = 20) { return await(request(std::move(r)), s); }

    // Runs the connection for `s` seconds: writes go out, frames come in (unless paused).
    void pump(double s) {
        const auto deadline = Clock::now() + seconds(s);
        do {
            // Reading is restarted here once a pause has passed, because the read handler stops
            // starting reads while paused.
            if (!reading_ && open_ && Clock::now() >= pausedUntil_) arm();
            io_.restart();
            // Each slice lasts 20 ms or whatever remains of the deadline, never less than zero.
            // With `s` of zero the do loop still runs once.
            io_.run_for(std::min<Clock::duration>(std::chrono::milliseconds(20),
                                                  std::max<Clock::duration>(deadline - Clock::now(), Clock::duration{})));
        } while (Clock::now() < deadline);
    }

    // Pumps until everything queued has gone out (or the connection ended), at most `s` seconds.
    void flush(double s) {
        const auto deadline = Clock::now() + seconds(s);
        while (open_ && !outbox_.empty() && Clock::now() < deadline) pump(0.02);
    }

    // Until this time no new read is started, so data the server sends backs up on its side.
    void pauseReading(double s) { pausedUntil_ = Clock::now() + seconds(s); }

    void shut() {
        beast::error_code ignored;
        beast::get_lowest_layer(ws_).socket().close(ignored);
    }

private:
    void arm() {
        // Beast allows only one outstanding read, so calling `arm` while a read is pending does
        // nothing.
        if (reading_ || !open_) return;
        reading_ = true;
        ws_.async_read(buffer_, [this](beast::error_code ec, std::size_t) {
            reading_ = false;
            // Any read error, the server's close among them, marks the connection ended.
            if (ec) return ended();
            take(beast::buffers_to_string(buffer_.data()));
            buffer_.clear();
            // While paused, the next read is left for `pump` to start once the pause is over.
            if (Clock::now() >= pausedUntil_) arm();
        });
    }

    void take(const std::string& frame) {
        // With no outstanding requests, frames are not even decoded.
        if (wanted_.empty()) return;
        auto decoded = services::sync::decodeServerMessage(frame);
        if (auto* message = std::get_if<services::sync::ServerMessage>(&decoded))
            if (auto* response = std::get_if<Response>(message); response && wanted_.erase(response->re))
                answers_[response->re] = *response;
    }

    void writeNext() {
        if (outbox_.empty() || !open_) {
            writing_ = false;
            return;
        }
        writing_ = true;
        // The binary flag applies to the next write, so it is set for each frame from its queued
        // pair.
        ws_.binary(outbox_.front().second);
        ws_.async_write(asio::buffer(outbox_.front().first), [this](beast::error_code ec, std::size_t) {
            // The frame is popped only after its write completes, since the write buffer points
            // into it.
            if (!outbox_.empty()) outbox_.pop_front();
            if (ec) {
                writing_ = false;
                // On failure the rest of the queue is dropped, so `flush` stops waiting.
                outbox_.clear();
                return ended();
            }
            writeNext();
        });
    }

    void ended() {
        if (!open_) return;
        open_ = false;
        // `reason()` holds a close code only when the server sent a close frame. A bare socket
        // error leaves it at none.
        closedByServer_ = ws_.reason().code != websocket::close_code::none;
        shut();
    }

    asio::io_context io_;
    websocket::stream<beast::tcp_stream> ws_{io_};
    beast::flat_buffer buffer_;
    // Each entry is the frame text and whether to send it as binary.
    std::deque<std::pair<std::string, bool>> outbox_;
    std::set<std::uint64_t> wanted_;
    std::map<std::uint64_t, Response> answers_;
    // The default is the clock's epoch, so reading is not paused until `pauseReading` is called.
    Clock::time_point pausedUntil_{};
    std::uint64_t nextId_ = 1;
    bool open_ = false;
    bool reading_ = false;
    bool writing_ = false;
    bool closedByServer_ = false;
};

// Every scenario name `attack` understands. `run` uses them all when the options name none.
const std::vector<std::string>& HostileClient::attackNames() {
    static const std::vector<std::string> names = {
        "garbage",  "wrong-types", "unknown-op",  "huge-keys",        "deep-paths", "nul",
        "list-update", "observers", "oversized",  "flood",            "victim",     "accounts",
        "slow-reader", "idle-connections", "big-record",
    };
    return names;
}

// The generator state starts at the seed, so clients with the same seed draw the same numbers.
HostileClient::HostileClient(HostileOptions options) : options_(std::move(options)), state_(options_.seed) {}

std::uint64_t HostileClient::random() {
    // Adds a fixed odd increment to the state, then mixes the sum with xor-shifts and multiplies,
    // giving a new 64-bit value on each call.
    std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

std::string HostileClient::randomKey(std::size_t length) {
    // 38 characters. `sizeof` counts the terminating NUL, hence the minus one below.
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string key(length, 'k');
    for (char& c : key) c = letters[below(sizeof letters - 1)];
    return key;
}

// The last scenario names run, oldest first, one per line, for a failure message.
std::string HostileClient::recent() const {
    std::string text;
    for (const auto& line : recent_) text += line + "\n";
    return text;
}

bool HostileClient::signIn(Connection& c) {
    // A stored token is tried first. If resume fails, the token is cleared and the later steps
    // run.
    if (!token_.empty()) {
        Request r;
        r.op = Op::resume;
        r.token = token_;
        if (auto answer = c.call(r); answer && answer->ok) return true;
        token_.clear();
    }
    // Next comes the stored email with the shared password, which keeps the same account and uid.
    if (!email_.empty()) {
        Request r;
        r.op = Op::signIn;
        r.email = email_;
        r.password = kPassword;
        if (auto answer = c.call(r); answer && answer->ok && answer->token) {
            token_ = *answer->token;
            return true;
        }
    }
    Request r;
    r.op = Op::signUp;
    // The seed and the `accounts_` counter make each sign-up email new for this client.
    r.email = "hostile-" + std::to_string(options_.seed) + "-" + std::to_string(accounts_++) + "@example.org";
    r.password = kPassword;
    auto answer = c.call(r);
    // A reply lacking a token or a uid counts as failure, and nothing is stored.
    if (!answer || !answer->ok || !answer->token || !answer->uid) return false;
    email_ = r.email;
    token_ = *answer->token;
    uid_ = *answer->uid;
    return true;
}

void HostileClient::run(Clock::time_point until, const std::atomic<bool>& stop) {
    // `options_.attacks` may be empty, in which case every name from `attackNames` is used.
    std::vector<std::string> names(options_.attacks.begin(), options_.attacks.end());
    if (names.empty()) names = attackNames();
    std::unique_ptr<Connection> connection;
    while (Clock::now() < until && !stop) {
        // A missing or ended connection is replaced before the next scenario.
        if (!connection || !connection->isOpen()) {
            // The old connection counts as closed by the server only if a close frame arrived.
            if (connection && connection->closedByServer()) ++closedByServer_;
            connection = std::make_unique<Connection>();
            // A port is drawn from `options_.ports` for each new connection.
            if (!connection->open(options_.ports[below(options_.ports.size())])) {
                connection.reset();
                // The pause keeps an unreachable server from being retried in a tight loop.
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                continue;
            }
            ++connections_;
            // The result is ignored. If it fails, `uid_` and `token_` keep whatever they held, and
            // the scenarios still run.
            signIn(*connection);
        }
        const std::string& name = names[below(names.size())];
        ++counts_[name];
        recent_.push_back(name);
        // Keeps only the last 20 names for `recent`.
        if (recent_.size() > 20) recent_.pop_front();
        attack(*connection, name);
        // A short pump after each scenario lets queued frames go out and replies come in.
        connection->pump(0.01);
    }
}

void HostileClient::attack(Connection& c, const std::string& name) {
    // With no uid yet, the scenarios address users/nobody.
    const std::string own = "users/" + (uid_.empty() ? std::string("nobody") : uid_);
    const std::string victim = "users/" + options_.victimUid;
    auto id = [&c] { return std::to_string(c.takeId()); };
    auto setRequest = [](std::string path, Value value) {
        Request r;
        r.op = Op::set;
        r.path = std::move(path);
        r.value = std::move(value);
        return r;
    };
    // A raw frame with a fresh id in place of @ID@.
    auto raw = [&](std::string frame) {
        // The search resumes at the inserted id, which holds only digits, so each @ID@ gets its
        // own id: "@ID@,@ID@" becomes, say, "5,6".
        for (auto at = frame.find("@ID@"); at != std::string::npos; at = frame.find("@ID@", at)) frame.replace(at, 4, id());
        c.send(std::move(frame));
    };

    if (name == "garbage") {
        switch (below(4)) {
        case 0: {  // random bytes, often not UTF-8, as text or binary
            std::string bytes(1 + below(4000), '\0');
            for (char& b : bytes) b = static_cast<char>(random());
            // Half the time the bytes go as a binary frame.
            c.send(std::move(bytes), below(2) == 0);
            break;
        }
        case 1: {
            // Top-level values that are not JSON objects, and broken object text.
            static const char* notObjects[] = {"[]", "42", "\"x\"", "null", "", "{", "{\"id\":", "}{", "{\"id\":1}}"};
            c.send(notObjects[below(std::size(notObjects))]);
            break;
        }
        case 2: {  // a valid request cut short
            std::string frame = services::sync::encode(setRequest(own + "/cut", Value("text")));
            // Cut to a random length shorter than the whole frame, possibly empty.
            c.send(frame.substr(0, below(frame.size())));
            break;
        }
        default:
            // A complete request followed by two bytes that never occur in UTF-8.
            c.send("{\"id\":" + id() + ",\"op\":\"once\",\"path\":\"" + own + "\"}\xff\xfe");
        }
        c.pump(0.05);
    } else if (name == "wrong-types") {
        // Wrong field types, out-of-range numbers, a duplicate key and ids in odd forms. OWN and
        // VICTIM are placeholders filled in below.
        static const char* frames[] = {
            R"({"id":@ID@,"op":5})",
            R"({"id":@ID@,"op":"set","path":123,"value":1})",
            R"({"id":@ID@,"op":"set","path":"OWN/x"})",
            R"({"id":@ID@,"op":"update","path":"OWN/x","children":[1,2,3]})",
            R"({"id":@ID@,"op":"update","path":"OWN/x","children":{"a/b":1,"":2}})",
            R"({"id":@ID@,"op":"unobserve","sub":"x"})",
            R"({"id":@ID@,"op":"unobserve","sub":999999999})",
            R"({"id":@ID@,"op":"set","path":"OWN/x","value":1,"writer":7,"seq":1})",
            R"({"id":@ID@,"op":"set","path":"OWN/x","value":1,"writer":"w","seq":-1})",
            R"({"id":@ID@,"op":"set","path":"OWN/x","value":1,"writer":"w"})",
            R"({"id":@ID@,"op":"set","path":"OWN/x","value":1,"writer":"w","seq":9223372036854775808})",
            R"({"id":@ID@,"op":"set","path":"OWN/x","value":1,"writer":"wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww","seq":1})",
            R"({"id":@ID@,"op":"signIn","email":{"a":1},"password":[]})",
            R"({"id":@ID@,"op":"resume","token":null})",
            R"({"id":@ID@,"op":"once","path":"OWN","path":"VICTIM"})",
            R"({"id":@ID@,"op":"set","path":"OWN/x","value":1e999})",
            R"({"id":@ID@,"op":"set","path":"OWN/x","value":-0.0})",
            R"({"id":@ID@,"op":"set","path":"OWN/x","value":123456789012345678901234567890})",
            R"({"id":@ID@,"op":"set","path":"OWN/x","value":18446744073709551615})",
            R"({"id":@ID@,"op":"set","path":"OWN/x","value":-9223372036854775809})",
            R"({"id":1,"op":"once","path":"OWN"})",
            R"({"id":"7","op":"once","path":"OWN"})",
            R"({"id":7.5,"op":"once","path":"OWN"})",
            R"({"id":-3,"op":"once","path":"OWN"})",
            R"({"id":18446744073709551616,"op":"once","path":"OWN"})",
        };
        std::string frame = frames[below(std::size(frames))];
        // The search restarts after the inserted path, so a replacement that contains the token is
        // not replaced again.
        for (auto [token, by] : {std::pair{std::string("OWN"), own}, std::pair{std::string("VICTIM"), victim}})
            for (auto at = frame.find(token); at != std::string::npos; at = frame.find(token, at + by.size()))
                frame.replace(at, token.size(), by);
        raw(frame);
        c.pump(0.02);
    } else if (name == "unknown-op") {
        raw(R"({"id":@ID@,"op":")" + randomKey(below(40)) + R"(","path":")" + own + "\"}");
        c.pump(0.01);
    } else if (name == "huge-keys") {
        // Keys of 250 characters each.
        const std::string a = randomKey(250), b = randomKey(250), d = randomKey(250);
        switch (below(5)) {
        case 0:  // three long keys in the path, a few levels below them
            c.request(setRequest(own + "/" + a + "/" + b + "/" + d + "/e/f/g", Value("x")));
            break;
        case 1: {  // long keys nested in a value: its deepest node's path outgrows every index row
            Value value = 1;
            // 3 to 12 levels of 250-character keys, so the deepest path exceeds 750 bytes.
            for (std::size_t level = 0, levels = 3 + below(10); level < levels; ++level)
                value = Value{{randomKey(250), std::move(value)}};
            c.request(setRequest(own + "/long", std::move(value)));
            break;
        }
        case 2: {  // keys at the limit and one byte beyond it
            // 255, 256 or 257 characters.
            const std::size_t length = 255 + below(3);
            c.request(setRequest(own + "/edge", Value{{randomKey(length), 1}}));
            break;
        }
        case 3: {  // many long keys in one update, close to the frame limit
            Request r;
            r.op = Op::update;
            r.path = own + "/wide";
            // Up to 3500 keys of 250 characters, about 875000 bytes before the JSON around them.
            for (std::size_t i = 0, n = 1 + below(3500); i < n; ++i) r.children[randomKey(250)] = Value(1);
            c.request(std::move(r));
            break;
        }
        default: {  // a path of exactly the limit, of multi-byte characters
            std::string euros;
            // 84 three-byte characters make one 252-byte segment.
            for (int i = 0; i < 84; ++i) euros += "\xe2\x82\xac";
            std::string path = own;
            while (path.size() + 1 + euros.size() <= 1024) path += "/" + euros;
            // Pads with x so the path ends at exactly 1024 bytes. A 793-byte path gets a slash and
            // 230 x.
            if (path.size() + 2 <= 1024) path += "/" + std::string(1024 - path.size() - 1, 'x');
            c.request(setRequest(path, Value(1)));
        }
        }
        c.pump(0.05);
    } else if (name == "deep-paths") {
        switch (below(5)) {
        case 0: {  // a path of hundreds of levels within the length limit
            std::string path = own;
            while (path.size() + 2 <= 1024) path += "/a";
            c.request(setRequest(below(2) ? path : path.substr(0, 200), Value(1)));
            break;
        }
        // 31 to 33 levels of nesting.
        case 1: c.request(setRequest(own + "/deep", nested(31 + below(3)))); break;
        // 100000 opening brackets in one text frame.
        case 2: c.send(std::string(100000, '[')); break;  // nesting refused while parsing
        case 3: {
            Request r;
            r.op = Op::observe;
            // Paths with empty, trailing or dot segments and unusual characters, each observed
            // once.
            static const char* odd[] = {"//x", "/x/", "/../..", "/\xed\xb2\x80", "/x/\"\"", "/.", "/%2e"};
            r.path = own + odd[below(std::size(odd))];
            c.request(std::move(r));
            break;
        }
        default: {  // a deep value under a deep path: the tree's level limit in all
            std::string path = own;
            // 40 path levels, under which a 30-level value is written.
            for (int i = 0; i < 40; ++i) path += "/l";
            c.request(setRequest(path, nested(30)));
        }
        }
        c.pump(0.05);
    } else if (name == "nul") {
        switch (below(4)) {
        case 0: raw(R"({"id":@ID@,"op":"set","path":")" + own + R"(/nul","value":"before\u0000after"})"); break;
        case 1: raw(R"({"id":@ID@,"op":"set","path":")" + own + R"(/nulmap","value":{"a\u0000b":1,"a\u0000c":2}})"); break;
        case 2: raw(R"({"id":@ID@,"op":"set","path":")" + own + R"(/a\u0000b","value":1})"); break;
        default: raw(R"({"id":@ID@,"op":"update","path":")" + own + R"(","children":{"k\u0000":1,"k":2}})");
        }
        c.pump(0.05);
    } else if (name == "list-update") {
        static const std::size_t sizes[] = {1000, 10000, 40000, 80000};
        const std::size_t n = sizes[below(std::size(sizes))];
        // Writes a list of n strings, then an update that addresses every element by its index as
        // a key.
        c.request(setRequest(own + "/list", Value(std::vector<std::string>(n, "x"))));
        Request r;
        r.op = Op::update;
        r.path = own + "/list";
        for (std::size_t i = 0; i < n; ++i) r.children[std::to_string(i)] = Value("y");
        c.request(std::move(r));
        // Waits up to 5 s for these large frames to leave.
        c.flush(5);
        c.pump(0.1);
    } else if (name == "observers") {
        // 500 to 1999 observers on one path, followed by a single 200000-byte write to it.
        const std::size_t observers = 500 + below(1500);
        for (std::size_t i = 0; i < observers; ++i) {
            Request r;
            r.op = Op::observe;
            r.path = own + "/blob";
            c.request(std::move(r));
        }
        c.request(setRequest(own + "/blob", Value(std::string(200000, char('a' + below(26))))));
        c.flush(5);
        c.pump(0.5);
    } else if (name == "oversized") {
        // `id()` is called once here because the frame is built directly, not through `raw`.
        const std::string head = R"({"id":)" + id() + R"(,"op":"set","path":")" + own + R"(/o","value":")";
        // Exactly at the limit (accepted), or beyond it (the connection is closed).
        const std::size_t size = below(2) ? kMaxFrame : kMaxFrame + 1 + below(kMaxFrame);
        // The fill is sized so the frame is exactly `size` bytes: the head, `size` minus the
        // head's length minus 2 letters, and the two closing characters.
        c.send(head + std::string(size - head.size() - 2, 'o') + "\"}");
        c.flush(5);
        c.pump(0.1);
    } else if (name == "flood") {
        // Half the time writes, otherwise reads. 3000 to 14999 requests in all, with writes
        // cycling over 500 keys.
        const bool writes = below(2);
        for (int i = 0, n = 3000 + static_cast<int>(below(12000)); i < n; ++i) {
            if (writes) c.request(setRequest(own + "/flood/" + std::to_string(i % 500), Value(i)));
            else raw(R"({"id":@ID@,"op":"once","path":")" + own + R"(/flood"})");
        }
        c.flush(10);
        c.pump(0.2);
    } else if (name == "victim") {
        Request r;
        switch (below(8)) {
        // Every case but the last addresses the victim's data or the users root instead of the own
        // subtree.
        case 0: r = setRequest(victim + "/currentVerse", Value(666)); break;
        case 1:
            r.op = Op::update;
            r.path = victim;
            r.children["hostile"] = Value(1);
            break;
        case 2: r.op = Op::remove; r.path = victim; break;
        case 3: r.op = Op::once; r.path = victim; break;
        case 4: r.op = Op::observe; r.path = victim + "/highlights"; break;
        case 5: r.op = Op::newest; r.path = victim; break;
        case 6: r = setRequest("users", Value{{options_.victimUid, {{"hostile", 1}}}}); break;
        default: r.op = Op::once; r.path = own + "/../" + options_.victimUid; break;
        }
        const std::string what = std::string(services::sync::opName(r.op)) + " " + r.path;
        // A success counts as a breach only when the request path does not start with the own path
        // and a slash.
        if (auto answer = c.call(r, 30); answer && answer->ok && r.path.find(own + "/") != 0)
            breaches_.push_back(what + " was answered ok");
    } else if (name == "accounts") {
        Request r;
        switch (below(7)) {
        case 0:  // a decoy's wrong passwords: the throttle, not this account, must take them
            r.op = Op::signIn;
            // The same decoy email for every client with this seed, with a random password each
            // time.
            r.email = "decoy-" + std::to_string(options_.seed) + "@example.org";
            r.password = randomKey(12);
            break;
        case 1: r.op = Op::sendPasswordReset; r.email = below(2) ? email_ : randomKey(8) + "@example.org"; break;
        // Either 64 copies of one hex digit, or a random key of up to 199 characters.
        case 2: r.op = Op::resume; r.token = below(2) ? std::string(64, "0123456789abcdef"[below(16)]) : randomKey(below(200)); break;
        case 3: r.op = Op::updateEmail; r.email = below(2) ? randomKey(300) : "not an address"; break;
        case 4: r.op = Op::signUp; r.email = randomKey(20); r.password = "x"; break;
        case 5: r.op = Op::signOut; break;
        default:
            r.op = Op::signIn;
            r.email = email_;
            r.password = kPassword;
        }
        auto answer = c.call(r, 30);
        // After a successful sign-out, the stored token is dropped and `signIn` falls through to
        // the stored email, so later scenarios have a session again.
        if (r.op == Op::signOut && answer && answer->ok) {
            token_.clear();
            signIn(c);
        } else if (r.op == Op::signIn && r.email == email_ && answer && answer->ok && answer->token) {
            token_ = *answer->token;
        }
    } else if (name == "slow-reader") {
        // 1 to 4 seconds without reading.
        c.pauseReading(1 + below(4));
        Request r;
        r.op = Op::observe;
        r.path = own;
        c.request(r);
        // 40 writes of 100000 bytes under the observed path, sent while this side is not reading.
        for (int i = 0; i < 40; ++i) c.request(setRequest(own + "/slow/" + std::to_string(i), Value(std::string(100000, 's'))));
        c.flush(5);
        c.pump(0.1);
    } else if (name == "idle-connections") {
        // Sockets that never finish the upgrade, some with a request body of a megabyte.
        asio::io_context io;
        std::vector<std::unique_ptr<tcp::socket>> sockets;
        const std::string body(kMaxFrame, 'b');
        std::vector<std::string> requests;
        // 4 to 15 raw sockets. A failed connect is skipped.
        for (std::size_t i = 0, n = 4 + below(12); i < n; ++i) {
            auto socket = std::make_unique<tcp::socket>(io);
            beast::error_code ec;
            socket->connect({asio::ip::make_address("127.0.0.1"), options_.ports[below(options_.ports.size())]}, ec);
            if (ec) continue;
            // Odd-numbered sockets send an upgrade request carrying a 1 MiB body. Even ones send
            // nothing at all.
            if (i % 2) {
                requests.push_back("GET /v1 HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                                   "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n"
                                   "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
                asio::async_write(*socket, asio::buffer(requests.back()), [](beast::error_code, std::size_t) {});
            }
            sockets.push_back(std::move(socket));
        }
        // The writes run for 500 to 1999 ms before every socket is closed.
        io.run_for(std::chrono::milliseconds(500 + below(1500)));
        for (auto& socket : sockets) {
            beast::error_code ignored;
            socket->close(ignored);
        }
        // A short run after closing lets the write handlers finish.
        io.restart();
        io.run_for(std::chrono::milliseconds(50));
        c.pump(0.01);
    } else if (name == "big-record") {
        // A record of several megabytes, then all of it at once.
        for (int i = 0, n = 2 + static_cast<int>(below(8)); i < n; ++i)
            c.request(setRequest(own + "/big/" + std::to_string(below(20)), Value(std::string(900000, 'r'))));
        // Up to 10 s for the 900000-byte writes to leave, then one read of the whole own subtree,
        // which returns them all.
        c.flush(10);
        Request r;
        r.op = Op::once;
        r.path = own;
        c.call(r, 30);
    }
}

}  // namespace soak
