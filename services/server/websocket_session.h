#pragma once
// One client connection of lectio-server: the HTTP upgrade on "/v1", the WebSocket read loop
// with its limits (frame size, request rate, handshake and idle time-outs), and an output queue
// whose messages can be held until the batch they depend on has committed, so that no client
// hears of a write before it is durable. Everything runs on the server's network thread.
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <string>

namespace services::server {

struct SessionLimits {
    std::size_t maxFrameBytes = 1 << 20;
    double requestsPerSecond = 5000;
    double requestBurst = 10000;
    double handshakeSeconds = 10;
    double idleSeconds = 60;
    std::size_t maxOutputBytes = 16 << 20;
};

class WebSocketSession;

// The write a held frame tells of (0: none), and whether the frame is the answer to it, so that
// the frames of a write the database refuses can be taken back before they go out.
struct WriteTag {
    std::uint64_t write = 0;
    bool answer = false;
};

// What the server does with a session's frames and its end.
class SessionHandler {
public:
    virtual ~SessionHandler() = default;
    virtual void sessionOpened(const std::shared_ptr<WebSocketSession>& session) = 0;
    virtual void frameReceived(const std::shared_ptr<WebSocketSession>& session, std::string frame) = 0;
    virtual void sessionClosed(WebSocketSession& session) = 0;
};

class WebSocketSession : public std::enable_shared_from_this<WebSocketSession> {
public:
    // `committedBatch` is the server's count of committed batches, read when frames are queued.
    WebSocketSession(boost::asio::ip::tcp::socket socket, SessionHandler& handler, const SessionLimits& limits,
                     const std::uint64_t& committedBatch);
    ~WebSocketSession();

    void start();
    // Queues a frame that is sent once batch `afterBatch` has committed (0: nothing to wait for),
    // and never before a frame queued earlier.
    void send(std::string frame, std::uint64_t afterBatch = 0, WriteTag tag = {});
    // Takes back the held frames of `write`: its answer is replaced by `refusal`, the deliveries
    // it caused are dropped.
    void retract(std::uint64_t write, const std::string& refusal);
    // Sends at once, ahead of held frames (which the caller is about to drop with close()).
    void sendNow(std::string frame);
    // Sends what the batches committed so far were holding back.
    void release();
    bool holdsFrames() const { return !held_.empty(); }
    // Closes with a WebSocket close code (1008 policy, 1009 too big, 1013 try again later).
    void close(std::uint16_t code, const std::string& reason);
    bool isOpen() const { return open_ && !closing_; }
    std::uint64_t id() const { return id_; }

    // The server's own state of this connection.
    struct State {
        std::string uid;            // "" while signed out
        std::string tokenHash;      // of the token the connection is signed in with
        std::set<std::uint64_t> observations;  // server-wide observation ids
        std::uint64_t lastRequestId = 0;
        std::deque<std::string> queued;  // frames waiting while a request is in progress
        std::size_t queuedBytes = 0;
        bool busy = false;
    } state;

private:
    void readRequest();
    void acceptWebSocket();
    void readFrame();
    void writeNext();
    void finish();
    bool withinRate();

    boost::beast::websocket::stream<boost::beast::tcp_stream> stream_;
    boost::beast::flat_buffer buffer_;
    boost::beast::http::request<boost::beast::http::string_body> request_;
    SessionHandler& handler_;
    SessionLimits limits_;
    std::uint64_t id_;

    struct Held {
        std::uint64_t afterBatch;
        std::string frame;
        WriteTag tag;
    };
    std::deque<Held> held_;
    std::deque<std::string> outgoing_;
    std::size_t outgoingBytes_ = 0;
    bool writing_ = false;
    boost::beast::websocket::close_reason closeReason_;
    bool open_ = false;
    bool closing_ = false;
    bool finished_ = false;
    const std::uint64_t& committed_;

    double tokens_;
    std::chrono::steady_clock::time_point lastRefill_;
};

}  // namespace services::server
