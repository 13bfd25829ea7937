/*
 * Turns sync status into the words the app shows: the status line, the offline strip's
 * explanation, and the alerts for refused changes and for quitting with changes waiting. Waiting
 * changes are counted by group, so edits to several parts of the reader's place count as one.
 * Refused paths under users/<uid>/ are named by their third part. clockTime gives the hour and
 * minute that a caller may pass to statusLineText as timeOfDay.
 */
#include "syncstatus/status_text.h"

#include <algorithm>
#include <ctime>

namespace syncstatus {

using platform::OfflineReason;
using platform::SyncState;

std::string clockTime(double secondsSince1970) {
    // Fractional seconds are dropped; the local hour and minute fit the eight-byte buffer with its
    // terminator.
    const std::time_t t = static_cast<std::time_t>(secondsSince1970);
    std::tm local{};
    localtime_r(&t, &local);
    char text[8];
    std::strftime(text, sizeof text, "%H:%M", &local);
    return text;
}

std::string changesCount(std::size_t n) { return std::to_string(n) + (n == 1 ? " change" : " changes"); }

namespace {

// An empty host is named "the server".
std::string serverName(const platform::SyncStatus& status) { return status.host.empty() ? "the server" : status.host; }

}  // namespace

std::string statusLineText(const platform::SyncStatus& status, const std::function<std::string(double)>& timeOfDay) {
    switch (status.state) {
        case SyncState::local: return "Saved on this computer";
        case SyncState::memory: return "Not saved: changes are lost when Lectio quits";
        case SyncState::signedOut: return "Sign in to save changes on " + serverName(status);
        case SyncState::saved: return "All changes saved on " + serverName(status);
        case SyncState::saving: return "Saving " + changesCount(changesWaiting(status)) + " on " + serverName(status);
        case SyncState::endedByServer: return "Signed out by the server: sign in again";
        case SyncState::offline: break;
    }
    // The offline line reads, for example, "Offline · 2 changes waiting · last saved 14:05", each
    // added part only when present.
    std::string line = status.reason == OfflineReason::serverTooNew ? "This server needs a newer Lectio" : "Offline";
    if (status.waiting) line += " · " + changesCount(changesWaiting(status)) + " waiting";
    if (status.lastSaved) line += " · last saved " + timeOfDay(*status.lastSaved);
    return line;
}

std::string offlineExplanation(const platform::SyncStatus& status) {
    switch (status.state) {
        case SyncState::local:
        case SyncState::saved:
        // States needing no explanation give an empty string; a signed-out state does too unless a
        // reason is set.
        case SyncState::saving: return {};
        case SyncState::memory: return "Not saved: this computer's store could not be opened";
        case SyncState::endedByServer: return "Offline: the server ended the session; sign in again";
        case SyncState::signedOut:
            if (status.reason == OfflineReason::none) return {};
            break;
        case SyncState::offline: break;
    }
    switch (status.reason) {
        case OfflineReason::serverLacksDatabase: return "Offline: " + serverName(status) + " cannot reach its database";
        case OfflineReason::sessionRefused: return "Offline: the server refused the session; sign in again";
        case OfflineReason::badAddress: return "Offline: the server address cannot be used";
        case OfflineReason::serverTooNew: return "Offline: this server needs a newer Lectio";
        case OfflineReason::noNetwork:
        case OfflineReason::none: break;
    }
    // Any reason not handled above, including none for the offline state, gives the plain
    // no-connection line.
    return "Offline: no connection to " + serverName(status);
}

std::string describeChange(const std::string& path) {
    // users/<uid>/<key>/...
    std::vector<std::string> parts;
    // Splits at every slash, keeping empty parts; the <= runs once past the last slash, so
    // "users/u1/" gives an empty third part.
    for (std::size_t start = 0; start <= path.size();) {
        const std::size_t slash = std::min(path.find('/', start), path.size());
        parts.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    // "users/u1/highlights/3" gives "your highlights", "users/u1" gives "your whole record", and a
    // path outside users/ is named whole.
    if (parts.size() < 2 || parts[0] != "users") return "the change to " + path;
    if (parts.size() == 2) return "your whole record";
    const std::string& key = parts[2];
    static const std::pair<const char*, const char*> kNames[] = {
        {"currentBook", "your place"},
        {"currentChapter", "your place"},
        {"currentVerse", "your place"},
        {"history", "your reading history"},
        {"highlights", "your highlights"},
        {"selectedVerses", "your verse selection"},
        {"night", "night mode"},
        {"currentFontFamily", "your font"},
        {"currentFontSize", "your font size"},
        {"bottomNavigationMode", "the navigation unit"},
        {"currentPage", "the screen last shown"},
        {"username", "your user name"},
        {"email", "your email address"},
    };
    for (const auto& [name, description] : kNames)
        if (key == name) return description;
    return "the change to " + key;
}

namespace {

// The third key of a record path ("users/<uid>/<key>/..."), or "" for the record itself.
std::string recordKey(const std::string& path) {
    // For "users/u1/history/5" the slashes at 5 and 8 give the 7 bytes from 9, "history"; with no
    // third slash, the npos length makes substr run to the end.
    std::size_t first = path.find('/');
    // A path with no slash is its own key.
    if (first == std::string::npos) return path;
    std::size_t second = path.find('/', first + 1);
    if (second == std::string::npos) return {};
    return path.substr(second + 1, path.find('/', second + 1) - second - 1);
}

std::string changeGroup(const std::string& path) {
    static const std::pair<const char*, const char*> kGroups[] = {
        {"currentBook", "place"}, {"currentChapter", "place"}, {"currentVerse", "place"},
        {"history", "place"}, {"selectedVerses", "place"}, {"currentPage", "place"},
        {"highlights", "highlights"},
        {"night", "settings"}, {"currentFontFamily", "settings"}, {"currentFontSize", "settings"},
        {"bottomNavigationMode", "settings"},
        {"username", "profile"}, {"email", "profile"},
    };
    const std::string key = recordKey(path);
    for (const auto& [name, group] : kGroups)
        if (key == name) return group;
    // Keys outside the table are their own group; the record itself is grouped by its whole path.
    return key.empty() ? path : key;
}

}  // namespace

std::size_t changesWaiting(const platform::SyncStatus& status) {
    // Distinct groups are counted, so currentBook, currentVerse and highlights paths give 2; while
    // anything waits the count is at least 1, even with no paths listed.
    if (status.waiting == 0) return 0;
    std::vector<std::string> groups;
    for (const auto& path : status.waitingPaths)
        if (auto group = changeGroup(path); std::find(groups.begin(), groups.end(), group) == groups.end())
            groups.push_back(group);
    return std::max<std::size_t>(groups.size(), 1);
}

platform::AlertController refusalAlert(const std::vector<platform::RefusedChange>& refused, const std::string& host) {
    // One line per thing and reason, in the order they were refused.
    std::vector<std::pair<std::string, std::string>> lines;
    for (const auto& change : refused) {
        std::pair<std::string, std::string> line{describeChange(change.path), change.reason};
        // Duplicate pairs of description and reason are dropped, so two place keys refused for the
        // same reason make one line.
        if (std::find(lines.begin(), lines.end(), line) == lines.end()) lines.push_back(std::move(line));
    }
    const std::string server = host.empty() ? "The server" : host;
    platform::AlertController alert;
    alert.title = kNotSavedTitle;
    // A single line goes into the sentence; several are listed beneath it, one per line.
    if (lines.size() == 1) {
        alert.message = server + " did not save " + lines[0].first + ": " + lines[0].second;
    } else {
        alert.message = server + " did not save these changes:";
        for (const auto& [what, why] : lines) alert.message += "\n" + what + ": " + why;
    }
    alert.actions.push_back({"OK", platform::AlertActionStyle::defaultStyle, {}});
    return alert;
}

platform::AlertController quitWithChangesWaitingAlert(std::size_t waiting, const std::string& host,
                                                      std::function<void()> quit) {
    platform::AlertController alert;
    alert.title = kChangesWaitingTitle;
    // 1 gives "1 change has", 3 gives "3 changes have".
    alert.message = changesCount(waiting) + (waiting == 1 ? " has" : " have") + " not reached " +
                    (host.empty() ? "the server" : host) +
                    " yet. They are kept on this computer and will be sent at the next start.";
    // Only Quit runs the given callback; Cancel just dismisses.
    alert.actions.push_back({"Quit", platform::AlertActionStyle::defaultStyle, std::move(quit)});
    alert.actions.push_back({"Cancel", platform::AlertActionStyle::cancel, {}});
    return alert;
}

}  // namespace syncstatus
