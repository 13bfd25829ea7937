// The server's listening set-up, without a database: the trusted-proxy list in normal
// spelling, and a listening socket opened or refused with a reason.
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

#include "services/server/client_address.h"
#include "services/server/listen_on.h"

namespace {

using services::server::listenOn;
using services::server::normaliseTrustedProxies;

// Checks two set-up steps that need no database. normaliseTrustedProxies rewrites a proxy list in
// place and returns either an empty string or the reason it refused. listenOn opens an acceptor or
// returns why it could not. Each proxy case works on a copy, because the call edits its argument.
// The socket test binds port 0 to get a free port, then asks for that same port again to get a
// refusal.
TEST(ServerListening, TrustedProxiesAreNormalisedOrRefused) {
    struct Case {
        std::vector<std::string> given, normal;
        std::string problem;
    };
    for (const auto& c : std::vector<Case>{
             {{"127.0.0.1", "::1"}, {"127.0.0.1", "::1"}, ""},
             {{"::ffff:10.0.0.1", " 192.0.2.1\t"}, {"10.0.0.1", "192.0.2.1"}, ""},
             {{}, {}, ""},
             {{"127.0.0.1", "proxy.example.org"}, {}, "bad trusted proxy address proxy.example.org"},
             {{""}, {}, "bad trusted proxy address "}}) {
        std::vector<std::string> proxies = c.given;
        // The list is compared only when no problem is expected; after a refusal the test makes no
        // claim about what the list holds.
        EXPECT_EQ(normaliseTrustedProxies(proxies), c.problem) << ::testing::PrintToString(c.given);
        if (c.problem.empty()) {
            EXPECT_EQ(proxies, c.normal);
        }
    }
}

TEST(ServerListening, ListensOnAFreePortOrSaysWhyNot) {
    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor first(io);
    ASSERT_EQ(listenOn(first, "listening", "127.0.0.1", 0), "");
    const unsigned short port = first.local_endpoint().port();
    EXPECT_NE(port, 0);

    boost::asio::ip::tcp::acceptor second(io);
    const std::string taken = listenOn(second, "listening", "127.0.0.1", port);
    // rfind at position 0 is a prefix check: only the start of the message is fixed, and the
    // system's reason after it may vary.
    EXPECT_EQ(taken.rfind("cannot listen on 127.0.0.1:" + std::to_string(port) + ": ", 0), 0u) << taken;

    boost::asio::ip::tcp::acceptor third(io);
    EXPECT_EQ(listenOn(third, "reset page", "localhost:80", 0), "bad reset page address localhost:80");
    EXPECT_FALSE(third.is_open());
}

}  // namespace
