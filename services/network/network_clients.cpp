/*
 * Adapts the platform database and auth calls onto a shared SyncClient by forwarding each call.
 * Database writes become SyncClient::write calls with the matching QueuedWrite kind. Lasting
 * observations are recorded in handles_ so that removeObserver and the destructor act only on
 * handles this client made. One-shot reads and auth completions are wrapped by guarded, so an
 * answer that arrives after this client is destroyed is dropped instead of reaching its handlers.
 */
#include "services/network/network_clients.h"

namespace services::network {

namespace {

// `f`, called only while `alive` exists.
template <class... Args>
std::function<void(Args...)> guarded(const std::shared_ptr<int>& alive, std::function<void(Args...)> f) {
    // An empty handler stays empty rather than becoming a wrapper around nothing, so callers can
    // still test it.
    if (!f) return {};
    // Only a weak_ptr to alive_ is captured, so the wrapper never keeps it alive; once the owning
    // client is destroyed, its shared_ptr goes with it and expired() turns true.
    return [weak = std::weak_ptr(alive), f = std::move(f)](Args... args) {
        if (!weak.expired()) f(std::forward<Args>(args)...);
    };
}

}  // namespace

NetworkDatabaseClient::~NetworkDatabaseClient() {
    // SyncClient is shared and may outlive this client, so every observation still held here is
    // removed and can no longer post to handlers owned by it.
    for (auto handle : handles_) client_->removeObserver(handle);
}

void NetworkDatabaseClient::setValue(const std::string& path, platform::Value value) {
    client_->write(QueuedWrite::Kind::set, path, std::move(value));
}

void NetworkDatabaseClient::updateChildValues(const std::string& path, const platform::ValueMap& children) {
    // The children go out as one object value; SyncClient turns an object value of kind update
    // back into a children map when it sends the write.
    client_->write(QueuedWrite::Kind::update, path, platform::Value(children));
}

void NetworkDatabaseClient::removeValue(const std::string& path) {
    // A removal carries a null value.
    client_->write(QueuedWrite::Kind::remove, path, nullptr);
}

platform::ObservationHandle NetworkDatabaseClient::observe(const std::string& path, platform::ValueHandler onValue,
                                                           platform::CancelHandler onCancel) {
    auto handle = client_->observe(path, std::move(onValue), std::move(onCancel));
    // Recorded so that removeObserver passes on only handles made here, and the destructor can
    // remove whatever is left.
    handles_.insert(handle);
    return handle;
}

platform::ObservationHandle NetworkDatabaseClient::observeSnapshot(const std::string& path,
                                                                   platform::SnapshotHandler onSnapshot,
                                                                   platform::CancelHandler onCancel) {
    auto handle = client_->observeSnapshot(path, std::move(onSnapshot), std::move(onCancel));
    handles_.insert(handle);
    return handle;
}

void NetworkDatabaseClient::observeSingleEvent(const std::string& path, platform::ValueHandler onValue,
                                               platform::CancelHandler onCancel) {
    // Single reads cannot be removed and are not in handles_; guarding both handlers keeps a late
    // answer from reaching a destroyed client.
    client_->readOnce(path, guarded(alive_, std::move(onValue)), guarded(alive_, std::move(onCancel)));
}

void NetworkDatabaseClient::readNewestChild(const std::string& path,
                                            std::function<void(const platform::NewestChild&)> onValue) {
    client_->readNewest(path, guarded(alive_, std::move(onValue)));
}

void NetworkDatabaseClient::removeObserver(platform::ObservationHandle handle) {
    // erase returns 0 for a handle this client never made or already removed, so such a handle is
    // not passed to SyncClient.
    if (handles_.erase(handle)) client_->removeObserver(handle);
}

platform::ObservationHandle NetworkDatabaseClient::observeConnectionState(platform::ValueHandler onValue) {
    // Connection-state observations are recorded like value observations and removed with them.
    auto handle = client_->observeConnection(std::move(onValue));
    handles_.insert(handle);
    return handle;
}

void NetworkAuthClient::createUser(const std::string& email, const std::string& password,
                                   platform::AuthCompletion completion) {
    client_->signUp(email, password, guarded(alive_, std::move(completion)));
}

void NetworkAuthClient::signIn(const std::string& email, const std::string& password,
                               platform::AuthCompletion completion) {
    client_->signIn(email, password, guarded(alive_, std::move(completion)));
}

void NetworkAuthClient::updateEmail(const std::string& email, platform::AuthErrorCompletion completion) {
    client_->updateEmail(email, guarded(alive_, std::move(completion)));
}

void NetworkAuthClient::sendPasswordReset(const std::string& email, platform::AuthErrorCompletion completion) {
    client_->sendPasswordReset(email, guarded(alive_, std::move(completion)));
}

}  // namespace services::network
