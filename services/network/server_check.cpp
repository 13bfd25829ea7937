/*
 * Checks a server from the command line, writing one line per check to out and stopping at the
 * first failure, with the remaining checks marked not checked. WebSocketConnection's callbacks run
 * on its I/O thread and only push Events onto a shared EventQueue; this function drains that queue
 * on the calling thread, with a timeout for each wait. The steps run in order: parse the address;
 * wait for the TLS and open events; read the server's status greeting and protocol version; send
 * one resume request with a random token and time its answer; then judge sign-in from that
 * answer's error.
 */
#include "services/network/server_check.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <random>
#include <variant>

#include "services/network/server_address.h"
#include "services/network/websocket_connection.h"
#include "services/sync/protocol.h"

namespace services::network {

namespace {

// What the connection's I/O thread reports, in order.
struct Event {
    // secured carries the TLS description, received a frame, closed the socket's problem; opened
    // carries nothing.
    enum class Kind { secured, opened, received, closed } kind;
    std::string text;
};

class EventQueue {
public:
    void push(Event event) {
        {
            std::lock_guard lock(mutex_);
            events_.push_back(std::move(event));
        }
        // Notified after the lock is released, so the woken waiter can take the lock at once.
        ready_.notify_one();
    }
    // The next event, or none after `seconds`.
    std::optional<Event> next(double seconds) {
        std::unique_lock lock(mutex_);
        // The predicate covers spurious wakeups; false means the time ran out with the queue still
        // empty.
        if (!ready_.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return !events_.empty(); }))
            return std::nullopt;
        Event event = std::move(events_.front());
        events_.pop_front();
        return event;
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Event> events_;
};

// 64 hex digits from random_device; the token is random so that it names no existing session.
std::string randomToken() {
    std::random_device random;
    std::string token;
    const char* digits = "0123456789abcdef";
    for (int i = 0; i < 64; ++i) token += digits[random() % 16];
    return token;
}

class Report {
public:
    explicit Report(std::ostream& out) : out_(out) {}
    void ok(const char* check, const std::string& detail) { out_ << check << ": ok (" << detail << ")\n"; }
    void failed(const char* check, const std::string& detail) {
        out_ << check << ": failed (" << detail << ")\n";
        passed_ = false;
    }
    // A check that was not run also makes the overall result false.
    void notChecked(std::initializer_list<const char*> checks) {
        for (const char* check : checks) out_ << check << ": not checked\n";
        passed_ = false;
    }
    bool passed() const { return passed_; }

private:
    std::ostream& out_;
    bool passed_ = true;
};

}  // namespace

bool checkServer(const std::string& url, std::ostream& out, double timeoutSeconds) {
    Report report(out);
    const AddressReading reading = parseServerAddress(url);
    if (!reading.address) {
        report.failed("address", reading.problem);
        report.notChecked({"connection", "tls", "protocol", "round trip", "sign-in"});
        return false;
    }
    report.ok("address", reading.address->text());

    // Each callback holds its own reference to the queue, so the queue stays alive for any
    // callback that may still run.
    auto events = std::make_shared<EventQueue>();
    WebSocketConnection::Listener listener;
    listener.secured = [events](std::uint64_t, std::string text) { events->push({Event::Kind::secured, std::move(text)}); };
    listener.opened = [events](std::uint64_t) { events->push({Event::Kind::opened, {}}); };
    listener.received = [events](std::uint64_t, std::string frame) { events->push({Event::Kind::received, std::move(frame)}); };
    listener.closed = [events](std::uint64_t, std::string problem, std::uint16_t) {
        events->push({Event::Kind::closed, std::move(problem)});
    };
    ConnectionOptions options;
    options.connectTimeout = timeoutSeconds;
    // The retry delay is an hour, so a failed attempt is not retried while the check waits.
    options.firstRetryDelay = options.maxRetryDelay = 3600;  // one attempt is the check
    WebSocketConnection connection(*reading.address, options, std::move(listener));

    // The connection and its TLS.
    std::string tls;
    std::optional<Event> event;
    for (;;) {
        // Any number of secured events may come before opened; the last one's text is kept. The
        // extra second lets the connection's own connectTimeout fire first and report its problem.
        event = events->next(timeoutSeconds + 1);
        if (!event || event->kind != Event::Kind::secured) break;
        tls = event->text;
    }
    // Reached on a timeout, on a close, or on any event other than opened after the secured ones.
    if (!event || event->kind != Event::Kind::opened) {
        // The socket's problem without the library's source location.
        const std::string problem = event ? event->text.substr(0, event->text.find(" [")) : "";
        report.failed("connection", event ? problem : "no answer within " + std::to_string(int(timeoutSeconds)) + " s");
        if (reading.address->tls && tls.empty()) report.notChecked({"tls"});
        else if (!reading.address->tls) report.ok("tls", "none: ws:// is for this computer only");
        else report.ok("tls", tls + ", certificate valid for " + reading.address->host);
        report.notChecked({"protocol", "round trip", "sign-in"});
        return false;
    }
    report.ok("connection", reading.address->host + " port " + reading.address->port);
    if (reading.address->tls) report.ok("tls", tls + ", certificate valid for " + reading.address->host);
    else report.ok("tls", "none: ws:// is for this computer only");

    // The protocol: the server's first frame is its status.
    event = events->next(timeoutSeconds);
    std::optional<sync::Event> status;
    if (event && event->kind == Event::Kind::received) {
        auto decoded = sync::decodeServerMessage(event->text);
        if (auto* message = std::get_if<sync::ServerMessage>(&decoded))
            if (auto* e = std::get_if<sync::Event>(message); e && e->kind == sync::Event::Kind::status) status = *e;
    }
    if (!status) {
        report.failed("protocol", event && event->kind == Event::Kind::closed ? "the server closed the connection: " + event->text
                                                                              : "the server did not greet as a Lectio server");
        report.notChecked({"round trip", "sign-in"});
        return false;
    }
    // A status that states no protocol (0) counts as version 1.
    const std::uint32_t version = status->protocol ? status->protocol : 1;
    if (version > sync::kProtocolVersion) {
        report.failed("protocol", "version " + std::to_string(version) + ": " + sync::kServerTooNew);
        report.notChecked({"round trip", "sign-in"});
        return false;
    }
    report.ok("protocol", "version " + std::to_string(version));

    // One request: resuming a session that cannot exist. The accounts answer it as they would a
    // reader's, without changing anything.
    sync::Request resume;
    resume.id = 1;
    resume.op = sync::Op::resume;
    resume.token = randomToken();
    const auto sent = std::chrono::steady_clock::now();
    // Request id 1 is the only request on this connection, so the answer is recognised by re == 1.
    connection.send(1, sync::encode(resume));
    std::optional<sync::Response> answer;
    // Frames other than the answer, such as further status events, are skipped; each wait gets the
    // full timeout again.
    for (;;) {
        event = events->next(timeoutSeconds);
        if (!event || event->kind != Event::Kind::received) break;
        auto decoded = sync::decodeServerMessage(event->text);
        if (auto* message = std::get_if<sync::ServerMessage>(&decoded))
            if (auto* r = std::get_if<sync::Response>(message); r && r->re == 1) {
                answer = *r;
                break;
            }
    }
    if (!answer) {
        // Any event here is one that ended the loop without being a received frame, normally the
        // close, with its problem text.
        report.failed("round trip", event ? "the server closed the connection: " + event->text : "no answer");
        report.notChecked({"sign-in"});
        return false;
    }
    // Measured from just before the send to the matching answer, including the decoding of any
    // frames skipped on the way.
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - sent).count();
    char roundTrip[32];
    std::snprintf(roundTrip, sizeof roundTrip, "%.1f ms", ms);
    report.ok("round trip", roundTrip);

    // A refused credential is the expected answer: the accounts looked up the random token and
    // found no session. Service unavailable means the server cannot reach its database; an
    // accepted resume or any other error is unexpected.
    if (!answer->ok && answer->error == sync::kInvalidCredential)
        report.ok("sign-in", "possible: the server's accounts answer");
    else if (!answer->ok && answer->error == sync::kServiceUnavailable)
        report.failed("sign-in", "not possible now: the server cannot reach its database");
    else
        report.failed("sign-in", "unexpected answer: " + (answer->ok ? std::string("a session for a random token") : answer->error));
    // False if any check failed or was not checked.
    return report.passed();
}

}  // namespace services::network
