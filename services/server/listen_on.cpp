/*
 * Each step runs only if the previous one succeeded, all sharing one error code, so the first
 * failure is the one reported. An unparsable address is reported apart from socket errors.
 */
#include "services/server/listen_on.h"

#include <boost/asio/ip/address.hpp>

namespace services::server {

std::string listenOn(boost::asio::ip::tcp::acceptor& acceptor, const std::string& what, const std::string& address,
                     unsigned short port) {
    boost::system::error_code ec;
    const boost::asio::ip::tcp::endpoint endpoint(boost::asio::ip::make_address(address, ec), port);
    if (ec) return "bad " + what + " address " + address;
    acceptor.open(endpoint.protocol(), ec);
    if (!ec) acceptor.set_option(boost::asio::socket_base::reuse_address(true), ec);
    if (!ec) acceptor.bind(endpoint, ec);
    if (!ec) acceptor.listen(boost::asio::socket_base::max_listen_connections, ec);
    if (ec) return "cannot listen on " + address + ":" + std::to_string(port) + ": " + ec.message();
    return {};
}

}  // namespace services::server
