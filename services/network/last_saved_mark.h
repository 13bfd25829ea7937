#pragma once
// When every change of this device was last known to be on the server, kept in a small file
// beside the device's cache so that "last saved 10:42" survives a restart that begins offline.
// Written at most once a minute (the status shows minutes), by replacing the file whole.
#include <optional>
#include <string>

namespace services::network {

class LastSavedMark {
public:
    explicit LastSavedMark(std::string path) : path_(std::move(path)) {}

    // The stored moment (seconds since 1970), or none when there is no file or it is damaged.
    std::optional<double> load();
    // Stores `moment` when it falls in another minute than the one stored.
    void store(double moment);

private:
    std::string path_;
    std::optional<double> stored_;
};

}  // namespace services::network
