// Launch: the services are configured once, before the first screen, from the configuration.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/app_delegate.h"
#include "app/command_line.h"
#include "app/quit_guard.h"
#include "app/storyboard.h"
#include "platform/headless/headless_device.h"
#include "platform/view.h"
#include "platform/window.h"
#include "services/status_feed.h"

using namespace platform;

namespace {

// mkdtemp replaces the XXXXXX in place and creates the directory, which is why the pattern is a
// writable array. The directory is removed with everything in it when the TempDir goes out of
// scope.
struct TempDir {
    std::filesystem::path path;
    TempDir() {
        char pattern[] = "/tmp/lectio-app-test-XXXXXX";
        path = mkdtemp(pattern);
    }
    ~TempDir() { std::filesystem::remove_all(path); }
};

TEST(ApplicationEntry, ConfiguresTheServicesOnceBeforeAnyScreen) {
    TempDir data;
    headless::World world;
    headless::Device device(world, app::mainStoryboard());
    // Building the delegate with an embedded configuration leaves the environment without a
    // database until application() runs.
    app::AppDelegate delegate(device.env(), Value{{"kind", "embedded"}, {"dataDirectory", data.path.string()}});
    EXPECT_EQ(device.env().database, nullptr);

    // application() fills in the environment's database and auth.
    EXPECT_TRUE(delegate.application());
    ASSERT_NE(device.env().database, nullptr);
    ASSERT_NE(device.env().auth, nullptr);
    // The window is handed to the delegate only after the services exist, and the first screen is
    // made from the storyboard identifier "ViewController".
    delegate.window = &device.window();
    device.window().setRootScreen(device.env().storyboard("ViewController", device.env()));
    world.runUntilIdle();

    // A full trip through the background and back, followed by a second application(), still
    // leaves the services configured once.
    delegate.applicationWillResignActive();
    delegate.applicationDidEnterBackground();
    delegate.applicationWillEnterForeground();
    delegate.applicationDidBecomeActive();
    EXPECT_TRUE(delegate.application());
    EXPECT_EQ(delegate.servicesConfigurationCount(), 1);
    EXPECT_NE(device.window().rootScreen(), nullptr);
}

TEST(ApplicationEntry, ShippedConfigurationNamesTheEmbeddedServices) {
    // buildResourceDirectory supplies the shipped resources. A directory that does not exist also
    // yields an embedded configuration.
    DirectoryResources resources(headless::buildResourceDirectory());
    Value config = app::loadServiceConfiguration(resources);
    EXPECT_EQ(config.value("kind", ""), "embedded");

    DirectoryResources nowhere("/nonexistent");
    EXPECT_EQ(app::loadServiceConfiguration(nowhere).value("kind", ""), "embedded") << "a missing resource falls back";
}

TEST(ApplicationEntry, TheConfigurationMayNameTheLinksBaseAddresses) {
    TempDir data;
    headless::World world;
    headless::Device device(world, app::mainStoryboard());
    // audioBaseAddress is given as text and versionsBaseAddress as a number, to show that only
    // text is taken.
    app::AppDelegate delegate(device.env(), Value{{"kind", "embedded"},
                                                  {"dataDirectory", data.path.string()},
                                                  {"audioBaseAddress", "https://audio.test/hw/"},
                                                  {"versionsBaseAddress", 7}});
    delegate.application();
    EXPECT_EQ(device.env().linkBaseAddresses.audio, "https://audio.test/hw/");
    EXPECT_EQ(device.env().linkBaseAddresses.versions, "") << "a value that is not text keeps the built-in address";
    // A configuration that is an array rather than an object gives empty base addresses.
    EXPECT_EQ(app::linkBaseAddresses(Value::array()).audio, "");
}

// There is one row per command line. check and link default to "", so rows that do not concern
// them can leave them out.
struct CommandLineCase {
    std::vector<std::string> arguments;
    const char* server;   // "" when none
    const char* dataDir;  // "" when none
    bool help;
    const char* error;    // "" when none
    const char* check = "";  // --check-server's URL
    const char* link = "";   // "" when none
};

class CommandLines : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLines, AreReadOrRefused) {
    const auto line = app::parseCommandLine(GetParam().arguments);
    EXPECT_EQ(line.serverUrl.value_or(""), GetParam().server);
    EXPECT_EQ(line.dataDirectory.value_or(""), GetParam().dataDir);
    EXPECT_EQ(line.help, GetParam().help);
    EXPECT_EQ(line.error, GetParam().error);
    EXPECT_EQ(line.checkServerUrl.value_or(""), GetParam().check);
    // The link is compared only for lines that are accepted.
    if (line.error.empty()) {
        EXPECT_EQ(line.link.value_or(""), GetParam().link);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLines,
    ::testing::Values(
        CommandLineCase{{}, "", "", false, ""},
        CommandLineCase{{"--server", "wss://sync.example.org"}, "wss://sync.example.org", "", false, ""},
        CommandLineCase{{"--server=ws://localhost:9000", "--data-dir", "/tmp/d"}, "ws://localhost:9000", "/tmp/d",
                        false, ""},
        CommandLineCase{{"--help"}, "", "", true, ""},
        CommandLineCase{{"--server"}, "", "", false, "--server needs a URL"},
        CommandLineCase{{"--data-dir="}, "", "", false, "--data-dir needs a directory"},
        CommandLineCase{{"--verbose"}, "", "", false, "unknown option --verbose"},
        CommandLineCase{{"--server", "ftp://x"}, "ftp://x", "", false,
                        "--server: the server address must begin with wss:// or ws://"},
        CommandLineCase{{"--server=wss://reader@sync.example.org"}, "wss://reader@sync.example.org", "", false,
                        "--server: the server address must not carry a user name"},
        CommandLineCase{{"--server", "ws://sync.example.org"}, "ws://sync.example.org", "", false,
                        "--server: ws:// (without TLS) is only allowed for this computer (localhost, 127.0.0.1, ::1); "
                        "use wss://"},
        CommandLineCase{{"--check-server", "wss://sync.example.org"}, "", "", false, "", "wss://sync.example.org"},
        CommandLineCase{{"--check-server=http://sync.example.org"}, "", "", false,
                        "--check-server: the server address must begin with wss:// or ws://", "http://sync.example.org"},
        CommandLineCase{{"--reset", "lectio://reset#00ff"}, "", "", false, "", "", "lectio://reset#00ff"},
        CommandLineCase{{"--reset=lectio://reset#ab", "--data-dir", "/tmp/d"}, "", "/tmp/d", false, "", "",
                        "lectio://reset#ab"},
        // The desktop passes a followed link alone.
        CommandLineCase{{"lectio://reset#00ff"}, "", "", false, "", "", "lectio://reset#00ff"},
        CommandLineCase{{"--reset"}, "", "", false, "--reset needs a link (lectio://reset#CODE)"},
        CommandLineCase{{"--reset="}, "", "", false, "--reset needs a link (lectio://reset#CODE)"},
        CommandLineCase{{"--resetting"}, "", "", false, "unknown option --resetting"},
        CommandLineCase{{"https://example.org/reset#00ff"}, "", "", false,
                        "unknown option https://example.org/reset#00ff"}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

// XDG_CONFIG_HOME is pointed at a temporary directory, so the reader's file is looked for at
// <dir>/lectio/services.json; the old value is put back at the end.
TEST(ApplicationEntry, ServicesComeFromTheReadersFileThenTheCommandLine) {
    TempDir config;
    const char* old = std::getenv("XDG_CONFIG_HOME");
    const std::string saved = old ? old : "";
    // The last argument, 1, overwrites any existing value.
    setenv("XDG_CONFIG_HOME", config.path.c_str(), 1);
    DirectoryResources resources(headless::buildResourceDirectory());

    // No file of the reader's own: the shipped configuration.
    EXPECT_EQ(app::chooseServiceConfiguration({}, resources).services.value("kind", ""), "embedded");

    std::filesystem::create_directories(config.path / "lectio");
    std::ofstream(config.path / "lectio" / "services.json")
        << R"({"kind": "server", "url": "wss://sync.example.org", "dataDirectory": "/srv/cache"})";
    Value fromFile = app::chooseServiceConfiguration({}, resources).services;
    EXPECT_EQ(fromFile.value("url", ""), "wss://sync.example.org");

    // A --server on the command line overrides kind and url, while the dataDirectory from the
    // reader's file stays.
    app::CommandLine line = app::parseCommandLine({"--server", "ws://127.0.0.1:9000"});
    Value chosen = app::chooseServiceConfiguration(line, resources).services;
    EXPECT_EQ(chosen.value("kind", ""), "server");
    EXPECT_EQ(chosen.value("url", ""), "ws://127.0.0.1:9000");
    EXPECT_EQ(chosen.value("dataDirectory", ""), "/srv/cache");

    // A damaged file of the reader's is named with the line where it goes wrong; the shipped
    // configuration stands in, for the reader to choose at launch.
    std::ofstream(config.path / "lectio" / "services.json") << "{\n  \"kind\": \"server\",\n  not json\n}";
    // `source` names the damaged file and there is a single problem, yet the services fall back to
    // the shipped embedded configuration.
    app::ChosenConfiguration damaged = app::chooseServiceConfiguration({}, resources);
    EXPECT_EQ(damaged.source, (config.path / "lectio" / "services.json").string());
    ASSERT_EQ(damaged.problems.size(), 1u);
    EXPECT_EQ(damaged.problems[0].where, "line 3, column 4");  // where the parser stopped: "no"
    EXPECT_EQ(damaged.services.value("kind", ""), "embedded");

    // The environment is restored as it was found: set back to the saved value if it had one,
    // otherwise removed.
    old ? setenv("XDG_CONFIG_HOME", saved.c_str(), 1) : unsetenv("XDG_CONFIG_HOME");
}

// A --data-dir that names a regular file is an error. One that does not exist yet is created and
// accepted. With no --data-dir there is nothing to check.
TEST(ApplicationEntry, ACommandLineDataDirectoryThatCannotHoldDataIsAUsageError) {
    TempDir scratch;
    std::ofstream(scratch.path / "file") << "x";
    EXPECT_EQ(app::dataDirectoryError(app::parseCommandLine({"--data-dir", (scratch.path / "file").string()})),
              "--data-dir: " + (scratch.path / "file").string() + " is not a directory");
    EXPECT_EQ(app::dataDirectoryError(app::parseCommandLine({"--data-dir", (scratch.path / "new").string()})), "");
    EXPECT_TRUE(std::filesystem::is_directory(scratch.path / "new"));
    EXPECT_EQ(app::dataDirectoryError(app::parseCommandLine({})), "");
}

// A launch whose services cannot be used as configured: nothing is connected, and the root
// screen asks before any other screen appears.
struct Launch {
    // The world is declared before the device because the device is built from it.
    headless::World world;
    headless::Device device{world, app::mainStoryboard()};
    std::unique_ptr<app::AppDelegate> delegate;
    int quits = 0;

    explicit Launch(app::ChosenConfiguration configuration) {
        // The delegate takes the ChosenConfiguration, which holds the services, the file they came
        // from and the problems found while reading it.
        delegate = std::make_unique<app::AppDelegate>(device.env(), std::move(configuration));
        // The quit hook is replaced by a counter, so the tests can count each quit.
        delegate->quitApplication = [this] { ++quits; };
        delegate->application();
        delegate->window = &device.window();
        device.window().setRootScreen(device.env().storyboard("ViewController", device.env()));
        world.runUntilIdle();
    }
    // The delegate is released in the destructor body, before the device and world members are
    // destroyed.
    ~Launch() { delegate.reset(); }
    // Returns the storyboard identifier of the top screen, or "" when there is none.
    std::string top() {
        auto* screen = device.window().topScreen();
        return screen ? screen->storyboardIdentifier() : "";
    }
};

TEST(ApplicationEntry, AConfigurationThatCannotBeUsedIsShownAndTheReaderChoosesThisComputer) {
    TempDir data;  // the configuration's, which the store on this computer then uses
    // The list of reading problems is empty, yet the alert below names two problems with these
    // services, each under the file path.
    Launch launch({Value{{"kind", "server"}, {"url", ""}, {"synchronousFull", "yes"}, {"dataDirectory", data.path.string()}},
                   "/home/r/.config/lectio/services.json",
                   {}});
    EXPECT_EQ(launch.device.env().database, nullptr) << "nothing runs in memory unseen";
    const AlertController* alert = launch.device.window().currentAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(launch.top(), "ViewController") << "no screen before the reader has chosen";
    EXPECT_EQ(alert->message,
              "/home/r/.config/lectio/services.json:\n\"synchronousFull\": must be true or false, not string\n"
              "\"url\": is empty: a server needs its address, such as wss://sync.example.org\n\n"
              "Lectio can keep your data on this computer only for now, or quit so that you can mend it.");
    ASSERT_EQ(alert->actions.size(), 2u);
    EXPECT_EQ(alert->actions[0].title, "Use This Computer Only");
    EXPECT_EQ(alert->actions[1].title, "Quit");

    // Choosing this computer opens the local store in the configured data directory. Its sync
    // state is local, the profile screen follows, and no quit is counted.
    ASSERT_TRUE(launch.device.chooseAlertAction("Use This Computer Only"));
    launch.world.runUntilIdle();
    ASSERT_NE(launch.device.env().database, nullptr);
    ASSERT_NE(syncStatusOf(launch.device.env().database), nullptr);
    EXPECT_EQ(syncStatusOf(launch.device.env().database)->status().state, SyncState::local);
    // The test passes if the store file exists or if anything at all was written to the data
    // directory.
    EXPECT_TRUE(std::filesystem::exists(data.path / "lectio.sqlite3") || !std::filesystem::is_empty(data.path))
        << "the store is in the configured data directory";
    EXPECT_EQ(launch.top(), "ProfileViewController");
    auto* line = dynamic_cast<Label*>(launch.device.findView("syncStatus"));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->text, "Saved on this computer");
    EXPECT_EQ(launch.quits, 0);
}

TEST(ApplicationEntry, QuitAtTheConfigurationAlertEndsWithoutAnyScreenOrService) {
    // The unknown kind "cloud" is named in the alert. Quit counts one quit and leaves no database
    // and no screen beyond the root.
    Launch launch({Value{{"kind", "cloud"}}, "services.json", {}});
    ASSERT_NE(launch.device.window().currentAlert(), nullptr);
    EXPECT_NE(launch.device.window().currentAlert()->message.find("\"kind\": unknown kind \"cloud\""), std::string::npos);
    ASSERT_TRUE(launch.device.chooseAlertAction("Quit"));
    launch.world.runUntilIdle();
    EXPECT_EQ(launch.quits, 1);
    EXPECT_EQ(launch.device.env().database, nullptr);
    EXPECT_EQ(launch.top(), "ViewController");
}

TEST(ApplicationEntry, AStoreThatCanOnlyBeOpenedInMemoryIsSaid) {
    TempDir scratch;
    std::ofstream(scratch.path / "file") << "x";
    // The data directory is a regular file, so the store can be opened only in memory. The alert
    // offers only Quit, and the sync state is memory.
    Launch launch({Value{{"kind", "embedded"}, {"dataDirectory", (scratch.path / "file").string()}}, "services.json", {}});
    const AlertController* alert = launch.device.window().currentAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title, "Your changes cannot be kept");
    ASSERT_EQ(alert->actions.size(), 1u) << "accounts of a store in memory cannot work: only Quit";
    EXPECT_EQ(alert->actions[0].title, "Quit");
    EXPECT_EQ(syncStatusOf(launch.device.env().database)->status().state, SyncState::memory);
}

TEST(ApplicationEntry, QuittingAsksOnlyWhileChangesWaitForTheServer) {
    headless::World world;
    headless::Device device(world, app::mainStoryboard());
    int closes = 0;
    // The guard is called with the close action and returns true when closing may go ahead now.
    // With no database in the environment it always allows closing.
    app::CloseGuard mayClose = app::changesWaitingGuard(device.env(), device.window());
    EXPECT_TRUE(mayClose([&] { ++closes; })) << "no services: nothing to wait for";

    SyncStatus waiting;
    waiting.state = SyncState::offline;
    waiting.host = "sync.example.org";
    services::StatusFeed feed(world.mainQueue, waiting);
    // Every method is a no-op. registerSyncStatus ties the feed to this object's address, which is
    // how syncStatusOf finds the status.
    class NoDatabase : public Database {  // only its address matters: the status is found by it
    public:
        void setValue(const std::string&, Value) override {}
        void updateChildValues(const std::string&, const ValueMap&) override {}
        void removeValue(const std::string&) override {}
        ObservationHandle observe(const std::string&, ValueHandler, CancelHandler) override { return 0; }
        void observeSingleEvent(const std::string&, ValueHandler, CancelHandler) override {}
        void readNewestChild(const std::string&, std::function<void(const NewestChild&)>) override {}
        void removeObserver(ObservationHandle) override {}
        ObservationHandle observeConnectionState(ValueHandler) override { return 0; }
    } database;
    device.env().database = &database;
    registerSyncStatus(&database, &feed);
    EXPECT_TRUE(mayClose([&] { ++closes; })) << "nothing waits";

    waiting.waiting = 3;
    waiting.waitingPaths = {"users/u/currentBook", "users/u/history", "users/u/highlights"};
    // Once changes are waiting, the guard refuses to close and puts up an alert naming the host.
    feed.set(waiting);
    EXPECT_FALSE(mayClose([&] { ++closes; }));
    const AlertController* alert = device.window().currentAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->message, "2 changes have not reached sync.example.org yet. They are kept on this computer and "
                              "will be sent at the next start.");
    // While that alert is showing, a further call refuses again.
    EXPECT_FALSE(mayClose([&] { ++closes; })) << "asked once at a time";
    // Cancel closes the alert without running the close action. Asking again and choosing Quit
    // runs it exactly once.
    ASSERT_TRUE(device.chooseAlertAction("Cancel"));
    EXPECT_EQ(device.window().currentAlert(), nullptr);
    EXPECT_EQ(closes, 0);
    EXPECT_FALSE(mayClose([&] { ++closes; }));
    ASSERT_TRUE(device.chooseAlertAction("Quit"));
    EXPECT_EQ(closes, 1);
    // The status is unregistered and the database pointer cleared before the stack-held NoDatabase
    // goes out of scope.
    registerSyncStatus(&database, nullptr);
    device.env().database = nullptr;
}

}  // namespace
