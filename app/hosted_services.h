#pragma once
// Connects the two hosted services for one device from the services configuration.
#include <memory>
#include <string>

#include "platform/environment.h"
#include "platform/sync_status.h"
#include "platform/value.h"

namespace app {

struct HostedServices {
    virtual ~HostedServices() = default;
    virtual platform::Database& database() = 0;
    virtual platform::Auth& auth() = 0;
    virtual platform::SyncStatusSource& syncStatus() = 0;
    // Nothing the reader does is kept after this run; problem() says why.
    virtual bool inMemory() const = 0;
    virtual const std::string& problem() const = 0;
};

// {"kind": "embedded", "dataDirectory": "..."}; an empty or missing directory means the user's
// data directory. Devices of one process that name the same directory share one store.
std::unique_ptr<HostedServices> connectHostedServices(const platform::Value& configuration, platform::Environment& env);

// The data directory that a configuration names: its "dataDirectory", or the user's data
// directory when that is empty.
std::string dataDirectoryFor(const platform::Value& configuration);

}  // namespace app
