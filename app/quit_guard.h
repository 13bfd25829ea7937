#pragma once
// Leaving with changes that have not reached the sync server yet: the window asks first, saying
// how many wait and that they will be sent at the next start (the queue is kept on disk).
// Nothing asks when nothing waits.
#include <functional>

#include "platform/environment.h"
#include "platform/window.h"

namespace app {

// Asked before `window` closes: true lets it close now; false means that the question is on
// screen, and its "Quit" runs `close`.
using CloseGuard = std::function<bool(std::function<void()> close)>;
CloseGuard changesWaitingGuard(platform::Environment& env, platform::Window& window);

}  // namespace app
