#pragma once
// Blocks an address for a while after repeated failed sign-ins, so a password cannot be
// guessed at speed. Times come from the caller's clock (virtual in tests).
//
// The failures are counted in this process, or in a store that several processes share
// (lectio-server's database), so that a block holds on every server behind a load balancer.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>

namespace services::embedded {

struct SignInFailures {
    int failures = 0;
    double windowStart = 0;
    double blockedUntil = 0;
};

class SignInFailureStore {
public:
    virtual ~SignInFailureStore() = default;
    // nullopt: nothing counted for the address (or the store cannot be read).
    virtual std::optional<SignInFailures> load(const std::string& key) = 0;
    // Runs `change` on the address's count and keeps the result, as one step for every process
    // that shares the store (no failure of another process is lost in between).
    virtual void change(const std::string& key, const std::function<void(SignInFailures&)>& change) = 0;
    virtual void forget(const std::string& key) = 0;
};

class SignInThrottle {
public:
    static constexpr int kMaxFailures = 5;              // within kWindowSeconds ...
    static constexpr double kWindowSeconds = 15 * 60;
    static constexpr double kBlockSeconds = 5 * 60;     // ... block the address this long
    static constexpr std::size_t kMaxTracked = 10000;  // addresses remembered at most (in this process)

    // Counts in `shared` from now on instead of in this process (null: back to this process).
    void share(SignInFailureStore* shared) { shared_ = shared; }

    bool isBlocked(const std::string& key, double now) const;
    void recordFailure(const std::string& key, double now);
    void recordSuccess(const std::string& key);

    // One failure at `now` added to a count.
    static void count(SignInFailures& entry, double now);

private:
    void forgetStale(double now);

    std::unordered_map<std::string, SignInFailures> entries_;
    SignInFailureStore* shared_ = nullptr;
};

}  // namespace services::embedded
