#include "services/network/request_pacer.h"

#include <algorithm>

namespace services::network {

namespace {
// Below the server's limits: its bucket refills by its own clock, and frames sent apart may
// arrive together.
constexpr double kRateShare = 0.8;
constexpr double kBurstShare = 0.5;
constexpr double kLowestShare = 1.0 / 64;
}  // namespace

void RequestPacer::start(double serverRate, double serverBurst) {
    if (serverRate <= 0) serverRate = kDefaultRate;
    if (serverBurst <= 0) serverBurst = std::max(serverRate, kDefaultBurst * serverRate / kDefaultRate);
    rate_ = std::max(1.0, serverRate * kRateShare * share_);
    burst_ = std::max(1.0, serverBurst * kBurstShare * share_);
    tokens_ = burst_;
}

void RequestPacer::slowDown() { share_ = std::max(kLowestShare, share_ / 2); }

bool RequestPacer::take() {
    if (tokens_ < 1) return false;
    tokens_ -= 1;
    return true;
}

void RequestPacer::refill(double seconds) { tokens_ = std::min(burst_, tokens_ + seconds * rate_); }

}  // namespace services::network
