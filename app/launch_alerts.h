#pragma once
// The alerts of a launch whose services cannot be used as configured: they say where the
// problem is (the file, the line or key, the reason) and what the reader may do about it.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/alert.h"
#include "platform/environment.h"
#include "services/configuration.h"

namespace app {

// The alert a device's launch leaves for its root screen, which shows it before any other
// screen and routes once the reader has chosen (main thread only).
void setLaunchAlert(const platform::Environment& env, std::optional<platform::AlertController> alert);
std::optional<platform::AlertController> takeLaunchAlert(const platform::Environment& env);
bool hasLaunchAlert(const platform::Environment& env);

// "Use This Computer Only" or "Quit".
platform::AlertController configurationAlert(const std::string& source,
                                             const std::vector<services::ConfigurationProblem>& problems,
                                             std::function<void()> useThisComputerOnly, std::function<void()> quit);

// The services could only be opened in memory. `canContinue`: they work, but keep nothing
// ("Continue Without Saving" besides "Quit"); otherwise only "Quit".
platform::AlertController inMemoryAlert(const std::string& problem, bool canContinue, std::function<void()> quit);

}  // namespace app
