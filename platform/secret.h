#pragma once
// Passwords in memory: overwritten before they are let go, so a secret does not linger in
// freed memory (as far as the standard string allows: copies it made while growing are not
// reached).
#include <string.h>

#include <string>

namespace platform {

inline void wipeSecret(std::string& secret) {
    if (!secret.empty()) explicit_bzero(secret.data(), secret.size());
    secret.clear();
}

}  // namespace platform
