/*
 * Keeps one server connection on a private I/O thread. run() loops, and each pass takes a new
 * generation and calls session(), which connects and then reads while a spawned writeLoop drains
 * the outbox. When the pass ends, the listener hears of it and a jittered backoff follows. send()
 * and reconnect() only post to the io_context, so connection state changes on that thread alone.
 */
#include "services/network/websocket_connection.h"

#include <openssl/ssl.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/ssl/host_name_verification.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <chrono>
#include <deque>
#include <random>
#include <thread>

namespace services::network {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
using asio::awaitable;
using asio::use_awaitable;

namespace {

std::chrono::steady_clock::duration seconds(double s) {
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(s));
}

using PlainStream = websocket::stream<beast::tcp_stream>;
using TlsStream = websocket::stream<ssl::stream<beast::tcp_stream>>;

}  // namespace

struct WebSocketConnection::Impl {
    Impl(ServerAddress a, ConnectionOptions o, Listener l)
        : address(std::move(a)), options(std::move(o)), listener(std::move(l)) {}

    asio::io_context io;
    ssl::context tls{ssl::context::tls_client};
    ServerAddress address;
    ConnectionOptions options;
    Listener listener;
    std::thread thread;

    // State of the I/O thread.
    std::uint64_t generation = 0;
    bool open = false;
    std::uint16_t closeCode = 0;  // of the server's close frame on the current connection
    bool retryNow = false;
    // Frames waiting for writeLoop; cleared when a connection ends, so nothing queued for one
    // connection goes out on the next.
    std::deque<std::string> outbox;
    // A wake-up only: set never to expire, and cancelled when a frame is queued or the connection
    // ends.
    asio::steady_timer outboxSignal{io};
    asio::steady_timer retryTimer{io};
    beast::tcp_stream* current = nullptr;  // the attempt or connection in progress

    // TLS 1.1 and older are refused; a named CA file is trusted besides the system store, and one
    // that fails to load is ignored.
    void prepareTls() {
        tls.set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                        ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1);
        tls.set_default_verify_paths();
        if (!options.certificateAuthorityFile.empty()) {
            boost::system::error_code ignored;
            tls.load_verify_file(options.certificateAuthorityFile, ignored);
        }
        tls.set_verify_mode(ssl::verify_peer);
    }

    // Shutting the socket makes pending operations on it fail, which is how reconnect() and a
    // failed write end an attempt or connection.
    void closeCurrent() {
        if (!current) return;
        boost::system::error_code ignored;
        current->socket().shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
        current->socket().close(ignored);
    }

    awaitable<void> run() {
        std::mt19937 random{std::random_device{}()};
        std::uniform_real_distribution<double> jitter(0.5, 1.0);
        // Each wait is delay times a random 0.5 to 1.0, then delay doubles up to maxRetryDelay:
        // with the defaults the waits are at most 0.25, 0.5, 1 seconds and on to 30, and return to
        // 0.25 after a connection that opened.
        double delay = options.firstRetryDelay;
        for (;;) {
            ++generation;
            bool opened = false;
            std::string problem = "the server closed the connection";
            // Cleared per attempt so an earlier connection's close code is never reported for one
            // that got no close frame.
            closeCode = 0;
            try {
                if (address.tls) co_await session<TlsStream>(opened);
                else co_await session<PlainStream>(opened);
            } catch (const boost::system::system_error& e) {
                problem = e.code() == asio::error::operation_aborted ? "the connection was closed" : e.what();
            } catch (const std::exception& e) {
                problem = e.what();
            }
            // Cleared before the listener hears, so a send() posted afterwards finds nothing open
            // and is dropped.
            open = false;
            current = nullptr;
            outbox.clear();
            listener.closed(generation, problem, closeCode);
            if (opened) delay = options.firstRetryDelay;
            // A reconnect skips both the wait and the doubling of the delay.
            if (retryNow) {
                retryNow = false;
                continue;
            }
            retryTimer.expires_after(seconds(delay * jitter(random)));
            boost::system::error_code ec;
            // redirect_error keeps a wait cut short by reconnect() from throwing out of run().
            co_await retryTimer.async_wait(asio::redirect_error(use_awaitable, ec));
            // That reconnect has already cut the wait short; left set, the flag would also skip
            // the next wait.
            retryNow = false;
            delay = std::min(delay * 2, options.maxRetryDelay);
        }
    }

    template <class Stream>
    Stream makeStream(const asio::any_io_executor& executor) {
        if constexpr (std::is_same_v<Stream, TlsStream>) return Stream(executor, tls);
        else return Stream(executor);
    }

    template <class Stream>
    awaitable<void> session(bool& opened) {
        auto executor = co_await asio::this_coro::executor;
        asio::ip::tcp::resolver resolver(executor);
        auto endpoints = co_await resolver.async_resolve(address.host, address.port, use_awaitable);
        if (!address.tls) {
            // Never send a password in the clear beyond this computer, whatever the name resolves to.
            for (const auto& entry : endpoints)
                if (!entry.endpoint().address().is_loopback())
                    throw std::runtime_error(address.host + " is not this computer: ws:// is refused, use wss://");
        }

        Stream stream = makeStream<Stream>(executor);
        beast::tcp_stream& tcp = beast::get_lowest_layer(stream);
        // Published before connecting, so reconnect() can abort an attempt that is still
        // connecting.
        current = &tcp;
        // This deadline covers the TCP connect and TLS handshake only; it is turned off below,
        // where the WebSocket timeouts take over, since otherwise it would cut an open connection.
        tcp.expires_after(seconds(options.connectTimeout));
        co_await tcp.async_connect(endpoints, use_awaitable);
        tcp.socket().set_option(asio::ip::tcp::no_delay(true));
        if constexpr (std::is_same_v<Stream, TlsStream>) {
            // The name is sent for virtual hosting and checked against the certificate.
            if (!SSL_set_tlsext_host_name(stream.next_layer().native_handle(), address.host.c_str()))
                throw std::runtime_error("cannot set the TLS server name");
            stream.next_layer().set_verify_callback(ssl::host_name_verification(address.host));
            co_await stream.next_layer().async_handshake(ssl::stream_base::client, use_awaitable);
            if (listener.secured) {
                SSL* native = stream.next_layer().native_handle();
                listener.secured(generation, std::string(SSL_get_version(native)) + ", " +
                                                 SSL_CIPHER_get_name(SSL_get_current_cipher(native)));
            }
        }
        tcp.expires_never();

        websocket::stream_base::timeout timeouts;
        timeouts.handshake_timeout = seconds(options.connectTimeout);
        timeouts.idle_timeout = seconds(options.idleTimeout);
        timeouts.keep_alive_pings = true;
        stream.set_option(timeouts);
        stream.read_message_max(options.maxFrame);
        const bool defaultPort = address.port == (address.tls ? "443" : "80");
        const bool v6 = address.host.find(':') != std::string::npos;
        const std::string host = (v6 ? "[" + address.host + "]" : address.host) + (defaultPort ? "" : ":" + address.port);
        co_await stream.async_handshake(host, address.target, use_awaitable);
        stream.text(true);

        open = true;
        opened = true;
        bool writerDone = false;
        // Fires only when the writer's completion handler cancels it; the session waits on it
        // because writeLoop and that handler refer to this frame's stream and locals.
        asio::steady_timer writerFinished(executor, std::chrono::steady_clock::time_point::max());
        asio::co_spawn(executor, writeLoop(stream), [&](std::exception_ptr) {
            writerDone = true;
            closeCurrent();  // a failed write ends the reading too
            writerFinished.cancel();
        });
        listener.opened(generation);

        std::exception_ptr failure;
        try {
            for (;;) {
                beast::flat_buffer buffer;
                co_await stream.async_read(buffer, use_awaitable);
                listener.received(generation, beast::buffers_to_string(buffer.data()));
            }
        } catch (const boost::system::system_error& e) {
            // Set when the server sent a close frame; its code, such as 1009, reaches the listener
            // through run().
            if (e.code() == websocket::error::closed) closeCode = static_cast<std::uint16_t>(stream.reason().code);
            failure = std::current_exception();
        } catch (...) {
            failure = std::current_exception();
        }
        // Stop order: open false ends writeLoop's loop, closing the socket aborts a write in
        // progress, and the cancel wakes an idle writer to notice.
        open = false;
        closeCurrent();
        outboxSignal.cancel();
        // Skipped when the writer already finished: its cancel came before this wait, so the
        // never-expiring timer would never wake.
        if (!writerDone) {
            boost::system::error_code ec;
            co_await writerFinished.async_wait(asio::redirect_error(use_awaitable, ec));
        }
        current = nullptr;
        std::rethrow_exception(failure);
    }

    template <class Stream>
    awaitable<void> writeLoop(Stream& stream) {
        // One frame at a time, oldest first; the frame is moved into a local so its buffer
        // outlives the async_write.
        while (open) {
            if (outbox.empty()) {
                outboxSignal.expires_at(std::chrono::steady_clock::time_point::max());
                boost::system::error_code ec;
                co_await outboxSignal.async_wait(asio::redirect_error(use_awaitable, ec));
                continue;
            }
            std::string frame = std::move(outbox.front());
            outbox.pop_front();
            co_await stream.async_write(asio::buffer(frame), use_awaitable);
        }
    }
};

WebSocketConnection::WebSocketConnection(ServerAddress address, ConnectionOptions options, Listener listener)
    : impl_(std::make_unique<Impl>(std::move(address), std::move(options), std::move(listener))) {
    impl_->prepareTls();
    asio::co_spawn(impl_->io, impl_->run(), asio::detached);
    impl_->thread = std::thread([impl = impl_.get()] { impl->io.run(); });
}

WebSocketConnection::~WebSocketConnection() {
    // Stopping leaves the suspended coroutine unresumed; after the join no listener call can run.
    impl_->io.stop();
    impl_->thread.join();
}

void WebSocketConnection::send(std::uint64_t generation, std::string frame) {
    asio::post(impl_->io, [impl = impl_.get(), generation, frame = std::move(frame)]() mutable {
        // Checked on the I/O thread: a frame for a closed or replaced connection is dropped, and a
        // queued one wakes the writer.
        if (!impl->open || impl->generation != generation) return;
        impl->outbox.push_back(std::move(frame));
        impl->outboxSignal.cancel();
    });
}

void WebSocketConnection::reconnect() {
    asio::post(impl_->io, [impl = impl_.get()] {
        impl->retryNow = true;
        impl->closeCurrent();
        impl->retryTimer.cancel();
    });
}

}  // namespace services::network
