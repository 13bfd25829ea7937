#include "services/server/rate_limiter.h"

#include <algorithm>

namespace services::server {

double RateLimiter::refilled(const Bucket& bucket, double now) const {
    return std::min(burst_, bucket.tokens + std::max(0.0, now - bucket.at) * perSecond_);
}

bool RateLimiter::allow(const std::string& key, double now) {
    auto it = buckets_.find(key);
    if (it == buckets_.end()) {
        if (buckets_.size() >= maxKeys_) makeRoom(now);
        it = buckets_.emplace(key, Bucket{burst_, now}).first;
    }
    Bucket& bucket = it->second;
    bucket.tokens = refilled(bucket, now);
    bucket.at = now;
    if (bucket.tokens < 1) return false;
    bucket.tokens -= 1;
    return true;
}

void RateLimiter::makeRoom(double now) {
    // A full bucket holds nothing a fresh one would not.
    std::erase_if(buckets_, [&](const auto& item) { return refilled(item.second, now) >= burst_; });
    // Still full (a flood of keys): the half-refilled ones go too, then everything, so that the
    // table stays bounded; the flood's own keys are limited by the client's bucket meanwhile.
    if (buckets_.size() >= maxKeys_)
        std::erase_if(buckets_, [&](const auto& item) { return refilled(item.second, now) >= burst_ / 2; });
    if (buckets_.size() >= maxKeys_) buckets_.clear();
}

}  // namespace services::server
