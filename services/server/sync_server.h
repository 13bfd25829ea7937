#pragma once
// lectio-server's core: the value tree of the loaded records, shared with the embedded store's
// rules (services/tree), served over WebSocket (docs/SYNC_PROTOCOL.md) and stored in PostgreSQL
// (docs/SERVER.md).
//
// Threads: everything about connections, the tree and observers runs on the network thread
// (the io_context). Large request frames are decoded, and their writes' nodes built, on a small
// pool of frame threads (request_preparation.h), so that one connection's 1 MiB frames do not
// hold up every other connection; each connection's requests are still taken in the order they
// came. Database work runs on two worker threads, one for records (loads and group
// commits, in order) and one for accounts (password hashing is slow and must not hold up
// writes); a third thread listens for the writes other server processes announce.
//
// A write is applied to the in-memory tree at once (so later requests see it), its rows join
// the open batch, and its answer and the deliveries it causes are held back until that batch
// has committed. One batch is committed at a time; writes arriving meanwhile form the next.
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "services/embedded/credentials.h"
#include "services/server/mail_relay.h"
#include "services/server/pg_worker.h"
#include "services/server/rate_limiter.h"
#include "services/server/record_store.h"
#include "services/server/request_preparation.h"
#include "services/server/websocket_session.h"
#include "services/sync/protocol.h"
#include "services/tree/observer_index.h"
#include "services/tree/tree.h"

namespace services::server {

// A seam for tests that need two events of the network thread in a given order: each is
// handed over as a step that the gate runs at once (the default) or later on the network thread,
// or never. Production runs without one.
class EventGate {
public:
    virtual ~EventGate() = default;
    // A record's state has been read from the database; `apply` takes it in.
    virtual void recordRead(const std::string& uid, std::function<void()> apply) { apply(); }
    // Another process announced a committed write to a record; `take` takes it in.
    virtual void announcementHeard(const std::string& uid, std::function<void()> take) { take(); }
    // A request frame of `bytes` has been prepared, on the thread that did it (the network
    // thread for a small frame, a frame thread for a large one), which waits while this runs.
    virtual void requestPrepared(std::size_t bytes) {}
};

struct ServerOptions {
    std::string address = "127.0.0.1";
    unsigned short port = 8765;  // 0: any free port (see SyncServer::port)
    std::string conninfo;        // libpq connection string
    sync::Limits limits;
    SessionLimits session;
    embedded::PasswordHashCost passwordCost = embedded::PasswordHashCost::interactive;
    MailSettings mail;
    // Writes in one commit; a connection's further writes wait for the next batch.
    std::size_t maxBatchWrites = 4096;
    // Row changes in one commit: a batch that has this many takes no more writes, so that a
    // few writes of tens of thousands of rows each cannot pile up into one commit of millions
    // while the one before commits (a batch may pass it by its last write, one frame's worth).
    std::size_t maxBatchRows = 100000;
    std::size_t maxObserversPerConnection = 256;
    // Request frames of at least this size are prepared on the frame threads; a smaller one
    // costs less to decode than to hand over, and is decoded on the network thread.
    std::size_t frameThreadBytes = 16 << 10;
    // The frame threads (the machine may have two cores: the network thread keeps one).
    std::size_t frameThreads = 2;
    // A connection's frames in preparation at once; its further frames are not read meanwhile.
    std::size_t framesPreparedPerConnection = 2;
    std::size_t maxConnections = 10000;             // upgraded (and upgrading) connections
    std::size_t maxConnectionsPerAddress = 256;     // per client address
    // Peers whose X-Forwarded-For names the client (a reverse proxy on this host by default).
    std::vector<std::string> trustedProxies = {"127.0.0.1", "::1"};
    // Sign-up and sign-in (password hashing) run on this many threads; the other account
    // requests on one more, so that a resume never waits behind hashing.
    std::size_t accountThreads = 2;
    // A sign-in session not used for this long has expired (its token is refused). A session
    // held by an open connection is in use.
    double sessionIdleSeconds = 30 * 24 * 3600;
    // Account requests (sign-up, sign-in, reset mail, address change): per client address per
    // minute, and per email address (the signed-in account for an address change) per hour,
    // each operation counted apart. Bursts may use the whole allowance at once.
    double accountRequestsPerClientMinute = 30;
    double accountRequestsPerAddressHour = 10;
    EventGate* gate = nullptr;  // tests only
};

class AccountWorker;

class SyncServer : public SessionHandler {
public:
    SyncServer(boost::asio::io_context& io, ServerOptions options);
    ~SyncServer() override;

    // Prepares the schema, starts the workers and listens. "" on success, else why not.
    std::string start();
    unsigned short port() const { return port_; }
    bool databaseIsUp() const { return databaseUp_; }

    void sessionOpened(const std::shared_ptr<WebSocketSession>& session) override;
    void frameReceived(const std::shared_ptr<WebSocketSession>& session, std::string frame) override;
    void sessionClosed(WebSocketSession& session) override;
    std::string admit(WebSocketSession& session,
                      const boost::beast::http::request<boost::beast::http::string_body>& request) override;
    void released(WebSocketSession& session) override;
    void drained(const std::shared_ptr<WebSocketSession>& session) override;

    // Sets a new password with a reset code (the reset page, reset_redeem.cpp) for `client` (its
    // address, see client_address.h), within the client's account limit; `done` runs on the
    // network thread with the account service's text of the problem, or nothing.
    void redeemResetCode(const std::string& client, const std::string& code, const std::string& password,
                         std::function<void(std::optional<std::string>)> done);

private:
    struct PendingWrite {
        std::uint64_t batch;
        tree::Value write;  // as announced
    };
    struct Record {
        bool loaded = false;
        bool loading = false;
        std::int64_t version = 0;
        std::deque<PendingWrite> pending;  // applied here, not yet committed
        // Each writer's highest sequence applied here: a write at or below it is a resend.
        std::map<std::string, std::int64_t> writers;
        std::vector<std::function<void()>> waiting;  // requests waiting for the load
        std::vector<Announcement> heardWhileLoading;
    };
    struct Observer {
        std::weak_ptr<WebSocketSession> session;
        std::uint64_t sub;
        std::string path;
        tree::Path segments;
    };

    void accept();
    void process(const std::shared_ptr<WebSocketSession>& session);
    // Queues a frame on a frame thread; its outcome joins the connection's queue in place.
    void prepareOnFrameThread(const std::shared_ptr<WebSocketSession>& session,
                              WebSocketSession::State::QueuedRequest& queued);
    void prepared(const std::shared_ptr<WebSocketSession>& session, std::uint64_t ticket,
                  std::shared_ptr<PreparedRequest> outcome);
    // Frees what is left of a large request on a frame thread (a map of 90,000 values takes a
    // while to free).
    void retire(std::shared_ptr<PreparedRequest> request);
    void handle(const std::shared_ptr<WebSocketSession>& session, const std::shared_ptr<PreparedRequest>& prepared);
    void finishRequest(const std::shared_ptr<WebSocketSession>& session);
    void answer(WebSocketSession& session, const sync::Response& response, std::uint64_t afterBatch = 0,
                WriteTag tag = {});
    void refuse(WebSocketSession& session, const sync::Request& request, const std::string& error);

    // Accounts (account_requests.cpp).
    void handleAccount(const std::shared_ptr<WebSocketSession>& session, const sync::Request& request);
    bool withinAccountLimits(const WebSocketSession& session, const sync::Request& request);
    // The client a connection speaks for: the address admit() counted it under (behind a
    // trusted proxy, the one the proxy forwarded).
    std::string clientAddressOf(const WebSocketSession& session) const { return session.clientAddress; }
    void signedIn(WebSocketSession& session, const std::string& uid, const std::string& tokenHash);
    void cancelObservations(WebSocketSession& session, const std::string& error);
    // Sessions ended here or announced by another process ("token <hash>" or "uid <uid>"):
    // their connections are signed out and told so.
    void heardSessionsEnded(const std::string& payload);
    void sessionsEnded(bool wholeAccount, const std::string& what);
    void endSession(WebSocketSession& session);
    bool endedSince(std::uint64_t heard, const std::string& tokenHash, const std::string& uid) const;
    // Notes the use of the sessions open connections hold and removes expired ones, now and then.
    void keepSessions();

    // Records.
    void withRecord(const std::string& uid, std::function<void()> then);
    void loadRecord(const std::string& uid, bool reload);
    void recordLoaded(const std::string& uid, const RecordSnapshot& snapshot, std::uint64_t batchesSent);
    void handleData(const std::shared_ptr<WebSocketSession>& session, PreparedRequest& prepared,
                    const tree::Path& segments);
    // Requests whose write found the open batch full, taken again once it has gone to commit.
    void takeWaitingWrites();
    bool openBatchIsFull() const {
        return open_.writes.size() >= options_.maxBatchWrites || open_.rows.size() >= options_.maxBatchRows;
    }
    // Applies a write to the tree: a client's new one, or one the database already holds.
    tree::WriteResult applyWrite(const tree::Value& write, tree::Admission admission);
    std::uint64_t readBarrier(const std::string& uid) const;
    // Keeps the highest sequence of the write's writer, if it names one.
    static void noteWriter(Record& record, const tree::Value& write);
    // Drops a record from memory once no connection is signed in as its reader and nothing of
    // it is loading or waiting to commit; it is loaded again on next use.
    void forgetIfUnused(const std::string& uid);
    void deliver(const tree::WriteEffects& effects, std::uint64_t afterBatch, std::uint64_t writeId = 0);
    sync::Event eventFor(const Observer& observer, const tree::WriteEffects& effects) const;
    void observe(const std::shared_ptr<WebSocketSession>& session, const sync::Request& request,
                 const tree::Path& segments);

    // Batches.
    void dispatchBatch();
    void batchCommitted(const Batch& batch, const BatchOutcome& outcome);
    void heard(const std::string& payload);
    void takeAnnouncement(Announcement announcement);
    void applyAnnouncement(const std::string& uid, Record& record, const Announcement& announcement);
    // A write the database refused: its writer's held answer becomes the refusal, and nobody
    // hears of it.
    void takeBack(const BatchWrite& write);
    void releaseHeldFrames();

    // The database's health.
    void databaseLost(const std::string& why);
    void probeDatabase();
    void broadcastStatus();

    boost::asio::io_context& io_;
    ServerOptions options_;
    boost::asio::ip::tcp::acceptor acceptor_;
    unsigned short port_ = 0;
    std::string serverId_;

    std::unique_ptr<boost::asio::thread_pool> frameThreads_;
    // Results that come back from the frame threads find the server alive through this.
    std::shared_ptr<SyncServer*> alive_ = std::make_shared<SyncServer*>(this);
    std::unique_ptr<PgWorker> store_;
    std::unique_ptr<AccountWorker> accounts_;
    std::unique_ptr<PgListener> listener_;
    RateLimiter clientLimiter_;
    RateLimiter addressLimiter_;
    boost::asio::steady_timer sessionTimer_;
    // Ended sessions heard while account requests were running: a resume that looked its
    // token up before the end must not sign its connection in after it.
    struct EndedSessions {
        std::uint64_t heard;
        bool wholeAccount;
        std::string what;
    };
    std::deque<EndedSessions> recentlyEnded_;
    std::uint64_t endingsHeard_ = 0;
    std::size_t accountRequestsRunning_ = 0;
    bool databaseUp_ = false;
    boost::asio::steady_timer probeTimer_;
    bool probing_ = false;
    bool listening_ = false;
    std::atomic<bool> listenedOnce_{false};

    std::map<std::uint64_t, std::weak_ptr<WebSocketSession>> sessions_;
    std::set<std::uint64_t> holding_;  // sessions with frames waiting for a commit
    std::size_t admitted_ = 0;
    std::unordered_map<std::string, std::size_t> admittedFrom_;  // per client address
    struct WaitingWrite {
        std::weak_ptr<WebSocketSession> session;
        std::shared_ptr<PreparedRequest> request;
    };
    std::deque<WaitingWrite> waitingWrites_;

    tree::Tree tree_;
    tree::ObserverIndex index_;
    std::unordered_map<tree::ObserverIndex::Id, Observer> observers_;
    tree::ObserverIndex::Id nextObserver_ = 1;
    std::unordered_map<std::string, Record> records_;
    std::unordered_map<std::string, int> connectionsOf_;  // signed-in connections per uid

    Batch open_;
    std::uint64_t nextWrite_ = 1;
    bool committing_ = false;
    std::uint64_t batchesSent_ = 0;
    std::uint64_t committed_ = 0;  // every batch up to this one has committed
    std::uint64_t epoch_ = 0;      // bumped when the database is lost: late results are dropped
};

}  // namespace services::server
