#pragma once
// How often one key (a client address, an email address, an account) may do something: a token
// bucket per key, holding at most `burst` and refilled at `perSecond`. Times are the caller's
// (seconds, any origin), so tests need no waiting. Memory stays bounded: past `maxKeys`, keys
// whose bucket has refilled are forgotten first.
#include <cstddef>
#include <string>
#include <unordered_map>

namespace services::server {

class RateLimiter {
public:
    RateLimiter(double burst, double perSecond, std::size_t maxKeys = 100000)
        : burst_(burst), perSecond_(perSecond), maxKeys_(maxKeys) {}

    // Takes one from the key's bucket; false (and nothing taken) when it is empty.
    bool allow(const std::string& key, double now);

private:
    struct Bucket {
        double tokens;
        double at;
    };
    double refilled(const Bucket& bucket, double now) const;
    void makeRoom(double now);

    double burst_;
    double perSecond_;
    std::size_t maxKeys_;
    std::unordered_map<std::string, Bucket> buckets_;
};

}  // namespace services::server
