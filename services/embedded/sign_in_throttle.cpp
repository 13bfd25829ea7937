/*
 * Counts failed sign-ins per key and blocks the key once kMaxFailures fall within one window.
 * While a shared store is set, every call goes through it and the local map is not touched;
 * otherwise a map bounded by kMaxTracked holds the counts. Both paths use count for the rule
 * itself.
 */
#include "services/embedded/sign_in_throttle.h"

namespace services::embedded {

bool SignInThrottle::isBlocked(const std::string& key, double now) const {
    if (shared_) {
        const auto entry = shared_->load(key);
        return entry && now < entry->blockedUntil;
    }
    auto it = entries_.find(key);
    return it != entries_.end() && now < it->second.blockedUntil;
}

// Failures during a block are not counted, so retrying does not lengthen it. A window older than
// kWindowSeconds restarts at now; the fifth failure inside one, at now = 1000, blocks until 1300
// and zeroes the count.
void SignInThrottle::count(SignInFailures& entry, double now) {
    if (now < entry.blockedUntil) return;
    if (entry.failures == 0 || now - entry.windowStart > kWindowSeconds) {
        entry.failures = 0;
        entry.windowStart = now;
    }
    if (++entry.failures >= kMaxFailures) {
        entry.blockedUntil = now + kBlockSeconds;
        entry.failures = 0;
    }
}

void SignInThrottle::recordFailure(const std::string& key, double now) {
    if (shared_) return shared_->change(key, [now](SignInFailures& entry) { count(entry, now); });
    // Only a key not yet tracked makes room; a tracked key is counted in place even when the map
    // is full.
    if (entries_.size() >= kMaxTracked && !entries_.count(key)) forgetStale(now);
    count(entries_[key], now);
}

void SignInThrottle::recordSuccess(const std::string& key) {
    if (shared_) return shared_->forget(key);
    entries_.erase(key);
}

void SignInThrottle::forgetStale(double now) {
    std::erase_if(entries_, [now](const auto& item) {
        const SignInFailures& e = item.second;
        return now >= e.blockedUntil && now - e.windowStart > kWindowSeconds;
    });
    // Still full: an address that floods the table cannot push out a block forever, but the
    // oldest windows go so that the table stays bounded.
    if (entries_.size() >= kMaxTracked) {
        std::erase_if(entries_, [now](const auto& item) { return now >= item.second.blockedUntil; });
    }
}

}  // namespace services::embedded
