#pragma once
// One client connection of lectio-server: the HTTP upgrade on "/v1", the WebSocket read loop
// with its limits (frame size, request rate, handshake and idle time-outs), and an output queue
// whose messages can be held until the batch they depend on has committed, so that no client
// hears of a write before it is durable. Everything runs on the server's network thread.
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "services/server/request_preparation.h"

namespace services::server {

struct SessionLimits {
    std::size_t maxFrameBytes = 1 << 20;
    double requestsPerSecond = 5000;
    double requestBurst = 10000;
    double handshakeSeconds = 10;
    double idleSeconds = 60;
    // Output waiting to be sent, beyond the frame being written: more closes the connection
    // (a reader that keeps up never gets near it, since its requests are paused first).
    std::size_t maxOutputBytes = 64 << 20;
    // Output waiting to be sent at which the connection's requests are no longer read, until
    // the reader has taken it: flow control for a large answer.
    std::size_t pauseReadingBytes = 1 << 20;
    // A frame the peer has not taken for this long: it has stopped reading, and is dropped.
    double stallSeconds = 60;
    // Output held back until a commit (answers to writes and the deliveries they cause).
    std::size_t maxHeldBytes = 64 << 20;
    // Requests waiting while one of the connection's requests is in progress.
    std::size_t maxQueuedRequestBytes = 16 << 20;
    // The upgrade request is a GET: any body beyond this is refused (413).
    std::size_t maxUpgradeBodyBytes = 0;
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
    // Whether a connection may be upgraded: "" admits it (counted until released()), else the
    // reason it is refused (an HTTP 503 with that text).
    virtual std::string admit(WebSocketSession& session,
                              const boost::beast::http::request<boost::beast::http::string_body>& request) = 0;
    virtual void released(WebSocketSession& session) = 0;
    // The output backlog that paused the session's requests has been taken by the reader.
    virtual void drained(const std::shared_ptr<WebSocketSession>& session) = 0;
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
    // The same for a frame of `head` followed by `body`, a body that other frames share (one
    // delivery to many observers is held once in memory).
    void send(std::string head, std::shared_ptr<const std::string> body, std::uint64_t afterBatch, WriteTag tag = {});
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
    // True while the output waiting for the reader is over the pause limit: the server takes
    // no more of this connection's requests until drained().
    bool backlogged() const { return outgoingBytes_ > limits_.pauseReadingBytes; }
    // While held, no further frame is read (the server has enough of this connection's frames
    // in preparation); reading goes on once it is let go and the output is not backlogged.
    void holdReading(bool hold);
    // The peer's address as the socket sees it ("" once closed).
    std::string peerAddress() const;
    // The client address counted against the per-address limit (set by the handler's admit()).
    std::string clientAddress;

    // The server's own state of this connection.
    struct State {
        std::string uid;            // "" while signed out
        std::string tokenHash;      // of the token the connection is signed in with
        std::set<std::uint64_t> observations;  // server-wide observation ids
        std::uint64_t lastRequestId = 0;
        // A request frame waiting for its turn: taken as it came (decoded when its turn comes),
        // or being prepared on a frame thread (`prepared` is set when that is done).
        struct QueuedRequest {
            std::uint64_t ticket = 0;
            std::size_t bytes = 0;
            std::string frame;
            bool onFrameThread = false;
            std::shared_ptr<PreparedRequest> prepared;
        };
        std::deque<QueuedRequest> queued;  // in the order they arrived; answered in that order
        std::size_t queuedBytes = 0;
        std::uint64_t nextTicket = 1;
        std::size_t onFrameThreads = 0;  // frames of this connection being prepared
        bool busy = false;
    } state;

private:
    void readRequest();
    void refuseUpgrade(boost::beast::http::status status, const std::string& text);
    void acceptWebSocket();
    void armStallTimer();
    void readFrame();
    void writeNext();
    void finish();
    bool withinRate();

    boost::beast::websocket::stream<boost::beast::tcp_stream> stream_;
    boost::beast::flat_buffer buffer_;
    std::optional<boost::beast::http::request_parser<boost::beast::http::string_body>> parser_;
    boost::beast::http::request<boost::beast::http::string_body> request_;
    boost::asio::steady_timer stallTimer_;
    SessionHandler& handler_;
    SessionLimits limits_;
    std::uint64_t id_;

    struct Frame {
        std::string head;
        std::shared_ptr<const std::string> body;  // may be null
        std::size_t size() const { return head.size() + (body ? body->size() : 0); }
    };
    struct Held {
        std::uint64_t afterBatch;
        Frame frame;
        WriteTag tag;
    };
    void queue(Frame frame, std::uint64_t afterBatch, WriteTag tag);
    std::deque<Held> held_;
    std::size_t heldBytes_ = 0;
    std::deque<Frame> outgoing_;
    std::size_t outgoingBytes_ = 0;
    bool writing_ = false;
    boost::beast::websocket::close_reason closeReason_;
    bool open_ = false;
    bool closing_ = false;
    bool finished_ = false;
    bool admitted_ = false;
    bool readPaused_ = false;  // no read is armed while the output is backlogged or reading is held
    bool readingHeld_ = false;
    const std::uint64_t& committed_;

    double tokens_;
    std::chrono::steady_clock::time_point lastRefill_;
};

}  // namespace services::server
