/*
 * Holds at most one observation of a sync status source, of status or of refused changes, and
 * removes it on stop or destruction; follow and followRefusals share one handle, so whichever runs
 * first blocks the other until stop.
 */
#include "syncstatus/status_observation.h"

#include "syncstatus/status_text.h"

namespace syncstatus {

void StatusObservation::follow(platform::SyncStatusSource* source,
                               std::function<void(const platform::SyncStatus&)> onStatus) {
    if (handle_ || !source) return;
    source_ = source;
    handle_ = source->observeStatus(std::move(onStatus));
}

void StatusObservation::followRefusals(platform::SyncStatusSource* source,
                                       std::function<void(const std::vector<platform::RefusedChange>&)> onRefused) {
    if (handle_ || !source) return;
    source_ = source;
    handle_ = source->observeRefusals(std::move(onRefused));
}

void StatusObservation::stop() {
    if (handle_ && source_) source_->removeObserver(handle_);
    // Cleared even without a source, so a new follow may start.
    handle_ = 0;
}

void explainStrip(platform::View& strip, const platform::SyncStatus& status) {
    strip.accessibilityLabel = offlineExplanation(status);
}

}  // namespace syncstatus
