// The status feed the services give the screens: the status at once and at each change, never
// twice the same; refused changes once each, kept until someone observes them.
#include <gtest/gtest.h>

#include "platform/headless/virtual_time.h"
#include "services/status_feed.h"

namespace {

using platform::SyncState;
using platform::SyncStatus;

// Sets only the state and the waiting count; every other field keeps its default.
SyncStatus withState(SyncState state, std::size_t waiting = 0) {
    SyncStatus s;
    s.state = state;
    s.waiting = waiting;
    return s;
}

TEST(StatusFeed, TellsTheStatusAtOnceThenEachChangeOnceThroughTheMainQueue) {
    platform::headless::VirtualClock clock;
    platform::headless::VirtualMainQueue queue(clock);
    services::StatusFeed feed(queue, withState(SyncState::saved));
    std::vector<SyncStatus> told;
    // Observers are called through the main queue, so nothing arrives until the queue runs.
    const auto handle = feed.observeStatus([&](const SyncStatus& s) { told.push_back(s); });
    EXPECT_TRUE(told.empty()) << "never inside the call";
    queue.runUntilIdle();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].state, SyncState::saved);

    // A status equal to the current one is not told. Two changes before the queue runs give a
    // single call carrying the later one.
    feed.set(withState(SyncState::saved));  // no change
    feed.set(withState(SyncState::offline, 1));
    feed.set(withState(SyncState::offline, 2));  // before the first was told: told as it is then
    queue.runUntilIdle();
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[1].waiting, 2u);

    // Once removed, an observer gets nothing more, yet the feed's own status still follows set().
    feed.removeObserver(handle);
    feed.set(withState(SyncState::saved));
    queue.runUntilIdle();
    EXPECT_EQ(told.size(), 2u);
    EXPECT_EQ(feed.status().state, SyncState::saved);
}

TEST(StatusFeed, RefusalsWaitForAnObserverAndAreToldOnceTogether) {
    platform::headless::VirtualClock clock;
    platform::headless::VirtualMainQueue queue(clock);
    services::StatusFeed feed(queue, withState(SyncState::saved));
    // A refusal made with no observer is kept rather than dropped.
    feed.refused({"users/u/night", "Permission Denied"});
    queue.runUntilIdle();

    std::vector<std::vector<platform::RefusedChange>> told;
    feed.observeRefusals([&](const auto& refused) { told.push_back(refused); });
    feed.refused({"users/u/highlights", "Permission Denied"});
    queue.runUntilIdle();
    // The kept refusal and the new one arrive in one call, in the order they were refused.
    ASSERT_EQ(told.size(), 1u) << "the two refusals come together";
    ASSERT_EQ(told[0].size(), 2u);
    EXPECT_EQ(told[0][0].path, "users/u/night");
    EXPECT_EQ(told[0][1].path, "users/u/highlights");

    // Refusals already told are cleared, so an observer added later gets nothing.
    queue.runUntilIdle();
    feed.observeRefusals([&](const auto& refused) { told.push_back(refused); });
    queue.runUntilIdle();
    EXPECT_EQ(told.size(), 1u) << "a refusal is told once, not again to a later observer";
}

}  // namespace
