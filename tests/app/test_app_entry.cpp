// Launch: the services are configured once, before the first screen, from the configuration.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/app_delegate.h"
#include "app/command_line.h"
#include "app/storyboard.h"
#include "platform/headless/headless_device.h"
#include "platform/window.h"

using namespace platform;

namespace {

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
    app::AppDelegate delegate(device.env(), Value{{"kind", "embedded"}, {"dataDirectory", data.path.string()}});
    EXPECT_EQ(device.env().database, nullptr);

    EXPECT_TRUE(delegate.application());
    ASSERT_NE(device.env().database, nullptr);
    ASSERT_NE(device.env().auth, nullptr);
    delegate.window = &device.window();
    device.window().setRootScreen(device.env().storyboard("ViewController", device.env()));
    world.runUntilIdle();

    delegate.applicationWillResignActive();
    delegate.applicationDidEnterBackground();
    delegate.applicationWillEnterForeground();
    delegate.applicationDidBecomeActive();
    EXPECT_TRUE(delegate.application());
    EXPECT_EQ(delegate.servicesConfigurationCount(), 1);
    EXPECT_NE(device.window().rootScreen(), nullptr);
}

TEST(ApplicationEntry, ShippedConfigurationNamesTheEmbeddedServices) {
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
    app::AppDelegate delegate(device.env(), Value{{"kind", "embedded"},
                                                  {"dataDirectory", data.path.string()},
                                                  {"audioBaseAddress", "https://audio.test/hw/"},
                                                  {"versionsBaseAddress", 7}});
    delegate.application();
    EXPECT_EQ(device.env().linkBaseAddresses.audio, "https://audio.test/hw/");
    EXPECT_EQ(device.env().linkBaseAddresses.versions, "") << "a value that is not text keeps the built-in address";
    EXPECT_EQ(app::linkBaseAddresses(Value::array()).audio, "");
}

struct CommandLineCase {
    std::vector<std::string> arguments;
    const char* server;   // "" when none
    const char* dataDir;  // "" when none
    bool help;
    bool error;
    const char* link = "";  // "" when none
};

class CommandLines : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLines, AreReadOrRefused) {
    const auto line = app::parseCommandLine(GetParam().arguments);
    EXPECT_EQ(line.serverUrl.value_or(""), GetParam().server);
    EXPECT_EQ(line.dataDirectory.value_or(""), GetParam().dataDir);
    EXPECT_EQ(line.help, GetParam().help);
    EXPECT_EQ(!line.error.empty(), GetParam().error) << line.error;
    if (!GetParam().error) {
        EXPECT_EQ(line.link.value_or(""), GetParam().link);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLines,
    ::testing::Values(CommandLineCase{{}, "", "", false, false},
                      CommandLineCase{{"--server", "wss://sync.example.org"}, "wss://sync.example.org", "", false, false},
                      CommandLineCase{{"--server=ws://localhost:9000", "--data-dir", "/tmp/d"}, "ws://localhost:9000",
                                      "/tmp/d", false, false},
                      CommandLineCase{{"--help"}, "", "", true, false},
                      CommandLineCase{{"--server"}, "", "", false, true},
                      CommandLineCase{{"--data-dir="}, "", "", false, true},
                      CommandLineCase{{"--verbose"}, "", "", false, true},
                      CommandLineCase{{"--reset", "lectio://reset#00ff"}, "", "", false, false, "lectio://reset#00ff"},
                      CommandLineCase{{"--reset=lectio://reset#ab", "--data-dir", "/tmp/d"}, "", "/tmp/d", false, false,
                                      "lectio://reset#ab"},
                      // The desktop passes a followed link alone.
                      CommandLineCase{{"lectio://reset#00ff"}, "", "", false, false, "lectio://reset#00ff"},
                      CommandLineCase{{"--reset"}, "", "", false, true},
                      CommandLineCase{{"--reset="}, "", "", false, true},
                      CommandLineCase{{"https://example.org/reset#00ff"}, "", "", false, true}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST(ApplicationEntry, ServicesComeFromTheReadersFileThenTheCommandLine) {
    TempDir config;
    const char* old = std::getenv("XDG_CONFIG_HOME");
    const std::string saved = old ? old : "";
    setenv("XDG_CONFIG_HOME", config.path.c_str(), 1);
    DirectoryResources resources(headless::buildResourceDirectory());

    // No file of the reader's own: the shipped configuration.
    EXPECT_EQ(app::chooseServiceConfiguration({}, resources).value("kind", ""), "embedded");

    std::filesystem::create_directories(config.path / "lectio");
    std::ofstream(config.path / "lectio" / "services.json")
        << R"({"kind": "server", "url": "wss://sync.example.org", "dataDirectory": "/srv/cache"})";
    Value fromFile = app::chooseServiceConfiguration({}, resources);
    EXPECT_EQ(fromFile.value("url", ""), "wss://sync.example.org");

    app::CommandLine line = app::parseCommandLine({"--server", "ws://127.0.0.1:9000"});
    Value chosen = app::chooseServiceConfiguration(line, resources);
    EXPECT_EQ(chosen.value("kind", ""), "server");
    EXPECT_EQ(chosen.value("url", ""), "ws://127.0.0.1:9000");
    EXPECT_EQ(chosen.value("dataDirectory", ""), "/srv/cache");

    // A damaged file of the reader's is passed over rather than leaving the reader without services.
    std::ofstream(config.path / "lectio" / "services.json") << "{not json";
    EXPECT_EQ(app::chooseServiceConfiguration({}, resources).value("kind", ""), "embedded");

    old ? setenv("XDG_CONFIG_HOME", saved.c_str(), 1) : unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
