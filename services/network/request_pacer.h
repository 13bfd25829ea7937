#pragma once
// How fast a client sends its requests on one connection: a token bucket kept below the
// server's per-connection limit (the rate and burst its status states, or the protocol's
// defaults), so that a long queue of writes sent after reconnecting drains instead of having
// the connection closed for it (1008 "too many requests") on every attempt. It keeps no clock:
// its owner refills it with the time that has passed.
#include <cstddef>

namespace services::network {

class RequestPacer {
public:
    // The server's defaults, for a server that states none.
    static constexpr double kDefaultRate = 5000;
    static constexpr double kDefaultBurst = 10000;

    // A new connection: its server's limits (0: not stated), and a full bucket, as the
    // server's own is for a new connection.
    void start(double serverRate, double serverBurst);
    // The server closed a connection for its pace all the same (a proxy, a stricter limit than
    // stated): later connections go at half the pace, down to a floor.
    void slowDown();

    // Takes one request's token; false when the request must wait (about 1 / rate() seconds).
    bool take();
    void refill(double seconds);
    bool full() const { return tokens_ >= burst_; }
    double rate() const { return rate_; }

private:
    double share_ = 1;  // of the pace the stated limits allow
    double rate_ = kDefaultRate;
    double burst_ = kDefaultBurst;
    double tokens_ = kDefaultBurst;
};

}  // namespace services::network
