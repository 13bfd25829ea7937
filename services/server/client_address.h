#pragma once
// Who a request comes from, as the server's limits count it: the TCP peer, or, when the peer is
// a trusted reverse proxy, the address the proxy names in X-Forwarded-For (walking back over
// further trusted proxies). The WebSocket endpoint and the reset page count clients alike.
#include <string>
#include <string_view>
#include <vector>

namespace services::server {

// An address in one spelling, so that "::ffff:10.0.0.1" and "10.0.0.1" count as one; "" when
// the text is no address.
std::string normalAddress(std::string_view text);

// Puts a configured list of trusted proxies in normal spelling, in place; "" when all are
// addresses, else the complaint naming the first that is not.
std::string normaliseTrustedProxies(std::vector<std::string>& proxies);

// `peer` and `trusted` in normal spelling; `forwardedFor` the header's value ("" when absent).
std::string clientAddress(const std::string& peer, std::string_view forwardedFor,
                          const std::vector<std::string>& trusted);

}  // namespace services::server
