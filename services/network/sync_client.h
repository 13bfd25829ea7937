#pragma once
// One device's connection to a sync server, behind both of its clients (the database and the
// authentication client). Everything here runs on the device's main thread; the socket lives
// on an I/O thread (WebSocketConnection) whose events are handed over through the main queue.
//
// - Writes are applied to the local cache at once (observers hear of them through the main
//   queue, in write order), queued durably in the device's file and sent in order; each leaves
//   the queue when the server answers it. Offline they wait, and are sent after reconnecting
//   (after a restart too), each under the session it was made in.
// - Observations are answered from the cache at once when it holds the node's value, else
//   with the server's first value (or, offline, from the cache after all); every observed path
//   is observed on the server while a reader is signed in, and the server's values update the
//   cache and the observers (never twice with the same value).
// - The connection state is true while the socket is open and the server can reach its
//   database.
// - The session token is kept in the device's file; sign-out revokes it on the server (later,
//   when offline).
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/auth.h"
#include "platform/database.h"
#include "platform/main_queue.h"
#include "services/network/client_file.h"
#include "services/network/local_cache.h"
#include "services/network/websocket_connection.h"
#include "services/sync/protocol.h"
#include "services/tree/observer_index.h"

namespace services::network {

// What the client needs of its socket: a WebSocketConnection, or in the tests of the client's
// states a fake that plays the server frame by frame. It reports to its listener as
// WebSocketConnection does (from any thread).
class Transport {
public:
    virtual ~Transport() = default;
    virtual void send(std::uint64_t generation, std::string frame) = 0;
    virtual void reconnect() = 0;
};
using TransportFactory = std::function<std::unique_ptr<Transport>(WebSocketConnection::Listener)>;

// Why a queued write was dropped when the server refused its session.
inline constexpr const char* kSessionEndedBeforeSent = "the server ended the session before it was sent";
// Why a queued write was dropped when the server closed the connection over the size of its frame.
inline constexpr const char* kTooLargeForServer = "it is larger than the server accepts";
// The close code of a server that read a frame over its size limit (RFC 6455 "message too big").
inline constexpr std::uint16_t kCloseFrameTooLarge = 1009;

class SyncClient : public std::enable_shared_from_this<SyncClient> {
public:
    struct Options {
        ServerAddress address;
        std::string dataDirectory;   // where the device's file for this server lives; "" keeps all in memory
        ConnectionOptions connection;
        double authWaitSeconds = 10;  // how long an account request waits for a connection
        TransportFactory transport;   // empty: a WebSocketConnection to `address`
    };

    static std::shared_ptr<SyncClient> create(Options options, platform::MainQueue& mainQueue);
    ~SyncClient();
    SyncClient(const SyncClient&) = delete;
    SyncClient& operator=(const SyncClient&) = delete;

    // The database.
    void write(QueuedWrite::Kind kind, const std::string& path, platform::Value value);
    platform::ObservationHandle observe(const std::string& path, platform::ValueHandler onValue,
                                        platform::CancelHandler onCancel);
    // The same observation delivering the cache's own shared nodes: a delivery costs the same
    // however large the observed node is.
    platform::ObservationHandle observeSnapshot(const std::string& path, platform::SnapshotHandler onSnapshot,
                                                platform::CancelHandler onCancel);
    void readOnce(const std::string& path, platform::ValueHandler onValue, platform::CancelHandler onCancel);
    void readNewest(const std::string& path, std::function<void(const platform::NewestChild&)> onValue);
    platform::ObservationHandle observeConnection(platform::ValueHandler onValue);
    void removeObserver(platform::ObservationHandle handle);

    // Authentication.
    std::optional<platform::AuthUser> currentUser() const;
    void signUp(const std::string& email, const std::string& password, platform::AuthCompletion completion);
    void signIn(const std::string& email, const std::string& password, platform::AuthCompletion completion);
    std::optional<platform::AuthError> signOut();
    void updateEmail(const std::string& email, platform::AuthErrorCompletion completion);
    void sendPasswordReset(const std::string& email, platform::AuthErrorCompletion completion);

    // Connected, nothing queued or unanswered, every observation has the server's value.
    bool isSettled() const;
    bool isConnected() const { return open_ && serverHealthy_; }
    std::size_t queuedWrites() const { return queue_.size(); }
    // The queued writes of records (a queued sign-out is not one): their number, and the nodes
    // they change cut to their first three keys, without repeats, in the order first written.
    std::size_t waitingWrites() const;
    std::vector<std::string> waitingPaths() const;
    const std::string& host() const { return options_.address.host; }
    bool isSignedIn() const { return session_.has_value(); }
    // The socket is open but the server cannot reach its database.
    bool serverLacksDatabase() const { return open_ && !serverHealthy_; }
    // The server refused this device's session (revoked elsewhere or ended by the server).
    bool sessionEndedByServer() const { return sessionEndedByServer_; }
    // The server greeted with a protocol version newer than this client's: nothing is sent.
    bool serverTooNew() const { return serverTooNew_; }
    // Told of every change of what status() would show: connection, queue, session.
    void setStatusListener(std::function<void()> onChange) { onStatusChange_ = std::move(onChange); }
    // Told of each write dropped for good (the server refused it or its session).
    void setRefusalListener(std::function<void(const std::string& path, const std::string& reason)> onRefused) {
        onRefused_ = std::move(onRefused);
    }
    // Why the device's file is not used (everything is then kept in memory only), or "".
    const std::string& fileProblem() const { return fileProblem_; }
    const std::string& lastConnectionProblem() const { return connectionProblem_; }
    const LocalCache& cache() const { return cache_; }
    // One line on the client's state for a failure report: connection, session, what is
    // queued or unanswered, how often the connection opened, and writes the server refused.
    std::string diagnostics() const;
    // Drops the socket and connects again (tests of reconnection).
    void reconnect();

private:
    struct Observer {
        std::string path;
        tree::Path segments;
        std::shared_ptr<platform::ValueHandler> onValue;
        std::shared_ptr<platform::SnapshotHandler> onSnapshot;  // instead of onValue
        platform::CancelHandler onCancel;
        bool connection = false;
        bool delivered = false;       // has had its first value
        platform::Value lastValue;    // the last value posted to it
        tree::Node::Ptr lastNode;     // the last node posted to a snapshot observer
    };
    struct Pending {
        std::function<void(const sync::Response& answer)> onAnswer;
        std::function<void()> onLost;  // the connection ended before the answer
        std::size_t frameBytes = 0;    // the size of the request's frame
        bool isWrite = false;
    };
    struct Subscription {
        std::uint64_t id = 0;
        bool synced = false;
    };

    SyncClient(Options options, platform::MainQueue& mainQueue);
    void start();

    // Events of the socket, on the main thread.
    void opened(std::uint64_t generation);
    // The server's first frame on a connection: its status, with its protocol version.
    void greeted(const sync::Event& status);
    void received(std::uint64_t generation, const std::string& frame);
    void closed(std::uint64_t generation, const std::string& problem, std::uint16_t closeCode = 0);

    std::uint64_t send(sync::Request request, Pending pending);
    void sendWrite(const QueuedWrite& write);
    void useToken(const std::string& token);
    void sessionEnded(std::string token);
    void dropWritesOf(const std::string& token);
    void answered(const QueuedWrite& write, const sync::Response& answer);
    void statusChanged(bool connected);
    void reconcileSubscriptions();
    void serverValue(const std::string& path, const platform::Value& value);
    // The nodes one write changed below an observed path whose whole value the cache holds.
    void serverChanges(const std::string& observedPath, const std::vector<sync::Change>& changes);
    void saveCache(const std::vector<embedded::RowChange>& rows, const std::vector<std::string>& knownPaths);
    void cancelObservers(const std::string& path, const std::string& error);

    void deliver(const std::vector<tree::WriteEffects>& effects);
    void deliverTo(platform::ObservationHandle handle, Observer& observer);
    platform::ObservationHandle addObserver(const std::string& path, Observer observer);
    void post(platform::ObservationHandle handle, platform::Value value, tree::Node::Ptr node = nullptr);
    void postConnectionState();
    void notifyStatus();
    void refused(const std::string& path, const std::string& reason);
    // What an account request answers when the server cannot be used.
    std::string unreachableError() const;
    bool expectsServerValue(const tree::Path& path) const;
    bool isSubscribed(const tree::Path& path, bool requireSynced) const;
    bool signedInOnConnection() const;

    // Runs `work` once the socket is open, or `giveUp` after the wait (or, with
    // `giveUpOffline`, as soon as a connection attempt fails: reads answer from the cache).
    void whenOpen(std::function<void()> work, std::function<void()> giveUp, bool giveUpOffline = false);
    void adopt(const Session& session);
    void authRequest(sync::Request message, platform::AuthCompletion completion);

    Options options_;
    platform::MainQueue& mainQueue_;
    std::unique_ptr<ClientFile> file_;
    std::string fileProblem_;
    std::unique_ptr<Transport> connection_;

    LocalCache cache_;
    std::vector<QueuedWrite> queue_;
    std::int64_t nextSequence_ = 1;
    std::string writer_;  // this device's name as a writer (ClientFile::Writer)
    std::optional<Session> session_;

    std::map<platform::ObservationHandle, Observer> observers_;
    tree::ObserverIndex index_;
    platform::ObservationHandle nextHandle_ = 1;

    // The current connection.
    std::uint64_t generation_ = 0;
    bool socketOpen_ = false;
    bool open_ = false;  // greeted by a server of a known protocol: requests may go
    bool serverTooNew_ = false;     // the last greeting stated an unknown protocol version
    bool greetingRefused_ = false;  // on this connection
    bool sessionEndedByServer_ = false;
    std::function<void()> onStatusChange_;
    std::function<void(const std::string&, const std::string&)> onRefused_;
    bool offline_ = false;  // the last attempt failed or the connection ended
    bool serverHealthy_ = true;
    std::string connectionProblem_;
    std::string connectionToken_;  // the session the server has for this connection
    std::uint64_t nextRequestId_ = 1;
    std::map<std::uint64_t, Pending> inflight_;
    std::map<std::string, Subscription> subscriptions_;  // by path
    std::map<std::uint64_t, std::string> subscriptionPaths_;  // by id
    // Writes the server could not apply while it lacked its database wait for it to be back.
    std::set<std::int64_t> writesInFlight_;
    bool resendWhenHealthy_ = false;
    std::vector<std::pair<std::function<void()>, std::uint64_t>> waitingForOpen_;
    std::uint64_t nextWaitId_ = 1;
    std::map<std::uint64_t, std::function<void()>> giveUps_;
    std::set<std::uint64_t> giveUpOffline_;
    bool reportedConnected_ = false;

    // Counted for diagnostics().
    std::uint64_t connectionsOpened_ = 0;
    std::uint64_t writesRefused_ = 0;
    std::string lastRefusal_;
};

}  // namespace services::network
