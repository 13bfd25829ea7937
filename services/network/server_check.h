#pragma once
// lectio --check-server URL: what an operator needs to know of a sync server from a reader's
// computer, one line per check ("name: ok (...)" or "name: failed (...)"): the address, the
// connection, TLS, the protocol version, the round-trip time of a request and whether a
// sign-in would be possible (the server's accounts answer). Uses the application's own
// connection code, so what passes here is what the application meets.
#include <ostream>
#include <string>

namespace services::network {

// True when every check passed. Waits at most `timeoutSeconds` for each step.
bool checkServer(const std::string& url, std::ostream& out, double timeoutSeconds = 10);

}  // namespace services::network
