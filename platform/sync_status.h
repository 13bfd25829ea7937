#pragma once
// Where the reader's changes are kept and whether they have arrived there, for whatever says
// so: the profile screen's status line, the offline strips' explanations, the notice of a
// change the server refused, the question before quitting with changes waiting. The services
// configured at launch provide it beside their database client (registerSyncStatus), and
// whoever holds the client finds it there (syncStatusOf); deliveries come through the main
// queue, never inside the calling function, like the database's.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/database.h"

namespace platform {

enum class SyncState {
    local,          // the store on this computer: every change is saved as it is made
    memory,         // nothing is kept: the changes are lost when the application ends
    signedOut,      // a sync server, nobody signed in: changes stay on this device
    saved,          // a sync server, connected, nothing waiting
    saving,         // a sync server, connected, changes on their way
    offline,        // a sync server that cannot be used now (see OfflineReason)
    endedByServer,  // the server ended the session: the reader must sign in again
};

enum class OfflineReason {
    none,
    noNetwork,            // the server cannot be reached
    serverLacksDatabase,  // the server answers but cannot reach its database
    sessionRefused,       // the server refused the session
    badAddress,           // the configured address cannot be used
    serverTooNew,         // the server speaks a protocol this program does not know
};

struct SyncStatus {
    SyncState state = SyncState::local;
    OfflineReason reason = OfflineReason::none;
    std::string host;                 // the server's host; "" for the store on this computer
    std::size_t waiting = 0;          // writes queued for the server
    // The nodes those writes change, each cut to its first three keys ("users/<uid>/highlights"),
    // without repeats: what the reader would call the changes waiting.
    std::vector<std::string> waitingPaths;
    std::optional<double> lastSaved;  // seconds since 1970: when all changes were last with the server
    std::string detail;               // the connection's last problem as the client saw it

    bool operator==(const SyncStatus&) const = default;
};

// A change the server will never take, said once to the reader.
struct RefusedChange {
    std::string path;    // the database path that was written
    std::string reason;  // the server's answer
};

class SyncStatusSource {
public:
    virtual ~SyncStatusSource() = default;
    virtual SyncStatus status() const = 0;
    // The status at once, then at every change.
    virtual ObservationHandle observeStatus(std::function<void(const SyncStatus&)> onStatus) = 0;
    // The changes the server refused, each once, together when they came together. Refusals
    // that come while nobody observes wait for the first observer.
    virtual ObservationHandle observeRefusals(std::function<void(const std::vector<RefusedChange>&)> onRefused) = 0;
    virtual void removeObserver(ObservationHandle handle) = 0;
};

// The status of the services behind `database`, or null when they give none. `source` must be
// unregistered (null) before either goes.
void registerSyncStatus(const Database* database, SyncStatusSource* source);
SyncStatusSource* syncStatusOf(const Database* database);

}  // namespace platform
