/*
 * A WebSocket client built on Beast, driven from the test thread by running its io_context in
 * short slices. open() connects and does the handshake, then arm() keeps one async_read pending
 * that appends each frame to frames_. nextFrame() runs the io_context until a frame is queued, the
 * connection ends, or time runs out. next() decodes the frame, and call() and nextEvent() sort
 * responses from events, holding events in events_ for later. A client either owns its io_context
 * or shares one, so running it from any client also reads the frames of every other client on it.
 */
#include "test_client.h"

#include <poll.h>

#include <thread>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>

namespace lectio_test {

namespace beast = boost::beast;
namespace websocket = beast::websocket;
using namespace services::sync;

TestClient::TestClient(unsigned short port, const std::string& target, const std::string& forwardedFor)
    : ownIo_(std::make_unique<boost::asio::io_context>()), io_(*ownIo_), stream_(io_) {
    open(port, target, forwardedFor);
}

// ownIo_ stays null here, and the shared io_context must outlive this client.
TestClient::TestClient(unsigned short port, boost::asio::io_context& shared) : io_(shared), stream_(io_) {
    open(port, "/v1");
}

void TestClient::pump(boost::asio::io_context& io, double seconds) {
    // restart() is needed because run_for returns immediately on an io_context that has stopped.
    io.restart();
    io.run_for(std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds)));
}

void TestClient::open(unsigned short port, const std::string& target, const std::string& forwardedFor) {
    beast::error_code ec;
    beast::get_lowest_layer(stream_).connect({boost::asio::ip::make_address("127.0.0.1"), port}, ec);
    // After a failed connect or handshake open_ stays false: sends are dropped and next() returns
    // nullopt.
    if (ec) return;
    // Small frames go out at once, as the application's client sends them.
    beast::get_lowest_layer(stream_).socket().set_option(boost::asio::ip::tcp::no_delay(true), ec);
    // The read limit is the server's own frame limit, so a frame of the largest size the server
    // allows is still accepted.
    stream_.read_message_max(kServerMessageLimits.maxFrameBytes);
    if (!forwardedFor.empty())
        stream_.set_option(websocket::stream_base::decorator(
            [forwardedFor](websocket::request_type& request) { request.set("X-Forwarded-For", forwardedFor); }));
    stream_.handshake("127.0.0.1:" + std::to_string(port), target, ec);
    if (ec) return;
    open_ = true;
    arm();
    // The first message is awaited for up to 10 s. A status event sets firstStatus_, any other
    // event is kept for nextEvent(), and a response or an undecodable frame is dropped.
    if (auto first = next(10)) {
        if (auto* event = std::get_if<Event>(&*first); event && event->kind == Event::Kind::status)
            firstStatus_ = event->connected;
        else if (auto* event = std::get_if<Event>(&*first))
            events_.push_back(*event);
    }
}

TestClient::~TestClient() {
    if (open_) {
        beast::error_code ec;
        // Closing the socket directly ends the connection without a WebSocket close handshake.
        beast::get_lowest_layer(stream_).socket().close(ec);
    }
}

void TestClient::arm() {
    // reading_ keeps a single read pending at a time. The handler runs only while io_ is being
    // run.
    if (reading_ || !open_) return;
    reading_ = true;
    stream_.async_read(buffer_, [this](beast::error_code ec, std::size_t) {
        reading_ = false;
        if (ec) {
            open_ = false;
            // The close code and reason are recorded only when the server sent a close frame, or
            // the read ended with `closed`. After a reset or other error closeCode_ stays empty.
            if (stream_.reason().code != websocket::close_code::none || ec == websocket::error::closed) {
                closeCode_ = static_cast<std::uint16_t>(stream_.reason().code);
                closeReason_ = std::string(stream_.reason().reason.data(), stream_.reason().reason.size());
            }
            return;
        }
        frames_.push_back(beast::buffers_to_string(buffer_.data()));
        // The buffer is emptied after copying so that the next read starts from an empty buffer
        // before arm() queues it.
        buffer_.clear();
        arm();
    });
}

std::optional<std::string> TestClient::nextFrame(double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (frames_.empty() && open_ && std::chrono::steady_clock::now() < deadline) {
        io_.restart();
        // Running in 20 ms slices lets the deadline and open_ be checked often. Frames already
        // queued are still returned after the connection closes.
        io_.run_one_for(std::chrono::milliseconds(20));
    }
    if (frames_.empty()) return std::nullopt;
    std::string frame = std::move(frames_.front());
    frames_.pop_front();
    return frame;
}

void TestClient::sendRaw(const std::string& frame) {
    if (!open_) return;
    beast::error_code ec;
    // Every frame is sent as a text frame. Write errors are ignored.
    stream_.text(true);
    stream_.write(boost::asio::buffer(frame), ec);
}

std::uint64_t TestClient::send(Request request) {
    // Ids start at 1 and only go up; takeId() draws from the same counter.
    request.id = nextId_++;
    sendRaw(encode(request));
    return request.id;
}

std::optional<ServerMessage> TestClient::next(double seconds) {
    auto frame = nextFrame(seconds);
    if (!frame) return std::nullopt;
    auto decoded = decodeServerMessage(*frame);
    // An undecodable frame gives nullopt, the same as a time-out.
    if (std::holds_alternative<DecodeFailure>(decoded)) return std::nullopt;
    return std::get<ServerMessage>(decoded);
}

Response TestClient::call(Request request, double seconds) {
    const auto id = send(std::move(request));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        // Each wait gets only the time left before the deadline. A response to another id is
        // thrown away, not kept.
        auto message = next(std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count());
        if (!message) break;
        if (auto* response = std::get_if<Response>(&*message)) {
            if (response->re == id) return *response;
            continue;
        }
        events_.push_back(std::get<Event>(*message));
    }
    // A time-out, a closed connection and an undecodable frame all end here with the same answer.
    return failure(id, "no answer");
}

std::optional<Event> TestClient::nextEvent(double seconds) {
    // Events held back by call() or open() come first, in the order they arrived.
    if (!events_.empty()) {
        Event event = events_.front();
        events_.pop_front();
        return event;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        auto message = next(std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count());
        if (!message) return std::nullopt;
        // Responses that arrive while waiting for an event are discarded.
        if (auto* event = std::get_if<Event>(&*message)) return *event;
    }
    return std::nullopt;
}

bool TestClient::waitForClose(double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (open_ && std::chrono::steady_clock::now() < deadline) {
        io_.restart();
        io_.run_one_for(std::chrono::milliseconds(20));
        // Frames that arrive while waiting for the close are thrown away.
        frames_.clear();
    }
    return !open_;
}

bool TestClient::waitForHangUpUnread(double seconds) {
    // Polling the raw socket runs no io_context, so nothing is read and no ping is answered.
    return waitForHangUp(stream_.next_layer().socket().native_handle(), seconds);
}

bool waitForHangUp(int fd, double seconds) {
    pollfd watched{fd, POLLRDHUP, 0};
    // The time limit is converted to milliseconds, so 2.5 s becomes 2500. A poll error returns -1
    // and gives false.
    const int ready = ::poll(&watched, 1, static_cast<int>(seconds * 1000));
    return ready == 1 && (watched.revents & (POLLRDHUP | POLLHUP | POLLERR));
}

bool waitUntil(const std::function<bool()>& condition, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // The condition is checked before the deadline, so a condition that already holds returns true
    // even when `seconds` is 0.
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

Response TestClient::signUp(const std::string& email, const std::string& password) {
    Request r;
    r.op = Op::signUp;
    r.email = email;
    r.password = password;
    return call(r);
}

Response TestClient::signIn(const std::string& email, const std::string& password) {
    Request r;
    r.op = Op::signIn;
    r.email = email;
    r.password = password;
    return call(r);
}

Request setRequest(const std::string& path, const platform::Value& value) {
    Request r;
    r.op = Op::set;
    r.path = path;
    r.value = value;
    return r;
}

Response TestClient::set(const std::string& path, const platform::Value& value) { return call(setRequest(path, value)); }

Response TestClient::once(const std::string& path) {
    Request r;
    r.op = Op::once;
    r.path = path;
    return call(r);
}

std::uint64_t TestClient::observe(const std::string& path) {
    Request r;
    r.op = Op::observe;
    r.path = path;
    const auto answer = call(r);
    // A matching answer carries the request's id in `re`. 0 means failure, since ids start at 1.
    return answer.ok ? answer.re : 0;
}

}  // namespace lectio_test
