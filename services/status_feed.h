#pragma once
// platform::SyncStatusSource for any of the services: holds the current status and the
// refusals not yet told, and hands both to their observers through the main queue. The
// services' owner sets the status; observers never hear the same status twice in a row.
#include <map>
#include <memory>
#include <vector>

#include "platform/main_queue.h"
#include "platform/sync_status.h"

namespace services {

class StatusFeed final : public platform::SyncStatusSource {
public:
    StatusFeed(platform::MainQueue& mainQueue, platform::SyncStatus initial);

    void set(platform::SyncStatus status);
    void refused(platform::RefusedChange change);

    platform::SyncStatus status() const override { return status_; }
    platform::ObservationHandle observeStatus(std::function<void(const platform::SyncStatus&)> onStatus) override;
    platform::ObservationHandle observeRefusals(
        std::function<void(const std::vector<platform::RefusedChange>&)> onRefused) override;
    void removeObserver(platform::ObservationHandle handle) override;

private:
    using StatusHandler = std::function<void(const platform::SyncStatus&)>;
    using RefusalHandler = std::function<void(const std::vector<platform::RefusedChange>&)>;
    struct StatusObserver {
        std::shared_ptr<StatusHandler> handler;
        std::optional<platform::SyncStatus> told;  // the last status posted to it
    };
    void postStatus(platform::ObservationHandle handle);
    void postRefusals();

    platform::MainQueue& mainQueue_;
    platform::SyncStatus status_;
    std::map<platform::ObservationHandle, StatusObserver> statusObservers_;
    std::map<platform::ObservationHandle, std::shared_ptr<RefusalHandler>> refusalObservers_;
    std::vector<platform::RefusedChange> untold_;
    bool refusalsPosted_ = false;
    platform::ObservationHandle nextHandle_ = 1;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace services
