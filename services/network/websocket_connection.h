#pragma once
// The socket to the sync server, kept on an I/O thread of its own: connects (TLS for wss://,
// checked against the system's certificate store and the server's name), reconnects after a
// failure with an exponential backoff and jitter, and passes frames both ways. It knows nothing
// of the protocol: the owner hears of every opened connection, received frame and closed
// connection through its listener (called on the I/O thread) and hands them to its main queue.
//
// Each connection attempt has a generation number; frames sent for a generation that is no
// longer open are dropped, so nothing meant for one connection leaks into the next.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "services/network/server_address.h"

namespace services::network {

struct ConnectionOptions {
    double firstRetryDelay = 0.25;  // seconds; doubles after each failed attempt
    double maxRetryDelay = 30;
    double connectTimeout = 10;     // name look-up, TCP, TLS and WebSocket handshakes together
    double idleTimeout = 30;        // a silent server is pinged at half this, dropped after it
    std::size_t maxFrame = 16u << 20;
    std::string certificateAuthorityFile;  // trusted besides the system's store (a private CA)
};

class WebSocketConnection {
public:
    struct Listener {
        std::function<void(std::uint64_t generation)> opened;
        std::function<void(std::uint64_t generation, std::string frame)> received;
        // After an open connection ends and after a failed attempt alike. `closeCode` is the code
        // of the server's close frame (1009: a frame over its size limit), 0 when it sent none.
        std::function<void(std::uint64_t generation, std::string problem, std::uint16_t closeCode)> closed;
        // Optional: after the TLS handshake of wss://, before the WebSocket one, with the TLS
        // version and cipher ("TLSv1.3, TLS_AES_256_GCM_SHA384").
        std::function<void(std::uint64_t generation, std::string description)> secured;
    };

    // Starts connecting at once.
    WebSocketConnection(ServerAddress address, ConnectionOptions options, Listener listener);
    // Stops the thread; no listener call happens after it returns.
    ~WebSocketConnection();
    WebSocketConnection(const WebSocketConnection&) = delete;
    WebSocketConnection& operator=(const WebSocketConnection&) = delete;

    // Any thread. Dropped unless connection `generation` is open.
    void send(std::uint64_t generation, std::string frame);
    // Any thread: ends the current connection (or attempt) and connects again without delay.
    void reconnect();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace services::network
