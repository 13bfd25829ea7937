#pragma once
// The headless backend's file opener: it records the paths instead of opening them, and is
// attached to a device's environment for as long as it lives.
#include <string>
#include <vector>

#include "platform/password_reset.h"

namespace platform::headless {

class RecordingFileOpener final : public FileOpener {
public:
    explicit RecordingFileOpener(const Environment& env) : env_(env) { attachFileOpener(env_, this); }
    ~RecordingFileOpener() override {
        if (fileOpenerOf(env_) == this) attachFileOpener(env_, nullptr);
    }
    RecordingFileOpener(const RecordingFileOpener&) = delete;
    RecordingFileOpener& operator=(const RecordingFileOpener&) = delete;

    void open(const std::string& path) override { openedFiles.push_back(path); }
    std::vector<std::string> openedFiles;

private:
    const Environment& env_;
};

}  // namespace platform::headless
