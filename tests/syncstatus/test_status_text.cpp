// What the reader is told about where the changes go, from each status.
#include <gtest/gtest.h>

#include <ctime>

#include "syncstatus/status_observation.h"
#include "syncstatus/status_text.h"

namespace {

using platform::OfflineReason;
using platform::SyncState;
using platform::SyncStatus;

// The host is empty for the local and memory states and named otherwise. The waiting count follows
// the path list's length, so every case sets the two consistently.
SyncStatus status(SyncState state, OfflineReason reason = OfflineReason::none, std::vector<std::string> waiting = {},
                  std::optional<double> lastSaved = std::nullopt) {
    SyncStatus s;
    s.state = state;
    s.reason = reason;
    s.host = state == SyncState::local || state == SyncState::memory ? "" : "sync.example.org";
    s.waiting = waiting.size();
    s.waitingPaths = std::move(waiting);
    s.lastSaved = lastSaved;
    return s;
}

// Formats a time as "t" and whole seconds, so the expected lines do not depend on the local clock
// or time zone.
std::string fixedTime(double seconds) { return "t" + std::to_string(static_cast<long>(seconds)); }

struct LineCase {
    SyncStatus status;
    const char* line;
    const char* strip;  // the offline strip's explanation ("" while there is no reason)
};

class StatusLines : public ::testing::TestWithParam<LineCase> {};

TEST_P(StatusLines, SayWhereTheChangesAreAndWhyTheStripShows) {
    EXPECT_EQ(syncstatus::statusLineText(GetParam().status, fixedTime), GetParam().line);
    EXPECT_EQ(syncstatus::offlineExplanation(GetParam().status), GetParam().strip);
}

// Four paths written together by one move count as a single change, as the "1 change waiting" case
// and changesWaiting show.
const std::vector<std::string> kAMove = {"users/u/currentBook", "users/u/history", "users/u/selectedVerses",
                                         "users/u/currentPage"};

// The memory state has no offline reason yet still explains the strip. signedOut shows the strip
// only with a reason. A last-saved time appears only in offline lines, never in the saved line,
// and a waiting count appears only when something waits. Cases are named CaseN by their index.
INSTANTIATE_TEST_SUITE_P(
    Cases, StatusLines,
    ::testing::Values(
        LineCase{status(SyncState::local), "Saved on this computer", ""},
        LineCase{status(SyncState::memory), "Not saved: changes are lost when Lectio quits",
                 "Not saved: this computer's store could not be opened"},
        LineCase{status(SyncState::saved, OfflineReason::none, {}, 100), "All changes saved on sync.example.org", ""},
        LineCase{status(SyncState::saving, OfflineReason::none, {"users/u/highlights", "users/u/night"}),
                 "Saving 2 changes on sync.example.org", ""},
        LineCase{status(SyncState::offline, OfflineReason::noNetwork, kAMove), "Offline · 1 change waiting",
                 "Offline: no connection to sync.example.org"},
        LineCase{status(SyncState::offline, OfflineReason::noNetwork,
                        {"users/u/currentVerse", "users/u/highlights", "users/u/currentFontSize"}, 38520),
                 "Offline · 3 changes waiting · last saved t38520", "Offline: no connection to sync.example.org"},
        LineCase{status(SyncState::offline, OfflineReason::serverLacksDatabase, {}, 60), "Offline · last saved t60",
                 "Offline: sync.example.org cannot reach its database"},
        LineCase{status(SyncState::offline, OfflineReason::serverTooNew, {"users/u/night"}),
                 "This server needs a newer Lectio · 1 change waiting", "Offline: this server needs a newer Lectio"},
        LineCase{status(SyncState::endedByServer, OfflineReason::sessionRefused), "Signed out by the server: sign in again",
                 "Offline: the server ended the session; sign in again"},
        LineCase{status(SyncState::signedOut), "Sign in to save changes on sync.example.org", ""},
        LineCase{status(SyncState::signedOut, OfflineReason::noNetwork), "Sign in to save changes on sync.example.org",
                 "Offline: no connection to sync.example.org"}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST(ChangesWaiting, AMoveIsOneChangeAndEachKindOfChangeCountsOnce) {
    EXPECT_EQ(syncstatus::changesWaiting(status(SyncState::offline)), 0u);
    EXPECT_EQ(syncstatus::changesWaiting(status(SyncState::offline, OfflineReason::noNetwork, kAMove)), 1u);
    // Five paths count as four changes, so at least two of them fall into one kind.
    EXPECT_EQ(syncstatus::changesWaiting(status(SyncState::offline, OfflineReason::noNetwork,
                                                {"users/u/highlights", "users/u/night", "users/u/currentFontFamily",
                                                 "users/u/username", "users/u/currentVerse"})),
              4u);
    // A write to the whole user record counts as one change.
    EXPECT_EQ(syncstatus::changesWaiting(status(SyncState::offline, OfflineReason::noNetwork, {"users/u"})), 1u)
        << "the whole record";
    SyncStatus unnamed = status(SyncState::offline);
    unnamed.waiting = 2;
    // A waiting count with no named paths still reports one change rather than zero.
    EXPECT_EQ(syncstatus::changesWaiting(unnamed), 1u) << "writes waiting are never said as none";
}

TEST(RefusedChanges, AreNamedWithTheServersReasonOnceEach) {
    // A path with a trailing key (/43) is named by its kind, and the message names the host.
    auto one = syncstatus::refusalAlert({{"users/u/highlights/43", "Permission Denied"}}, "sync.example.org");
    EXPECT_EQ(one.title, "Not saved");
    EXPECT_EQ(one.message, "sync.example.org did not save your highlights: Permission Denied");
    ASSERT_EQ(one.actions.size(), 1u);
    EXPECT_EQ(one.actions[0].title, "OK");

    // With no host the message says "The server". currentBook and currentVerse merge into "your
    // place", said once. history/<n> is "your reading history", and a path of no known kind is
    // named as it stands.
    auto several = syncstatus::refusalAlert({{"users/u/currentBook", "The record is too large."},
                                             {"users/u/currentVerse", "The record is too large."},
                                             {"users/u/history/1765432100", "The record is too large."},
                                             {"elsewhere/x", "Permission Denied"}},
                                            "");
    EXPECT_EQ(several.message,
              "The server did not save these changes:\nyour place: The record is too large.\nyour reading history: "
              "The record is too large.\nthe change to elsewhere/x: Permission Denied");
}

TEST(QuitWithChangesWaiting, SaysHowManyAndWhenTheyGo) {
    bool quit = false;
    // The first action runs the given handler and the second is the cancel. The count picks
    // "change has" for one and "changes have" for more.
    auto alert = syncstatus::quitWithChangesWaitingAlert(1, "sync.example.org", [&] { quit = true; });
    EXPECT_EQ(alert.title, "Changes waiting");
    EXPECT_EQ(alert.message,
              "1 change has not reached sync.example.org yet. They are kept on this computer and will be sent at the "
              "next start.");
    ASSERT_EQ(alert.actions.size(), 2u);
    EXPECT_EQ(alert.actions[1].style, platform::AlertActionStyle::cancel);
    alert.actions[0].handler();
    EXPECT_TRUE(quit);
    // An empty handler is accepted as long as it is never called.
    EXPECT_NE(syncstatus::quitWithChangesWaitingAlert(3, "h", {}).message.find("3 changes have not reached h"),
              std::string::npos);
}

TEST(OfflineStrip, CarriesItsExplanationAsItsAccessibleName) {
    platform::View strip("statusBar");
    // The strip's accessible name is set to the offlineExplanation text, and it is cleared to
    // empty when there is no reason.
    syncstatus::explainStrip(strip, status(SyncState::endedByServer, OfflineReason::sessionRefused));
    EXPECT_EQ(strip.accessibilityLabel, "Offline: the server ended the session; sign in again");
    platform::Value described;
    strip.describe(described);
    EXPECT_EQ(described["accessibilityLabel"], strip.accessibilityLabel) << "the driver prints it";
    syncstatus::explainStrip(strip, status(SyncState::saved));
    EXPECT_EQ(strip.accessibilityLabel, "");
}

// The expected string is built with the same localtime_r and strftime calls, so the test holds in
// any time zone; "%H:%M" is always five characters.
TEST(ClockTime, IsTheLocalHourAndMinute) {
    const std::time_t t = 1765432100;
    std::tm local{};
    localtime_r(&t, &local);
    char expected[8];
    std::strftime(expected, sizeof expected, "%H:%M", &local);
    EXPECT_EQ(syncstatus::clockTime(1765432100.7), expected);
    EXPECT_EQ(syncstatus::clockTime(1765432100.7).size(), 5u);
}

}  // namespace
