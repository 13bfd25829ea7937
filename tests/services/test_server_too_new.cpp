// A server that greets with a protocol version this client does not know: the client sends it
// nothing (not its queue, not a session), says "This server needs a newer Lectio" in its status
// and to account requests, and never an internal or network error.
#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <functional>
#include <thread>

#include "platform/headless/memory_user_defaults.h"
#include "platform/headless/virtual_time.h"
#include "service_test_support.h"
#include "services/configuration.h"
#include "services/network/network_clients.h"
#include "services/sync/protocol.h"

namespace {

namespace asio = boost::asio;
namespace websocket = boost::beast::websocket;

// One WebSocket connection at a time on a loopback port: greets with `greeting`, then counts
// the frames the client sends until it goes.
class GreetingServer {
public:
    // Binding to port 0 lets the system pick a free loopback port. The port is read back before
    // the serving thread starts, so url() is usable as soon as the constructor returns.
    explicit GreetingServer(std::string greeting) : greeting_(std::move(greeting)) {
        acceptor_.open(asio::ip::tcp::v4());
        acceptor_.bind({asio::ip::make_address("127.0.0.1"), 0});
        acceptor_.listen();
        port_ = acceptor_.local_endpoint().port();
        thread_ = std::thread([this] { serve(); });
    }
    // Teardown order matters. stopping_ is set first, so the serve loop exits after whatever
    // connection wakes it. Shutting down the live socket makes a blocked read fail. The throwaway
    // connection then unblocks accept(). The join comes before the acceptor is closed because the
    // serving thread still uses it.
    ~GreetingServer() {
        stopping_ = true;
        boost::system::error_code ignored;
        if (socket_) socket_->shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
        // A blocked accept() is not woken by closing the acceptor: a connection that goes at
        // once wakes it, and the loop sees that it is stopping.
        asio::io_context io;
        // A separate io_context keeps the wake-up connection independent of the serving thread's
        // io_. Its errors are ignored, because the serve loop may already have returned.
        asio::ip::tcp::socket poke(io);
        poke.connect({asio::ip::make_address("127.0.0.1"), port_}, ignored);
        poke.close(ignored);
        thread_.join();
        acceptor_.close(ignored);
    }
    std::string url() const { return "ws://127.0.0.1:" + std::to_string(port_) + "/v1"; }
    int framesReceived() const { return frames_; }
    bool greeted() const { return greeted_; }

private:
    // Serves one connection at a time. An accept() error ends the loop for good. The wake-up
    // connection sent by the destructor fails the WebSocket handshake, which resets greeted_ to
    // false after the test has finished with it.
    void serve() {
        while (!stopping_) {
            asio::ip::tcp::socket socket(io_);
            boost::system::error_code ec;
            acceptor_.accept(socket, ec);
            if (ec) return;
            websocket::stream<asio::ip::tcp::socket> ws(std::move(socket));
            // Exposes the current connection's socket so the destructor can shut it down. It is
            // cleared again before ws goes out of scope at the end of the iteration.
            socket_ = &ws.next_layer();
            ws.accept(ec);
            if (!ec) ws.write(asio::buffer(greeting_), ec);
            // This is true only when both the handshake and the greeting write succeeded. Each new
            // connection overwrites it, so it describes the latest connection only.
            greeted_ = !ec;
            // Any read error ends this connection: the client leaving, or the destructor's
            // shutdown. Every whole frame counts, whatever it contains, and frames_ keeps adding
            // up across connections.
            for (;;) {
                boost::beast::flat_buffer buffer;
                ws.read(buffer, ec);
                if (ec) break;
                ++frames_;
            }
            socket_ = nullptr;
        }
    }

    std::string greeting_;
    asio::io_context io_;
    asio::ip::tcp::acceptor acceptor_{io_};
    std::thread thread_;
    unsigned short port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> greeted_{false};
    std::atomic<int> frames_{0};
    // Non-null only while serve() is inside a connection. It is read from the test thread by the
    // destructor.
    asio::ip::tcp::socket* socket_ = nullptr;
};

// Builds the service clients for a "server" configuration, using a virtual clock and main queue
// and a temporary data directory. The clients are declared last, so everything they were built
// with outlives them.
struct Client {
    services_test::TemporaryDirectory directory;
    platform::headless::VirtualClock clock;
    platform::headless::VirtualMainQueue queue{clock};
    platform::headless::MemoryUserDefaults defaults;
    services::ServiceClients clients;

    explicit Client(const std::string& url) {
        services::ServiceConfiguration configuration;
        configuration.kind = "server";
        configuration.url = url;
        configuration.dataDirectory = directory.path();
        clients = services::makeServiceClients(configuration, queue, clock, defaults);
    }
    // Releases the clients explicitly before the queue, clock, defaults and directory they were
    // given are destroyed.
    ~Client() { clients = {}; }
    // Polls in real time, because the greeting server runs on its own thread. Each pass drains the
    // virtual main queue, then checks the condition, then sleeps 2 ms. A condition that never
    // holds turns it into "pump the queue for this long", as the first test does for 0.3 s.
    bool waitFor(const std::function<bool()>& done, double seconds = 10) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        for (;;) {
            queue.runUntilIdle();
            if (done()) return true;
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
};

// Encodes a connected status event that states the given protocol number. The first test uses one
// above kProtocolVersion as the server's greeting.
std::string statusFrame(std::uint32_t protocol) {
    services::sync::Event status;
    status.kind = services::sync::Event::Kind::status;
    status.connected = true;
    status.protocol = protocol;
    return services::sync::encode(status);
}

// The sign-in is requested at once, so it may be pending when the too-new greeting arrives. It
// must still be answered with the too-new message rather than go out.
TEST(ServerTooNew, IsToldAsSuchAndSentNothing) {
    GreetingServer server(statusFrame(services::sync::kProtocolVersion + 1));
    Client client(server.url());
    std::string error;
    bool answered = false;
    client.clients.auth->signIn("reader@example.com", "secret1", [&](const auto&, const auto& e) {
        error = e ? e->description : "";
        answered = true;
    });
    ASSERT_TRUE(client.waitFor([&] { return server.greeted() && answered; }));
    EXPECT_EQ(error, "This server needs a newer Lectio");
    ASSERT_TRUE(client.waitFor([&] { return client.clients.status->status().reason == platform::OfflineReason::serverTooNew; }));
    EXPECT_EQ(client.clients.status->status().state, platform::SyncState::offline);
    std::vector<platform::Value> connection;
    // The observer is registered only after the status settled. It must get exactly one delivery,
    // false, in the 0.3 s that follows, so the connection never reports itself up.
    client.clients.database->observeConnectionState([&](const platform::Value& v) { connection.push_back(v); });
    client.waitFor([] { return false; }, 0.3);
    EXPECT_EQ(connection, std::vector<platform::Value>{false});
    EXPECT_EQ(server.framesReceived(), 0) << "not even the sign-in";
}

// Each iteration builds a fresh server and client and destroys them at its end. A greeting with
// the current protocol, and one that carries no protocol field, must both lead the client to send
// at least one frame.
TEST(ServerTooNew, AServerOfThisVersionOrOneThatStatesNoneIsSpokenTo) {
    for (const std::string& greeting : {statusFrame(services::sync::kProtocolVersion),
                                        std::string(R"({"event": "status", "connected": true})")}) {
        GreetingServer server(greeting);
        Client client(server.url());
        client.clients.auth->signIn("reader@example.com", "secret1", [](const auto&, const auto&) {});
        ASSERT_TRUE(client.waitFor([&] { return server.framesReceived() > 0; })) << greeting;
        EXPECT_NE(client.clients.status->status().reason, platform::OfflineReason::serverTooNew);
    }
}

}  // namespace
