#pragma once
// The sync status of a device that uses a sync server, as the reader should see it: derived from
// its SyncClient at every change of connection, queue or session, with the time when every
// change was last known to be on the server.
#include <memory>

#include "platform/main_queue.h"
#include "services/network/last_saved_mark.h"
#include "services/network/sync_client.h"
#include "services/status_feed.h"

namespace services::network {

// `previous` is the status told before; `now` the time of this change (seconds since 1970).
platform::SyncStatus statusOf(const SyncClient& client, const platform::SyncStatus& previous, double now);

class NetworkStatus final : public platform::SyncStatusSource {
public:
    // `lastSavedPath` keeps the moment of "last saved" across restarts ("" keeps it in memory only).
    NetworkStatus(std::shared_ptr<SyncClient> client, platform::MainQueue& mainQueue, platform::Clock& clock,
                  std::string lastSavedPath = {});
    ~NetworkStatus() override;

    platform::SyncStatus status() const override { return feed_->status(); }
    platform::ObservationHandle observeStatus(std::function<void(const platform::SyncStatus&)> onStatus) override {
        return feed_->observeStatus(std::move(onStatus));
    }
    platform::ObservationHandle observeRefusals(
        std::function<void(const std::vector<platform::RefusedChange>&)> onRefused) override {
        return feed_->observeRefusals(std::move(onRefused));
    }
    void removeObserver(platform::ObservationHandle handle) override { feed_->removeObserver(handle); }

private:
    std::shared_ptr<SyncClient> client_;
    std::shared_ptr<StatusFeed> feed_;
    LastSavedMark lastSaved_;
};

}  // namespace services::network
