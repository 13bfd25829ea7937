#include "app/view_controller.h"

#include "platform/environment.h"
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
    connection_.follow(env().database, [this](bool isOnline) {
        online = isOnline;
        if (onlineIndicatorView) onlineIndicatorView->alpha = online ? 0 : 1;
    });
}

void ViewController::viewDidAppear(bool) {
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
}

void ViewController::alert(const std::string& alertText) { presentAlert(platform::okAlert("!", alertText), true); }

void ViewController::presentViewControllerWithIdentifier(const std::string& data) { identifier = data; }

}  // namespace app
