#pragma once
// The desktop application's command line, read after the toolkit has taken its own options:
//   lectio [--server URL] [--data-dir DIR] [--reset LINK | LINK]
//   lectio --check-server URL
// --server points this run at a sync server (wss://host[:port][/path]; ws:// only for this
// computer) instead of the configured services; --data-dir keeps this run's data (the embedded
// store, or the server's cache and queued writes) in DIR; --reset LINK (or LINK alone, as the
// desktop passes a followed lectio:// link) opens the link of a password-reset mail.
// --check-server checks a server and ends. A value that cannot be used is a usage error that
// names the option and the reason.
#include <optional>
#include <string>
#include <vector>

#include "app/app_delegate.h"
#include "platform/device.h"
#include "platform/value.h"

namespace app {

struct CommandLine {
    std::optional<std::string> serverUrl;
    std::optional<std::string> dataDirectory;
    std::optional<std::string> link;
    std::optional<std::string> checkServerUrl;
    bool help = false;
    std::string error;  // a usage error, shown with the usage text
};

// Reads the options; the server addresses are checked, the data directory is not (see below).
CommandLine parseCommandLine(const std::vector<std::string>& arguments);  // without the program name

// Why the data directory of the command line cannot be used ("" when it can or when there is
// none); it is created when missing.
std::string dataDirectoryError(const CommandLine& commandLine);

// A configuration file as it stands: its JSON object, or its problems (with the line where the
// text goes wrong) and a null configuration.
ChosenConfiguration readConfigurationFile(const std::string& path);

// The configuration this run uses: the reader's own file (services::userConfigurationPath())
// when it exists, else the one shipped with the application; then the command line's choices
// on top. A reader's file that is not JSON is reported with the line where it goes wrong.
ChosenConfiguration chooseServiceConfiguration(const CommandLine& commandLine, const platform::Resources& resources);

}  // namespace app
