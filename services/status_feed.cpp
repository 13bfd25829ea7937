/*
 * Keeps the latest sync status and the refusals not yet told, and hands both to observers only
 * from blocks posted to the main queue. Each status observer remembers the last status it was
 * told, so a change that is undone before its block runs is never told.
 */
#include "services/status_feed.h"

namespace services {

StatusFeed::StatusFeed(platform::MainQueue& mainQueue, platform::SyncStatus initial)
    : mainQueue_(mainQueue), status_(std::move(initial)) {}

void StatusFeed::set(platform::SyncStatus status) {
    // An equal status posts nothing, so observers get no block for a set() that changes nothing.
    if (status == status_) return;
    status_ = std::move(status);
    for (auto& [handle, observer] : statusObservers_) postStatus(handle);
}

// Posts the status as it is when the block runs, so a burst of changes is told once.
void StatusFeed::postStatus(platform::ObservationHandle handle) {
    // The weak pointer to alive_ lets a block that runs after the feed is destroyed return without
    // touching it.
    mainQueue_.async([this, alive = std::weak_ptr<int>(alive_), handle] {
        if (alive.expired()) return;
        auto it = statusObservers_.find(handle);
        if (it == statusObservers_.end() || it->second.told == status_) return;
        it->second.told = status_;
        auto handler = it->second.handler;  // held: the handler may end its own observation
        (*handler)(status_);
    });
}

void StatusFeed::refused(platform::RefusedChange change) {
    untold_.push_back(std::move(change));
    postRefusals();
}

void StatusFeed::postRefusals() {
    // At most one refusal block is pending at a time; refusals that arrive while no one observes
    // wait in untold_ until observeRefusals() posts them.
    if (refusalsPosted_ || untold_.empty() || refusalObservers_.empty()) return;
    refusalsPosted_ = true;
    mainQueue_.async([this, alive = std::weak_ptr<int>(alive_)] {
        if (alive.expired()) return;
        refusalsPosted_ = false;
        if (refusalObservers_.empty()) return;  // kept for the next observer
        // The list is taken out and the handlers copied before any runs, so a handler that removes
        // an observer or reports a new refusal does not disturb this delivery.
        auto told = std::move(untold_);
        untold_.clear();
        std::vector<std::shared_ptr<RefusalHandler>> handlers;
        for (auto& [handle, handler] : refusalObservers_) handlers.push_back(handler);
        for (auto& handler : handlers) (*handler)(told);
    });
}

platform::ObservationHandle StatusFeed::observeStatus(StatusHandler onStatus) {
    const platform::ObservationHandle handle = nextHandle_++;
    statusObservers_[handle] = {std::make_shared<StatusHandler>(std::move(onStatus)), std::nullopt};
    postStatus(handle);
    return handle;
}

platform::ObservationHandle StatusFeed::observeRefusals(RefusalHandler onRefused) {
    const platform::ObservationHandle handle = nextHandle_++;
    refusalObservers_[handle] = std::make_shared<RefusalHandler>(std::move(onRefused));
    postRefusals();
    return handle;
}

void StatusFeed::removeObserver(platform::ObservationHandle handle) {
    statusObservers_.erase(handle);
    refusalObservers_.erase(handle);
}

}  // namespace services
