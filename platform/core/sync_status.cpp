/*
 * A process-wide map from a database to the object that reports its sync status. Registering a
 * null source removes the entry, a null database is ignored, and looking up an unregistered
 * database returns null.
 */
#include "platform/sync_status.h"

#include <map>

namespace platform {

namespace {
// Main thread only, as the clients themselves.
std::map<const Database*, SyncStatusSource*>& registry() {
    static std::map<const Database*, SyncStatusSource*> sources;
    return sources;
}
}  // namespace

void registerSyncStatus(const Database* database, SyncStatusSource* source) {
    if (!database) return;
    if (source) registry()[database] = source;
    else registry().erase(database);
}

SyncStatusSource* syncStatusOf(const Database* database) {
    auto it = registry().find(database);
    return it == registry().end() ? nullptr : it->second;
}

}  // namespace platform
