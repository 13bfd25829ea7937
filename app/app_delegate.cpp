#include "app/app_delegate.h"

#include <fstream>

#include "app/hosted_services.h"
#include "platform/window.h"

namespace app {

platform::Value loadServiceConfiguration(const platform::Resources& resources) {
    platform::Value fallback = {{"kind", "embedded"}, {"dataDirectory", ""}};
    auto path = resources.pathForResource("services", "json");
    if (!path) return fallback;
    std::ifstream in(*path);
    platform::Value config = platform::Value::parse(in, nullptr, false);
    return config.is_object() ? config : fallback;
}

platform::LinkBaseAddresses linkBaseAddresses(const platform::Value& configuration) {
    auto text = [&configuration](const char* key) -> std::string {
        if (!configuration.is_object()) return {};
        auto it = configuration.find(key);
        return it != configuration.end() && it->is_string() ? it->get<std::string>() : std::string{};
    };
    return {text("audioBaseAddress"), text("versionsBaseAddress")};
}

AppDelegate::AppDelegate(platform::Environment& env, std::optional<platform::Value> configuration)
    : env_(env), configuration_(std::move(configuration)) {}

AppDelegate::~AppDelegate() {
    // Screens must not outlive the clients they hold.
    if (window) window->removeAllScreens();
    if (services_) {
        env_.database = nullptr;
        env_.auth = nullptr;
    }
}

bool AppDelegate::application(const platform::Value&) {
    if (services_) return true;  // configured once per run
    platform::Value config = configuration_ ? *configuration_ : loadServiceConfiguration(env_.resources);
    services_ = connectHostedServices(config, env_);
    env_.linkBaseAddresses = linkBaseAddresses(config);
    if (services_) {
        env_.database = &services_->database();
        env_.auth = &services_->auth();
    }
    ++configurations_;
    return true;
}

}  // namespace app
