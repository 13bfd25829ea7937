/*
 * Decides which address a request is counted as coming from. normalAddress gives each address one
 * spelling, normaliseTrustedProxies applies it to the configured proxy list, and clientAddress
 * compares the peer and each forwarded hop against that list. Matches therefore only work when
 * both sides are in normal spelling.
 */
#include "services/server/client_address.h"

#include <boost/asio/ip/address.hpp>

#include <algorithm>

namespace services::server {

std::string normalAddress(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    boost::system::error_code ec;
    auto address = boost::asio::ip::make_address(std::string(text), ec);
    if (ec) return {};
    // An IPv4-mapped IPv6 address is unwrapped to plain dotted IPv4.
    if (address.is_v6() && address.to_v6().is_v4_mapped())
        return boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, address.to_v6()).to_string();
    return address.to_string();
}

std::string normaliseTrustedProxies(std::vector<std::string>& proxies) {
    for (auto& proxy : proxies) {
        std::string normal = normalAddress(proxy);
        if (normal.empty()) return "bad trusted proxy address " + proxy;
        proxy = std::move(normal);
    }
    return {};
}

std::string clientAddress(const std::string& peer, std::string_view forwardedFor,
                          const std::vector<std::string>& trusted) {
    auto isTrusted = [&](const std::string& a) { return std::find(trusted.begin(), trusted.end(), a) != trusted.end(); };
    std::string address = peer;
    // When the peer is not a trusted proxy, the header is ignored entirely.
    if (!isTrusted(address)) return address;
    // The proxy appends the address it was reached from: walk back over trusted proxies.
    std::string_view hops = forwardedFor;
    while (!hops.empty()) {
        const auto comma = hops.rfind(',');
        const std::string hop = normalAddress(comma == std::string_view::npos ? hops : hops.substr(comma + 1));
        if (hop.empty()) break;  // not an address: the proxy is the client as far as we know
        address = hop;
        if (!isTrusted(hop) || comma == std::string_view::npos) break;
        hops = hops.substr(0, comma);
    }
    return address;
}

}  // namespace services::server
