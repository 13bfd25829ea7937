#pragma once
// Links the app is asked to open: "lectio://reset#CODE", from the mail of the embedded
// services' outbox (the desktop hands it over through the single-instance socket, or
// `lectio --reset LINK` at start). A reset link opens the reset sheet over whatever is shown;
// anything else is answered with an alert.
#include <memory>
#include <string>

#include "platform/environment.h"

namespace app {

inline constexpr const char* kUnknownLink = "Lectio cannot open this link.";

class LinkOpener {
public:
    explicit LinkOpener(platform::Environment& env) : env_(env) {}

    // Opens `link` in the window's top screen; while the root screen has not yet presented its
    // first screen, a moment later (the sheet goes over the profile or reading screen).
    void open(const std::string& link);

private:
    void openWhenReady(std::string link, int triesLeft);

    platform::Environment& env_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace app
