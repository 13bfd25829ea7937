#include "app/link_opener.h"

#include "password_reset/reset_password_sheet.h"
#include "platform/window.h"
#include "services/password_reset.h"

namespace app {

namespace {

constexpr double kRetrySeconds = 0.05;
constexpr int kTries = 200;  // ten seconds for the root screen's first read

}  // namespace

void LinkOpener::open(const std::string& link) { openWhenReady(link, kTries); }

void LinkOpener::openWhenReady(std::string link, int triesLeft) {
    platform::Window* window = env_.window;
    platform::Screen* top = window ? window->topScreen() : nullptr;
    if (!top) return;
    // The root screen routes on appearing, at once or after reading the record; a sheet
    // presented before that would stand in its way.
    if (top == window->rootScreen() && triesLeft > 0) {
        env_.mainQueue.asyncAfter(kRetrySeconds, [this, alive = std::weak_ptr<int>(alive_), link, triesLeft] {
            if (!alive.expired()) openWhenReady(link, triesLeft - 1);
        });
        return;
    }
    const auto code = services::password_reset::codeOfResetLink(link);
    if (!code || link.rfind("lectio:", 0) != 0) {
        top->presentAlert(platform::okAlert("!", kUnknownLink), true);
        return;
    }
    if (auto* sheet = dynamic_cast<password_reset::ResetPasswordSheet*>(top)) {
        sheet->useCode(*code);
        return;
    }
    top->present(std::make_unique<password_reset::ResetPasswordSheet>(env_, *code), true);
}

}  // namespace app
