#pragma once
// The database client's connection state as a screen follows it: one continuous observation
// per screen, started by the first call and removed with the screen, so its handler never
// outlives the screen that it updates.
#include <functional>

#include "platform/database.h"

namespace userdata {

class ConnectionState {
public:
    ConnectionState() = default;
    ConnectionState(const ConnectionState&) = delete;
    ConnectionState& operator=(const ConnectionState&) = delete;
    ~ConnectionState() { stop(); }

    // `onChange(online)` runs at every delivery: true only for the boolean true. Later calls
    // while the observation runs do nothing, since each would set the same flag from the
    // same value.
    void follow(platform::Database* database, std::function<void(bool online)> onChange) {
        if (handle_ || !database) return;
        database_ = database;
        handle_ = database->observeConnectionState([onChange = std::move(onChange)](const platform::Value& value) {
            onChange(value.is_boolean() && value.get<bool>());
        });
    }

    void stop() {
        if (handle_ && database_) database_->removeObserver(handle_);
        handle_ = 0;
    }

private:
    platform::Database* database_ = nullptr;
    platform::ObservationHandle handle_ = 0;
};

}  // namespace userdata
