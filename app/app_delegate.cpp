/*
 * Reads the services configuration, checks it, and either connects the hosted clients into the
 * environment or leaves a launch alert for the root screen. application() does the work once per
 * delegate: it takes the configuration given at construction, else the shipped resource, fills the
 * link base addresses, then gathers problems from the source or from parsing it. With problems,
 * the chosen configuration is kept so that "Use This Computer Only" can reuse its data directory.
 * connect() publishes the database, auth and sync status into env_, and the destructor clears them
 * again.
 */
#include "app/app_delegate.h"

#include <fstream>

#include "app/hosted_services.h"
#include "app/launch_alerts.h"
#include "platform/window.h"

namespace app {

platform::Value loadServiceConfiguration(const platform::Resources& resources) {
    platform::Value fallback = {{"kind", "embedded"}, {"dataDirectory", ""}};
    auto path = resources.pathForResource("services", "json");
    if (!path) return fallback;
    std::ifstream in(*path);
    // Parsing runs without exceptions, so text that is not JSON gives a value that is not an
    // object, and the embedded fallback is returned.
    platform::Value config = platform::Value::parse(in, nullptr, false);
    return config.is_object() ? config : fallback;
}

platform::LinkBaseAddresses linkBaseAddresses(const platform::Value& configuration) {
    auto text = [&configuration](const char* key) -> std::string {
        if (!configuration.is_object()) return {};
        auto it = configuration.find(key);
        // A key that is missing or is not a string gives "", so {"audioBaseAddress": 5} yields an
        // empty audio address.
        return it != configuration.end() && it->is_string() ? it->get<std::string>() : std::string{};
    };
    return {text("audioBaseAddress"), text("versionsBaseAddress")};
}

AppDelegate::AppDelegate(platform::Environment& env, std::optional<platform::Value> configuration) : env_(env) {
    // A configuration passed here carries no problems of its own; application() still parses it
    // for them.
    if (configuration) configuration_ = ChosenConfiguration{std::move(*configuration), "the services configuration", {}};
}

AppDelegate::AppDelegate(platform::Environment& env, ChosenConfiguration configuration)
    : env_(env), configuration_(std::move(configuration)) {}

AppDelegate::~AppDelegate() {
    // Screens must not outlive the clients they hold.
    if (window) window->removeAllScreens();
    // Drops any alert still waiting for env_, since its actions capture this delegate.
    setLaunchAlert(env_, std::nullopt);
    if (services_) {
        platform::registerSyncStatus(env_.database, nullptr);
        // Only a delegate that connected clears these, so the environment keeps no pointers into
        // the freed services.
        env_.database = nullptr;
        env_.auth = nullptr;
    }
}

bool AppDelegate::application(const platform::Value&) {
    if (configurations_ > 0) return true;  // configured once per run
    ++configurations_;
    ChosenConfiguration chosen = configuration_.value_or(ChosenConfiguration{
        loadServiceConfiguration(env_.resources),
        env_.resources.pathForResource("services", "json").value_or("the services configuration"),
        {}});
    env_.linkBaseAddresses = linkBaseAddresses(chosen.services);
    std::vector<services::ConfigurationProblem> problems = chosen.problems;
    // Problems found reading the source, such as its syntax, take precedence; only when there are
    // none is the object checked, through its re-serialized text.
    if (problems.empty()) problems = services::parseServiceConfiguration(chosen.services.dump()).problems;
    if (!problems.empty()) {
        setLaunchAlert(env_, configurationAlert(chosen.source, problems, [this] { useThisComputerOnly(); },
                                                [this] { quit(); }));
        // Kept so that useThisComputerOnly can take its dataDirectory.
        configuration_ = std::move(chosen);
        return true;
    }
    connect(chosen.services);
    return true;
}

void AppDelegate::connect(const platform::Value& configuration) {
    services_ = connectHostedServices(configuration, env_);
    // A null result means a client was missing; env_ is left as it was and no alert is set here.
    if (!services_) return;
    env_.database = &services_->database();
    env_.auth = &services_->auth();
    platform::registerSyncStatus(env_.database, &services_->syncStatus());
    if (services_->inMemory()) {
        // Accounts of a store in memory cannot be used at all; a server's client still works.
        const bool canContinue = configuration.is_object() && configuration.value("kind", "") == "server";
        setLaunchAlert(env_, inMemoryAlert(services_->problem(), canContinue, [this] { quit(); }));
    }
}

void AppDelegate::useThisComputerOnly() {
    platform::Value embedded = {{"kind", "embedded"}, {"dataDirectory", ""}};
    // The data directory the configuration names, when it names one that can be used.
    if (configuration_ && configuration_->services.is_object()) {
        auto named = configuration_->services.find("dataDirectory");
        // Only a string is copied; any other value keeps the empty directory, which means the
        // user's data directory.
        if (named != configuration_->services.end() && named->is_string()) embedded["dataDirectory"] = *named;
    }
    connect(embedded);
}

void AppDelegate::quit() {
    if (quitApplication) quitApplication();
}

}  // namespace app
