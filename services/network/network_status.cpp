/*
 * Turns a SyncClient's state into a SyncStatus and keeps a StatusFeed current with it. statusOf
 * picks the state and reason by a fixed precedence and carries lastSaved forward from the previous
 * status. NetworkStatus seeds the feed with a status computed from the persisted last-saved mark.
 * It then recomputes on every status notification from the client, storing each lastSaved into the
 * mark. Refusals are passed on to the feed. The destructor clears both listeners because the
 * shared client may outlive this object and its status listener captures this.
 */
#include "services/network/network_status.h"

namespace services::network {

using platform::OfflineReason;
using platform::SyncState;

platform::SyncStatus statusOf(const SyncClient& client, const platform::SyncStatus& previous, double now) {
    platform::SyncStatus s;
    s.host = client.host();
    s.waiting = client.waitingWrites();
    s.waitingPaths = client.waitingPaths();
    s.detail = client.lastConnectionProblem();
    // Precedence: a session ended by the server beats a too-new server, which beats being signed
    // out; only a signed-in client can be saving, saved or offline. A signed-out client that is
    // connected gets no reason.
    if (client.sessionEndedByServer()) {
        s.state = SyncState::endedByServer;
        s.reason = OfflineReason::sessionRefused;
    } else if (client.serverTooNew()) {
        s.state = SyncState::offline;
        s.reason = OfflineReason::serverTooNew;
    } else if (!client.isSignedIn()) {
        s.state = SyncState::signedOut;
        if (!client.isConnected())
            s.reason = client.serverLacksDatabase() ? OfflineReason::serverLacksDatabase : OfflineReason::noNetwork;
    } else if (client.isConnected()) {
        // waiting counts queued writes other than sign-outs, so a pending sign-out alone still
        // shows as saved.
        s.state = s.waiting ? SyncState::saving : SyncState::saved;
    } else {
        s.state = SyncState::offline;
        s.reason = client.serverLacksDatabase() ? OfflineReason::serverLacksDatabase : OfflineReason::noNetwork;
    }
    // Everything was on the server while the status said so, up to the moment it stopped saying so.
    const bool wasSaved = previous.state == SyncState::saved && previous.host == s.host;
    // Example: previous is saved on host h with lastSaved 100, and at now = 130 the state becomes
    // saving on h, so lastSaved becomes 130. If the host changed, or neither status is saved,
    // previous.lastSaved is kept unchanged.
    s.lastSaved = s.state == SyncState::saved || wasSaved ? std::optional<double>(now) : previous.lastSaved;
    return s;
}

NetworkStatus::NetworkStatus(std::shared_ptr<SyncClient> client, platform::MainQueue& mainQueue, platform::Clock& clock,
                             std::string lastSavedPath)
    : client_(std::move(client)), lastSaved_(std::move(lastSavedPath)) {
    // Only lastSaved is read from this placeholder, so the first status keeps the mark saved by an
    // earlier run.
    platform::SyncStatus before;
    before.lastSaved = lastSaved_.load();
    feed_ = std::make_shared<StatusFeed>(mainQueue, statusOf(*client_, before, clock.now()));
    // A raw pointer rather than client_: the listener is stored in the client, and a captured
    // shared_ptr would make the client own itself. The destructor clears the listener before
    // client_ is released.
    SyncClient* raw = client_.get();
    client_->setStatusListener([this, feed = std::weak_ptr<StatusFeed>(feed_), raw, &clock] {
        // The feed may be gone while a notification is still being delivered; then nothing is
        // updated.
        auto f = feed.lock();
        if (!f) return;
        // f->status() is the status told before this change, so it is the previous status that
        // statusOf needs.
        f->set(statusOf(*raw, f->status(), clock.now()));
        if (const auto& saved = f->status().lastSaved) lastSaved_.store(*saved);
    });
    client_->setRefusalListener([feed = std::weak_ptr<StatusFeed>(feed_)](const std::string& path, const std::string& reason) {
        if (auto f = feed.lock()) f->refused({path, reason});
    });
}

NetworkStatus::~NetworkStatus() {
    client_->setStatusListener({});
    client_->setRefusalListener({});
}

}  // namespace services::network
