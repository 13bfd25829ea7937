#pragma once
// The application delegate: configures the hosted services once at launch, before any screen
// exists. The lifecycle callbacks do nothing.
//
// A configuration that cannot be used is never passed over in silence: nothing is connected,
// and the root screen asks the reader (app/launch_alerts.h) whether to use the store on this
// computer for this run or to quit. Services that could only be opened in memory
// are said so in the same way.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/environment.h"
#include "platform/value.h"
#include "services/configuration.h"

namespace platform { class Window; }

namespace app {

struct HostedServices;  // the two clients and whatever backs them

// The services configuration of a run and where it came from.
struct ChosenConfiguration {
    platform::Value services;
    std::string source;  // as the reader knows it: a file's path, or the option that gave it
    std::vector<services::ConfigurationProblem> problems;  // found reading the source (its syntax)
};

// The actions of the alert shown when the configuration cannot be used.
inline constexpr const char* kUseThisComputerOnly = "Use This Computer Only";
inline constexpr const char* kQuit = "Quit";
inline constexpr const char* kContinueWithoutSaving = "Continue Without Saving";

class AppDelegate {
public:
    // `configuration` replaces the shipped configuration resource (tests and the scenario
    // driver point the services at a data directory of their own).
    explicit AppDelegate(platform::Environment& env, std::optional<platform::Value> configuration = std::nullopt);
    AppDelegate(platform::Environment& env, ChosenConfiguration configuration);
    ~AppDelegate();

    // Ends the program when the reader chooses "Quit" at launch (the desktop's event loop;
    // the scenario driver notes it).
    std::function<void()> quitApplication;

    platform::Window* window = nullptr;

    // application(_:didFinishLaunchingWithOptions:)
    bool application(const platform::Value& launchOptions = {});
    void applicationWillResignActive() {}
    void applicationDidEnterBackground() {}
    void applicationWillEnterForeground() {}
    void applicationDidBecomeActive() {}
    void applicationWillTerminate() {}

    // How many times the services were configured (once per process run).
    int servicesConfigurationCount() const { return configurations_; }

private:
    // Connects `configuration`, or leaves the launch alert that says why it cannot.
    void connect(const platform::Value& configuration);
    void useThisComputerOnly();
    void quit();

    platform::Environment& env_;
    std::optional<ChosenConfiguration> configuration_;
    std::unique_ptr<HostedServices> services_;
    int configurations_ = 0;
};

// The services configuration shipped with the application (resource "services" / "json"),
// or the built-in default when it is missing or unreadable.
platform::Value loadServiceConfiguration(const platform::Resources& resources);

// The base addresses of the reading screen's links that the configuration names
// ("audioBaseAddress", "versionsBaseAddress"); a missing key or one that is not text stays
// empty, which keeps the built-in address.
platform::LinkBaseAddresses linkBaseAddresses(const platform::Value& configuration);

}  // namespace app
