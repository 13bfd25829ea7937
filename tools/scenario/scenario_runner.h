#pragma once
// Runs a plain-text script of user actions against the whole application on the headless
// backend and prints the resulting state. The language is described in docs/SCENARIOS.md.
#include <iosfwd>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/headless/headless_device.h"

namespace services::network {
class NetworkDatabaseClient;
}

namespace scenario {

class Runner {
public:
    // `dataDirectory`: where the embedded services keep their store for this run. With
    // `serverUrl` the devices use that sync server instead, each with its own cache in a
    // directory of `dataDirectory` named after the device (any address is taken as given);
    // `certificateAuthorityFile` is a private CA they trust for a wss:// server besides the
    // system's store. With `servicesFile` each device reads that services configuration as the
    // desktop application reads the reader's own (its data directory still `dataDirectory`'s).
    Runner(std::ostream& out, std::string dataDirectory, std::string serverUrl = {},
           std::string certificateAuthorityFile = {}, std::string servicesFile = {});
    ~Runner();

    // Runs one script; returns false (after printing the error with its line number) when a
    // line cannot be carried out.
    bool run(std::istream& script);
    bool runLine(const std::string& line);

private:
    struct SimulatedDevice;
    SimulatedDevice& current();
    void startDevice(const std::string& name);
    void settleBeforeAiming();
    // Runs the main queue, waiting in real time (network answers), until `done` or `seconds` pass.
    bool waitUntil(const std::function<bool()>& done, double seconds);
    bool isSettled();
    // The current device's database client when it is the sync server's, else null.
    services::network::NetworkDatabaseClient* networkDatabase();
    std::string printed(const std::vector<std::string>& what);
    bool resolvePoint(const std::vector<std::string>& words, std::size_t& i, platform::Point& p, std::string& error);
    void print(const std::vector<std::string>& what);
    void printView(const std::string& name);
    void printViews();
    // Gives the named text field of the top screen the focus, as a tap on it does.
    bool focusField(const std::string& name, std::string& error);
    void printRows(const std::string& tableName);

    std::ostream* out_;  // where printing goes
    std::string dataDirectory_;
    std::string serverUrl_;
    std::string certificateAuthorityFile_;
    std::string servicesFile_;
    platform::headless::World world_;
    std::map<std::string, std::unique_ptr<SimulatedDevice>> devices_;
    SimulatedDevice* current_ = nullptr;
    platform::Size screenSize_{390, 844};
    int lineNumber_ = 0;
};

}  // namespace scenario
