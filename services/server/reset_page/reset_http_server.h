#pragma once
// The HTTP side of lectio-server, on a port of its own beside the WebSocket endpoint: the reset
// page (GET /reset) and the redeeming of a reset code (POST /reset, JSON). Everything else is
// refused: other paths 404 without detail, other methods 405, other content types 415, a
// request larger than a few kilobytes 413 (or 431 for its header) as soon as its size shows,
// before it is read whole. Every answer carries Cache-Control: no-store, Referrer-Policy:
// no-referrer and a Content-Security-Policy. Nothing of a request's body is ever logged.
//
// Runs on the server's network thread; the code is redeemed through `Redeem` (the accounts'
// worker), whose answer comes back on that thread.
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "services/server/rate_limiter.h"

namespace services::server {

struct ResetPageOptions {
    std::string address = "127.0.0.1";
    unsigned short port = 8780;  // 0: any free port (see ResetHttpServer::port)
    // Peers whose X-Forwarded-For names the client, as for the WebSocket endpoint.
    std::vector<std::string> trustedProxies = {"127.0.0.1", "::1"};
    // Requests of any kind per client per minute, and code posts per code per hour. A post that
    // reaches the accounts also draws on the client's allowance of account requests (Redeem).
    double requestsPerClientMinute = 60;
    double postsPerCodeHour = 5;
    std::size_t maxHeaderBytes = 4096;
    std::size_t maxBodyBytes = 2048;
    std::size_t maxConnections = 512;
    double readSeconds = 10;  // the whole request, from the first byte on
};

class ResetHttpServer {
public:
    using Done = std::function<void(std::optional<std::string> problem)>;
    // Redeems `code` with the new password for `client` (its address); calls `done` on the
    // network thread with the account service's text of the problem (the limit's too), or
    // nothing when the password has been changed.
    using Redeem =
        std::function<void(const std::string& client, const std::string& code, const std::string& password, Done done)>;

    ResetHttpServer(boost::asio::io_context& io, ResetPageOptions options, Redeem redeem);
    ~ResetHttpServer();

    // Listens; "" on success, else why not.
    std::string start();
    unsigned short port() const { return port_; }

private:
    class Connection;
    void accept();

    boost::asio::io_context& io_;
    ResetPageOptions options_;
    Redeem redeem_;
    boost::asio::ip::tcp::acceptor acceptor_;
    unsigned short port_ = 0;
    RateLimiter clientRequests_;
    RateLimiter codePosts_;
    std::size_t connections_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace services::server
