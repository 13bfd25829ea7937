#include "app/view_controller.h"

#include "app/launch_alerts.h"
#include "platform/environment.h"
#include "syncstatus/status_text.h"
#include "platform/view.h"
#include "platform/window.h"
#include "userdata/record_paths.h"

namespace app {

namespace {

const platform::Color kOfflineStripColor = platform::Color::rgba(0.85, 0.3, 0.2, 1);
constexpr double kIndicatorHeight = 4;

}  // namespace

ViewController::~ViewController() = default;

void ViewController::viewDidLoad() {
    Screen::viewDidLoad();
    view()->backgroundColor = platform::Color::white();
    onlineIndicatorView = view()->addNew<platform::View>("onlineIndicatorView");
    onlineIndicatorView->backgroundColor = kOfflineStripColor;
    if (env().database) ref = platform::DatabaseReference(*env().database);
    checkIfUserIsSignedIn();
    followRefusals();
}

void ViewController::followRefusals() {
    platform::SyncStatusSource* source = platform::syncStatusOf(env().database);
    refusals_.followRefusals(source, [this, source, alive = std::weak_ptr<int>(alive_)](const auto& refused) {
        if (!alive.expired()) presentAlert(syncstatus::refusalAlert(refused, source->status().host), true);
    });
}

bool ViewController::presentLaunchAlert() {
    std::optional<platform::AlertController> launch = takeLaunchAlert(env());
    if (!launch) return false;
    platform::AlertController alert = std::move(*launch);
    // After the reader's choice the services are there (or the program is ending): route again.
    for (auto& action : alert.actions) {
        action.handler = [this, alive = std::weak_ptr<int>(alive_), chosen = std::move(action.handler)] {
            if (chosen) chosen();
            if (alive.expired()) return;
            if (env().database && !ref.isValid()) ref = platform::DatabaseReference(*env().database);
            followRefusals();
            if (env().database || hasLaunchAlert(env())) viewDidAppear(false);
        };
    }
    presentAlert(std::move(alert), true);
    return true;
}

void ViewController::viewWillLayoutSubviews() { checkIfOnline(); }

void ViewController::viewDidLayoutSubviews() {
    if (onlineIndicatorView) onlineIndicatorView->frame = {0, 0, view()->frame.width, kIndicatorHeight};
}

void ViewController::checkIfUserIsSignedIn() {
    auto user = env().auth ? env().auth->currentUser() : std::nullopt;
    uid = user ? user->uid : "";
    userIsSignedIn = !uid.empty();
}

void ViewController::checkIfOnline() {
    // Without services (the launch alert asks what to use) there is nothing to be offline from:
    // the alert says what is wrong, and a strip behind it would only alarm.
    if (!env().database && onlineIndicatorView) onlineIndicatorView->alpha = 0;
    connection_.follow(env().database, [this](bool isOnline) {
        online = isOnline;
        if (onlineIndicatorView) onlineIndicatorView->alpha = online ? 0 : 1;
    });
    stripExplanation_.follow(platform::syncStatusOf(env().database), [this](const platform::SyncStatus& status) {
        status_ = status;
        explainStrips();
    });
}

// Each screen's offline strip says why it shows: this one's, and those of the screens presented
// over it, which this screen presents.
void ViewController::explainStrips() {
    if (!status_) return;
    if (onlineIndicatorView) syncstatus::explainStrip(*onlineIndicatorView, *status_);
    for (platform::Screen* screen = presentedScreen(); screen; screen = screen->presentedScreen()) {
        if (!screen->isViewLoaded()) continue;
        for (const char* strip : {"statusBar", "onlineIndicator"})
            if (platform::View* view = screen->view()->findView(strip)) syncstatus::explainStrip(*view, *status_);
    }
}

void ViewController::viewDidAppear(bool) {
    if (presentLaunchAlert()) return;
    checkIfUserIsSignedIn();
    // Without a reader there is no record to read: the flag alone decides, at once.
    if (!online || uid.empty() || !ref.isValid()) {
        presentViewController();
        return;
    }
    ref.child(userdata::userRecord(uid))
        .observeSingleEvent(
            [this, alive = std::weak_ptr<int>(alive_)](const platform::Value& record) {
                if (alive.expired()) return;
                const platform::Value* page = record.is_object() && record.contains("currentPage") ? &record["currentPage"] : nullptr;
                identifier = page && page->is_string() && page->get<std::string>() == "profile" ? "ProfileViewController"
                                                                                               : "BibleViewController";
                presentViewController();
            },
            [this, alive = std::weak_ptr<int>(alive_)](const platform::DatabaseError& error) {
                if (!alive.expired()) alert(error.description);
            });
}

void ViewController::presentViewController() {
    if (presentedScreen()) return;  // one screen at a time
    identifier = env().userDefaults.boolForKey(accounts::kReadingScreenFlag) ? "BibleViewController"
                                                                             : "ProfileViewController";
    auto screen = instantiateScreen(identifier);
    if (!screen) return;  // that screen is not part of this build: the root stays bare
    if (auto* profile = dynamic_cast<accounts::ProfileViewController*>(screen.get())) profile->delegate = this;
    if (auto* reading = dynamic_cast<reading::BibleViewController*>(screen.get())) reading->delegate = this;
    // Covers the whole window, and the user cannot close it: only the screen itself leaves.
    screen->modalPresentationStyle = platform::ModalPresentationStyle::fullScreen;
    screen->isModalInPresentation = true;
    present(std::move(screen), false);
    explainStrips();
}

void ViewController::alert(const std::string& alertText) { presentAlert(platform::okAlert("!", alertText), true); }

void ViewController::presentViewControllerWithIdentifier(const std::string& data) { identifier = data; }

}  // namespace app
