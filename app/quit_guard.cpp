#include "app/quit_guard.h"

#include "syncstatus/status_text.h"

namespace app {

CloseGuard changesWaitingGuard(platform::Environment& env, platform::Window& window) {
    return [&env, &window](std::function<void()> close) {
        platform::SyncStatusSource* source = platform::syncStatusOf(env.database);
        if (!source) return true;
        const platform::SyncStatus status = source->status();
        if (status.waiting == 0) return true;
        // Asked once at a time: a second close while the question is up changes nothing.
        if (const platform::AlertController* shown = window.currentAlert();
            shown && shown->title == syncstatus::kChangesWaitingTitle)
            return false;
        window.presentAlert(
            syncstatus::quitWithChangesWaitingAlert(syncstatus::changesWaiting(status), status.host, std::move(close)));
        return false;
    };
}

}  // namespace app
