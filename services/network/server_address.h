#pragma once
// The address of a sync server as a reader writes it: wss://host[:port][/path] (TLS, checked
// against the system's certificate store) or ws://host[:port][/path], which is accepted only
// for a loopback host, so that passwords and records never cross a network unencrypted.
#include <optional>
#include <string>

namespace services::network {

struct ServerAddress {
    bool tls = true;
    std::string host;    // without brackets for an IPv6 literal
    std::string port;    // "443" / "80" when the address names none
    std::string target;  // the request path, "/v1" when the address names none

    std::string text() const;  // the address written back, e.g. "wss://example.org:443/v1"
};

struct AddressReading {
    std::optional<ServerAddress> address;
    std::string problem;  // why the text cannot be used, when it cannot
};

AddressReading parseServerAddress(const std::string& text);

// "localhost", 127.0.0.0/8 and ::1.
bool isLoopbackHost(const std::string& host);

}  // namespace services::network
