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
    return prefix.size() <= path.size() && std::equal(prefix.begin(), prefix.end(), path.begin());
}

std::string errorOf(const Value& answer) {
    auto it = answer.find("error");
    return it != answer.end() && it->is_string() ? it->get<std::string>() : auth_errors::kInternalError;
}

bool isOk(const Value& answer) {
    auto it = answer.find("ok");
    return it != answer.end() && it->is_boolean() && it->get<bool>();
}

std::string textOf(const Value& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

std::shared_ptr<SyncClient> SyncClient::create(Options options, platform::MainQueue& mainQueue) {
    std::shared_ptr<SyncClient> client(new SyncClient(std::move(options), mainQueue));
    client->start();
    return client;
}

SyncClient::SyncClient(Options options, platform::MainQueue& mainQueue)
    : options_(std::move(options)), mainQueue_(mainQueue) {
    if (!options_.dataDirectory.empty()) {
        file_ = ClientFile::open(clientFilePath(options_.dataDirectory, options_.address.host, options_.address.port),
                                 fileProblem_);
    } else {
        fileProblem_ = "no data directory";
    }
    std::set<std::string> known;
    tree::Node::Ptr root;
    if (file_) {
        auto loaded = file_->loadCache();
        if (loaded.ok) {
            root = std::move(loaded.node);
            known = file_->loadKnownPaths();
        }
        queue_ = file_->loadQueue();
        session_ = file_->loadSession();
    }
    for (const auto& write : queue_) nextSequence_ = std::max(nextSequence_, write.sequence + 1);
    cache_.load(std::move(root), std::move(known), queue_);
}

SyncClient::~SyncClient() {
    // Joins the I/O thread; what it had handed over finds this client gone.
    connection_.reset();
}

void SyncClient::start() {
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
    listener.closed = [weak, queue](std::uint64_t generation, std::string problem) {
        queue->asyncFromAnyThread([weak, generation, problem = std::move(problem)] {
            if (auto self = weak.lock()) self->closed(generation, problem);
        });
    };
    connection_ = std::make_unique<WebSocketConnection>(options_.address, options_.connection, std::move(listener));
}

void SyncClient::reconnect() { connection_->reconnect(); }

// ---- The connection -------------------------------------------------------------------------

void SyncClient::opened(std::uint64_t generation) {
    generation_ = generation;
    open_ = true;
    offline_ = false;
    serverHealthy_ = true;
    connectionProblem_.clear();
    connectionToken_.clear();
    nextRequestId_ = 1;
    // Whatever waited for the server goes out in the order it was made.
    for (const auto& write : queue_) sendWrite(write);
    if (session_) useToken(session_->token);
    reconcileSubscriptions();
    auto waiting = std::move(waitingForOpen_);
    waitingForOpen_.clear();
    for (auto& [work, id] : waiting) {
        giveUps_.erase(id);
        work();
    }
    postConnectionState();
}

void SyncClient::closed(std::uint64_t generation, const std::string& problem) {
    if (open_ && generation != generation_) return;
    open_ = false;
    offline_ = true;
    connectionProblem_ = problem;
    connectionToken_.clear();
    subscriptions_.clear();
    subscriptionPaths_.clear();
    auto lost = std::move(inflight_);
    inflight_.clear();
    for (auto& [id, request] : lost)
        if (request.onLost) request.onLost();
    // Observers that were waiting for the server make do with the cache.
    for (auto& [handle, observer] : observers_)
        if (!observer.connection && !observer.delivered) deliverTo(handle, observer);
    postConnectionState();
}

void SyncClient::received(std::uint64_t generation, const std::string& frame) {
    if (!open_ || generation != generation_) return;
    const Value message = Value::parse(frame, nullptr, /*allow_exceptions=*/false);
    if (!message.is_object()) return;
    if (auto re = message.find("re"); re != message.end() && re->is_number_integer()) {
        auto it = inflight_.find(re->get<std::int64_t>());
        if (it == inflight_.end()) return;
        Request request = std::move(it->second);
        inflight_.erase(it);
        if (request.onAnswer) request.onAnswer(message);
        return;
    }
    const std::string event = textOf(message, "event");
    if (event == "status") {
        auto connected = message.find("connected");
        serverHealthy_ = connected != message.end() && connected->is_boolean() && connected->get<bool>();
        postConnectionState();
        return;
    }
    auto sub = message.find("sub");
    if (sub == message.end() || !sub->is_number_integer()) return;
    auto path = subscriptionPaths_.find(sub->get<std::int64_t>());
    if (path == subscriptionPaths_.end()) return;
    if (event == "value") {
        auto value = message.find("value");
        serverValue(path->second, value == message.end() ? Value() : *value);
    } else if (event == "cancel") {
        const std::string observed = path->second;
        subscriptions_.erase(observed);
        subscriptionPaths_.erase(path);
        cancelObservers(observed, errorOf(message));
    }
}

std::int64_t SyncClient::send(Value message, Request request) {
    const std::int64_t id = nextRequestId_++;
    message["id"] = id;
    inflight_[id] = std::move(request);
    connection_->send(generation_, message.dump(-1, ' ', false, Value::error_handler_t::replace));
    return id;
}

// The connection's session is switched to `token` (its requests follow in order).
void SyncClient::useToken(const std::string& token) {
    if (connectionToken_ == token) return;
    connectionToken_ = token;
    Request request;
    request.onAnswer = [this, token](const Value& answer) {
        if (isOk(answer)) {
            if (session_ && session_->token == token) {
                const std::string email = textOf(answer, "email");
                if (!email.empty() && email != session_->email) {
                    session_->email = email;
                    if (file_) file_->saveSession(session_);
                }
            }
            return;
        }
        // The token is unknown or revoked: what was written under it can never land, and a
        // reader whose session it is, is signed out.
        if (connectionToken_ == token) connectionToken_.clear();
        dropWritesOf(token);
        if (session_ && session_->token == token) {
            session_.reset();
            if (file_) file_->saveSession(std::nullopt);
            subscriptions_.clear();
            subscriptionPaths_.clear();
        }
    };
    send({{"op", "resume"}, {"token", token}}, std::move(request));
}

void SyncClient::dropWritesOf(const std::string& token) {
    std::vector<QueuedWrite> dropped;
    std::erase_if(queue_, [&](const QueuedWrite& w) {
        if (w.token != token) return false;
        dropped.push_back(w);
        return true;
    });
    for (const auto& write : dropped) {
        if (file_) file_->removeWrite(write.sequence);
        deliver(cache_.settle(write.sequence, false, false));
    }
}

void SyncClient::sendWrite(const QueuedWrite& write) {
    useToken(write.token);
    Value message;
    switch (write.kind) {
        case QueuedWrite::Kind::set: message = {{"op", "set"}, {"path", write.path}, {"value", write.value}}; break;
        case QueuedWrite::Kind::update:
            message = {{"op", "update"}, {"path", write.path}, {"children", write.value}};
            break;
        case QueuedWrite::Kind::remove: message = {{"op", "remove"}, {"path", write.path}}; break;
        case QueuedWrite::Kind::signOut:
            message = {{"op", "signOut"}};
            connectionToken_.clear();
            break;
    }
    Request request;
    request.onAnswer = [this, write](const Value& answer) { answered(write, answer); };
    send(std::move(message), std::move(request));
}

void SyncClient::answered(const QueuedWrite& write, const Value& answer) {
    const bool accepted = isOk(answer);
    if (!accepted) {
        auto retry = answer.find("retry");
        if (retry != answer.end() && retry->is_boolean() && retry->get<bool>()) {
            // A passing trouble of the server: the write stays first in line, and the next
            // connection sends it again before anything that came after it.
            connection_->reconnect();
            return;
        }
    }
    auto it = std::find_if(queue_.begin(), queue_.end(), [&](const QueuedWrite& w) { return w.sequence == write.sequence; });
    if (it == queue_.end()) return;
    queue_.erase(it);
    if (file_) file_->removeWrite(write.sequence);
    auto path = tree::parsePath(write.path);
    const bool echoed = path && isSubscribed(*path, /*requireSynced=*/false);
    deliver(cache_.settle(write.sequence, accepted, echoed));
}

bool SyncClient::signedInOnConnection() const {
    return open_ && session_ && connectionToken_ == session_->token;
}

bool SyncClient::isSubscribed(const tree::Path& path, bool requireSynced) const {
    std::string prefix;
    auto has = [&](const std::string& p) {
        auto it = subscriptions_.find(p);
        return it != subscriptions_.end() && (!requireSynced || it->second.synced);
    };
    if (has(prefix)) return true;
    for (const auto& key : path) {
        prefix += prefix.empty() ? key : "/" + key;
        if (has(prefix)) return true;
    }
    return false;
}

// Every observed path is observed on the server, except below another observed path.
void SyncClient::reconcileSubscriptions() {
    if (!signedInOnConnection()) return;
    std::set<std::string> wanted;
    std::vector<tree::Path> paths;
    for (const auto& [handle, observer] : observers_)
        if (!observer.connection) paths.push_back(observer.segments);
    std::sort(paths.begin(), paths.end(), [](const tree::Path& a, const tree::Path& b) { return a.size() < b.size(); });
    std::vector<tree::Path> kept;
    for (const auto& path : paths) {
        if (std::any_of(kept.begin(), kept.end(), [&](const tree::Path& k) { return isPrefix(k, path); })) continue;
        kept.push_back(path);
        wanted.insert(tree::joinPath(path));
    }
    for (auto it = subscriptions_.begin(); it != subscriptions_.end();) {
        if (wanted.count(it->first)) {
            ++it;
            continue;
        }
        send({{"op", "unobserve"}, {"sub", it->second.id}}, {});
        subscriptionPaths_.erase(it->second.id);
        it = subscriptions_.erase(it);
    }
    for (const auto& path : wanted) {
        if (subscriptions_.count(path)) continue;
        Request request;
        request.onAnswer = [this, path](const Value& answer) {
            if (isOk(answer)) return;
            auto it = subscriptions_.find(path);
            if (it == subscriptions_.end()) return;
            subscriptionPaths_.erase(it->second.id);
            subscriptions_.erase(it);
            cancelObservers(path, errorOf(answer));
        };
        const std::int64_t id = send({{"op", "observe"}, {"path", path}}, std::move(request));
        subscriptions_[path] = {id, false};
        subscriptionPaths_[id] = path;
    }
}

void SyncClient::serverValue(const std::string& pathText, const Value& value) {
    auto path = tree::parsePath(pathText);
    if (!path) return;
    LocalCache::ServerChange change = cache_.serverValue(*path, value);
    if (file_ && !file_->saveCache(change.rows, change.newlyKnown ? std::vector{pathText} : std::vector<std::string>{})) {
        // The file no longer follows the cache: keep going in memory rather than save a mix.
        fileProblem_ = "saving the cache failed: " + file_->lastError();
        file_.reset();
    }
    if (auto it = subscriptions_.find(pathText); it != subscriptions_.end()) it->second.synced = true;
    deliver(change.visible);
    // Observers that waited for the server's first value.
    for (auto& [handle, observer] : observers_)
        if (!observer.connection && !observer.delivered && isPrefix(*path, observer.segments))
            deliverTo(handle, observer);
}

void SyncClient::cancelObservers(const std::string& pathText, const std::string& error) {
    auto path = tree::parsePath(pathText);
    if (!path) return;
    std::vector<ObservationHandle> cancelled;
    for (const auto& [handle, observer] : observers_)
        if (!observer.connection && isPrefix(*path, observer.segments)) cancelled.push_back(handle);
    for (ObservationHandle handle : cancelled) {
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
    std::set<ObservationHandle> affected;
    for (const auto& e : effects)
        for (auto id : index_.affected(cache_.visible(), e)) affected.insert(id);
    for (ObservationHandle handle : affected) {
        auto it = observers_.find(handle);
        if (it != observers_.end() && it->second.delivered) deliverTo(handle, it->second);
    }
}

void SyncClient::deliverTo(ObservationHandle handle, Observer& observer) {
    Value value = cache_.visible().valueAt(observer.segments);
    if (observer.delivered && sameJson(value, observer.lastValue)) return;
    observer.delivered = true;
    observer.lastValue = value;
    post(handle, std::move(value));
}

void SyncClient::post(ObservationHandle handle, Value value) {
    mainQueue_.async([weak = weak_from_this(), handle, value = std::move(value)] {
        auto self = weak.lock();
        if (!self) return;
        auto it = self->observers_.find(handle);
        if (it == self->observers_.end()) return;
        auto onValue = it->second.onValue;  // the handler may remove its own observation
        if (onValue && *onValue) (*onValue)(value);
    });
}

void SyncClient::postConnectionState() {
    const bool connected = isConnected();
    for (auto& [handle, observer] : observers_) {
        if (!observer.connection) continue;
        if (observer.delivered && observer.lastValue == Value(connected)) continue;
        observer.delivered = true;
        observer.lastValue = connected;
        post(handle, connected);
    }
}

// A node the cache does not hold waits for the server's value while one is on its way.
bool SyncClient::expectsServerValue(const tree::Path& path) const {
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
    if (result.refused) return;
    ++nextSequence_;
    if (queued) {
        if (file_ && !file_->append(write)) {
            fileProblem_ = "queuing a write failed: " + file_->lastError();
            file_.reset();
        }
        queue_.push_back(write);
        if (open_) sendWrite(write);
    }
    if (result.effects.changed()) {
        std::vector<tree::WriteEffects> effects;
        effects.push_back(std::move(result.effects));
        deliver(effects);
    }
}

ObservationHandle SyncClient::observe(const std::string& path, platform::ValueHandler onValue,
                                      platform::CancelHandler onCancel) {
    const ObservationHandle handle = nextHandle_++;
    auto segments = tree::parsePath(path);
    if (!segments) {
        mainQueue_.async([weak = weak_from_this(), onCancel = std::move(onCancel), path] {
            if (weak.lock() && onCancel)
                onCancel({"Invalid path \"" + path + "\": keys must be non-empty UTF-8 text without \"/\"."});
        });
        return handle;
    }
    Observer& observer = observers_[handle];
    observer.path = tree::joinPath(*segments);
    observer.segments = std::move(*segments);
    observer.onValue = std::make_shared<platform::ValueHandler>(std::move(onValue));
    observer.onCancel = std::move(onCancel);
    index_.add(handle, observer.path);
    if (!expectsServerValue(observer.segments)) deliverTo(handle, observer);
    reconcileSubscriptions();
    return handle;
}

void SyncClient::readOnce(const std::string& path, platform::ValueHandler onValue, platform::CancelHandler onCancel) {
    auto segments = tree::parsePath(path);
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
            Request request;
            request.onAnswer = [this, p, onValue, onCancel, answer](const Value& reply) {
                if (!isOk(reply)) {
                    mainQueue_.async([weak = weak_from_this(), onCancel, error = errorOf(reply)] {
                        if (weak.lock() && onCancel) onCancel({error});
                    });
                    return;
                }
                auto value = reply.find("value");
                serverValue(tree::joinPath(p), value == reply.end() ? Value() : *value);
                answer(p, onValue);
            };
            request.onLost = [p, onValue, answer] { answer(p, onValue); };
            if (session_) useToken(session_->token);
            send({{"op", "once"}, {"path", tree::joinPath(p)}}, std::move(request));
        },
        [p, onValue, answer] { answer(p, onValue); });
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
            Request request;
            request.onAnswer = [answer, fromCache](const Value& reply) {
                if (!isOk(reply)) {
                    answer({});
                    return;
                }
                platform::NewestChild newest;
                newest.isMap = reply.value("isMap", false);
                newest.allText = reply.value("allText", false);
                newest.key = textOf(reply, "key");
                if (auto v = reply.find("value"); v != reply.end()) newest.value = *v;
                answer(newest);
            };
            request.onLost = fromCache;
            if (session_) useToken(session_->token);
            send({{"op", "newest"}, {"path", tree::joinPath(p)}}, std::move(request));
        },
        fromCache);
}

ObservationHandle SyncClient::observeConnection(platform::ValueHandler onValue) {
    const ObservationHandle handle = nextHandle_++;
    Observer& observer = observers_[handle];
    observer.connection = true;
    observer.onValue = std::make_shared<platform::ValueHandler>(std::move(onValue));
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
    if (!connection) reconcileSubscriptions();
}

// ---- Accounts -------------------------------------------------------------------------------

std::optional<platform::AuthUser> SyncClient::currentUser() const {
    if (!session_) return std::nullopt;
    return platform::AuthUser{session_->uid, session_->email};
}

void SyncClient::whenOpen(std::function<void()> work, std::function<void()> giveUp) {
    if (open_) {
        work();
        return;
    }
    const std::uint64_t id = nextWaitId_++;
    waitingForOpen_.emplace_back(std::move(work), id);
    giveUps_[id] = std::move(giveUp);
    mainQueue_.asyncAfter(options_.authWaitSeconds, [weak = weak_from_this(), id] {
        auto self = weak.lock();
        if (!self) return;
        auto it = self->giveUps_.find(id);
        if (it == self->giveUps_.end()) return;
        auto giveUp = std::move(it->second);
        self->giveUps_.erase(it);
        std::erase_if(self->waitingForOpen_, [id](const auto& w) { return w.second == id; });
        if (giveUp) giveUp();
    });
}

void SyncClient::adopt(const Session& session) {
    if (session_ && session_->token != session.token) {
        // Signing in over another session ends that one on the server.
        QueuedWrite revoke;
        revoke.kind = QueuedWrite::Kind::signOut;
        revoke.token = session_->token;
        revoke.sequence = nextSequence_++;
        if (file_) file_->append(revoke);
        queue_.push_back(revoke);
    }
    session_ = session;
    if (file_) file_->saveSession(session_);
    connectionToken_ = session.token;  // the server signed this connection in
    if (!subscriptions_.empty() || std::any_of(queue_.begin(), queue_.end(), [&](const QueuedWrite& w) {
            return w.token != session.token;
        })) {
        // Observations and writes of another session: a fresh connection sorts them out in order.
        connection_->reconnect();
        return;
    }
    reconcileSubscriptions();
}

void SyncClient::authRequest(Value message, platform::AuthCompletion completion) {
    auto networkError = [this, completion] {
        mainQueue_.async([weak = weak_from_this(), completion] {
            if (weak.lock() && completion) completion(std::nullopt, platform::AuthError{auth_errors::kNetworkError});
        });
    };
    whenOpen(
        [this, message = std::move(message), completion, networkError]() mutable {
            Request request;
            request.onAnswer = [this, completion](const Value& reply) {
                std::optional<platform::AuthUser> user;
                std::optional<platform::AuthError> error;
                if (isOk(reply)) {
                    Session session{textOf(reply, "token"), textOf(reply, "uid"), textOf(reply, "email")};
                    adopt(session);
                    user = platform::AuthUser{session.uid, session.email};
                } else {
                    error = platform::AuthError{errorOf(reply)};
                }
                mainQueue_.async([weak = weak_from_this(), completion, user, error] {
                    if (weak.lock() && completion) completion(user, error);
                });
            };
            request.onLost = networkError;
            send(std::move(message), std::move(request));
        },
        networkError);
}

void SyncClient::signUp(const std::string& email, const std::string& password, platform::AuthCompletion completion) {
    authRequest({{"op", "signUp"}, {"email", email}, {"password", password}}, std::move(completion));
}

void SyncClient::signIn(const std::string& email, const std::string& password, platform::AuthCompletion completion) {
    authRequest({{"op", "signIn"}, {"email", email}, {"password", password}}, std::move(completion));
}

std::optional<platform::AuthError> SyncClient::signOut() {
    if (!session_) return std::nullopt;
    if (open_) {
        for (const auto& [path, subscription] : subscriptions_) send({{"op", "unobserve"}, {"sub", subscription.id}}, {});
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
    if (open_) sendWrite(revoke);
    session_.reset();
    if (file_) file_->saveSession(std::nullopt);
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
            if (!session_) {
                finish(platform::AuthError{auth_errors::kNoCurrentUser});
                return;
            }
            useToken(session_->token);
            Request request;
            request.onAnswer = [this, email, finish](const Value& reply) {
                if (!isOk(reply)) {
                    finish(platform::AuthError{errorOf(reply)});
                    return;
                }
                if (session_) {
                    const std::string stored = textOf(reply, "email");
                    session_->email = stored.empty() ? email : stored;
                    if (file_) file_->saveSession(session_);
                }
                finish(std::nullopt);
            };
            request.onLost = [finish] { finish(platform::AuthError{auth_errors::kNetworkError}); };
            send({{"op", "updateEmail"}, {"email", email}}, std::move(request));
        },
        [finish] { finish(platform::AuthError{auth_errors::kNetworkError}); });
}

void SyncClient::sendPasswordReset(const std::string& email, platform::AuthErrorCompletion completion) {
    auto finish = [this, completion](std::optional<platform::AuthError> error) {
        mainQueue_.async([weak = weak_from_this(), completion, error] {
            if (weak.lock() && completion) completion(error);
        });
    };
    whenOpen(
        [this, email, finish] {
            Request request;
            request.onAnswer = [finish](const Value& reply) {
                finish(isOk(reply) ? std::nullopt : std::optional(platform::AuthError{errorOf(reply)}));
            };
            request.onLost = [finish] { finish(platform::AuthError{auth_errors::kNetworkError}); };
            send({{"op", "sendPasswordReset"}, {"email", email}}, std::move(request));
        },
        [finish] { finish(platform::AuthError{auth_errors::kNetworkError}); });
}

bool SyncClient::isSettled() const {
    if (!isConnected() || !queue_.empty() || !inflight_.empty() || !waitingForOpen_.empty()) return false;
    for (const auto& [path, subscription] : subscriptions_)
        if (!subscription.synced) return false;
    return true;
}

}  // namespace services::network
