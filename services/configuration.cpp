/*
 * Turns the services' JSON configuration into a ServiceConfiguration plus a list of problems,
 * works out the default data and configuration paths from the environment, and builds the
 * database, authentication and status clients for the configured kind. Parsing only records
 * problems and keeps defaults; it never refuses. makeServiceClients always returns usable clients:
 * a server address that cannot be parsed, or an unknown kind, falls back to in-memory embedded
 * services with the reason in `problem`.
 */
#include "services/configuration.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/value.h"
#include "services/embedded/embedded_services.h"
#include "services/network/client_file.h"
#include "services/network/network_clients.h"
#include "services/network/network_status.h"
#include "services/status_feed.h"

namespace services {

namespace {

// "line L, column C" of byte `offset` (counted from 1, as the parser reports it).
std::string positionOf(std::string_view text, std::size_t offset) {
    std::size_t line = 1, column = 1;
    for (std::size_t i = 0; i + 1 < offset && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// The parser's explanation without its own prefix and position.
std::string syntaxReason(const std::string& what) {
    std::string reason = what;
    // Keeps the text from "parse error" on, then drops everything up to its first ": ". Text
    // without "parse error" is kept whole.
    if (auto at = reason.find("parse error"); at != std::string::npos) {
        reason = reason.substr(at);
        if (auto colon = reason.find(": "); colon != std::string::npos) reason = reason.substr(colon + 2);
    }
    return "not valid JSON (" + reason + ")";
}

std::string inQuotes(const std::string& key) { return "\"" + key + "\""; }

}  // namespace

ConfigurationReading parseServiceConfiguration(std::string_view json) {
    ConfigurationReading reading;
    // Each problem goes into the list and is also appended to the one-line summary, joined by ";
    // ".
    auto addProblem = [&reading](std::string where, std::string reason) {
        reading.problems.push_back({std::move(where), std::move(reason)});
        reading.problem += (reading.problem.empty() ? "" : "; ") + reading.problems.back().text();
    };
    platform::Value root;
    try {
        root = platform::Value::parse(json);
    } catch (const platform::Value::parse_error& e) {
        addProblem(positionOf(json, e.byte), syntaxReason(e.what()));
        // When the text cannot be parsed, every key keeps its default value.
        return reading;
    }
    if (!root.is_object()) {
        addProblem("line 1", "the configuration must be one JSON object ({...})");
        return reading;
    }
    ServiceConfiguration& c = reading.configuration;
    // An absent key returns false and records nothing. A key of the wrong type records a problem
    // and also returns false. With a null `out`, only the key's type is checked.
    auto text = [&](const char* key, std::string* out) -> bool {
        auto it = root.find(key);
        if (it == root.end()) return false;
        if (!it->is_string()) {
            addProblem(inQuotes(key), "must be text, not " + std::string(it->type_name()));
            return false;
        }
        if (out) *out = it->get<std::string>();
        return true;
    };
    text("kind", &c.kind);
    text("dataDirectory", &c.dataDirectory);
    if (auto it = root.find("synchronousFull"); it != root.end()) {
        if (it->is_boolean()) c.synchronousFull = it->get<bool>();
        else addProblem(inQuotes("synchronousFull"), "must be true or false, not " + std::string(it->type_name()));
    }
    // True only when "url" is present and is text, even if that text is empty.
    const bool hasUrl = text("url", &c.url);
    text("certificateAuthorityFile", &c.certificateAuthorityFile);
    // The reading screen's links, read by the application shell.
    text("audioBaseAddress", nullptr);
    text("versionsBaseAddress", nullptr);

    if (c.kind == "server") {
        if (c.url.empty()) {
            // An empty url is reported only when the key is absent or is empty text. A url of the
            // wrong type was already reported by `text`, so it is not reported twice.
            if (!root.contains("url") || hasUrl)
                addProblem(inQuotes("url"), std::string(hasUrl ? "is empty" : "is missing") +
                                              ": a server needs its address, such as wss://sync.example.org");
        } else if (auto address = network::parseServerAddress(c.url); !address.address) {
            addProblem(inQuotes("url"), address.problem);
        }
        // Opening a temporary stream is the readability test; an empty path is not checked.
        if (!c.certificateAuthorityFile.empty() && !std::ifstream(c.certificateAuthorityFile))
            addProblem(inQuotes("certificateAuthorityFile"), "cannot read " + c.certificateAuthorityFile);
    } else if (c.kind != "embedded") {
        // A missing "kind" keeps the default "embedded", so only a kind that was written out can
        // reach this.
        addProblem(inQuotes("kind"), "unknown kind " + inQuotes(c.kind) + ": this build has \"embedded\" and \"server\"");
    }
    return reading;
}

ConfigurationReading readServiceConfiguration(const std::string& filePath) {
    std::ifstream in(filePath, std::ios::binary);
    if (!in) {
        ConfigurationReading reading;
        // An unreadable file gives the default configuration, with the path itself as the
        // problem's place.
        reading.problems.push_back({filePath, "cannot be read"});
        reading.problem = reading.problems.back().text();
        return reading;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return parseServiceConfiguration(text.str());
}

std::string dataDirectoryProblem(const std::string& directory) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path path(directory);
    // If the existence check itself fails, it counts as absent, and creating the directory then
    // reports the error.
    if (fs::exists(path, ec) && !fs::is_directory(path, ec)) return directory + " is not a directory";
    if (!fs::exists(path, ec)) {
        fs::create_directories(path, ec);
        if (ec) return "cannot create " + directory + ": " + ec.message();
    }
    // Creating entries needs both write and search permission on the directory.
    if (::access(directory.c_str(), W_OK | X_OK) != 0) return "cannot write in " + directory + ": " + std::strerror(errno);
    return {};
}

std::string defaultDataDirectory() {
    // XDG_DATA_HOME is used only when it is an absolute path; HOME is accepted whenever it is
    // non-empty.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/')
        return (std::filesystem::path(xdg) / "lectio").string();
    if (const char* home = std::getenv("HOME"); home && home[0] != '\0')
        return (std::filesystem::path(home) / ".local" / "share" / "lectio").string();
    return {};
}

std::string userConfigurationPath() {
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/')
        return (std::filesystem::path(xdg) / "lectio" / "services.json").string();
    if (const char* home = std::getenv("HOME"); home && home[0] != '\0')
        return (std::filesystem::path(home) / ".config" / "lectio" / "services.json").string();
    return {};
}

namespace {

ServiceClients serverClients(const ServiceConfiguration& configuration, platform::MainQueue& mainQueue,
                             platform::Clock& clock) {
    auto address = network::parseServerAddress(configuration.url);
    // Returns empty clients; the caller takes the null database to mean the address was unusable.
    if (!address.address) return {};
    network::SyncClient::Options options;
    options.address = *address.address;
    options.dataDirectory = configuration.dataDirectory.empty() ? defaultDataDirectory() : configuration.dataDirectory;
    options.connection.certificateAuthorityFile = configuration.certificateAuthorityFile;
    // With no data directory there is no last-saved file, and NetworkStatus receives an empty
    // path.
    const std::string lastSavedPath =
        options.dataDirectory.empty()
            ? std::string()
            : network::clientFilePath(options.dataDirectory, options.address.host, options.address.port) + ".last-saved";
    auto client = network::SyncClient::create(std::move(options), mainQueue);
    ServiceClients clients;
    clients.database = std::make_unique<network::NetworkDatabaseClient>(client);
    clients.auth = std::make_unique<network::NetworkAuthClient>(client);
    clients.status = std::make_unique<network::NetworkStatus>(client, mainQueue, clock, lastSavedPath);
    // Connecting takes a moment; the clients work from the device's cache meanwhile.
    clients.connected = true;
    clients.problem = client->fileProblem();
    // A problem with the client's file means nothing persists past the run.
    clients.inMemory = !clients.problem.empty();
    return clients;
}

}  // namespace

ServiceClients makeServiceClients(const ServiceConfiguration& configuration, platform::MainQueue& mainQueue,
                                  platform::Clock& clock, platform::UserDefaults& userDefaults) {
    std::shared_ptr<embedded::EmbeddedServices> services;
    std::string problem;
    if (configuration.kind == "server") {
        ServiceClients clients = serverClients(configuration, mainQueue, clock);
        // Only an unusable address leaves `database` null; then the server's problem text is
        // parsed again for the fallback.
        if (clients.database) return clients;
        services = embedded::EmbeddedServices::inMemory();
        problem = network::parseServerAddress(configuration.url).problem;
    } else if (configuration.kind == "embedded") {
        const std::string directory =
            configuration.dataDirectory.empty() ? defaultDataDirectory() : configuration.dataDirectory;
        services = embedded::EmbeddedServices::open({directory, embedded::PasswordHashCost::interactive,
                                                     configuration.synchronousFull});
    } else {
        services = embedded::EmbeddedServices::inMemory();
        problem = "the service kind \"" + configuration.kind + "\" is not available in this build";
    }
    ServiceClients clients;
    clients.database = services->makeDatabaseClient(mainQueue);
    clients.auth = services->makeAuthClient(mainQueue, clock, userDefaults);
    clients.connected = services->isConnected();
    // An explicit problem takes precedence. Otherwise the services' own problem is reported, and
    // only when they are not connected.
    clients.problem = problem.empty() && !clients.connected ? services->problem() : problem;
    clients.inMemory = !clients.connected;
    platform::SyncStatus status;
    // Embedded clients report memory or local state only; a separate status feed is not tied to a
    // network connection.
    status.state = clients.inMemory ? platform::SyncState::memory : platform::SyncState::local;
    clients.status = std::make_unique<StatusFeed>(mainQueue, status);
    return clients;
}

}  // namespace services
