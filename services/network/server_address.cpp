#include "services/network/server_address.h"

#include <boost/asio/ip/address.hpp>
#include <cctype>

namespace services::network {

namespace {

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool isPort(const std::string& s) {
    // At most five digits, so stoi cannot overflow; the range check then rejects "0" and "65536",
    // while "08080" reads as 8080 and passes.
    if (s.empty() || s.size() > 5) return false;
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    const int n = std::stoi(s);
    return n >= 1 && n <= 65535;
}

bool isHostName(const std::string& s) {
    // 253 characters at most; only letters, digits, hyphens and dots are allowed, so a colon,
    // underscore or percent sign fails.
    if (s.empty() || s.size() > 253) return false;
    for (char c : s)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '.') return false;
    return true;
}

}  // namespace

std::string ServerAddress::text() const {
    // Only an IPv6 host can contain a colon, because isHostName rejects colons in names.
    const bool v6 = host.find(':') != std::string::npos;
    return std::string(tls ? "wss://" : "ws://") + (v6 ? "[" + host + "]" : host) + ":" + port + target;
}

bool isLoopbackHost(const std::string& host) {
    // The name is compared case-insensitively; any other host counts only as an IP literal, so a
    // name that resolves to a loopback address is not recognised.
    if (lower(host) == "localhost") return true;
    boost::system::error_code ec;
    const auto address = boost::asio::ip::make_address(host, ec);
    return !ec && address.is_loopback();
}

AddressReading parseServerAddress(const std::string& text) {
    AddressReading reading;
    auto fail = [&reading](std::string problem) {
        reading.problem = std::move(problem);
        return reading;
    };
    ServerAddress a;
    std::string rest;
    // Without "://", find gives npos and the scheme is the whole text, but the next line rejects
    // it before the scheme is used.
    const std::string scheme = lower(text.substr(0, text.find("://")));
    if (text.find("://") == std::string::npos) return fail("the server address must begin with wss:// or ws://");
    if (scheme == "wss") a.tls = true;
    else if (scheme == "ws") a.tls = false;
    else return fail("the server address must begin with wss:// or ws://");
    rest = text.substr(text.find("://") + 3);

    const std::size_t slash = rest.find('/');
    std::string authority = rest.substr(0, slash);
    // With no slash the whole rest is the authority and the target defaults to "/v1"; otherwise
    // the target keeps its leading slash.
    a.target = slash == std::string::npos ? "/v1" : rest.substr(slash);
    // Control characters, space, DEL, bytes above 0x7f and '#' are refused in the path, since they
    // cannot go unescaped into the request target.
    for (char c : a.target)
        if (static_cast<unsigned char>(c) <= 0x20 || c == '#' || static_cast<unsigned char>(c) >= 0x7f)
            return fail("the server address has a space or an unusual character in its path");
    // Any '@' in the authority counts as user info and is refused.
    if (authority.find('@') != std::string::npos) return fail("the server address must not carry a user name");

    // Bracketed IPv6: "[::1]:8080" gives host "::1" and port "8080"; "[::1]" leaves the port empty
    // for the default below.
    if (!authority.empty() && authority[0] == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string::npos) return fail("the server address has an unclosed [");
        a.host = authority.substr(1, close - 1);
        std::string after = authority.substr(close + 1);
        if (!after.empty()) {
            // Only ":port" may follow the closing bracket.
            if (after[0] != ':') return fail("the server address has text after ]");
            a.port = after.substr(1);
        }
        boost::system::error_code ec;
        // The literal must parse as IPv6; a scope or any other text makes ec non-zero.
        boost::asio::ip::make_address_v6(a.host, ec);
        if (ec) return fail("the server address has a bad IPv6 address");
    } else {
        // Unbracketed: the first colon splits host and port, e.g. "Example.org:8443" gives
        // "example.org" and "8443". A bare IPv6 such as "::1" leaves an empty host, which
        // isHostName refuses.
        const std::size_t colon = authority.find(':');
        a.host = lower(authority.substr(0, colon));
        if (colon != std::string::npos) a.port = authority.substr(colon + 1);
        if (!isHostName(a.host)) return fail("the server address has no usable host name");
    }
    // The scheme's default port fills in only when none was written; an explicit empty port after
    // ':' also gets the default.
    if (a.port.empty()) a.port = a.tls ? "443" : "80";
    if (!isPort(a.port)) return fail("the server address has a bad port");
    if (!a.tls && !isLoopbackHost(a.host))
        return fail("ws:// (without TLS) is only allowed for this computer (localhost, 127.0.0.1, ::1); use wss://");
    reading.address = std::move(a);
    return reading;
}

}  // namespace services::network
