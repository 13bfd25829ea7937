/*
 * Declares the two adapters, each holding a shared_ptr to the same SyncClient, so the SyncClient
 * lives as long as the longer-lived adapter. Both keep an alive_ shared_ptr whose lifetime matches
 * theirs; the guarded callbacks in the .cpp check it through weak pointers. Only the stored int's
 * existence matters, never its value. currentUser and signOut answer at once from SyncClient,
 * while the other auth calls complete later through guarded completions.
 */
#pragma once
// The two clients of one device that uses a sync server: platform::Database and platform::Auth
// over one SyncClient. A client that is destroyed removes its observations, and nothing it had
// asked for reaches a handler afterwards.
#include <memory>
#include <set>

#include "platform/auth.h"
#include "platform/database.h"
#include "services/network/sync_client.h"

namespace services::network {

class NetworkDatabaseClient final : public platform::Database {
public:
    // The client is shared, not owned: other holders such as NetworkStatus or the auth client may
    // use it at the same time.
    explicit NetworkDatabaseClient(std::shared_ptr<SyncClient> client) : client_(std::move(client)) {}
    ~NetworkDatabaseClient() override;

    void setValue(const std::string& path, platform::Value value) override;
    void updateChildValues(const std::string& path, const platform::ValueMap& children) override;
    void removeValue(const std::string& path) override;
    platform::ObservationHandle observe(const std::string& path, platform::ValueHandler onValue,
                                        platform::CancelHandler onCancel = {}) override;
    platform::ObservationHandle observeSnapshot(const std::string& path, platform::SnapshotHandler onSnapshot,
                                                platform::CancelHandler onCancel = {}) override;
    void observeSingleEvent(const std::string& path, platform::ValueHandler onValue,
                            platform::CancelHandler onCancel = {}) override;
    void readNewestChild(const std::string& path, std::function<void(const platform::NewestChild&)> onValue) override;
    void removeObserver(platform::ObservationHandle handle) override;
    platform::ObservationHandle observeConnectionState(platform::ValueHandler onValue) override;

    // Gives callers the SyncClient's operations beyond platform::Database; the reference stays
    // valid at least as long as this object, which holds a shared_ptr to it.
    SyncClient& syncClient() const { return *client_; }

private:
    std::shared_ptr<SyncClient> client_;
    // Handles of observations still active through this client; ordered set, so a handle appears
    // at most once.
    std::set<platform::ObservationHandle> handles_;
    // Lives and dies with this object; guarded callbacks test it through a weak_ptr and do nothing
    // once it is gone.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

// Has no destructor of its own: it makes no observations, and each completion is guarded by
// alive_.
class NetworkAuthClient final : public platform::Auth {
public:
    explicit NetworkAuthClient(std::shared_ptr<SyncClient> client) : client_(std::move(client)) {}

    std::optional<platform::AuthUser> currentUser() const override { return client_->currentUser(); }
    void createUser(const std::string& email, const std::string& password, platform::AuthCompletion completion) override;
    void signIn(const std::string& email, const std::string& password, platform::AuthCompletion completion) override;
    // Forwarded unchanged, so the result is whatever SyncClient::signOut gives.
    std::optional<platform::AuthError> signOut() override { return client_->signOut(); }
    void updateEmail(const std::string& email, platform::AuthErrorCompletion completion) override;
    void sendPasswordReset(const std::string& email, platform::AuthErrorCompletion completion) override;

private:
    std::shared_ptr<SyncClient> client_;
    // Plays the same role for auth completions as in NetworkDatabaseClient.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace services::network
