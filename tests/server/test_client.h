#pragma once
// A small WebSocket client for the server tests: a real peer over a real socket, speaking the
// sync protocol through the shared codec (or sending raw frames to test refusals). Frames that
// arrive are kept in order; a test waits for the next one with a time limit.
#include <boost/asio/io_context.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "services/sync/protocol.h"

namespace lectio_test {

class TestClient {
public:
    // Connects to ws://127.0.0.1:port/v1 and reads the first status event. `forwardedFor`, when
    // given, is sent as X-Forwarded-For, as a reverse proxy on this host would.
    explicit TestClient(unsigned short port, const std::string& target = "/v1", const std::string& forwardedFor = "");
    // Many clients on one io_context (one thread runs them all; see pump()).
    TestClient(unsigned short port, boost::asio::io_context& shared);
    // Runs the shared io_context for up to `seconds`, filling every client's frames.
    static void pump(boost::asio::io_context& io, double seconds);
    ~TestClient();

    bool isOpen() const { return open_; }
    // The close code the server sent, once the connection has ended.
    std::optional<std::uint16_t> closeCode() const { return closeCode_; }
    const std::string& closeReason() const { return closeReason_; }
    bool firstStatus() const { return firstStatus_; }

    void sendRaw(const std::string& frame);
    std::uint64_t send(services::sync::Request request);  // fills in the id

    // The next frame, decoded; nullopt on time-out or when the connection has ended.
    std::optional<services::sync::ServerMessage> next(double seconds = 10);
    // Sends a request and waits for its answer; events that arrive meanwhile are kept for
    // nextEvent(). An empty response with ok=false and error "no answer" on time-out.
    services::sync::Response call(services::sync::Request request, double seconds = 20);
    std::optional<services::sync::Event> nextEvent(double seconds = 10);
    // Waits until the server closes the connection; true when it did within the time.
    bool waitForClose(double seconds = 10);
    // Waits until the server has shut its side of the TCP connection, without reading (so
    // without answering its pings); true when it did within the time.
    bool waitForHangUpUnread(double seconds);

    // Shorthands.
    services::sync::Response signUp(const std::string& email, const std::string& password = "secret-password");
    services::sync::Response signIn(const std::string& email, const std::string& password = "secret-password");
    services::sync::Response set(const std::string& path, const platform::Value& value);
    services::sync::Response once(const std::string& path);
    // Observes and returns the sub id (the first value event is left for nextEvent()).
    std::uint64_t observe(const std::string& path);

    // An id for a raw frame, so that the requests sent after it still have increasing ids.
    std::uint64_t takeId() { return nextId_++; }

private:
    void arm();
    std::optional<std::string> nextFrame(double seconds);

    void open(unsigned short port, const std::string& target, const std::string& forwardedFor = "");

    std::unique_ptr<boost::asio::io_context> ownIo_;
    boost::asio::io_context& io_;
    boost::beast::websocket::stream<boost::beast::tcp_stream> stream_;
    boost::beast::flat_buffer buffer_;
    std::deque<std::string> frames_;
    std::deque<services::sync::Event> events_;
    bool open_ = false;
    bool reading_ = false;
    bool firstStatus_ = false;
    std::optional<std::uint16_t> closeCode_;
    std::string closeReason_;
    std::uint64_t nextId_ = 1;
};

// Waits on a raw socket until the peer has shut its side; true when it did within the time.
bool waitForHangUp(int fd, double seconds);

// Polls `condition` every 20 ms until it holds or `seconds` have passed; its last answer.
bool waitUntil(const std::function<bool()>& condition, double seconds);

// A set request (its id is filled in when it is sent).
services::sync::Request setRequest(const std::string& path, const platform::Value& value);

}  // namespace lectio_test
