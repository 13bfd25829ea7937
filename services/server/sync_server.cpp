/*
 * Runs one process's WebSocket sync server. It accepts connections, queues each connection's
 * request frames and answers them in order, holds signed-in readers' records in one in-memory
 * tree, and commits writes to PostgreSQL in batches. A frame is decoded inline in process() or,
 * when large, on the frame thread pool; handle() then routes it to account handling or to reads,
 * writes and observations under users/<uid>. Writes apply to the tree at once, and their answers
 * and observer events are held behind their batch until batchCommitted releases them, takes back
 * refused writes and reloads records that changed elsewhere. Other processes' commits arrive
 * through the PgListener as announcements. Losing the database drops every connection and all held
 * state, bumps epoch_ so late results are ignored, and probes until it answers.
 */
#include "services/server/sync_server.h"

#include <unistd.h>

#include <boost/asio/post.hpp>

#include <algorithm>
#include <iostream>
#include <thread>

#include "services/embedded/node_table.h"
#include "services/server/account_worker.h"
#include "services/server/client_address.h"
#include "services/server/listen_on.h"
#include "services/server/server_schema.h"

namespace services::server {

namespace asio = boost::asio;
namespace beast = boost::beast;
using tree::Value;


namespace {

// Account operations skip the users/<uid> access rule and the sign-in check in handle(), so they
// also serve connections that are not signed in.
bool isAccountOp(sync::Op op) {
    switch (op) {
        case sync::Op::signUp:
        case sync::Op::signIn:
        case sync::Op::resume:
        case sync::Op::sendPasswordReset:
        case sync::Op::signOut:
        case sync::Op::updateEmail: return true;
        default: return false;
    }
}

// Only these three ops change the tree and join a batch, and they are the ones that wait when the
// open batch is full.
bool isWriteOp(sync::Op op) { return op == sync::Op::set || op == sync::Op::update || op == sync::Op::remove; }

// The status, with the request rate a connection may keep (so that a client with a long queue
// paces itself instead of being closed for it).
std::string statusFrame(bool connected, const SessionLimits& limits) {
    // This frame is sent when a connection opens, to every session when the database comes back,
    // and with connected false just before connections are closed.
    sync::Event event;
    event.kind = sync::Event::Kind::status;
    event.connected = connected;
    event.protocol = sync::kProtocolVersion;
    event.rate = limits.requestsPerSecond;
    event.burst = limits.requestBurst;
    return sync::encode(event);
}

}  // namespace

// The second argument of each limiter spreads its allowance over seconds, derived from the
// per-minute or per-hour count: 120 a minute gives 2.
SyncServer::SyncServer(asio::io_context& io, ServerOptions options)
    : io_(io),
      options_(std::move(options)),
      acceptor_(io),
      clientLimiter_(options_.accountRequestsPerClientMinute, options_.accountRequestsPerClientMinute / 60),
      addressLimiter_(options_.accountRequestsPerAddressHour, options_.accountRequestsPerAddressHour / 3600),
      sessionTimer_(io),
      probeTimer_(io) {
    // serverId_ goes with this process's commits, so heard() can skip the announcements this
    // process sent itself.
    serverId_ = embedded::randomToken().substr(0, 16);
    // At least one frame thread, even when the options ask for zero, because prepareOnFrameThread
    // always posts to the pool.
    frameThreads_ = std::make_unique<asio::thread_pool>(std::max<std::size_t>(options_.frameThreads, 1));
}

SyncServer::~SyncServer() {
    // Frames still in preparation are dropped; what a frame thread is doing now ends first.
    frameThreads_->stop();
    frameThreads_->join();
    // After this reset, every completion posted from a frame thread finds its weak pointer expired
    // and does not call prepared() on a destroyed server.
    alive_.reset();
    beast::error_code ignored;
    acceptor_.close(ignored);
    sessionTimer_.cancel();
    listener_.reset();
    accounts_.reset();
    store_.reset();
}

// The checks run in order, and each failure returns its text without serving: trusted proxies
// first, then the database and schema on a short-lived connection, then the workers and the
// listener, and only then the listening socket.
std::string SyncServer::start() {
    if (auto problem = normaliseTrustedProxies(options_.trustedProxies); !problem.empty()) return problem;
    {
        // This connection exists only for the schema and closes at the end of this block.
        PgConnection connection(options_.conninfo);
        if (!connection.isOpen()) return "cannot connect to the database: " + connection.problem();
        if (auto problem = ensureSchema(connection); !problem.empty()) return "cannot prepare the database: " + problem;
    }
    // databaseUp_ is set before the listener exists, so the first onListening does not start a
    // probe.
    databaseUp_ = true;
    store_ = std::make_unique<PgWorker>(options_.conninfo, "lectio-server " + std::to_string(::getpid()) + " store");
    accounts_ = std::make_unique<AccountWorker>(options_.conninfo, options_.passwordCost, options_.mail,
                                                options_.accountThreads);
    PgListener::Callbacks callbacks;
    // These callbacks run on the listener's thread. Each one posts its work to io_, where the
    // server's maps and the tree are used.
    callbacks.onNotify = [this](const std::string& channel, const std::string& payload) {
        if (channel == kSessionsChannel) asio::post(io_, [this, payload] { heardSessionsEnded(payload); });
        else asio::post(io_, [this, payload] { heard(payload); });
    };
    callbacks.onListening = [this] {
        // listenedOnce_ is set here, on the listener's thread, because start() waits on it below,
        // outside io_.
        listenedOnce_ = true;
        asio::post(io_, [this] {
            listening_ = true;
            if (!databaseUp_) probeDatabase();
        });
    };
    // A broken notification connection could miss other processes' writes, so it is treated as
    // losing the database.
    callbacks.onLost = [this] {
        asio::post(io_, [this] {
            listening_ = false;
            databaseLost("the notification connection broke");
        });
    };
    listener_ = std::make_unique<PgListener>(options_.conninfo, std::vector<std::string>{kRecordsChannel, kSessionsChannel},
                                             std::move(callbacks));
    // Serve only once the other processes' writes can be heard, so none is missed.
    for (int waited = 0; !listenedOnce_ && waited < 1000; ++waited) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // After 1000 waits of 10 ms, about ten seconds, without a first listen, the start fails.
    if (!listenedOnce_) return "cannot listen for the other server processes' writes";
    // Set here as well, because the posted onListening work has not run yet.
    listening_ = true;

    if (auto problem = listenOn(acceptor_, "listening", options_.address, options_.port); !problem.empty()) return problem;
    // port_ is the port actually bound, which differs from options_.port when that asks the system
    // to choose one.
    port_ = acceptor_.local_endpoint().port();
    accept();
    keepSessions();
    return {};
}

// Re-arms itself after every connection, whether accepted or failed. Only operation_aborted, from
// closing the acceptor, ends the loop.
void SyncServer::accept() {
    acceptor_.async_accept([this](beast::error_code ec, asio::ip::tcp::socket socket) {
        if (ec == asio::error::operation_aborted) return;
        if (!ec) {
            // Answer frames are small and need low latency; no_delay sends them without waiting to
            // coalesce.
            socket.set_option(asio::ip::tcp::no_delay(true), ec);
            std::make_shared<WebSocketSession>(std::move(socket), *this, options_.session, committed_)->start();
        }
        accept();
    });
}

// sessions_ keeps weak pointers (it is read through lock()), so the map does not keep a closed
// session alive.
void SyncServer::sessionOpened(const std::shared_ptr<WebSocketSession>& session) {
    sessions_[session->id()] = session;
    // The first frame a client gets tells it whether the database is reachable.
    session->send(statusFrame(databaseUp_, options_.session));
}

// Undoes everything the session registered: its observers in the index and map, its entries in
// sessions_ and holding_, and its count among its reader's connections. When that count reaches
// zero, the record may leave memory.
void SyncServer::sessionClosed(WebSocketSession& session) {
    for (auto id : session.state.observations) {
        index_.remove(id);
        observers_.erase(id);
    }
    session.state.observations.clear();
    sessions_.erase(session.id());
    holding_.erase(session.id());
    const std::string uid = session.state.uid;
    // With uid cleared, a second call for this session does not decrement the reader's count
    // again.
    session.state.uid.clear();
    if (!uid.empty() && --connectionsOf_[uid] == 0) {
        connectionsOf_.erase(uid);
        forgetIfUnused(uid);
    }
}

// Counts a connection against the server-wide and per-address caps before the upgrade. An empty
// return admits it, and any text is the refusal. The address is the peer's, or the one
// X-Forwarded-For gives when clientAddress accepts it against the trusted proxies. released()
// undoes both increments.
std::string SyncServer::admit(WebSocketSession& session,
                              const beast::http::request<beast::http::string_body>& request) {
    const auto forwarded = request.find("X-Forwarded-For");
    std::string address = clientAddress(normalAddress(session.peerAddress()),
                                        forwarded == request.end() ? std::string_view() : std::string_view(forwarded->value()),
                                        options_.trustedProxies);
    if (admitted_ >= options_.maxConnections) return "Too many connections: the server is full; try again later.";
    auto& fromAddress = admittedFrom_[address];
    if (fromAddress >= options_.maxConnectionsPerAddress) {
        // With a per-address cap of 0, the lookup above has just created a zero entry; erasing it
        // keeps refused addresses from piling up in the map.
        if (fromAddress == 0) admittedFrom_.erase(address);
        return "Too many connections from this address.";
    }
    ++fromAddress;
    ++admitted_;
    // Stored so that released() decrements the same key admit() incremented.
    session.clientAddress = std::move(address);
    return {};
}

// The per-address entry is erased when it falls to zero, so admittedFrom_ grows only with
// addresses that hold connections.
void SyncServer::released(WebSocketSession& session) {
    --admitted_;
    auto it = admittedFrom_.find(session.clientAddress);
    if (it != admittedFrom_.end() && --it->second == 0) admittedFrom_.erase(it);
}

// A backlogged connection's reader has caught up, so answering resumes where process() stopped.
void SyncServer::drained(const std::shared_ptr<WebSocketSession>& session) { process(session); }

// Every frame joins the connection's queue under an increasing ticket, which prepared() uses to
// find it again. The queue's byte total is capped, and exceeding it closes the connection with
// 1008 instead of buffering more.
void SyncServer::frameReceived(const std::shared_ptr<WebSocketSession>& session, std::string frame) {
    auto& state = session->state;
    state.queuedBytes += frame.size();
    if (state.queuedBytes > options_.session.maxQueuedRequestBytes) return session->close(1008, "too many requests waiting");
    auto& queued = state.queued.emplace_back();
    queued.ticket = state.nextTicket++;
    queued.bytes = frame.size();
    queued.frame = std::move(frame);
    // A frame of at least frameThreadBytes is decoded off the network thread; smaller frames are
    // decoded inline when they reach the front.
    if (queued.bytes >= options_.frameThreadBytes) prepareOnFrameThread(session, queued);
    // Called even when the frame went to a frame thread, because earlier frames in the queue may
    // be ready.
    process(session);
}

// Moves the frame text into a job on the pool, leaving the queue entry with its ticket and size
// but no text. Order is kept because process() stops at that entry until prepared() fills it.
void SyncServer::prepareOnFrameThread(const std::shared_ptr<WebSocketSession>& session,
                                      WebSocketSession::State::QueuedRequest& queued) {
    queued.onFrameThread = true;
    // Once framesPreparedPerConnection frames of one connection are on the pool, reading stops:
    // with a limit of 2, the second large frame holds reading until one comes back.
    if (++session->state.onFrameThreads >= options_.framesPreparedPerConnection) session->holdReading(true);
    // The job keeps the session: while its reading is held it has no read of its own that would.
    // The session goes back to the network thread with the outcome, and is let go there.
    asio::post(*frameThreads_, [this, alive = std::weak_ptr<SyncServer*>(alive_), session, ticket = queued.ticket,
                                frame = std::move(queued.frame), limits = options_.limits,
                                gate = options_.gate]() mutable {
        auto outcome = std::make_shared<PreparedRequest>(prepareRequest(frame, limits));
        if (gate) gate->requestPrepared(frame.size());
        // The frame text is freed on the pool thread rather than carried back to the network
        // thread.
        frame = {};
        asio::post(io_, [this, alive = std::move(alive), session = std::move(session), ticket, outcome]() mutable {
            // If alive has expired the server is gone, and the outcome is simply dropped.
            if (alive.lock()) prepared(session, ticket, std::move(outcome));
        });
    });
}

void SyncServer::prepared(const std::shared_ptr<WebSocketSession>& session, std::uint64_t ticket,
                          std::shared_ptr<PreparedRequest> outcome) {
    auto& state = session->state;
    // Decremented before any return, so the count that holds reading stays right even for a closed
    // session.
    --state.onFrameThreads;
    // Closed meanwhile: the frames are dropped with the connection.
    if (!session->isOpen()) return retire(std::move(outcome));
    // Matched by ticket, because entries ahead of it may have been answered and popped in the
    // meantime.
    for (auto& queued : state.queued)
        if (queued.ticket == ticket) queued.prepared = std::move(outcome);
    // Reading resumes once the count falls below the limit again.
    session->holdReading(state.onFrameThreads >= options_.framesPreparedPerConnection);
    process(session);
}

// Large decoded requests are destroyed on a frame thread, so freeing them does not stall the
// network thread. When another owner still holds the pointer, that owner's release frees it.
void SyncServer::retire(std::shared_ptr<PreparedRequest> request) {
    if (!request || request.use_count() > 1) return;  // still in use: freed where it ends
    asio::post(*frameThreads_, [request = std::move(request)]() mutable { request.reset(); });
}

// Answers queued requests strictly in arrival order. It stops at a busy connection (a request
// waiting for a record load or for room in a batch), at an entry still on a frame thread, at a
// closed connection, or at backlogged output. finishRequest, prepared, drained and
// takeWaitingWrites call it again.
void SyncServer::process(const std::shared_ptr<WebSocketSession>& session) {
    auto& state = session->state;
    // A connection whose output is backlogged gets no more answers until its reader takes it.
    while (!state.busy && !state.queued.empty() && session->isOpen() && !session->backlogged()) {
        auto& next = state.queued.front();
        if (next.onFrameThread && !next.prepared) return;  // its turn comes once it is prepared
        std::shared_ptr<PreparedRequest> prepared = std::move(next.prepared);
        if (!prepared) {
            // A small frame is decoded here, on the network thread, when it reaches the front.
            prepared = std::make_shared<PreparedRequest>(prepareRequest(next.frame, options_.limits));
            if (options_.gate) options_.gate->requestPrepared(next.bytes);
        }
        const bool large = next.onFrameThread;
        state.queuedBytes -= next.bytes;
        state.queued.pop_front();
        // An undecodable frame without a request id closes the connection with the failure's code.
        // One with an id fails only that request, and the id still counts toward the increasing
        // order.
        if (auto* failure = std::get_if<sync::DecodeFailure>(&prepared->decoded)) {
            if (!failure->id) return session->close(failure->closeCode, failure->reason);
            // For example, a failed id 7 after a last id of 5 sets lastRequestId to 7, so a later
            // request 6 is refused.
            if (*failure->id > state.lastRequestId) state.lastRequestId = *failure->id;
            answer(*session, sync::failure(*failure->id, failure->reason));
            continue;
        }
        const auto& request = std::get<sync::Request>(prepared->decoded);
        // Ids must strictly increase: after 5, a repeated 5 or a 4 gets a failure and is not
        // handled.
        if (request.id <= state.lastRequestId) {
            answer(*session, sync::failure(request.id, "Request ids must increase on a connection."));
            if (large) retire(std::move(prepared));
            continue;
        }
        state.lastRequestId = request.id;
        // handle may set busy, which ends this loop until finishRequest or takeWaitingWrites
        // clears it.
        handle(session, prepared);
        // Only requests decoded on a frame thread go back to the pool to be freed. A small one
        // goes when the local pointer does, unless handle kept it as a waiting write.
        if (large) retire(std::move(prepared));
    }
}

void SyncServer::finishRequest(const std::shared_ptr<WebSocketSession>& session) {
    session->state.busy = false;
    process(session);
}

// A session that now holds frames back, waiting for a batch to commit, is noted in holding_, so
// batchCommitted can release them or take back refused writes.
void SyncServer::answer(WebSocketSession& session, const sync::Response& response, std::uint64_t afterBatch,
                        WriteTag tag) {
    session.send(sync::encode(response), afterBatch, tag);
    if (session.holdsFrames()) holding_.insert(session.id());
}

// A refused observe also gets a cancel event for its subscription, so the client does not wait for
// values on it.
void SyncServer::refuse(WebSocketSession& session, const sync::Request& request, const std::string& error) {
    answer(session, sync::failure(request.id, error));
    if (request.op == sync::Op::observe) {
        sync::Event cancel;
        cancel.kind = sync::Event::Kind::cancel;
        cancel.sub = request.id;
        cancel.error = error;
        session.send(sync::encode(cancel));
    }
}

// Account ops need only the database, and unobserve needs nothing. Every other op needs a
// signed-in reader, a path under users/<that uid> and the database. Data ops on a loaded record
// run at once; otherwise the connection turns busy while the record loads.
void SyncServer::handle(const std::shared_ptr<WebSocketSession>& session, const std::shared_ptr<PreparedRequest>& prepared) {
    const auto& request = std::get<sync::Request>(prepared->decoded);
    if (isAccountOp(request.op)) {
        if (!databaseUp_) return refuse(*session, request, sync::kServiceUnavailable);
        return handleAccount(session, request);
    }
    auto& state = session->state;
    // The observation is found by its subscription id among this connection's own observations,
    // and success is answered even when none matched.
    if (request.op == sync::Op::unobserve) {
        for (auto id : state.observations) {
            auto it = observers_.find(id);
            if (it != observers_.end() && it->second.sub == request.sub) {
                index_.remove(id);
                observers_.erase(it);
                state.observations.erase(id);
                break;
            }
        }
        return answer(*session, {request.id});
    }
    if (state.uid.empty()) return refuse(*session, request, sync::kPermissionDenied);
    auto segments = tree::parsePath(request.path);
    // The access rule: "users/<own uid>" and below, nothing else.
    if (!segments || segments->size() < 2 || (*segments)[0] != "users" || (*segments)[1] != state.uid)
        return refuse(*session, request, sync::kPermissionDenied);
    if (!databaseUp_) return refuse(*session, request, sync::kServiceUnavailable);
    if (isWriteOp(request.op) && openBatchIsFull()) {
        // The open batch is full: this write, and the connection's requests after it, wait for
        // the next one (so a batch's commit stays bounded, and order is kept).
        state.busy = true;
        waitingWrites_.push_back({session, prepared});
        return;
    }

    auto record = records_.find(state.uid);
    // A loaded record is served at once, without making the connection busy.
    if (record != records_.end() && record->second.loaded) return handleData(session, *prepared, *segments);
    state.busy = true;
    // The completion holds only a weak pointer, so a slow load does not keep a closed connection
    // alive.
    std::weak_ptr<WebSocketSession> weak = session;
    withRecord(state.uid, [this, weak, prepared, segments = *segments]() mutable {
        auto session = weak.lock();
        if (!session || !session->isOpen()) return;
        // The session may have ended while the record loaded.
        if (session->state.uid != segments[1])
            refuse(*session, std::get<sync::Request>(prepared->decoded), sync::kPermissionDenied);
        else handleData(session, *prepared, segments);
        // Runs after either branch, because busy was set before the load.
        finishRequest(session);
    });
}

// Resumes writes that found the open batch full, oldest first, while the new open batch has room.
// Each resumed connection is made not busy and handed back to handle(), and its own queue
// continues when that write did not make it busy again.
void SyncServer::takeWaitingWrites() {
    while (!waitingWrites_.empty() && !openBatchIsFull() && databaseUp_) {
        auto waiting = std::move(waitingWrites_.front());
        waitingWrites_.pop_front();
        auto session = waiting.session.lock();
        // The write of a closed connection is dropped with the entry.
        if (!session || !session->isOpen()) continue;
        session->state.busy = false;
        handle(session, waiting.request);
        retire(std::move(waiting.request));
        if (!session->state.busy) process(session);
    }
}

// Runs then at once when the record is in memory; otherwise it queues then on the record, so
// several requests for one record share a single load.
void SyncServer::withRecord(const std::string& uid, std::function<void()> then) {
    Record& record = records_[uid];
    if (record.loaded) return then();
    record.waiting.push_back(std::move(then));
    if (!record.loading) loadRecord(uid, false);
}

// record.loading allows one load per record at a time. The job captures batchesSent_, which tells
// recordLoaded which of this process's writes the snapshot may lack, and epoch_, which discards
// the result if the database was lost in the meantime.
void SyncServer::loadRecord(const std::string& uid, bool reload) {
    Record& record = records_[uid];
    if (record.loading) return;
    record.loading = true;
    store_->submit([this, uid, sent = batchesSent_, epoch = epoch_](PgConnection& connection) {
        auto snapshot = std::make_shared<RecordSnapshot>();
        // A read can always be tried again, on a new connection when the last one broke.
        for (int attempt = 0; attempt < 2 && !snapshot->ok; ++attempt)
            if (connection.ensureReady()) *snapshot = server::loadRecord(connection, uid);
        asio::post(io_, [this, uid, sent, epoch, snapshot] {
            auto apply = [this, uid, sent, epoch, snapshot] {
                if (epoch == epoch_) recordLoaded(uid, *snapshot, sent);
            };
            if (options_.gate) options_.gate->recordRead(uid, std::move(apply));
            else apply();
        });
    });
}

void SyncServer::recordLoaded(const std::string& uid, const RecordSnapshot& snapshot, std::uint64_t batchesSent) {
    if (!snapshot.ok) return databaseLost("cannot load a record: " + snapshot.error);
    if (snapshot.skippedRows)
        std::cerr << "lectio-server: " << snapshot.skippedRows << " damaged rows of users/" << uid << " skipped\n";
    Record& record = records_[uid];
    const tree::Path recordPath{"users", uid};

    // The stored record plus this process's writes that the snapshot cannot have seen yet. The
    // loaded nodes go into the tree as they are: a record near its size limit is never copied.
    tree::Node::Ptr current = snapshot.node;
    std::uint64_t barrier = 0;
    record.writers = snapshot.writers;
    if (!record.pending.empty()) {
        tree::Tree scratch;
        scratch.setNode(recordPath, snapshot.node);
        for (const auto& pending : record.pending) {
            // A write in a batch at or below batchesSent was submitted to the store before this
            // read, so the snapshot already includes it. With batchesSent 4, writes of batch 4 are
            // skipped and those of batch 5 are replayed.
            if (pending.batch <= batchesSent) continue;
            noteWriter(record, pending.write);
            const std::string kind = pending.write[0].get<std::string>();
            const auto path = tree::parsePath(pending.write[1].get<std::string>());
            if (!path) continue;
            if (kind == "s") scratch.set(*path, pending.write[2], tree::Admission::heldData);
            else if (kind == "u")
                scratch.update(*path, pending.write[2].get_ref<const platform::ValueMap&>(), tree::Admission::heldData);
            else scratch.remove(*path);
        }
        current = scratch.nodeAt(recordPath);
        // Observers hear the loaded value only once the last pending batch commits, because that
        // value includes those writes.
        barrier = record.pending.back().batch;
    }
    auto result = tree_.setNode(recordPath, std::move(current));
    if (result.refused) std::cerr << "lectio-server: users/" << uid << " cannot be held: " << result.problem << "\n";
    else deliver(result.effects, barrier);

    record.version = snapshot.version;
    record.loaded = true;
    record.loading = false;
    // Both lists are moved out before they run, so anything that queues on this record meanwhile
    // lands in a fresh list rather than in the one being walked.
    auto heardMeanwhile = std::move(record.heardWhileLoading);
    record.heardWhileLoading.clear();
    for (const auto& announcement : heardMeanwhile) applyAnnouncement(uid, records_[uid], announcement);
    auto waiting = std::move(records_[uid].waiting);
    records_[uid].waiting.clear();
    for (auto& then : waiting) then();
    forgetIfUnused(uid);  // its reader may have gone while it loaded
}

// Drops a record from memory and from the tree only when no connection of its reader is open and
// it has no load in flight, no uncommitted writes and no queued requests. sessionClosed,
// recordLoaded and batchCommitted call it when those end.
void SyncServer::forgetIfUnused(const std::string& uid) {
    if (connectionsOf_.count(uid)) return;
    auto it = records_.find(uid);
    if (it == records_.end()) return;
    const Record& record = it->second;
    if (record.loading || !record.pending.empty() || !record.waiting.empty()) return;
    // Only connections signed in as this reader observe below users/<uid>: nobody hears this.
    tree_.remove(tree::Path{"users", uid});
    records_.erase(it);
}

// A write is an array: its kind ("s" is set, "u" is update, anything else is remove), its path
// text, and for set and update the value. A bad path or an update whose value is not an object is
// returned as refused, not thrown.
tree::WriteResult SyncServer::applyWrite(const Value& write, tree::Admission admission) {
    const std::string& kind = write[0].get_ref<const std::string&>();
    const auto path = tree::parsePath(write[1].get<std::string>());
    if (!path) return {true, "invalid path", {}};
    if (kind == "s") return tree_.set(*path, write[2], admission);
    if (kind == "u") {
        if (!write[2].is_object()) return {true, "children must be a keyed map", {}};
        return tree_.update(*path, write[2].get_ref<const platform::ValueMap&>(), admission);
    }
    return tree_.remove(*path);
}

// Keeps the highest sequence seen for each writer id, so handleData can recognise a resent write.
// A write without a writer mark changes nothing.
void SyncServer::noteWriter(Record& record, const Value& write) {
    if (auto mark = writerOf(write)) {
        auto& highest = record.writers[mark->writer];
        highest = std::max(highest, mark->sequence);
    }
}

// A read must not show writes that may still fail, so its answer is held behind the record's
// newest pending batch. The barrier is 0 when nothing is pending or the record is not held.
std::uint64_t SyncServer::readBarrier(const std::string& uid) const {
    auto it = records_.find(uid);
    if (it == records_.end() || it->second.pending.empty()) return 0;
    return it->second.pending.back().batch;
}

// Sends each affected observer a value event, held behind afterBatch and tagged with writeId, the
// same tag takeBack uses to find a refused write's frames.
void SyncServer::deliver(const tree::WriteEffects& effects, std::uint64_t afterBatch, std::uint64_t writeId) {
    if (!effects.changed()) return;
    // Observers of one node hear the same value: it is encoded once, and its frames share it.
    std::unordered_map<std::string, std::shared_ptr<const std::string>> bodies;
    for (auto id : index_.affected(tree_, effects)) {
        auto it = observers_.find(id);
        if (it == observers_.end()) continue;
        auto session = it->second.session.lock();
        // Observers of a closed session are skipped here; sessionClosed removes their entries.
        if (!session) continue;
        auto& body = bodies[it->second.path];
        if (!body) body = std::make_shared<const std::string>(sync::valueEventBody(eventFor(it->second, effects)));
        session->send(sync::valueEventHead(it->second.sub), body, afterBatch, {writeId, false});
        if (session->holdsFrames()) holding_.insert(session->id());
    }
}

// What an observer hears of a write: the nodes it changed below the observed one, or the whole
// observed value when the write reached it or a node above it. So a one-key write to a large
// record does not send the record.
sync::Event SyncServer::eventFor(const Observer& observer, const tree::WriteEffects& effects) const {
    sync::Event event;
    event.sub = observer.sub;
    std::vector<sync::Change> changes;
    for (const auto& replaced : effects.replaced) {
        const auto& written = replaced.segments;
        // Observing users/u/notes: a write to users/u/notes/a adds one change, while a write to
        // users/u/notes or to users/u sends the whole value at notes. One such write makes the
        // whole event a full value and discards the changes gathered so far.
        const bool below = written.size() > observer.segments.size() &&
                           std::equal(observer.segments.begin(), observer.segments.end(), written.begin());
        if (!below) {
            // At or above the observed node (or beside it, which changed nothing here): whole.
            event.value = tree_.valueAt(observer.segments);
            return event;
        }
        changes.push_back({replaced.path, tree_.valueAt(written)});
    }
    event.changes = std::move(changes);
    return event;
}

// Reads and observations are served at once. A write is applied to the tree, checked against the
// record size limit, answered, and added to the open batch, with a pending copy on the record
// until that batch commits.
void SyncServer::handleData(const std::shared_ptr<WebSocketSession>& session, PreparedRequest& prepared,
                            const tree::Path& segments) {
    const auto& request = std::get<sync::Request>(prepared.decoded);
    const std::string& uid = session->state.uid;
    // A set's or update's write stays in `prepared` until it is kept: one that changes nothing is
    // freed with the request (off the network thread when it is large, see retire()).
    if (request.op == sync::Op::remove) prepared.write = announcedRemove(request.path);
    switch (request.op) {
        case sync::Op::set:
        case sync::Op::update:
        case sync::Op::remove:
            if (!prepared.write) return refuse(*session, request, "invalid path");
            break;
        case sync::Op::once: {
            sync::Response response{request.id};
            response.value = tree_.valueAt(segments);
            // Reads carry the read barrier, so the answer waits until any write it might show has
            // committed.
            return answer(*session, response, readBarrier(uid));
        }
        case sync::Op::newest: {
            sync::Response response{request.id};
            response.newest = tree_.newestChild(segments);
            return answer(*session, response, readBarrier(uid));
        }
        case sync::Op::observe: return observe(session, request, segments);
        default: return refuse(*session, request, sync::kPermissionDenied);
    }

    Value& write = *prepared.write;
    Record& record = records_[uid];
    if (request.writer) {
        // A resend of a write applied before (its answer was lost with a connection): it is
        // answered once that write has committed, and not applied over what came after it.
        auto known = record.writers.find(*request.writer);
        // For example, if the writer's highest kept sequence is 9, a resend with 9 or lower is
        // answered without being applied, behind the read barrier so the answer waits for the
        // pending batch.
        if (known != record.writers.end() && static_cast<std::int64_t>(request.sequence) <= known->second)
            return answer(*session, {request.id}, readBarrier(uid));
        // The mark travels inside the write, into the batch and pending copy, where noteWriter
        // reads it back on reload and on announcements.
        markWriter(write, *request.writer, static_cast<std::int64_t>(request.sequence));
    }
    const tree::Path recordPath{"users", uid};
    // The root of the whole tree before the write, kept for the rollback below.
    const tree::Node::Ptr before = tree_.nodeAt({});
    const tree::Node* recordBefore = tree_.find(recordPath);
    const std::size_t bytesBefore = recordBefore ? recordBefore->jsonBytes() : 0;
    // A set or update comes with its nodes built (prepareRequest); a removal has none to build.
    auto result = request.op == sync::Op::remove ? tree_.remove(segments) : tree_.apply(segments, std::move(prepared.nodes));
    if (result.refused) return refuse(*session, request, result.problem);
    const tree::Node* written = tree_.find(recordPath);
    // With a limit of 1000, a write that takes the record from 900 to 1100 bytes is undone, while
    // one from 1200 to 1100 passes.
    const std::size_t bytesAfter = written ? written->jsonBytes() : 0;
    // Only a write that makes it larger: a record over a lowered limit can still shrink.
    if (bytesAfter > options_.limits.maxRecordBytes && bytesAfter > bytesBefore) {
        // Nodes are shared, never changed: the tree as it was is one pointer away.
        tree_.reset(before);
        return refuse(*session, request,
                      "The record would be larger than its limit of " + std::to_string(options_.limits.maxRecordBytes) +
                          " bytes.");
    }
    // An unchanged value needs no commit, unless its writer's sequence must be kept.
    if (!result.effects.changed() && !request.writer) return answer(*session, {request.id}, readBarrier(uid));
    if (request.writer) noteWriter(record, write);

    // A write that opens a batch gives it the sequence after the last one sent, and later writes
    // join it until it is dispatched.
    if (open_.writes.empty()) open_.sequence = batchesSent_ + 1;
    // The node table rows this write changed are gathered into the batch for its commit.
    embedded::NodeTable::rowChangesFor(tree_, result.effects, open_.rows);
    const std::uint64_t writeId = nextWrite_++;
    open_.add({uid, write, 0, writeId, request.id});
    // The pending copy, with its batch sequence, is what readBarrier, the replay in recordLoaded
    // and forgetIfUnused look at until batchCommitted pops it.
    record.pending.push_back({open_.sequence, std::move(write)});
    const std::uint64_t batch = open_.sequence;
    // Tagged with the write, so that they can be taken back if the database refuses it.
    answer(*session, {request.id}, batch, {writeId, true});
    deliver(result.effects, batch, writeId);
    // When a commit is already in flight this returns at once, and the open batch goes when that
    // commit ends.
    dispatchBatch();
}

// Registers an observer, then answers the request and sends the current value as the first event,
// both held until the record's pending writes commit.
void SyncServer::observe(const std::shared_ptr<WebSocketSession>& session, const sync::Request& request,
                         const tree::Path& segments) {
    // The per-connection cap on observations; a refused observe also gets a cancel from refuse().
    if (session->state.observations.size() >= options_.maxObserversPerConnection)
        return refuse(*session, request,
                      "Too many observations on this connection (at most " +
                          std::to_string(options_.maxObserversPerConnection) + ").");
    const auto id = nextObserver_++;
    index_.add(id, request.path);
    observers_[id] = Observer{session, request.id, request.path, segments};
    session->state.observations.insert(id);
    const std::uint64_t barrier = readBarrier(session->state.uid);
    answer(*session, {request.id}, barrier);
    sync::Event event;
    event.sub = request.id;
    event.value = tree_.valueAt(segments);
    session->send(sync::encode(event), barrier);
}

// Ends every observation of a session, sending a cancel event with error for each one the observer
// map still holds.
void SyncServer::cancelObservations(WebSocketSession& session, const std::string& error) {
    for (auto id : session.state.observations) {
        auto it = observers_.find(id);
        if (it == observers_.end()) continue;
        sync::Event cancel;
        cancel.kind = sync::Event::Kind::cancel;
        cancel.sub = it->second.sub;
        cancel.error = error;
        session.send(sync::encode(cancel));
        index_.remove(id);
        observers_.erase(it);
    }
    session.state.observations.clear();
}

// At most one batch commits at a time: while one is in flight, new writes gather in open_ and
// batchCommitted dispatches them. batchesSent_ advances here, and record loads compare pending
// writes against it.
void SyncServer::dispatchBatch() {
    if (committing_ || open_.writes.empty() || !databaseUp_) return;
    auto batch = std::make_shared<Batch>(std::move(open_));
    open_ = Batch{};
    batchesSent_ = batch->sequence;
    committing_ = true;
    // open_ is empty again, so writes that waited for room can go into it. The call is posted, so
    // they run after this one returns.
    if (!waitingWrites_.empty()) asio::post(io_, [this] { takeWaitingWrites(); });
    store_->submit([this, batch, epoch = epoch_](PgConnection& connection) {
        auto outcome = std::make_shared<BatchOutcome>(commitBatch(connection, *batch, serverId_));
        asio::post(io_, [this, batch, outcome, epoch] {
            // A result from before a database loss belongs to state that has already been dropped.
            if (epoch != epoch_) return;
            batchCommitted(*batch, *outcome);
        });
    });
}

// A failed commit is a database loss. Otherwise, refused writes are withdrawn and their records
// reloaded, each touched record has its pending writes up to this batch popped and its version
// advanced or reloaded, and then held frames are released and the next batch dispatched.
void SyncServer::batchCommitted(const Batch& batch, const BatchOutcome& outcome) {
    committing_ = false;
    if (!outcome.ok) return databaseLost("a commit failed: " + outcome.error);
    committed_ = batch.sequence;
    std::set<std::string> refusedIn;
    for (const auto& refused : outcome.refused) {
        const BatchWrite& write = batch.writes[refused.index];
        std::cerr << "lectio-server: the database refused a write to users/" << write.uid << ": " << refused.error
                  << "\n";
        takeBack(write);
        refusedIn.insert(write.uid);
    }
    std::set<std::string> uids;
    for (const auto& write : batch.writes) uids.insert(write.uid);
    // Records no longer held are skipped; their writes are committed and nothing in memory refers
    // to them.
    for (const auto& uid : uids) {
        auto it = records_.find(uid);
        if (it == records_.end()) continue;
        Record& record = it->second;
        while (!record.pending.empty() && record.pending.front().batch <= batch.sequence) record.pending.pop_front();
        // For example, at version 6 an outcome of 7 means nothing else committed in between, so
        // the tree is already right. An outcome of 8 means another process wrote version 7, so the
        // record is reloaded.
        auto version = outcome.versions.find(uid);
        if (refusedIn.count(uid)) {
            // The tree holds a write the database does not: the record is read again, and
            // requests wait for it rather than see that write.
            record.loaded = false;
            loadRecord(uid, true);
        } else if (version != outcome.versions.end() && record.version == version->second - 1) {
            record.version = version->second;
        } else {
            // Another process committed to this record in between: its state is read again.
            loadRecord(uid, true);
        }
        forgetIfUnused(uid);  // the last writes of a reader who has gone are in
    }
    // Released after takeBack, so a refused write's frames are retracted before the rest go out.
    releaseHeldFrames();
    dispatchBatch();
}

// Asks every session still holding frames to retract those tagged with the refused write's id,
// handing it a kWriteNotStored failure for that request.
void SyncServer::takeBack(const BatchWrite& write) {
    const std::string refusal = sync::encode(sync::failure(write.requestId, sync::kWriteNotStored));
    for (auto id : holding_)
        if (auto it = sessions_.find(id); it != sessions_.end())
            if (auto session = it->second.lock()) session->retract(write.id, refusal);
}

// Lets each holding session send what committed batches now allow. Sessions that are gone, or that
// hold nothing more, leave holding_.
void SyncServer::releaseHeldFrames() {
    for (auto it = holding_.begin(); it != holding_.end();) {
        // count comes first, so a vanished session id does not get inserted into sessions_ by
        // operator[].
        auto session = sessions_.count(*it) ? sessions_[*it].lock() : nullptr;
        if (session) session->release();
        if (!session || !session->holdsFrames()) it = holding_.erase(it);
        else ++it;
    }
}

// This process's own announcements are skipped, because its writes are already in the tree.
// Unparseable payloads are skipped too.
void SyncServer::heard(const std::string& payload) {
    auto announcement = parseAnnouncement(payload);
    if (!announcement || announcement->serverId == serverId_) return;
    if (options_.gate) {
        const std::string uid = announcement->uid;
        return options_.gate->announcementHeard(uid, [this, announcement = std::move(*announcement)] {
            takeAnnouncement(announcement);
        });
    }
    takeAnnouncement(std::move(*announcement));
}

// An announcement for a record not in memory is ignored, because a later load reads the database.
// A record being loaded keeps it, to apply after the snapshot.
void SyncServer::takeAnnouncement(Announcement announcement) {
    auto it = records_.find(announcement.uid);
    if (it == records_.end()) return;
    Record& record = it->second;
    if (!record.loaded || record.loading) {
        record.heardWhileLoading.push_back(std::move(announcement));
        return;
    }
    applyAnnouncement(it->first, record, announcement);
}

void SyncServer::applyAnnouncement(const std::string& uid, Record& record, const Announcement& announcement) {
    // Another process's commit is applied directly only when it is exactly the next version,
    // carries its writes, and this process has no pending writes on the record; any other case
    // reloads. For example, at version 4, announcement 4 is ignored, 5 applies, and 6 reloads
    // because one was missed.
    if (announcement.version <= record.version) return;
    if (announcement.version != record.version + 1 || !announcement.writes || !record.pending.empty())
        return loadRecord(uid, true);
    // When a malformed write is met, the writes before it have already been applied; the reload
    // replaces them with the stored record.
    for (const auto& write : *announcement.writes) {
        if (!write.is_array() || write.size() < 2 || !write[0].is_string() || !write[1].is_string())
            return loadRecord(uid, true);
        // Committed by another process: held as the database holds it.
        auto result = applyWrite(write, tree::Admission::heldData);
        // Already committed, so these events wait behind no batch.
        if (!result.refused) deliver(result.effects, 0);
        noteWriter(record, write);
    }
    record.version = announcement.version;
}

// Runs once per outage, guarded by databaseUp_. epoch_ makes the results of loads and commits
// already submitted be ignored.
void SyncServer::databaseLost(const std::string& why) {
    if (!databaseUp_) return;
    databaseUp_ = false;
    ++epoch_;
    std::cerr << "lectio-server: the database is unreachable (" << why << "); closing every connection\n";
    const std::string status = statusFrame(false, options_.session);
    std::vector<std::shared_ptr<WebSocketSession>> open;
    for (auto& [id, weak] : sessions_)
        if (auto session = weak.lock()) open.push_back(session);
    for (auto& session : open) {
        // Each open session gets the disconnected status, then is closed with 1013, the WebSocket
        // code for trying again later.
        session->sendNow(status);
        session->close(1013, "database unavailable");
    }
    // Whatever is held in memory may hold writes that never committed: it is dropped, and
    // clients load it again after they reconnect.
    records_.clear();
    observers_.clear();
    index_ = tree::ObserverIndex();
    tree_.reset(nullptr);
    open_ = Batch{};
    committing_ = false;
    holding_.clear();
    waitingWrites_.clear();  // their connections are closing
    // Probing starts at once and retries until the database answers.
    probeDatabase();
}

// Checks the database with SELECT 1 on the store connection every 250 ms until it answers and the
// listener is listening. probing_ keeps a single probe outstanding. While the listener is down, an
// answering database still counts as down.
void SyncServer::probeDatabase() {
    if (probing_ || databaseUp_) return;
    probing_ = true;
    store_->submit([this](PgConnection& connection) {
        const bool ok = connection.ensureReady() && connection.exec("SELECT 1").ok;
        asio::post(io_, [this, ok] {
            probing_ = false;
            if (ok && listening_) {
                databaseUp_ = true;
                std::cerr << "lectio-server: the database is back\n";
                broadcastStatus();
                return;
            }
            probeTimer_.expires_after(std::chrono::milliseconds(250));
            probeTimer_.async_wait([this](beast::error_code ec) {
                // A cancelled or failed wait ends the retry loop.
                if (!ec) probeDatabase();
            });
        });
    });
}

// Tells every open session the current database state, for instance after it has come back.
void SyncServer::broadcastStatus() {
    const std::string status = statusFrame(databaseUp_, options_.session);
    for (auto& [id, weak] : sessions_)
        if (auto session = weak.lock()) session->send(status);
}

}  // namespace services::server
