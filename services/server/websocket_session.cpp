/*
 * Takes an accepted TCP connection through an HTTP upgrade to a WebSocket at /v1, then reads text
 * frames for the SessionHandler and writes its answers back. Control runs start → readRequest →
 * acceptWebSocket (where the handler admits or refuses) → a readFrame loop that pauses while
 * output is backlogged or reading is held, and resumes from writeNext or holdReading. Output goes
 * through queue, which parks frames tied to an uncommitted batch in held_ until release finds
 * committed_ has reached them, then writeNext sends one frame at a time. Every path ends in
 * finish, which tells the handler of the close and the release.
 */
#include "services/server/websocket_session.h"

#include <array>
#include <atomic>

namespace services::server {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;

namespace {
// Atomic and process-wide, so ids stay distinct even if sessions are built on different threads;
// the first is 1.
std::atomic<std::uint64_t> nextSessionId{1};
}

// The request bucket starts full, so a new connection may spend its whole burst at once.
WebSocketSession::WebSocketSession(boost::asio::ip::tcp::socket socket, SessionHandler& handler,
                                   const SessionLimits& limits, const std::uint64_t& committedBatch)
    : stream_(std::move(socket)),
      stallTimer_(stream_.get_executor()),
      handler_(handler),
      limits_(limits),
      id_(nextSessionId++),
      committed_(committedBatch),
      tokens_(limits.requestBurst),
      lastRefill_(std::chrono::steady_clock::now()) {}

WebSocketSession::~WebSocketSession() = default;

void WebSocketSession::start() { readRequest(); }

void WebSocketSession::readRequest() {
    // The whole upgrade request must arrive within the handshake time.
    beast::get_lowest_layer(stream_).expires_after(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(limits_.handshakeSeconds)));
    parser_.emplace();
    parser_->body_limit(limits_.maxUpgradeBodyBytes);  // the header's size has Beast's limit (8 KiB)
    // The upgrade is read on the TCP layer because it must be checked before any WebSocket
    // handshake; the captured shared pointer keeps the session alive while the read is pending.
    http::async_read(beast::get_lowest_layer(stream_), buffer_, *parser_,
                     [self = shared_from_this()](beast::error_code ec, std::size_t) {
                         // An oversized body gets a 413 answer instead of a silent drop; any other
                         // error just ends the connection.
                         if (ec == http::error::body_limit)
                             return self->refuseUpgrade(http::status::payload_too_large,
                                                        "The upgrade request carries too large a body.\n");
                         if (ec) return self->finish();
                         self->request_ = self->parser_->release();
                         self->parser_.reset();
                         self->acceptWebSocket();
                     });
}

std::string WebSocketSession::peerAddress() const {
    beast::error_code ec;
    auto endpoint = beast::get_lowest_layer(stream_).socket().remote_endpoint(ec);
    // Empty when the endpoint cannot be read, for instance once the socket has closed.
    return ec ? std::string() : endpoint.address().to_string();
}

void WebSocketSession::refuseUpgrade(http::status status, const std::string& text) {
    // 11 is Beast's encoding of HTTP/1.1; the response is captured by the write's handler so it
    // lives until the write ends.
    auto response = std::make_shared<http::response<http::string_body>>(status, 11);
    response->set(http::field::content_type, "text/plain");
    response->set(http::field::connection, "close");
    response->body() = text;
    response->prepare_payload();
    http::async_write(beast::get_lowest_layer(stream_), *response,
                      [self = shared_from_this(), response](beast::error_code, std::size_t) {
                          beast::error_code ignored;
                          // Shut down and finish whether or not the answer was written.
                          beast::get_lowest_layer(self->stream_).socket().shutdown(
                              boost::asio::ip::tcp::socket::shutdown_both, ignored);
                          self->finish();
                      });
}

void WebSocketSession::acceptWebSocket() {
    // Checks run in order: not an upgrade gives 426, another target 404, a refusal from admit 503.
    // A plain GET to /v1 gets 426.
    const bool upgrade = websocket::is_upgrade(request_);
    if (!upgrade || request_.target() != "/v1")
        return refuseUpgrade(upgrade ? http::status::not_found : http::status::upgrade_required,
                             upgrade ? "Not found: the sync service is at /v1\n" : "This is a WebSocket service at /v1\n");
    if (auto refusal = handler_.admit(*this, request_); !refusal.empty())
        return refuseUpgrade(http::status::service_unavailable, refusal + "\n");
    // Set only once admit has passed, so finish calls released only for connections the handler
    // counted.
    admitted_ = true;
    // The TCP deadline is lifted because the WebSocket stream's own handshake and idle timeouts,
    // with keep-alive pings, take over.
    beast::get_lowest_layer(stream_).expires_never();
    websocket::stream_base::timeout timeouts;
    timeouts.handshake_timeout = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(limits_.handshakeSeconds));
    timeouts.idle_timeout = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(limits_.idleSeconds));
    timeouts.keep_alive_pings = true;
    stream_.set_option(timeouts);
    // A larger message fails the read; Beast then closes with 1009.
    stream_.read_message_max(limits_.maxFrameBytes);
    stream_.auto_fragment(false);
    stream_.text(true);
    stream_.async_accept(request_, [self = shared_from_this()](beast::error_code ec) {
        if (ec) return self->finish();
        self->open_ = true;
        // The HTTP read's buffer is reused for frames, and the request is no longer needed.
        self->buffer_.clear();
        self->request_ = {};
        // The handler learns of the session before its first frame can arrive.
        self->handler_.sessionOpened(self);
        self->readFrame();
    });
}

bool WebSocketSession::withinRate() {
    const auto now = std::chrono::steady_clock::now();
    tokens_ = std::min(limits_.requestBurst,
                       tokens_ + std::chrono::duration<double>(now - lastRefill_).count() * limits_.requestsPerSecond);
    lastRefill_ = now;
    if (tokens_ < 1) return false;
    tokens_ -= 1;
    return true;
}

void WebSocketSession::readFrame() {
    stream_.async_read(buffer_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
        if (ec) {
            // A frame beyond the size limit: Beast has already answered with 1009.
            return self->finish();
        }
        // A close has begun: the frame is dropped and reading stops.
        if (self->closing_) return;
        if (!self->stream_.got_text()) {
            self->buffer_.clear();
            return self->close(1003, "only text frames");
        }
        // Going over the rate closes the whole connection rather than refusing one request.
        if (!self->withinRate()) {
            self->buffer_.clear();
            return self->close(1008, "too many requests");
        }
        // Copied out and cleared before the handler runs, so the next read starts on an empty
        // buffer.
        std::string frame = beast::buffers_to_string(self->buffer_.data());
        self->buffer_.clear();
        self->handler_.frameReceived(self, std::move(frame));
        // The handler may have closed the session while taking the frame.
        if (self->closing_) return;
        // A reader that has not yet taken a large answer gets no more answers to produce: its
        // requests wait (in its socket) until the output is down again.
        if (self->backlogged() || self->readingHeld_) self->readPaused_ = true;
        else self->readFrame();
    });
}

void WebSocketSession::holdReading(bool hold) {
    readingHeld_ = hold;
    // Reading restarts only if a read was actually paused, the session is open and the output is
    // not backlogged; otherwise writeNext or the read loop resumes it.
    if (hold || !readPaused_ || !isOpen() || backlogged()) return;
    readPaused_ = false;
    readFrame();
}

void WebSocketSession::send(std::string frame, std::uint64_t afterBatch, WriteTag tag) {
    queue({std::move(frame), nullptr}, afterBatch, tag);
}

void WebSocketSession::send(std::string head, std::shared_ptr<const std::string> body, std::uint64_t afterBatch,
                            WriteTag tag) {
    queue({std::move(head), std::move(body)}, afterBatch, tag);
}

void WebSocketSession::queue(Frame frame, std::uint64_t afterBatch, WriteTag tag) {
    if (finished_ || closing_) return;
    // Once anything is held, every later frame queues behind it, keeping order: with committed_ 5,
    // a frame after batch 7 is held, and a following frame with afterBatch 0 waits behind it until
    // batch 7 commits.
    if (afterBatch > committed_ || !held_.empty()) {
        heldBytes_ += frame.size();
        held_.push_back({afterBatch, std::move(frame), tag});
        if (heldBytes_ > limits_.maxHeldBytes) return close(1008, "too much output waiting for a commit");
        // A lone held frame, or one already due, may let release move frames out now.
        if (held_.size() == 1 || afterBatch <= committed_) release();
        return;
    }
    outgoingBytes_ += frame.size();
    outgoing_.push_back(std::move(frame));
    writeNext();
}

void WebSocketSession::retract(std::uint64_t write, const std::string& refusal) {
    // Write id 0 tags nothing.
    if (write == 0) return;
    std::erase_if(held_, [&](Held& held) {
        if (held.tag.write != write) return false;
        heldBytes_ -= held.frame.size();
        // Deliveries of the refused write are dropped; its answer stays in place with the refusal
        // text and is untagged, so a later retract of the same id leaves it alone.
        if (!held.tag.answer) return true;
        held.frame = {refusal, nullptr};
        heldBytes_ += held.frame.size();
        held.tag = {};
        return false;
    });
}

// Skips held_, so this frame can go out ahead of frames waiting for a commit.
void WebSocketSession::sendNow(std::string frame) {
    if (finished_ || closing_) return;
    outgoingBytes_ += frame.size();
    outgoing_.push_back({std::move(frame), nullptr});
    writeNext();
}

void WebSocketSession::release() {
    bool moved = false;
    // Only due frames at the front move; the first undue one stops the loop, so order is kept.
    while (!held_.empty() && held_.front().afterBatch <= committed_) {
        heldBytes_ -= held_.front().frame.size();
        outgoingBytes_ += held_.front().frame.size();
        outgoing_.push_back(std::move(held_.front().frame));
        held_.pop_front();
        moved = true;
    }
    if (moved) writeNext();
}

void WebSocketSession::writeNext() {
    // The frame being written is not counted: one answer as large as a record is fine.
    if (!closing_ && !outgoing_.empty() && outgoingBytes_ - outgoing_.front().size() > limits_.maxOutputBytes)
        return close(1008, "not reading fast enough");
    // One async_write at a time; frames queued before the WebSocket opens wait here.
    if (writing_ || outgoing_.empty() || !open_ || finished_) return;
    writing_ = true;
    armStallTimer();
    const Frame& frame = outgoing_.front();
    // Head and body go out as one message from two buffers, so a shared body is not copied into
    // each head.
    const std::array<boost::asio::const_buffer, 2> parts{
        boost::asio::buffer(frame.head), frame.body ? boost::asio::buffer(*frame.body) : boost::asio::const_buffer()};
    stream_.async_write(parts,
                        [self = shared_from_this()](beast::error_code ec, std::size_t) {
                            self->writing_ = false;
                            self->stallTimer_.cancel();
                            // The front is popped even on error, keeping outgoingBytes_ equal to
                            // what is queued.
                            self->outgoingBytes_ -= self->outgoing_.front().size();
                            self->outgoing_.pop_front();
                            if (ec) return self->finish();
                            // The close that close() put off while frames were queued is sent once
                            // the queue empties.
                            if (self->closing_ && self->outgoing_.empty()) {
                                self->stream_.async_close(self->closeReason_,
                                                          [self](beast::error_code) { self->finish(); });
                                return;
                            }
                            if (self->readPaused_ && !self->backlogged() && self->isOpen()) {
                                // drained may queue output or close, so the conditions are checked
                                // again before reading resumes.
                                self->handler_.drained(self);  // requests that were waiting
                                if (self->isOpen() && !self->backlogged() && !self->readingHeld_) {
                                    self->readPaused_ = false;
                                    self->readFrame();
                                }
                            }
                            self->writeNext();
                        });
}

// A peer that takes nothing of a frame for so long has stopped reading: no close frame can
// reach it, so the connection is dropped.
void WebSocketSession::armStallTimer() {
    stallTimer_.expires_after(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(limits_.stallSeconds)));
    // A weak pointer, so the pending timer does not keep the session alive; it finishes the
    // session only if the same write is still in progress after stallSeconds.
    stallTimer_.async_wait([weak = weak_from_this()](beast::error_code ec) {
        auto self = weak.lock();
        if (ec || !self || !self->writing_) return;
        self->finish();
    });
}

void WebSocketSession::close(std::uint16_t code, const std::string& reason) {
    if (closing_ || finished_) return;
    closing_ = true;
    // Held frames are dropped, since they would only wait for a commit.
    held_.clear();
    heldBytes_ = 0;
    // Before the WebSocket opens there is no close frame to send.
    if (!open_) return finish();
    closeReason_ = websocket::close_reason(static_cast<websocket::close_code>(code), reason);
    // What is already queued goes out first (a status event before a 1013), then the close.
    if (!writing_ && outgoing_.empty())
        stream_.async_close(closeReason_, [self = shared_from_this()](beast::error_code) { self->finish(); });
    else
        writeNext();
}

void WebSocketSession::finish() {
    // Runs once; sessionClosed comes only if the WebSocket opened and released only if admitted,
    // so an admitted connection whose handshake failed is released without sessionClosed.
    if (finished_) return;
    finished_ = true;
    stallTimer_.cancel();
    beast::error_code ignored;
    beast::get_lowest_layer(stream_).socket().close(ignored);
    if (open_) handler_.sessionClosed(*this);
    open_ = false;
    if (admitted_) handler_.released(*this);
}

}  // namespace services::server
