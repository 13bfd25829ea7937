#pragma once
// The desktop application's command line, read after the toolkit has taken its own options:
//   lectio [--server URL] [--data-dir DIR] [--reset LINK | LINK]
// --server points this run at a sync server (wss://host[:port][/path]; ws:// only for this
// computer) instead of the configured services; --data-dir keeps this run's data (the embedded
// store, or the server's cache and queued writes) in DIR; --reset LINK (or LINK alone, as the
// desktop passes a followed lectio:// link) opens the link of a password-reset mail.
#include <optional>
#include <string>
#include <vector>

#include "platform/device.h"
#include "platform/value.h"

namespace app {

struct CommandLine {
    std::optional<std::string> serverUrl;
    std::optional<std::string> dataDirectory;
    std::optional<std::string> link;
    bool help = false;
    std::string error;  // a usage error, shown with the usage text
};

CommandLine parseCommandLine(const std::vector<std::string>& arguments);  // without the program name

// The configuration this run uses: the reader's own file (services::userConfigurationPath())
// when it exists and is a JSON object, else the one shipped with the application; then the
// command line's choices on top.
platform::Value chooseServiceConfiguration(const CommandLine& commandLine, const platform::Resources& resources);

}  // namespace app
