/*
 * Wraps the clients made from a services configuration behind HostedServices, whose accessors
 * dereference them unchecked. connectHostedServices therefore returns null unless all three
 * clients exist.
 */
#include "app/hosted_services.h"

#include "services/configuration.h"

namespace app {

namespace {

class ConfiguredServices final : public HostedServices {
public:
    explicit ConfiguredServices(services::ServiceClients clients) : clients_(std::move(clients)) {}
    platform::Database& database() override { return *clients_.database; }
    platform::Auth& auth() override { return *clients_.auth; }
    platform::SyncStatusSource& syncStatus() override { return *clients_.status; }
    bool inMemory() const override { return clients_.inMemory; }
    const std::string& problem() const override { return clients_.problem; }

private:
    services::ServiceClients clients_;
};

}  // namespace

std::unique_ptr<HostedServices> connectHostedServices(const platform::Value& configuration, platform::Environment& env) {
    // The configuration goes through its text, the same reading that application() uses to look
    // for problems.
    auto reading = services::parseServiceConfiguration(configuration.dump());
    auto clients = services::makeServiceClients(reading.configuration, env.mainQueue, env.clock, env.userDefaults);
    if (!clients.database || !clients.auth || !clients.status) return nullptr;
    return std::make_unique<ConfiguredServices>(std::move(clients));
}

std::string dataDirectoryFor(const platform::Value& configuration) {
    auto reading = services::parseServiceConfiguration(configuration.dump());
    const std::string& named = reading.configuration.dataDirectory;
    // An empty or missing dataDirectory gives services::defaultDataDirectory().
    return named.empty() ? services::defaultDataDirectory() : named;
}

}  // namespace app
