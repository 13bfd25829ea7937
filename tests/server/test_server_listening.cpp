// The server's listening set-up, without a database: a listening socket opened or refused with
// a reason.
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

#include "services/server/listen_on.h"

namespace {

using services::server::listenOn;

TEST(ServerListening, ListensOnAFreePortOrSaysWhyNot) {
    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor first(io);
    ASSERT_EQ(listenOn(first, "listening", "127.0.0.1", 0), "");
    const unsigned short port = first.local_endpoint().port();
    EXPECT_NE(port, 0);

    boost::asio::ip::tcp::acceptor second(io);
    const std::string taken = listenOn(second, "listening", "127.0.0.1", port);
    EXPECT_EQ(taken.rfind("cannot listen on 127.0.0.1:" + std::to_string(port) + ": ", 0), 0u) << taken;

    boost::asio::ip::tcp::acceptor third(io);
    EXPECT_EQ(listenOn(third, "reset page", "localhost:80", 0), "bad reset page address localhost:80");
    EXPECT_FALSE(third.is_open());
}

}  // namespace
