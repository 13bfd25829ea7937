/*
 * Keeps the in-memory value tree, saves its changes to the node table in batched transactions, and
 * fans each change out to observers through their clients' main queues. A write goes from parsed
 * path to tree change to afterWrite, which queues row changes, posts one flush on the writer's
 * queue and posts one Delivery per observed path. Every delivered block flushes first, so a
 * handler never sees an unsaved write. Observers live in a map keyed by increasing handles, are
 * indexed by path in index_, and are matched to their client by channel address. A failed load or
 * commit turns saving off and tells connection observers false.
 */
#include "services/embedded/embedded_store.h"

#include <unordered_map>

namespace services::embedded {

using platform::ObservationHandle;
using platform::Value;

namespace {

std::string invalidPath(const std::string& path) {
    return "Invalid path \"" + path + "\": keys must be non-empty UTF-8 text without \"/\".";
}

}  // namespace

// Built through a shared_ptr because post, flush blocks and reads capture weak_from_this, which
// needs an owning shared_ptr to lock.
std::shared_ptr<EmbeddedStore> EmbeddedStore::create(std::shared_ptr<DataFile> file) {
    return std::shared_ptr<EmbeddedStore>(new EmbeddedStore(std::move(file)));
}

EmbeddedStore::EmbeddedStore(std::shared_ptr<DataFile> file) : file_(std::move(file)) {
    // Without a file the store runs in memory only: persisting_ stays false, so writes queue no
    // rows and connection observers hear false.
    if (!file_) {
        problem_ = "no data file";
        return;
    }
    table_ = std::make_unique<NodeTable>(file_->connection());
    NodeTable::Loaded loaded = table_->load();
    if (!loaded.ok) {
        problem_ = "cannot read the saved tree: " + loaded.error;
        // On a failed load the tree stays empty and persisting_ stays false, so the store works in
        // memory and reports problem_.
        table_.reset();
        return;
    }
    tree_.reset(std::move(loaded.node));
    // Damaged rows the loader left out are only counted, for skippedRowsAtLoad.
    skippedRows_ = loaded.skippedRows;
    persisting_ = true;
}

// Commits any batch still pending, since its posted flush block can no longer lock this store once
// destruction has begun.
EmbeddedStore::~EmbeddedStore() { flush(); }

void EmbeddedStore::set(platform::MainQueue& writer, const std::string& path, const Value& value) {
    auto segments = tree::parsePath(path);
    // A path that does not parse is refused before the tree is touched; the write is dropped and
    // counted, never reported to the caller.
    if (!segments) return refuseWrite(invalidPath(path));
    afterWrite(writer, tree_.set(*segments, value));
}

void EmbeddedStore::update(platform::MainQueue& writer, const std::string& path, const platform::ValueMap& children) {
    auto segments = tree::parsePath(path);
    if (!segments) return refuseWrite(invalidPath(path));
    afterWrite(writer, tree_.update(*segments, children));
}

void EmbeddedStore::remove(platform::MainQueue& writer, const std::string& path) {
    auto segments = tree::parsePath(path);
    if (!segments) return refuseWrite(invalidPath(path));
    afterWrite(writer, tree_.remove(*segments));
}

void EmbeddedStore::refuseWrite(std::string problem) {
    ++refusedWrites_;
    lastRefusal_ = std::move(problem);
}

void EmbeddedStore::afterWrite(platform::MainQueue& writer, tree::WriteResult result) {
    // Refusals from the tree take the same route as bad paths; a write that changes nothing
    // neither saves nor notifies.
    if (result.refused) return refuseWrite(std::move(result.problem));
    const tree::WriteEffects& effects = result.effects;
    if (!effects.changed()) return;

    if (persisting_) {
        // Row changes are computed now, from the tree as it stands right after this write, because
        // later writes in the same batch will change the tree.
        NodeTable::rowChangesFor(tree_, effects, pending_);
        ++pendingWrites_;
        // Only the first write of a batch posts a flush; flush clears flushPosted_, so the next
        // batch posts again. Example: three writes made before the queue runs post one block,
        // which commits all three in one transaction.
        if (!flushPosted_) {
            flushPosted_ = true;
            writer.async([weak = weak_from_this()] {
                if (auto store = weak.lock()) store->flush();
            });
        }
        // With kMaxBatch at 4096, the 4096th pending write commits at once instead of waiting for
        // the posted block.
        if (pendingWrites_ >= kMaxBatch) flush();
    }

    // The observed node after the write is shared with the tree: one delivery per observed path,
    // whatever the node's size.
    std::unordered_map<std::string, std::shared_ptr<Delivery>> deliveries;
    // Each handle the index finds affected is posted separately, so it runs on its own client's
    // queue even when it shares the Delivery of its path.
    for (ObservationHandle handle : index_.affected(tree_, effects)) {
        const Observer& observer = observers_.at(handle);
        auto& delivery = deliveries[observer.path];
        if (!delivery) delivery = std::make_shared<Delivery>(tree_.nodeAt(observer.segments));
        post(handle, observer, delivery);
    }
}

const Value& EmbeddedStore::Delivery::value() {
    // The Value is made on first request and cached, so snapshot observers never pay for a copy
    // and value observers of one path share one conversion. A null node yields a default Value.
    if (!converted) converted = node ? node->toValue() : Value();
    return *converted;
}

void EmbeddedStore::post(ObservationHandle handle, const Observer& observer, std::shared_ptr<Delivery> delivery) {
    auto channel = observer.channel.lock();
    // An observer whose client is gone gets nothing posted.
    if (!channel) return;
    channel->queue.async([weakStore = weak_from_this(), weakChannel = observer.channel, handle, delivery] {
        auto store = weakStore.lock();
        if (!store) return;
        // Nobody hears of a write before it is saved.
        store->flush();
        // Checked after the flush, so the flush runs even when this client is gone. The handle is
        // looked up again because the observation may have been removed after posting.
        if (weakChannel.expired()) return;
        auto it = store->observers_.find(handle);
        if (it == store->observers_.end()) return;
        // The handler may remove its own observation, so it is held here.
        if (auto onSnapshot = it->second.onSnapshot; onSnapshot && *onSnapshot) {
            (*onSnapshot)(platform::Snapshot(delivery->node));
        } else if (auto onValue = it->second.onValue; onValue && *onValue) {
            (*onValue)(delivery->value());
        }
    });
}

bool EmbeddedStore::flush() {
    // Cleared first, so any write made after this flush posts a new flush block.
    flushPosted_ = false;
    if (pending_.empty()) {
        pendingWrites_ = 0;
        // With nothing pending, the answer is just whether saving is still on.
        return persisting_;
    }
    std::vector<RowChange> batch = std::move(pending_);
    pending_.clear();
    pendingWrites_ = 0;
    if (!persisting_) return false;

    SqliteTransaction transaction(file_->connection());
    // All row changes of the batch go into one transaction. A failure at begin, apply or commit
    // disconnects the store, which keeps the tree in memory.
    if (!transaction.began() || !table_->apply(batch) || !transaction.commit()) {
        disconnect("saving failed: " + file_->connection().lastError());
        return false;
    }
    return true;
}

void EmbeddedStore::disconnect(std::string problem) {
    // The saved state no longer follows the tree, so nothing more is saved: the reader keeps
    // working in memory and every connection observer hears "false".
    persisting_ = false;
    problem_ = std::move(problem);
    // Unsaved rows are discarded, since nothing will be saved any more.
    pending_.clear();
    pendingWrites_ = 0;
    // One shared Delivery holding false goes to every connection observer.
    auto value = std::make_shared<Delivery>(tree::Node::makeScalar(false));
    for (const auto& [handle, observer] : observers_)
        if (observer.connection) post(handle, observer, value);
}

ObservationHandle EmbeddedStore::refuse(const std::shared_ptr<DeliveryChannel>& channel, const std::string& path,
                                        platform::CancelHandler onCancel) {
    // A refused observation still gets a real handle and a map entry, like any other observation.
    // It is not added to index_, so writes never reach it.
    const ObservationHandle handle = nextHandle_++;
    Observer& observer = observers_[handle];
    observer.channel = channel;
    observer.owner = channel.get();
    observer.path = path;
    observer.onCancel = std::make_shared<platform::CancelHandler>(std::move(onCancel));
    // The cancel arrives asynchronously on the client's queue, like every other answer. The entry
    // is erased before the handler runs, so a cancelled observation makes no further calls.
    channel->queue.async([weakStore = weak_from_this(), weakChannel = std::weak_ptr(channel), handle, path] {
        auto store = weakStore.lock();
        if (!store || weakChannel.expired()) return;
        auto it = store->observers_.find(handle);
        if (it == store->observers_.end()) return;
        auto onCancel = it->second.onCancel;
        store->observers_.erase(it);
        if (onCancel && *onCancel) (*onCancel)({invalidPath(path)});
    });
    return handle;
}

ObservationHandle EmbeddedStore::addObserver(const std::shared_ptr<DeliveryChannel>& channel, tree::Path segments,
                                             Observer observer) {
    const ObservationHandle handle = nextHandle_++;
    observer.channel = channel;
    observer.owner = channel.get();
    observer.path = tree::joinPath(segments);
    observer.segments = std::move(segments);
    // From here on the stored copy is used, since observer has been moved from.
    const Observer& added = observers_[handle] = std::move(observer);
    index_.add(handle, added.path);
    // Every new observation is posted the current node at once, so its first call carries the
    // present state.
    post(handle, added, std::make_shared<Delivery>(tree_.nodeAt(added.segments)));
    return handle;
}

ObservationHandle EmbeddedStore::observe(const std::shared_ptr<DeliveryChannel>& channel, const std::string& path,
                                         platform::ValueHandler onValue, platform::CancelHandler onCancel) {
    auto segments = tree::parsePath(path);
    if (!segments) return refuse(channel, path, std::move(onCancel));
    Observer observer;
    observer.onValue = std::make_shared<platform::ValueHandler>(std::move(onValue));
    observer.onCancel = std::make_shared<platform::CancelHandler>(std::move(onCancel));
    return addObserver(channel, std::move(*segments), std::move(observer));
}

ObservationHandle EmbeddedStore::observeSnapshot(const std::shared_ptr<DeliveryChannel>& channel,
                                                 const std::string& path, platform::SnapshotHandler onSnapshot,
                                                 platform::CancelHandler onCancel) {
    auto segments = tree::parsePath(path);
    if (!segments) return refuse(channel, path, std::move(onCancel));
    Observer observer;
    observer.onSnapshot = std::make_shared<platform::SnapshotHandler>(std::move(onSnapshot));
    observer.onCancel = std::make_shared<platform::CancelHandler>(std::move(onCancel));
    return addObserver(channel, std::move(*segments), std::move(observer));
}

void EmbeddedStore::readOnce(const std::shared_ptr<DeliveryChannel>& channel, const std::string& path,
                             platform::ValueHandler onValue, platform::CancelHandler onCancel) {
    auto segments = tree::parsePath(path);
    if (!segments) {
        refuse(channel, path, std::move(onCancel));
        return;
    }
    // The node is kept as it is now; its plain value is made when the answer is delivered.
    channel->queue.async([weakStore = weak_from_this(), weakChannel = std::weak_ptr(channel),
                          node = tree_.nodeAt(*segments), onValue = std::move(onValue)] {
        auto store = weakStore.lock();
        if (!store) return;
        store->flush();
        if (!weakChannel.expired() && onValue) onValue(node ? node->toValue() : Value());
    });
}

void EmbeddedStore::readNewestChild(const std::shared_ptr<DeliveryChannel>& channel, const std::string& path,
                                    std::function<void(const platform::NewestChild&)> onValue) {
    auto segments = tree::parsePath(path);
    // An unparsable path is not refused here: it answers an empty NewestChild instead of a cancel.
    platform::NewestChild newest = segments ? tree_.newestChild(*segments) : platform::NewestChild{};
    channel->queue.async([weakStore = weak_from_this(), weakChannel = std::weak_ptr(channel),
                          newest = std::move(newest), onValue = std::move(onValue)] {
        auto store = weakStore.lock();
        if (!store) return;
        store->flush();
        if (!weakChannel.expired() && onValue) onValue(newest);
    });
}

ObservationHandle EmbeddedStore::observeConnection(const std::shared_ptr<DeliveryChannel>& channel,
                                                   platform::ValueHandler onValue) {
    // Connection observers have no path and no index_ entry. After this first delivery of the
    // current state, only disconnect posts to them.
    const ObservationHandle handle = nextHandle_++;
    Observer& observer = observers_[handle];
    observer.channel = channel;
    observer.owner = channel.get();
    observer.onValue = std::make_shared<platform::ValueHandler>(std::move(onValue));
    observer.connection = true;
    post(handle, observer, std::make_shared<Delivery>(tree::Node::makeScalar(persisting_)));
    return handle;
}

void EmbeddedStore::removeObserver(const DeliveryChannel& channel, ObservationHandle handle) {
    auto it = observers_.find(handle);
    // The owner check keeps one client from removing another client's observation by handle;
    // unknown handles are ignored.
    if (it == observers_.end() || it->second.owner != &channel) return;
    index_.remove(handle);
    observers_.erase(it);
}

void EmbeddedStore::removeObservers(const DeliveryChannel& channel) {
    // erase returns the next iterator, so entries can be removed while walking the map.
    for (auto it = observers_.begin(); it != observers_.end();) {
        if (it->second.owner == &channel) {
            index_.remove(it->first);
            it = observers_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace services::embedded
