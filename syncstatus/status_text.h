#pragma once
// The texts that tell the reader where the changes go, from a platform::SyncStatus.
#include <functional>
#include <string>
#include <vector>

#include "platform/alert.h"
#include "platform/sync_status.h"

namespace syncstatus {

// "10:42": the local time of day of `secondsSince1970`.
std::string clockTime(double secondsSince1970);

// The profile screen's status line: "All changes saved on sync.example.org",
// "Offline · 3 changes waiting · last saved 10:42", "Signed out by the server: sign in again",
// "Saved on this computer"...
std::string statusLineText(const platform::SyncStatus& status,
                           const std::function<std::string(double)>& timeOfDay = clockTime);

// Why the offline strip shows, short enough for a tooltip; also the strip's accessible name.
// Empty while the status gives no reason to be offline.
std::string offlineExplanation(const platform::SyncStatus& status);

// "3 changes", "1 change".
std::string changesCount(std::size_t n);

// What a database path is to the reader: "your highlights", "your reading history"...
std::string describeChange(const std::string& path);

// The changes waiting as the reader counts them: one for the place (with the history, the
// selection and the screen shown, which a move changes together), one for the highlights, one
// for the settings, one for the profile; at least one while any write waits.
std::size_t changesWaiting(const platform::SyncStatus& status);

// The alert that says, once, which changes the server would not save and why.
platform::AlertController refusalAlert(const std::vector<platform::RefusedChange>& refused, const std::string& host);

// The question before quitting with `waiting` changes not yet on `host`: "Quit" or "Cancel".
platform::AlertController quitWithChangesWaitingAlert(std::size_t waiting, const std::string& host,
                                                      std::function<void()> quit);

inline constexpr const char* kNotSavedTitle = "Not saved";
inline constexpr const char* kChangesWaitingTitle = "Changes waiting";

}  // namespace syncstatus
