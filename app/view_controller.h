#pragma once
// The root screen: the window's first screen. Each time it appears it refreshes the signed-in
// user, reads the reader's record once when the database is connected, and presents the reading
// screen or the profile screen by the reading-screen flag, full screen, without animation and
// not to be closed by the user. The two screens hand over by dismissing themselves.
//
// Before that, the root screen shows the launch's alert when the services could not be used as
// configured, and routes once the reader has chosen. For the whole run it says, once, each
// change the server refused, whichever screen is on top, and gives every screen's offline strip
// its explanation (why it shows) as its accessible name.
#include <string>

#include "accounts/profile_view_controller.h"
#include "platform/database.h"
#include "platform/screen.h"
#include "userdata/connection_state.h"
#include "reading/bible_view_controller.h"
#include "syncstatus/status_observation.h"

namespace platform { class View; }

namespace app {

class ViewController : public platform::Screen,
                       public reading::BibleViewControllerDelegate,
                       public accounts::ProfileViewControllerDelegate {
public:
    explicit ViewController(platform::Environment& env) : Screen(env) {}
    ~ViewController() override;

    platform::DatabaseReference ref;
    std::string uid;
    bool userIsSignedIn = false;
    std::string identifier = "ProfileViewController";
    bool online = false;
    platform::View* onlineIndicatorView = nullptr;

    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;
    void viewDidLayoutSubviews() override;
    void viewDidAppear(bool animated) override;
    std::string storyboardIdentifier() const override { return "ViewController"; }

    void checkIfUserIsSignedIn();
    void presentViewController();
    void alert(const std::string& alertText);
    void checkIfOnline();
    // Both screens' delegate requirement: notes the screen that should come next. Nothing is
    // presented by it; the next appearance of this screen routes by the flag.
    void presentViewControllerWithIdentifier(const std::string& data) override;

private:
    // Shows the launch's alert; true when there was one.
    bool presentLaunchAlert();
    void followRefusals();
    void explainStrips();

    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    userdata::ConnectionState connection_;
    syncstatus::StatusObservation stripExplanation_;
    syncstatus::StatusObservation refusals_;
    std::optional<platform::SyncStatus> status_;  // the last status told
};

}  // namespace app
