// RequestPacer in virtual time: the pacer keeps no clock, so the test drives it with refill()
// steps and counts the requests it lets through.
#include <gtest/gtest.h>

#include <cmath>

#include "services/network/request_pacer.h"

namespace {

using services::network::RequestPacer;

// The requests let through in `seconds` of virtual time, sending whenever a token is there:
// the burst at once, then the refill rate.
int sentWithin(RequestPacer& pacer, double seconds) {
    constexpr double kStep = 0.001;
    int sent = 0;
    while (pacer.take()) ++sent;
    for (int step = 0, steps = static_cast<int>(std::lround(seconds / kStep)); step < steps; ++step) {
        pacer.refill(kStep);
        while (pacer.take()) ++sent;
    }
    return sent;
}

struct PaceCase {
    const char* name;
    double serverRate;   // as the server's status states it (0: not stated)
    double serverBurst;
    int closedFor1008;   // connections the server closed for their pace before this one
    double rate;         // the pace expected
    double burst;
};

class RequestPacerPace : public ::testing::TestWithParam<PaceCase> {};

TEST_P(RequestPacerPace, SendsItsBurstAtOnceThenAtItsRate) {
    const PaceCase& c = GetParam();
    RequestPacer pacer;
    for (int i = 0; i < c.closedFor1008; ++i) pacer.slowDown();
    pacer.start(c.serverRate, c.serverBurst);
    EXPECT_DOUBLE_EQ(pacer.rate(), c.rate);
    EXPECT_TRUE(pacer.full()) << "a new connection starts with a full bucket";

    // Whole tokens only: the burst at once, then one more per 1 / rate seconds.
    const double seconds = 2;
    const int expected = static_cast<int>(std::floor(c.burst + 1e-9)) + static_cast<int>(c.rate * seconds);
    EXPECT_NEAR(sentWithin(pacer, seconds), expected, 1);

    // After a pause the bucket holds the burst again, and no more.
    pacer.refill(1000);
    EXPECT_TRUE(pacer.full());
    EXPECT_EQ(sentWithin(pacer, 0), static_cast<int>(std::floor(c.burst + 1e-9)));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RequestPacerPace,
    ::testing::Values(
        // 80% of the stated rate, half the stated burst.
        PaceCase{"stated", 100, 200, 0, 80, 100},
        // Nothing stated: the protocol's defaults (5000/s, bursts of 10000).
        PaceCase{"defaults", 0, 0, 0, 4000, 5000},
        // A rate without a burst: the burst in the defaults' proportion to the rate.
        PaceCase{"rateOnly", 100, 0, 0, 80, 100},
        // A limit too small to share still lets one request through at a time.
        PaceCase{"tiny", 1, 1, 0, 1, 1},
        // After a 1008 close, half the pace; after another, a quarter.
        PaceCase{"after1008", 100, 200, 1, 40, 50},
        PaceCase{"afterTwo1008", 100, 200, 2, 20, 25},
        // Halving stops at 1/64 of the shared pace: 1.25/s, a burst of 1.5625 (one whole token).
        PaceCase{"floor", 100, 200, 10, 1.25, 1.5625}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RequestPacer, A1008CloseSlowsTheNextConnectionNotTheOneUnderway) {
    RequestPacer pacer;
    pacer.start(100, 200);
    pacer.slowDown();
    EXPECT_DOUBLE_EQ(pacer.rate(), 80) << "the connection already open keeps its pace";
    pacer.start(100, 200);
    EXPECT_DOUBLE_EQ(pacer.rate(), 40);
    // The halving is kept across connections: a later start with the same limits stays slow.
    pacer.start(100, 200);
    EXPECT_DOUBLE_EQ(pacer.rate(), 40);
}

TEST(RequestPacer, AnEmptyBucketRefusesUntilATokenHasRefilled) {
    RequestPacer pacer;
    pacer.start(10, 2);  // 8/s, a burst of one
    EXPECT_TRUE(pacer.take());
    EXPECT_FALSE(pacer.take());
    pacer.refill(0.1);  // 0.8 of a token
    EXPECT_FALSE(pacer.take());
    pacer.refill(0.03);  // 1.04
    EXPECT_TRUE(pacer.take());
    EXPECT_FALSE(pacer.take());
}

}  // namespace
