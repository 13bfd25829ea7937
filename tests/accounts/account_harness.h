#pragma once
// Installations of the whole application on simulated devices that share one world (clock and
// main queue) and one set of embedded services in a scratch directory: the root screen routes,
// the profile screen and the reading screen are the real ones. Each device's database client
// is wrapped so that the tests see every write the screens make, in order.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "accounts/profile_view_controller.h"
#include "app/app_delegate.h"
#include "app/storyboard.h"
#include "app/view_controller.h"
#include "platform/headless/headless_device.h"
#include "services/embedded/embedded_services.h"
#include "tests/reading/scripture_fixture.h"

namespace accounts_test {

using platform::Value;
using platform::headless::World;

// Forwards to a real client and keeps the list of writes (path and value).
class RecordingDatabase final : public platform::Database {
public:
    struct Write {
        std::string path;
        Value value;
    };
    explicit RecordingDatabase(platform::Database& inner) : inner_(inner) {}

    void setValue(const std::string& path, Value value) override {
        if (path.rfind("users//", 0) == 0 || path == "users/") ++writesWithoutUid;
        writes.push_back({path, value});
        inner_.setValue(path, std::move(value));
    }
    void updateChildValues(const std::string& path, const platform::ValueMap& children) override {
        for (auto& [key, value] : children) writes.push_back({path + "/" + key, value});
        inner_.updateChildValues(path, children);
    }
    void removeValue(const std::string& path) override {
        writes.push_back({path, nullptr});
        inner_.removeValue(path);
    }
    platform::ObservationHandle observe(const std::string& path, platform::ValueHandler onValue,
                                        platform::CancelHandler onCancel) override {
        return inner_.observe(path, std::move(onValue), std::move(onCancel));
    }
    void observeSingleEvent(const std::string& path, platform::ValueHandler onValue,
                            platform::CancelHandler onCancel) override {
        ++singleReads;
        if (cancelSingleReads) {
            // As a server refusing the read would answer: later, on the main queue.
            queue->async([onCancel, reason = cancelSingleReads] {
                if (onCancel) onCancel({reason});
            });
            return;
        }
        inner_.observeSingleEvent(path, std::move(onValue), std::move(onCancel));
    }
    void readNewestChild(const std::string& path, std::function<void(const platform::NewestChild&)> onValue) override {
        inner_.readNewestChild(path, std::move(onValue));
    }
    void removeObserver(platform::ObservationHandle handle) override { inner_.removeObserver(handle); }
    platform::ObservationHandle observeConnectionState(platform::ValueHandler onValue) override {
        return inner_.observeConnectionState(std::move(onValue));
    }

    std::vector<Write> writes;
    int writesWithoutUid = 0;  // under "users/" with an empty uid: never made by any screen
    int singleReads = 0;
    const char* cancelSingleReads = nullptr;  // when set, once-reads are cancelled with this reason
    platform::MainQueue* queue = nullptr;

private:
    platform::Database& inner_;
};

// One installation of the application on one device: fresh user defaults, the services
// configured by the application delegate, the root screen shown by launch().
class Installation {
public:
    Installation(World& world, const std::string& dataDirectory, const std::string& resourceDirectory)
        : world_(world),
          device(std::make_unique<platform::headless::Device>(world, app::mainStoryboard(), platform::Size{430, 860},
                                                              resourceDirectory)),
          delegate(std::make_unique<app::AppDelegate>(
              device->env(), Value{{"kind", "embedded"}, {"dataDirectory", dataDirectory}})) {
        delegate->application();
        delegate->window = &device->window();
        database = std::make_unique<RecordingDatabase>(*device->env().database);
        database->queue = &world.mainQueue;
        device->env().database = database.get();
    }
    ~Installation() {
        EXPECT_EQ(database->writesWithoutUid, 0) << "a screen wrote under users/ with an empty uid";
        // The screens go before the clients they hold.
        device->window().removeAllScreens();
        device->env().database = nullptr;
        delegate.reset();
    }

    // Shows the root screen, which routes to the screen the reading-screen flag names.
    void launch() {
        device->window().setRootScreen(device->env().storyboard("ViewController", device->env()));
        world_.runUntilIdle();
    }

    app::ViewController& root() { return static_cast<app::ViewController&>(*device->window().rootScreen()); }
    platform::Screen* top() { return device->window().topScreen(); }
    std::string screen() {
        auto* s = top();
        return s ? s->storyboardIdentifier() : "none";
    }
    accounts::ProfileViewController* profile() { return dynamic_cast<accounts::ProfileViewController*>(top()); }

    // Types into the three fields (replacing what they held) as the keyboard would.
    void fill(const std::string& username, const std::string& email, const std::string& password) {
        auto* p = profile();
        ASSERT_NE(p, nullptr) << "the profile screen is not shown";
        p->usernameTextField->text = username;
        p->emailTextField->text = email;
        p->passwordTextField->text = password;
    }
    void tap(const std::string& viewName) {
        auto centre = device->centerOf(viewName);
        ASSERT_TRUE(centre) << viewName << " is not on screen";
        device->tap(*centre);
    }
    // The message of the alert on screen, or "" when there is none; the alert is closed.
    std::string takeAlert() {
        const platform::AlertController* a = device->window().currentAlert();
        if (!a) return "";
        EXPECT_EQ(a->title, "!");
        EXPECT_EQ(a->actions.size(), 1u);
        if (!a->actions.empty()) {
            EXPECT_EQ(a->actions[0].title, "OK");
        }
        std::string message = a->message;
        device->chooseAlertAction("OK");
        return message;
    }

    std::string uid() {
        auto user = device->env().auth->currentUser();
        return user ? user->uid : "";
    }
    Value read(const std::string& path) {
        Value out;
        database->observeSingleEvent(path, [&out](const Value& v) { out = v; }, {});
        world_.runUntilIdle();
        return out;
    }
    Value record() { return read("users/" + uid()); }
    bool readingFlag() { return device->userDefaults.boolForKey(accounts::kReadingScreenFlag); }

    // Signs up from the profile screen and lets the hand-over run to its end.
    void signUp(const std::string& username, const std::string& email, const std::string& password) {
        fill(username, email, password);
        tap("signUpButton");
        world_.advance(2.1);
    }

    World& world_;
    std::unique_ptr<platform::headless::Device> device;
    std::unique_ptr<app::AppDelegate> delegate;
    std::unique_ptr<RecordingDatabase> database;
};

class AccountsTest : public ::testing::Test {
protected:
    AccountsTest() {
        reading_test::writeResources(dir.path() / "resources", 5);
        // The first opener's options win: the devices' services hash passwords cheaply.
        services = services::embedded::EmbeddedServices::open(
            {dataDirectory(), services::embedded::PasswordHashCost::minimum});
    }
    ~AccountsTest() override {
        devices.clear();
        services.reset();
    }

    std::string dataDirectory() const { return (dir.path() / "data").string(); }

    // A new installation (fresh user defaults), launched.
    Installation& install(bool launch = true) {
        devices.push_back(std::make_unique<Installation>(world, dataDirectory(), (dir.path() / "resources").string()));
        if (launch) devices.back()->launch();
        return *devices.back();
    }

    // An existing account, made on a device of its own that then signs out.
    void existingAccount(const std::string& email, const std::string& password) {
        auto& other = install(false);
        other.device->env().auth->createUser(email, password, [](auto&&...) {});
        world.runUntilIdle();
        ASSERT_FALSE(other.uid().empty()) << "the account could not be made";
        other.device->env().auth->signOut();
    }

    reading_test::TemporaryDirectory dir;
    World world;
    std::shared_ptr<services::embedded::EmbeddedServices> services;
    std::vector<std::unique_ptr<Installation>> devices;
};

}  // namespace accounts_test
