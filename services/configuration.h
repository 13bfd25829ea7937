#pragma once
// How the application reaches its database and authentication services, read once at launch
// from the services' configuration, e.g.
//   {"kind": "embedded", "dataDirectory": ""}            the store in this computer (the default)
//   {"kind": "server", "url": "wss://sync.example.org"}  a sync server (lectio-server)
// An empty data directory means the user's data directory ($XDG_DATA_HOME/lectio, or
// ~/.local/share/lectio); with a server it holds the device's cache and queued writes.
// docs/DATABASE.md lists the keys and where the application looks for the configuration.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/auth.h"
#include "platform/database.h"
#include "platform/device.h"
#include "platform/main_queue.h"
#include "platform/sync_status.h"

namespace services {

struct ServiceConfiguration {
    std::string kind = "embedded";
    std::string dataDirectory;     // empty: defaultDataDirectory()
    bool synchronousFull = false;  // also survive power loss, at one fsync per commit
    std::string url;               // kind "server": wss://host[:port][/path], ws:// for this computer only
    std::string certificateAuthorityFile;  // kind "server": a private CA trusted besides the system's
};

// One thing wrong with a configuration: where (a line of the text, or a key) and why.
struct ConfigurationProblem {
    std::string where;   // "line 3, column 5" or "\"url\""
    std::string reason;

    std::string text() const { return where + ": " + reason; }
    bool operator==(const ConfigurationProblem&) const = default;
};

// A configuration and, when it cannot be used as it is, what is wrong with it. Unreadable text
// or a key of the wrong type yields the defaults for that key. Checked besides the types: the
// kind is one this build has; a server's url is there, is a usable address and carries no user
// name; a server's certificateAuthorityFile can be read.
struct ConfigurationReading {
    ServiceConfiguration configuration;
    std::vector<ConfigurationProblem> problems;
    std::string problem;  // the problems in one line; empty when everything was understood
};

ConfigurationReading parseServiceConfiguration(std::string_view json);
ConfigurationReading readServiceConfiguration(const std::string& filePath);

// Why `directory` cannot hold the application's data ("" when it can): it is not a directory,
// cannot be created, or cannot be written.
std::string dataDirectoryProblem(const std::string& directory);

// $XDG_DATA_HOME/lectio when XDG_DATA_HOME is an absolute path, else $HOME/.local/share/lectio;
// "" when neither can be found.
std::string defaultDataDirectory();

// The reader's own configuration file, which takes the place of the one shipped with the
// application: $XDG_CONFIG_HOME/lectio/services.json when XDG_CONFIG_HOME is an absolute path,
// else $HOME/.config/lectio/services.json; "" when neither can be found.
std::string userConfigurationPath();

struct ServiceClients {
    std::unique_ptr<platform::Database> database;
    std::unique_ptr<platform::Auth> auth;
    std::unique_ptr<platform::SyncStatusSource> status;  // where the changes go, for the reader
    bool connected = false;
    bool inMemory = false;  // nothing is kept after the run
    std::string problem;  // why not connected, or why nothing is kept
};

// The two clients of one device. Devices of one process configured with the same data
// directory share one store and one account service. A kind this build does not have, or a
// data directory that cannot be opened, gives clients that work in memory only: the database
// reports itself disconnected and accounts answer the internal error.
ServiceClients makeServiceClients(const ServiceConfiguration& configuration, platform::MainQueue& mainQueue,
                                  platform::Clock& clock, platform::UserDefaults& userDefaults);

}  // namespace services
