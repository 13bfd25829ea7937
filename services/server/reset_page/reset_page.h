#pragma once
// The reset page of lectio-server: one self-contained HTML document (its style and script
// inline, nothing fetched from elsewhere) where a reader who followed the link of a reset mail
// sets a new password. Its Content-Security-Policy allows exactly its own style and script (by
// their SHA-256) and requests to its own origin.
#include <string>

namespace services::server {

struct ResetPage {
    std::string html;
    std::string contentSecurityPolicy;
};

// Built once; empty when libsodium cannot start.
const ResetPage& resetPage();

}  // namespace services::server
