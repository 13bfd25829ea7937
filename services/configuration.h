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

#include "platform/auth.h"
#include "platform/database.h"
#include "platform/device.h"
#include "platform/main_queue.h"

namespace services {

struct ServiceConfiguration {
    std::string kind = "embedded";
    std::string dataDirectory;     // empty: defaultDataDirectory()
    bool synchronousFull = false;  // also survive power loss, at one fsync per commit
    std::string url;               // kind "server": wss://host[:port][/path], ws:// for this computer only
    std::string certificateAuthorityFile;  // kind "server": a private CA trusted besides the system's
};

// A configuration and, when the text could not be used as it was, what was wrong with it.
// Unreadable text or a key of the wrong type yields the defaults for that key.
struct ConfigurationReading {
    ServiceConfiguration configuration;
    std::string problem;  // empty when everything was understood
};

ConfigurationReading parseServiceConfiguration(std::string_view json);
ConfigurationReading readServiceConfiguration(const std::string& filePath);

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
    bool connected = false;
    std::string problem;  // why not connected
};

// The two clients of one device. Devices of one process configured with the same data
// directory share one store and one account service. A kind this build does not have, or a
// data directory that cannot be opened, gives clients that work in memory only: the database
// reports itself disconnected and accounts answer the internal error.
ServiceClients makeServiceClients(const ServiceConfiguration& configuration, platform::MainQueue& mainQueue,
                                  platform::Clock& clock, platform::UserDefaults& userDefaults);

}  // namespace services
