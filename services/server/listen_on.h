#pragma once
// Opening a listening socket, shared by the WebSocket endpoint and the reset page.
#include <boost/asio/ip/tcp.hpp>

#include <string>

namespace services::server {

// Opens, binds (reusing the address) and listens on `address`:`port`; port 0 picks a free one.
// Returns "" on success, else what went wrong, naming `what` when the address itself is bad.
std::string listenOn(boost::asio::ip::tcp::acceptor& acceptor, const std::string& what, const std::string& address,
                     unsigned short port);

}  // namespace services::server
