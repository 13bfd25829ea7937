#pragma once
// A screen's observation of the sync status or of refused changes, removed with the screen
// (or its owner), so a handler never outlives what it updates.
#include <functional>
#include <vector>

#include "platform/sync_status.h"
#include "platform/view.h"

namespace syncstatus {

class StatusObservation {
public:
    StatusObservation() = default;
    StatusObservation(const StatusObservation&) = delete;
    StatusObservation& operator=(const StatusObservation&) = delete;
    ~StatusObservation() { stop(); }

    // Later calls while an observation runs do nothing; a null source observes nothing.
    void follow(platform::SyncStatusSource* source, std::function<void(const platform::SyncStatus&)> onStatus);
    void followRefusals(platform::SyncStatusSource* source,
                        std::function<void(const std::vector<platform::RefusedChange>&)> onRefused);
    void stop();
    bool isFollowing() const { return handle_ != 0; }

private:
    platform::SyncStatusSource* source_ = nullptr;
    platform::ObservationHandle handle_ = 0;
};

// The offline strip says why it shows, as its accessible name, which the desktop also shows as
// its tooltip.
void explainStrip(platform::View& strip, const platform::SyncStatus& status);

}  // namespace syncstatus
