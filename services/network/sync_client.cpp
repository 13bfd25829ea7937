/*
 * Keeps a local cache of a server's tree in step with the server over one connection. The
 * connection's I/O thread only posts opened, received and closed to the main queue, where all of
 * this state is changed. Local writes enter the cache and a persisted queue at once, and are sent
 * in sequence once the server greets with a known protocol, each under its own session's token;
 * the answers settle them in the cache. Observers are answered from the visible cache, and while
 * signed in on the connection the server is asked to observe the shortest covering set of their
 * paths. Reads and account requests made before opening wait in waitingForOpen_ until the
 * greeting, a close or a timer gives them up. Changes of status and refused writes are reported
 * through two listeners.
 */
#include "services/network/sync_client.h"

#include <algorithm>
#include <set>

#include "services/auth_errors.h"
#include "services/tree/tree_builder.h"

namespace services::network {

using platform::ObservationHandle;
using platform::Value;

namespace {

bool isPrefix(const tree::Path& prefix, const tree::Path& path) {
    // An empty prefix matches every path, and a path is its own prefix.
    return prefix.size() <= path.size() && std::equal(prefix.begin(), prefix.end(), path.begin());
}

std::string errorOf(const sync::Response& answer) {
    // A failed answer without an error text is reported as an internal error, so callers always
    // get some error.
    return answer.error.empty() ? auth_errors::kInternalError : answer.error;
}

class SocketTransport final : public Transport {
public:
    SocketTransport(const ServerAddress& address, const ConnectionOptions& options, WebSocketConnection::Listener listener)
        : connection_(address, options, std::move(listener)) {}
    // The generation goes with the frame so the connection can tell which socket it was meant for.
    void send(std::uint64_t generation, std::string frame) override { connection_.send(generation, std::move(frame)); }
    void reconnect() override { connection_.reconnect(); }

private:
    WebSocketConnection connection_;
};

sync::Request request(sync::Op op, std::string path = {}) {
    sync::Request r;
    r.op = op;
    r.path = std::move(path);
    return r;
}

}  // namespace

std::shared_ptr<SyncClient> SyncClient::create(Options options, platform::MainQueue& mainQueue) {
    // start needs weak_from_this, which only works once a shared_ptr owns the object, so
    // construction and start are separate steps and create does both.
    std::shared_ptr<SyncClient> client(new SyncClient(std::move(options), mainQueue));
    client->start();
    return client;
}

SyncClient::SyncClient(Options options, platform::MainQueue& mainQueue)
    : options_(std::move(options)), mainQueue_(mainQueue) {
    if (!options_.dataDirectory.empty()) {
        // The file is per host and port. If it cannot be opened, file_ stays empty and everything
        // below runs in memory only.
        file_ = ClientFile::open(clientFilePath(options_.dataDirectory, options_.address.host, options_.address.port),
                                 fileProblem_);
    } else {
        fileProblem_ = "no data directory";
    }
    std::set<std::string> known;
    tree::Node::Ptr root;
    if (file_) {
        auto loaded = file_->loadCache();
        // If the cache fails to load, the known paths are not loaded either, but the queue,
        // session and writer record still are.
        if (loaded.ok) {
            root = std::move(loaded.node);
            known = file_->loadKnownPaths();
        }
        queue_ = file_->loadQueue();
        session_ = file_->loadSession();
        if (auto writer = file_->loadWriter()) {
            writer_ = writer->name;
            nextSequence_ = writer->nextSequence;
        }
    }
    // Without a file the writes of this run are the only ones under this name.
    if (writer_.empty()) writer_ = newWriterName();
    // Sequences continue past every queued write even if the writer record is behind: a record
    // saying 5 with a queued write 7 gives 8.
    for (const auto& write : queue_) nextSequence_ = std::max(nextSequence_, write.sequence + 1);
    cache_.load(std::move(root), std::move(known), queue_);
}

SyncClient::~SyncClient() {
    // Joins the I/O thread; what it had handed over finds this client gone.
    connection_.reset();
}

void SyncClient::start() {
    // Callbacks hold only a weak pointer, so a closure that runs after the client is gone does
    // nothing.
    std::weak_ptr<SyncClient> weak = weak_from_this();
    platform::MainQueue* queue = &mainQueue_;
    WebSocketConnection::Listener listener;
    listener.opened = [weak, queue](std::uint64_t generation) {
        queue->asyncFromAnyThread([weak, generation] {
            if (auto self = weak.lock()) self->opened(generation);
        });
    };
    listener.received = [weak, queue](std::uint64_t generation, std::string frame) {
        queue->asyncFromAnyThread([weak, generation, frame = std::move(frame)] {
            if (auto self = weak.lock()) self->received(generation, frame);
        });
    };
    listener.closed = [weak, queue](std::uint64_t generation, std::string problem, std::uint16_t closeCode) {
        queue->asyncFromAnyThread([weak, generation, problem = std::move(problem), closeCode] {
            if (auto self = weak.lock()) self->closed(generation, problem, closeCode);
        });
    };
    // options_.transport lets a different Transport be supplied; without it a real WebSocket
    // connection is made.
    connection_ = options_.transport
                      ? options_.transport(std::move(listener))
                      : std::make_unique<SocketTransport>(options_.address, options_.connection, std::move(listener));
}

void SyncClient::reconnect() { connection_->reconnect(); }

// ---- The connection -------------------------------------------------------------------------

// The socket is open; nothing is sent until the server's first frame, its status, says that it
// speaks a protocol this client knows.
void SyncClient::opened(std::uint64_t generation) {
    // The generation marks the current socket, so frames and closes from earlier sockets can be
    // ignored.
    generation_ = generation;
    socketOpen_ = true;
    // The socket is open but the connection is not usable until greeted accepts the server's
    // status.
    open_ = false;
    greetingRefused_ = false;
}

void SyncClient::greeted(const sync::Event& status) {
    // A protocol of 0 never counts as too new.
    if (status.protocol > sync::kProtocolVersion) {
        // A server that changed the protocol incompatibly: nothing of this client's may reach it.
        serverTooNew_ = true;
        greetingRefused_ = true;
        connectionProblem_ = sync::kServerTooNew;
        offline_ = true;
        // What waited for the connection is answered now: waiting longer would not help.
        auto waiting = std::move(waitingForOpen_);
        waitingForOpen_.clear();
        for (auto& [work, id] : waiting) {
            // The give-up is taken out before being called, so its timer later finds nothing to
            // do.
            auto giveUp = std::move(giveUps_[id]);
            giveUps_.erase(id);
            giveUpOffline_.erase(id);
            if (giveUp) giveUp();
        }
        notifyStatus();
        return;
    }
    serverTooNew_ = false;
    ++connectionsOpened_;
    open_ = true;
    offline_ = false;
    // Connected only while the server says it has its database.
    serverHealthy_ = false;
    connectionProblem_.clear();
    // Cleared so that useToken sends a resume on this new connection even for an unchanged token.
    connectionToken_.clear();
    // Request ids restart with each connection; closed has emptied inflight_ of the old
    // connection's requests.
    nextRequestId_ = 1;
    // Whatever waited for the server goes out in the order it was made.
    for (const auto& write : queue_) sendWrite(write);
    if (session_) useToken(session_->token);
    // Runs after the resumes so that subscriptions are made only when signedInOnConnection holds.
    reconcileSubscriptions();
    auto waiting = std::move(waitingForOpen_);
    waitingForOpen_.clear();
    // The waiting work runs now; erasing its give-up first keeps its timer from also giving up.
    for (auto& [work, id] : waiting) {
        giveUps_.erase(id);
        giveUpOffline_.erase(id);
        work();
    }
    statusChanged(status.connected);
}

void SyncClient::closed(std::uint64_t generation, const std::string& problem, std::uint16_t closeCode) {
    // A close from another generation is ignored while a socket is open; with none open, any close
    // is taken, such as that of a failed attempt.
    if (socketOpen_ && generation != generation_) return;
    socketOpen_ = false;
    open_ = false;
    offline_ = true;
    // A too-new server keeps its own problem text rather than the socket's.
    if (!serverTooNew_) connectionProblem_ = problem;
    connectionToken_.clear();
    // Subscriptions, writes in flight and pending resends belong to the closed connection; greeted
    // builds them again.
    subscriptions_.clear();
    subscriptionPaths_.clear();
    writesInFlight_.clear();
    resendWhenHealthy_ = false;
    // Moved out first so that the handlers run below cannot find them in inflight_.
    auto lost = std::move(inflight_);
    inflight_.clear();
    if (closeCode == kCloseFrameTooLarge) {
        // The server read every frame before the one over its limit and none after it, so the
        // largest unanswered frame is over the limit. A write in it would only close the next
        // connection too: it is refused here, once and for good.
        auto largest = std::max_element(lost.begin(), lost.end(), [](const auto& a, const auto& b) {
            return a.second.frameBytes < b.second.frameBytes;
        });
        // Only a write is refused: if the largest unanswered frame is a read or an account
        // request, nothing is refused. The refused entry is erased, so its onLost is not called
        // below.
        if (largest != lost.end() && largest->second.isWrite) {
            sync::Response refusal = sync::failure(largest->first, kTooLargeForServer);
            auto onAnswer = std::move(largest->second.onAnswer);
            lost.erase(largest);
            onAnswer(refusal);
        }
    }
    // Reads answer from the cache and account requests report a network error. Writes set no
    // onLost: they stay in queue_ and are sent again by greeted.
    for (auto& [id, request] : lost)
        if (request.onLost) request.onLost();
    // Observers and reads that were waiting for the server make do with the cache.
    for (auto& [handle, observer] : observers_)
        if (!observer.connection && !observer.delivered) deliverTo(handle, observer);
    std::vector<std::function<void()>> reads;
    // Only waits that gave giveUpOffline, such as reads, end here. Account requests keep waiting
    // for a new connection or their timer.
    std::erase_if(waitingForOpen_, [&](const auto& waiting) {
        if (!giveUpOffline_.count(waiting.second)) return false;
        reads.push_back(std::move(giveUps_[waiting.second]));
        giveUps_.erase(waiting.second);
        giveUpOffline_.erase(waiting.second);
        return true;
    });
    for (auto& read : reads) read();
    postConnectionState();
}

void SyncClient::received(std::uint64_t generation, const std::string& frame) {
    // Frames are ignored while no socket is open or when they come from an earlier socket.
    if (!socketOpen_ || generation != generation_) return;
    // A frame this client cannot read (or an event kind it does not know) is passed over.
    auto decoded = sync::decodeServerMessage(frame);
    auto* message = std::get_if<sync::ServerMessage>(&decoded);
    if (!message) return;
    if (!open_) {
        // Before the greeting only the status counts; after a refused one, nothing does.
        auto* event = std::get_if<sync::Event>(message);
        if (event && event->kind == sync::Event::Kind::status && !greetingRefused_) greeted(*event);
        return;
    }
    if (auto* answer = std::get_if<sync::Response>(message)) {
        auto it = inflight_.find(answer->re);
        // Answers for unknown ids are dropped; an unobserve is registered with an empty Pending,
        // and the check below skips its missing handler.
        if (it == inflight_.end()) return;
        Pending pending = std::move(it->second);
        inflight_.erase(it);
        if (pending.onAnswer) pending.onAnswer(*answer);
        return;
    }
    const auto& event = std::get<sync::Event>(*message);
    if (event.kind == sync::Event::Kind::status) {
        // Once open, a status event only changes the server's health.
        statusChanged(event.connected);
        return;
    }
    if (event.kind == sync::Event::Kind::sessionEnded) {
        // The server ended this connection's session (signed out elsewhere, a new password,
        // an operator, or expiry): as a refused resume.
        if (!connectionToken_.empty()) sessionEnded(connectionToken_);
        return;
    }
    // Value and cancel events come by subscription id; an id no longer subscribed is ignored.
    auto path = subscriptionPaths_.find(event.sub);
    if (path == subscriptionPaths_.end()) return;
    if (event.kind == sync::Event::Kind::value) {
        // changes is a delta against the value the observation first brought; without it the event
        // carries the whole value.
        if (event.changes) serverChanges(path->second, *event.changes);
        else serverValue(path->second, event.value);
    } else {
        // Copied because the map entry holding it is erased on the next line.
        const std::string observed = path->second;
        subscriptions_.erase(observed);
        subscriptionPaths_.erase(path);
        cancelObservers(observed, event.error.empty() ? sync::kPermissionDenied : event.error);
    }
}

void SyncClient::statusChanged(bool connected) {
    serverHealthy_ = connected;
    // Writes still in flight are skipped, so none is sent twice on the same connection.
    if (connected && resendWhenHealthy_) {
        // The server has its database again: what it could not apply goes again, in order.
        resendWhenHealthy_ = false;
        for (const auto& write : queue_)
            if (!writesInFlight_.count(write.sequence)) sendWrite(write);
    }
    postConnectionState();
}

std::uint64_t SyncClient::send(sync::Request request, Pending pending) {
    // The frame size is kept so that closed can find the frame a server refused as too large.
    request.id = nextRequestId_++;
    std::string frame = sync::encode(request);
    pending.frameBytes = frame.size();
    inflight_[request.id] = std::move(pending);
    connection_->send(generation_, std::move(frame));
    return request.id;
}

// The connection's session is switched to `token` (its requests follow in order).
void SyncClient::useToken(const std::string& token) {
    // The same token is never resumed twice on one connection; closed, greeted and sessionEnded
    // clear connectionToken_ so that the next use resumes again.
    if (connectionToken_ == token) return;
    connectionToken_ = token;
    Pending pending;
    pending.onAnswer = [this, token](const sync::Response& answer) {
        if (answer.ok) {
            // A successful resume may report a changed email for the current session; it is stored
            // and saved.
            if (session_ && session_->token == token && answer.email && *answer.email != session_->email) {
                session_->email = *answer.email;
                if (file_) file_->saveSession(session_);
            }
            return;
        }
        if (answer.error == sync::kServiceUnavailable) return;  // the connection will be closed and resumed
        sessionEnded(token);
    };
    sync::Request resume = request(sync::Op::resume);
    resume.token = token;
    send(std::move(resume), std::move(pending));
}

// The token is unknown, revoked or expired: what was written under it can never land, and a
// reader whose session it is, is signed out.
void SyncClient::sessionEnded(std::string token) {  // a copy: it is often connectionToken_, cleared here
    if (connectionToken_ == token) connectionToken_.clear();
    dropWritesOf(token);
    if (session_ && session_->token == token) {
        session_.reset();
        sessionEndedByServer_ = true;
        if (file_) file_->saveSession(std::nullopt);
        // The subscriptions are dropped locally; no unobserve is sent for them.
        subscriptions_.clear();
        subscriptionPaths_.clear();
        // Observers that waited for this reader's values make do with the cache.
        for (auto& [handle, observer] : observers_)
            if (!observer.connection && !observer.delivered) deliverTo(handle, observer);
    }
    notifyStatus();
}

void SyncClient::dropWritesOf(const std::string& token) {
    // Collected first and handled after, so the queue is settled before any listener is called.
    std::vector<QueuedWrite> dropped;
    std::erase_if(queue_, [&](const QueuedWrite& w) {
        if (w.token != token) return false;
        dropped.push_back(w);
        return true;
    });
    for (const auto& write : dropped) {
        ++writesRefused_;
        lastRefusal_ = write.path + ": its session is no longer valid";
        if (file_) file_->removeWrite(write.sequence);
        // Settling as not accepted takes the write out of the visible cache, and its observers
        // hear of the change.
        deliver(cache_.settle(write.sequence, false).visible);
        // A sign-out is not the reader's data, so its loss is not reported as a refusal.
        if (write.kind != QueuedWrite::Kind::signOut) refused(write.path, kSessionEndedBeforeSent);
    }
    notifyStatus();
}

void SyncClient::sendWrite(const QueuedWrite& write) {
    // The connection is switched to the write's token first, so the write lands under the session
    // that made it.
    useToken(write.token);
    sync::Request message;
    switch (write.kind) {
        case QueuedWrite::Kind::set:
            message = request(sync::Op::set, write.path);
            message.value = write.value;
            break;
        case QueuedWrite::Kind::update:
            message = request(sync::Op::update, write.path);
            if (write.value.is_object()) message.children = write.value.get<platform::ValueMap>();
            break;
        case QueuedWrite::Kind::remove: message = request(sync::Op::remove, write.path); break;
        case QueuedWrite::Kind::signOut:
            message = request(sync::Op::signOut);
            // The server ends this connection's session with the sign-out, so the next useToken
            // must resume again.
            connectionToken_.clear();
            break;
    }
    // Only data writes carry the writer name and sequence.
    if (write.kind != QueuedWrite::Kind::signOut) {
        message.writer = writer_;
        message.sequence = static_cast<std::uint64_t>(write.sequence);
    }
    // Marks the write as sent so that a resend after the server recovers does not send it twice.
    writesInFlight_.insert(write.sequence);
    Pending pending;
    pending.onAnswer = [this, write](const sync::Response& answer) { answered(write, answer); };
    pending.isWrite = write.kind != QueuedWrite::Kind::signOut;
    send(std::move(message), std::move(pending));
}

void SyncClient::answered(const QueuedWrite& write, const sync::Response& answer) {
    writesInFlight_.erase(write.sequence);
    const bool accepted = answer.ok;
    // Service unavailable leaves the write in queue_ and its cache effect standing; statusChanged
    // sends it again when the server reports its database.
    if (!accepted && answer.error == sync::kServiceUnavailable) {
        // Not applied: the write stays in line and goes again once the server has its database.
        resendWhenHealthy_ = true;
        return;
    }
    auto it = std::find_if(queue_.begin(), queue_.end(), [&](const QueuedWrite& w) { return w.sequence == write.sequence; });
    // A write already dropped, for example by dropWritesOf, is not settled twice.
    if (it == queue_.end()) return;
    queue_.erase(it);
    if (file_) file_->removeWrite(write.sequence);
    if (!accepted) {
        ++writesRefused_;
        lastRefusal_ = write.path + ": " + errorOf(answer);
    }
    LocalCache::ServerChange change = cache_.settle(write.sequence, accepted);
    // Rows are saved before delivering, so observers see only what is also in the file.
    saveCache(change.rows, {});
    deliver(change.visible);
    // Dropped for good: the reader hears of it once rather than the queue keeping it unsaid.
    if (!accepted && write.kind != QueuedWrite::Kind::signOut) refused(write.path, errorOf(answer));
    notifyStatus();
}

bool SyncClient::signedInOnConnection() const {
    // Open and resumed under the current session's token; false whenever an earlier session's
    // writes switched the token last.
    return open_ && session_ && connectionToken_ == session_->token;
}

bool SyncClient::isSubscribed(const tree::Path& path, bool requireSynced) const {
    std::string prefix;
    auto has = [&](const std::string& p) {
        auto it = subscriptions_.find(p);
        return it != subscriptions_.end() && (!requireSynced || it->second.synced);
    };
    // Checks the root and then every prefix: for a/b/c it tries "", "a", "a/b" and "a/b/c".
    if (has(prefix)) return true;
    for (const auto& key : path) {
        prefix += prefix.empty() ? key : "/" + key;
        if (has(prefix)) return true;
    }
    return false;
}

// Every observed path is observed on the server, except below another observed path.
void SyncClient::reconcileSubscriptions() {
    // Observing waits until the connection is open under the current session; greeted and adopt
    // call this again.
    if (!signedInOnConnection()) return;
    std::set<std::string> wanted;
    std::vector<tree::Path> paths;
    for (const auto& [handle, observer] : observers_)
        if (!observer.connection) paths.push_back(observer.segments);
    // Sorted by length so ancestors come first: observers on a and a/b give only "a", and a
    // duplicate path is skipped as its own prefix.
    std::sort(paths.begin(), paths.end(), [](const tree::Path& a, const tree::Path& b) { return a.size() < b.size(); });
    std::vector<tree::Path> kept;
    for (const auto& path : paths) {
        if (std::any_of(kept.begin(), kept.end(), [&](const tree::Path& k) { return isPrefix(k, path); })) continue;
        kept.push_back(path);
        wanted.insert(tree::joinPath(path));
    }
    // Server subscriptions no longer wanted are ended, and their ids forgotten so that late events
    // for them are ignored.
    for (auto it = subscriptions_.begin(); it != subscriptions_.end();) {
        if (wanted.count(it->first)) {
            ++it;
            continue;
        }
        sync::Request unobserve = request(sync::Op::unobserve);
        unobserve.sub = it->second.id;
        send(std::move(unobserve), {});
        subscriptionPaths_.erase(it->second.id);
        it = subscriptions_.erase(it);
    }
    for (const auto& path : wanted) {
        if (subscriptions_.count(path)) continue;
        Pending pending;
        // A refused observe forgets the subscription and cancels every observer at or below its
        // path; a success changes nothing here.
        pending.onAnswer = [this, path](const sync::Response& answer) {
            if (answer.ok) return;
            auto it = subscriptions_.find(path);
            if (it == subscriptions_.end()) return;
            subscriptionPaths_.erase(it->second.id);
            subscriptions_.erase(it);
            cancelObservers(path, errorOf(answer));
        };
        const std::uint64_t id = send(request(sync::Op::observe, path), std::move(pending));
        // Not synced until the first value event arrives, which makes reads under it go to the
        // server meanwhile.
        subscriptions_[path] = {id, false};
        subscriptionPaths_[id] = path;
    }
}

void SyncClient::serverValue(const std::string& pathText, const Value& value) {
    auto path = tree::parsePath(pathText);
    if (!path) return;
    LocalCache::ServerChange change = cache_.serverValue(*path, value);
    // A path the cache knows for the first time is saved in the known paths together with the
    // rows.
    saveCache(change.rows, change.newlyKnown ? std::vector{pathText} : std::vector<std::string>{});
    if (auto it = subscriptions_.find(pathText); it != subscriptions_.end()) it->second.synced = true;
    deliver(change.visible);
    // Observers that waited for the server's first value.
    for (auto& [handle, observer] : observers_)
        if (!observer.connection && !observer.delivered && isPrefix(*path, observer.segments))
            deliverTo(handle, observer);
}

void SyncClient::serverChanges(const std::string& observedText, const std::vector<sync::Change>& changes) {
    auto observed = tree::parsePath(observedText);
    // Changes apply to the whole value the first event of the observation brought.
    if (!observed || !cache_.isKnown(*observed)) return;
    std::vector<embedded::RowChange> rows;
    std::vector<tree::WriteEffects> visible;
    for (const auto& change : changes) {
        auto path = tree::parsePath(change.path);
        // Only paths strictly below the observed one are applied; malformed ones and any outside
        // it are skipped.
        if (!path || path->size() <= observed->size() || !isPrefix(*observed, *path)) continue;
        LocalCache::ServerChange applied = cache_.serverValue(*path, change.value);
        rows.insert(rows.end(), std::make_move_iterator(applied.rows.begin()), std::make_move_iterator(applied.rows.end()));
        visible.insert(visible.end(), std::make_move_iterator(applied.visible.begin()),
                       std::make_move_iterator(applied.visible.end()));
    }
    // One write's changes reach the observers together: none sees half of them.
    saveCache(rows, {});
    deliver(visible);
}

void SyncClient::saveCache(const std::vector<embedded::RowChange>& rows, const std::vector<std::string>& knownPaths) {
    if (file_ && !file_->saveCache(rows, knownPaths)) {
        // The file no longer follows the cache: keep going in memory rather than save a mix.
        fileProblem_ = "saving the cache failed: " + file_->lastError();
        file_.reset();
    }
}

void SyncClient::cancelObservers(const std::string& pathText, const std::string& error) {
    auto path = tree::parsePath(pathText);
    if (!path) return;
    std::vector<ObservationHandle> cancelled;
    for (const auto& [handle, observer] : observers_)
        if (!observer.connection && isPrefix(*path, observer.segments)) cancelled.push_back(handle);
    for (ObservationHandle handle : cancelled) {
        // The handler is taken before the observer is erased; the cancel reaches it later through
        // the main queue, only if the client still lives.
        auto onCancel = std::move(observers_.at(handle).onCancel);
        index_.remove(handle);
        observers_.erase(handle);
        mainQueue_.async([weak = weak_from_this(), onCancel = std::move(onCancel), error] {
            if (weak.lock() && onCancel) onCancel({error});
        });
    }
}

// ---- Deliveries -----------------------------------------------------------------------------

void SyncClient::deliver(const std::vector<tree::WriteEffects>& effects) {
    // The set merges observers affected by several effects, so each gets at most one delivery.
    std::set<ObservationHandle> affected;
    for (const auto& e : effects)
        for (auto id : index_.affected(cache_.visible(), e)) affected.insert(id);
    for (ObservationHandle handle : affected) {
        auto it = observers_.find(handle);
        // Observers still waiting for their first value are left to serverValue, closed or
        // sessionEnded.
        if (it != observers_.end() && it->second.delivered) deliverTo(handle, it->second);
    }
}

void SyncClient::deliverTo(ObservationHandle handle, Observer& observer) {
    if (observer.onSnapshot) {
        tree::Node::Ptr node = cache_.visible().nodeAt(observer.segments);
        // Skipped when the node has the same value as the one delivered last, so handlers hear
        // only changes.
        if (observer.delivered && tree::sameValue(node.get(), observer.lastNode.get())) return;
        observer.delivered = true;
        observer.lastNode = node;
        post(handle, Value(), std::move(node));
        return;
    }
    Value value = cache_.visible().valueAt(observer.segments);
    if (observer.delivered && sameJson(value, observer.lastValue)) return;
    observer.delivered = true;
    observer.lastValue = value;
    post(handle, std::move(value));
}

// Hands the value, or for a snapshot observer the node, to the observer's handler through the
// main queue, unless the observation has ended by then.
void SyncClient::post(ObservationHandle handle, Value value, tree::Node::Ptr node) {
    mainQueue_.async([weak = weak_from_this(), handle, value = std::move(value), node = std::move(node)] {
        auto self = weak.lock();
        if (!self) return;
        auto it = self->observers_.find(handle);
        if (it == self->observers_.end()) return;
        // Held here: the handler may remove its own observation.
        auto onSnapshot = it->second.onSnapshot;
        auto onValue = it->second.onValue;
        if (onSnapshot && *onSnapshot) (*onSnapshot)(platform::Snapshot(node));
        else if (onValue && *onValue) (*onValue)(value);
    });
}

void SyncClient::postConnectionState() {
    // Each connection observer is told only when the state differs from what it was last told.
    const bool connected = isConnected();
    for (auto& [handle, observer] : observers_) {
        if (!observer.connection) continue;
        if (observer.delivered && observer.lastValue == Value(connected)) continue;
        observer.delivered = true;
        observer.lastValue = connected;
        post(handle, connected);
    }
    notifyStatus();
}

void SyncClient::notifyStatus() {
    if (onStatusChange_) onStatusChange_();
}

void SyncClient::refused(const std::string& path, const std::string& reason) {
    if (onRefused_) onRefused_(path, reason);
}

// A node the cache does not hold waits for the server's value while one is on its way.
bool SyncClient::expectsServerValue(const tree::Path& path) const {
    // Known paths and signed-out clients answer from the cache at once. Open, an observer waits
    // only when signed in on the connection; not open, it waits unless the client is offline.
    if (cache_.isKnown(path) || !session_) return false;
    return open_ ? signedInOnConnection() : !offline_;
}

// ---- The database ---------------------------------------------------------------------------

void SyncClient::write(QueuedWrite::Kind kind, const std::string& path, Value value) {
    QueuedWrite write;
    write.kind = kind;
    write.path = path;
    write.value = std::move(value);
    write.sequence = nextSequence_;
    // Without a session nothing can reach the server: the write shows on this device only.
    const bool queued = session_.has_value();
    if (queued) write.token = session_->token;
    tree::WriteResult result = cache_.write(write, queued);
    // A refused write uses no sequence number and changes nothing.
    if (result.refused) return;
    ++nextSequence_;
    if (queued) {
        // If the append fails, the file is dropped for the rest of this run and the write is kept
        // in memory only.
        if (file_ && !file_->append(write)) {
            fileProblem_ = "queuing a write failed: " + file_->lastError();
            file_.reset();
        }
        queue_.push_back(write);
        // Sent at once when open; otherwise greeted sends the whole queue in order.
        if (open_) sendWrite(write);
        notifyStatus();
    }
    if (result.effects.changed()) {
        std::vector<tree::WriteEffects> effects;
        effects.push_back(std::move(result.effects));
        deliver(effects);
    }
}

ObservationHandle SyncClient::observe(const std::string& path, platform::ValueHandler onValue,
                                      platform::CancelHandler onCancel) {
    Observer observer;
    observer.onValue = std::make_shared<platform::ValueHandler>(std::move(onValue));
    observer.onCancel = std::move(onCancel);
    return addObserver(path, std::move(observer));
}

ObservationHandle SyncClient::observeSnapshot(const std::string& path, platform::SnapshotHandler onSnapshot,
                                              platform::CancelHandler onCancel) {
    Observer observer;
    observer.onSnapshot = std::make_shared<platform::SnapshotHandler>(std::move(onSnapshot));
    observer.onCancel = std::move(onCancel);
    return addObserver(path, std::move(observer));
}

ObservationHandle SyncClient::addObserver(const std::string& path, Observer added) {
    // A handle is used up even for an invalid path; its observer only receives the posted cancel.
    const ObservationHandle handle = nextHandle_++;
    auto segments = tree::parsePath(path);
    if (!segments) {
        mainQueue_.async([weak = weak_from_this(), onCancel = std::move(added.onCancel), path] {
            if (weak.lock() && onCancel)
                onCancel({"Invalid path \"" + path + "\": keys must be non-empty UTF-8 text without \"/\"."});
        });
        return handle;
    }
    Observer& observer = observers_[handle] = std::move(added);
    observer.path = tree::joinPath(*segments);
    observer.segments = std::move(*segments);
    index_.add(handle, observer.path);
    // Gets the cached value at once unless it expects the server's, in which case serverValue,
    // closed or sessionEnded deliver later.
    if (!expectsServerValue(observer.segments)) deliverTo(handle, observer);
    reconcileSubscriptions();
    return handle;
}

void SyncClient::readOnce(const std::string& path, platform::ValueHandler onValue, platform::CancelHandler onCancel) {
    auto segments = tree::parsePath(path);
    // The value is read from the cache when answer is called, not when the posted closure runs.
    auto answer = [weak = weak_from_this(), this](const tree::Path& p, const platform::ValueHandler& handler) {
        mainQueue_.async([weak, value = cache_.visible().valueAt(p), handler] {
            if (weak.lock() && handler) handler(value);
        });
    };
    if (!segments) {
        mainQueue_.async([weak = weak_from_this(), onCancel = std::move(onCancel), path] {
            if (weak.lock() && onCancel)
                onCancel({"Invalid path \"" + path + "\": keys must be non-empty UTF-8 text without \"/\"."});
        });
        return;
    }
    const tree::Path p = *segments;
    // A node observed on the server is as fresh in the cache as the server would answer.
    if (isSubscribed(p, /*requireSynced=*/true) || (!open_ && (offline_ || !session_))) {
        answer(p, onValue);
        return;
    }
    whenOpen(
        [this, p, onValue, onCancel, answer] {
            Pending pending;
            pending.onAnswer = [this, p, onValue, onCancel, answer](const sync::Response& reply) {
                if (reply.ok) {
                    // The server's value goes into the cache first; the answer below then reads it
                    // back from there.
                    serverValue(tree::joinPath(p), reply.value.value_or(Value()));
                } else if (reply.error != sync::kServiceUnavailable) {
                    mainQueue_.async([weak = weak_from_this(), onCancel, error = errorOf(reply)] {
                        if (weak.lock() && onCancel) onCancel({error});
                    });
                    return;
                }
                answer(p, onValue);
            };
            // If the connection closes before the answer, the read makes do with the cache.
            pending.onLost = [p, onValue, answer] { answer(p, onValue); };
            // Ensures the read goes under the current session even if earlier writes left the
            // connection on another token.
            if (session_) useToken(session_->token);
            send(request(sync::Op::once, tree::joinPath(p)), std::move(pending));
        },
        [p, onValue, answer] { answer(p, onValue); }, /*giveUpOffline=*/true);
}

void SyncClient::readNewest(const std::string& path, std::function<void(const platform::NewestChild&)> onValue) {
    auto segments = tree::parsePath(path);
    auto answer = [weak = weak_from_this(), this, onValue](const platform::NewestChild& newest) {
        mainQueue_.async([weak, newest, onValue] {
            if (weak.lock() && onValue) onValue(newest);
        });
    };
    if (!segments) {
        answer({});
        return;
    }
    const tree::Path p = *segments;
    auto fromCache = [this, p, answer] { answer(cache_.visible().newestChild(p)); };
    if (isSubscribed(p, /*requireSynced=*/true) || (!open_ && (offline_ || !session_))) {
        fromCache();
        return;
    }
    whenOpen(
        [this, p, answer, fromCache] {
            Pending pending;
            pending.onAnswer = [answer, fromCache](const sync::Response& reply) {
                // A success without a newest child answers an empty NewestChild, as other errors
                // do; only service unavailable falls back to the cache.
                if (reply.ok && reply.newest) answer(*reply.newest);
                else if (reply.error == sync::kServiceUnavailable) fromCache();
                else answer({});
            };
            pending.onLost = fromCache;
            if (session_) useToken(session_->token);
            send(request(sync::Op::newest, tree::joinPath(p)), std::move(pending));
        },
        fromCache, /*giveUpOffline=*/true);
}

ObservationHandle SyncClient::observeConnection(platform::ValueHandler onValue) {
    const ObservationHandle handle = nextHandle_++;
    Observer& observer = observers_[handle];
    observer.connection = true;
    observer.onValue = std::make_shared<platform::ValueHandler>(std::move(onValue));
    // Marked delivered with the current state, and told it at once through the main queue.
    observer.delivered = true;
    observer.lastValue = isConnected();
    post(handle, observer.lastValue);
    return handle;
}

void SyncClient::removeObserver(ObservationHandle handle) {
    auto it = observers_.find(handle);
    if (it == observers_.end()) return;
    const bool connection = it->second.connection;
    index_.remove(handle);
    observers_.erase(it);
    // Connection observers have no server subscription, so only value observers cause a reconcile.
    if (!connection) reconcileSubscriptions();
}

// ---- Accounts -------------------------------------------------------------------------------

std::optional<platform::AuthUser> SyncClient::currentUser() const {
    if (!session_) return std::nullopt;
    return platform::AuthUser{session_->uid, session_->email};
}

void SyncClient::whenOpen(std::function<void()> work, std::function<void()> giveUp, bool giveUpOffline) {
    if (open_) {
        work();
        return;
    }
    // Checked before the offline case because a too-new server gives up every kind of wait.
    if (serverTooNew_) {
        giveUp();  // waiting would not help
        return;
    }
    if (giveUpOffline && offline_) {
        giveUp();
        return;
    }
    // Each wait gets an id; after authWaitSeconds its timer gives up if greeted or closed has not
    // already taken the wait.
    const std::uint64_t id = nextWaitId_++;
    waitingForOpen_.emplace_back(std::move(work), id);
    giveUps_[id] = std::move(giveUp);
    if (giveUpOffline) giveUpOffline_.insert(id);
    mainQueue_.asyncAfter(options_.authWaitSeconds, [weak = weak_from_this(), id] {
        auto self = weak.lock();
        if (!self) return;
        auto it = self->giveUps_.find(id);
        if (it == self->giveUps_.end()) return;
        auto giveUp = std::move(it->second);
        self->giveUps_.erase(it);
        self->giveUpOffline_.erase(id);
        std::erase_if(self->waitingForOpen_, [id](const auto& w) { return w.second == id; });
        if (giveUp) giveUp();
    });
}

void SyncClient::adopt(const Session& session) {
    std::optional<QueuedWrite> revoke;
    if (session_ && session_->token != session.token) {
        // Signing in over another session ends that one on the server.
        revoke.emplace();
        revoke->kind = QueuedWrite::Kind::signOut;
        revoke->token = session_->token;
        revoke->sequence = nextSequence_++;
        if (file_) file_->append(*revoke);
        queue_.push_back(*revoke);
    }
    session_ = session;
    sessionEndedByServer_ = false;
    if (file_) file_->saveSession(session_);
    // The server signed this connection in and cancelled its observations of the former user;
    // their cancel events find nothing to end here.
    connectionToken_ = session.token;
    subscriptions_.clear();
    subscriptionPaths_.clear();
    // The old token is revoked first; sendWrite clears connectionToken_, and the resume then
    // switches the connection to the new session. Without a revoke, connectionToken_ was set above
    // and no resume is sent.
    if (open_ && revoke) {
        sendWrite(*revoke);
        useToken(session.token);
    }
    reconcileSubscriptions();
    notifyStatus();
}

void SyncClient::authRequest(sync::Request message, platform::AuthCompletion completion) {
    auto networkError = [this, completion] {
        // unreachableError is read when networkError runs, so a server found too new by then is
        // reported as such.
        mainQueue_.async([weak = weak_from_this(), completion, error = unreachableError()] {
            if (weak.lock() && completion) completion(std::nullopt, platform::AuthError{error});
        });
    };
    whenOpen(
        [this, message = std::move(message), completion, networkError]() mutable {
            Pending pending;
            pending.onAnswer = [this, completion](const sync::Response& reply) {
                std::optional<platform::AuthUser> user;
                std::optional<platform::AuthError> error;
                // A success counts only with both token and uid; otherwise errorOf reports it, as
                // an internal error when the text is empty.
                if (reply.ok && reply.token && reply.uid) {
                    Session session{*reply.token, *reply.uid, reply.email.value_or("")};
                    adopt(session);
                    user = platform::AuthUser{session.uid, session.email};
                } else {
                    error = platform::AuthError{errorOf(reply)};
                }
                mainQueue_.async([weak = weak_from_this(), completion, user, error] {
                    if (weak.lock() && completion) completion(user, error);
                });
            };
            pending.onLost = networkError;
            send(std::move(message), std::move(pending));
        },
        networkError);
}

void SyncClient::signUp(const std::string& email, const std::string& password, platform::AuthCompletion completion) {
    sync::Request message = request(sync::Op::signUp);
    message.email = email;
    message.password = password;
    authRequest(std::move(message), std::move(completion));
}

void SyncClient::signIn(const std::string& email, const std::string& password, platform::AuthCompletion completion) {
    sync::Request message = request(sync::Op::signIn);
    message.email = email;
    message.password = password;
    authRequest(std::move(message), std::move(completion));
}

std::optional<platform::AuthError> SyncClient::signOut() {
    // Signing out while signed out does nothing and reports no error.
    if (!session_) return std::nullopt;
    if (open_) {
        // The unobserves go out before the revoke, while the connection still holds the session.
        for (const auto& [path, subscription] : subscriptions_) {
            sync::Request unobserve = request(sync::Op::unobserve);
            unobserve.sub = subscription.id;
            send(std::move(unobserve), {});
        }
    }
    subscriptions_.clear();
    subscriptionPaths_.clear();
    // The token is revoked on the server in line with the writes made before; offline, later.
    QueuedWrite revoke;
    revoke.kind = QueuedWrite::Kind::signOut;
    revoke.token = session_->token;
    revoke.sequence = nextSequence_++;
    if (file_) file_->append(revoke);
    queue_.push_back(revoke);
    // Sent now when open; otherwise greeted sends it later, after a resume of the revoked token.
    if (open_) sendWrite(revoke);
    session_.reset();
    sessionEndedByServer_ = false;
    if (file_) file_->saveSession(std::nullopt);
    notifyStatus();
    // Always reports success, even offline: the revoke waits in the queue.
    return std::nullopt;
}

void SyncClient::updateEmail(const std::string& email, platform::AuthErrorCompletion completion) {
    auto finish = [this, completion](std::optional<platform::AuthError> error) {
        mainQueue_.async([weak = weak_from_this(), completion, error] {
            if (weak.lock() && completion) completion(error);
        });
    };
    if (!session_) {
        finish(platform::AuthError{auth_errors::kNoCurrentUser});
        return;
    }
    whenOpen(
        [this, email, finish] {
            // The session may have ended while the request waited for the connection.
            if (!session_) {
                finish(platform::AuthError{auth_errors::kNoCurrentUser});
                return;
            }
            useToken(session_->token);
            Pending pending;
            pending.onAnswer = [this, email, finish](const sync::Response& reply) {
                if (!reply.ok) {
                    finish(platform::AuthError{errorOf(reply)});
                    return;
                }
                if (session_) {
                    // The server's reported email wins; the requested one is used when the answer
                    // states none.
                    session_->email = reply.email.value_or(email);
                    if (file_) file_->saveSession(session_);
                }
                finish(std::nullopt);
            };
            pending.onLost = [finish] { finish(platform::AuthError{auth_errors::kNetworkError}); };
            sync::Request message = request(sync::Op::updateEmail);
            message.email = email;
            send(std::move(message), std::move(pending));
        },
        [this, finish] { finish(platform::AuthError{unreachableError()}); });
}

void SyncClient::sendPasswordReset(const std::string& email, platform::AuthErrorCompletion completion) {
    auto finish = [this, completion](std::optional<platform::AuthError> error) {
        mainQueue_.async([weak = weak_from_this(), completion, error] {
            if (weak.lock() && completion) completion(error);
        });
    };
    whenOpen(
        [this, email, finish] {
            Pending pending;
            pending.onAnswer = [finish](const sync::Response& reply) {
                finish(reply.ok ? std::nullopt : std::optional(platform::AuthError{errorOf(reply)}));
            };
            pending.onLost = [finish] { finish(platform::AuthError{auth_errors::kNetworkError}); };
            sync::Request message = request(sync::Op::sendPasswordReset);
            message.email = email;
            send(std::move(message), std::move(pending));
        },
        [this, finish] { finish(platform::AuthError{unreachableError()}); });
}

std::size_t SyncClient::waitingWrites() const {
    // Sign-outs are not counted as waiting writes.
    return static_cast<std::size_t>(std::count_if(queue_.begin(), queue_.end(), [](const QueuedWrite& w) {
        return w.kind != QueuedWrite::Kind::signOut;
    }));
}

std::vector<std::string> SyncClient::waitingPaths() const {
    std::vector<std::string> paths;
    auto add = [&paths](const std::string& path) {
        std::size_t end = 0;
        // Cuts after at most three keys: for "a/b/c/d" end moves 1, 3, 5, giving "a/b/c"; "a/b"
        // finds no second slash and stays whole.
        for (int keys = 0; keys < 3 && end != std::string::npos; ++keys) end = path.find('/', end ? end + 1 : 0);
        std::string cut = path.substr(0, end);
        if (std::find(paths.begin(), paths.end(), cut) == paths.end()) paths.push_back(std::move(cut));
    };
    for (const auto& write : queue_) {
        if (write.kind == QueuedWrite::Kind::signOut) continue;
        // An update changes its children: a move updates the record's three place keys at once.
        if (write.kind == QueuedWrite::Kind::update && write.value.is_object() && !write.value.empty()) {
            for (const auto& [key, value] : write.value.items()) add(write.path + "/" + key);
        } else {
            add(write.path);
        }
    }
    return paths;
}

std::string SyncClient::unreachableError() const {
    // Callers are told the server is too new instead of a network error when that is why the
    // connection is unusable.
    return serverTooNew_ ? sync::kServerTooNew : auth_errors::kNetworkError;
}

bool SyncClient::isSettled() const {
    // Settled only when connected, with nothing queued, unanswered or waiting, and every server
    // subscription holding its value.
    if (!isConnected() || !queue_.empty() || !inflight_.empty() || !waitingForOpen_.empty()) return false;
    for (const auto& [path, subscription] : subscriptions_)
        if (!subscription.synced) return false;
    return true;
}

std::string SyncClient::diagnostics() const {
    // The middle case is a connection that is open but not connected, which the text reports as
    // the server lacking its database.
    std::string line = isConnected() ? "connected" : open_ ? "open, the server lacks its database" : "offline";
    if (!connectionProblem_.empty()) line += " (last problem: " + connectionProblem_ + ")";
    line += session_ ? ", signed in" : ", signed out";
    line += signedInOnConnection() ? " on the connection" : "";
    line += ", " + std::to_string(queue_.size()) + " writes queued, " + std::to_string(inflight_.size()) +
            " requests unanswered, " + std::to_string(connectionsOpened_) + " connections opened, " +
            std::to_string(writesRefused_) + " writes refused";
    std::size_t synced = 0;
    for (const auto& [path, subscription] : subscriptions_) synced += subscription.synced ? 1 : 0;
    line += ", observing " + std::to_string(subscriptions_.size()) + " paths on the server (" +
            std::to_string(synced) + " with their value)";
    if (!lastRefusal_.empty()) line += "; last refusal: " + lastRefusal_;
    return line;
}

}  // namespace services::network
