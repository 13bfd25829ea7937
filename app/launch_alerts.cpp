/*
 * Keeps at most one pending launch alert per environment in a process-wide map keyed by the
 * environment's address, and builds the two alerts a launch can leave. The delegate sets or clears
 * an entry. The root screen takes it once, which removes it, so each alert is handed out a single
 * time.
 */
#include "app/launch_alerts.h"

#include <map>

#include "app/app_delegate.h"

namespace app {

namespace {
std::map<const platform::Environment*, platform::AlertController>& launchAlerts() {
    static std::map<const platform::Environment*, platform::AlertController> alerts;
    return alerts;
}
}  // namespace

void setLaunchAlert(const platform::Environment& env, std::optional<platform::AlertController> alert) {
    // A second alert for the same environment replaces the first.
    if (alert) launchAlerts()[&env] = std::move(*alert);
    else launchAlerts().erase(&env);
}

std::optional<platform::AlertController> takeLaunchAlert(const platform::Environment& env) {
    auto it = launchAlerts().find(&env);
    if (it == launchAlerts().end()) return std::nullopt;
    platform::AlertController alert = std::move(it->second);
    launchAlerts().erase(it);
    return alert;
}

bool hasLaunchAlert(const platform::Environment& env) { return launchAlerts().count(&env) > 0; }

platform::AlertController configurationAlert(const std::string& source,
                                             const std::vector<services::ConfigurationProblem>& problems,
                                             std::function<void()> useThisComputerOnly, std::function<void()> quit) {
    platform::AlertController alert;
    alert.title = "The services configuration cannot be used";
    alert.message = source + ":";
    // The source line is followed by one line per problem, then the choice offered.
    for (const auto& problem : problems) alert.message += "\n" + problem.text();
    alert.message += "\n\nLectio can keep your data on this computer only for now, or quit so that you can mend it.";
    alert.actions.push_back({kUseThisComputerOnly, platform::AlertActionStyle::defaultStyle, std::move(useThisComputerOnly)});
    alert.actions.push_back({kQuit, platform::AlertActionStyle::cancel, std::move(quit)});
    return alert;
}

platform::AlertController inMemoryAlert(const std::string& problem, bool canContinue, std::function<void()> quit) {
    platform::AlertController alert;
    alert.title = "Your changes cannot be kept";
    alert.message = "Lectio cannot use its data on this computer: " + problem + ".";
    if (canContinue) {
        alert.message += "\n\nWhat you change now is lost when Lectio quits.";
        // Continue has no handler of its own; only Quit runs an action.
        alert.actions.push_back({kContinueWithoutSaving, platform::AlertActionStyle::defaultStyle, {}});
    }
    // Quit is added in both cases, always last and with the cancel style.
    alert.actions.push_back({kQuit, platform::AlertActionStyle::cancel, std::move(quit)});
    return alert;
}

}  // namespace app
