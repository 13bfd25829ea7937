// The services' configuration: reading the resource, the default data directory, and the
// clients it builds for each device.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "service_test_support.h"
#include "services/auth_errors.h"
#include "services/configuration.h"

namespace {

using platform::Value;
using services::parseServiceConfiguration;

// Tests how the services' configuration is read and used. parseServiceConfiguration turns JSON
// text into a configuration and a list of problems, keeping the default for any value it cannot
// use. dataDirectoryProblem checks a data directory and creates it if missing,
// defaultDataDirectory derives one from the environment, and makeServiceClients builds a device's
// database and auth clients from a configuration. ParseCase and ProblemCase rows drive two
// parameterised tests, ScopedEnvironment sets and restores environment variables around each
// check, and the client tests use a virtual clock and main queue, so nothing is delivered until
// runUntilIdle drains the queue.
struct ParseCase {
    const char* json;
    const char* kind;
    const char* dataDirectory;
    bool synchronousFull;
    bool problem;
};

class ConfigurationParsing : public ::testing::TestWithParam<ParseCase> {};

// Each row checks the three fields against either the given values or the defaults "embedded", ""
// and false. The problem text is only checked for being empty or not, and it is printed if the
// check fails.
TEST_P(ConfigurationParsing, ReadsWhatItCanAndSaysWhatItCouldNot) {
    const auto reading = parseServiceConfiguration(GetParam().json);
    EXPECT_EQ(reading.configuration.kind, GetParam().kind);
    EXPECT_EQ(reading.configuration.dataDirectory, GetParam().dataDirectory);
    EXPECT_EQ(reading.configuration.synchronousFull, GetParam().synchronousFull);
    EXPECT_EQ(!reading.problem.empty(), GetParam().problem) << reading.problem;
}

// For example, `{}` gives every default and no problem, while `{"synchronousFull":"yes"}` keeps
// false and reports one. An array, broken text and empty text all fall back to the defaults with a
// problem. The name generator gives Case0, Case1 and so on, because raw JSON cannot serve as a
// test name.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigurationParsing,
    ::testing::Values(ParseCase{R"({"kind":"embedded","dataDirectory":""})", "embedded", "", false, false},
                      ParseCase{R"({"kind":"embedded","dataDirectory":"/srv/lectio","synchronousFull":true})",
                                "embedded", "/srv/lectio", true, false},
                      ParseCase{R"({})", "embedded", "", false, false},
                      ParseCase{R"({"dataDirectory":5,"kind":"network"})", "network", "", false, true},
                      ParseCase{R"({"synchronousFull":"yes"})", "embedded", "", false, true},
                      ParseCase{R"(["embedded"])", "embedded", "", false, true},
                      ParseCase{"{not json", "embedded", "", false, true},
                      ParseCase{"", "embedded", "", false, true}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

// Each thing wrong is named by its key (or, for text that is not JSON, its line) with the reason.
struct ProblemCase {
    const char* json;
    // The exact location expected: a quoted key such as "\"kind\"", or "line N, column M" for text
    // that is not valid JSON.
    const char* where;
    const char* reason;  // a part of the reason
};

class ConfigurationProblems : public ::testing::TestWithParam<ProblemCase> {};

TEST_P(ConfigurationProblems, NameTheKeyOrLineAndTheReason) {
    const auto reading = parseServiceConfiguration(GetParam().json);
    // Each row must produce exactly one problem, so each row tests one rule on its own.
    ASSERT_EQ(reading.problems.size(), 1u) << reading.problem;
    EXPECT_EQ(reading.problems[0].where, GetParam().where);
    // Only a fragment of the reason has to match, so the wording around it may change without
    // breaking the test.
    EXPECT_NE(reading.problems[0].reason.find(GetParam().reason), std::string::npos) << reading.problems[0].reason;
    // The combined problem string must equal the single problem's text(), so problem is built from
    // problems.
    EXPECT_EQ(reading.problem, reading.problems[0].text());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigurationProblems,
    ::testing::Values(
        ProblemCase{R"({"kind": 3})", "\"kind\"", "must be text, not number"},
        ProblemCase{R"({"kind": "cloud"})", "\"kind\"", "unknown kind \"cloud\""},
        ProblemCase{R"({"dataDirectory": []})", "\"dataDirectory\"", "must be text, not array"},
        ProblemCase{R"({"synchronousFull": "yes"})", "\"synchronousFull\"", "must be true or false, not string"},
        ProblemCase{R"({"kind": "server", "url": 5})", "\"url\"", "must be text"},
        ProblemCase{R"({"kind": "server", "url": ""})", "\"url\"", "is empty"},
        ProblemCase{R"({"kind": "server"})", "\"url\"", "is missing"},
        ProblemCase{R"({"kind": "server", "url": "wss://reader@sync.example.org"})", "\"url\"", "user name"},
        ProblemCase{R"({"kind": "server", "url": "ftp://x"})", "\"url\"", "must begin with wss:// or ws://"},
        ProblemCase{R"({"kind": "server", "url": "ws://sync.example.org"})", "\"url\"", "only allowed for this computer"},
        ProblemCase{R"({"kind": "server", "url": "wss://s.example.org", "certificateAuthorityFile": 1})",
                    "\"certificateAuthorityFile\"", "must be text"},
        ProblemCase{R"({"kind": "server", "url": "wss://s.example.org", "certificateAuthorityFile": "/nonexistent/ca.pem"})",
                    "\"certificateAuthorityFile\"", "cannot read /nonexistent/ca.pem"},
        ProblemCase{R"({"audioBaseAddress": true})", "\"audioBaseAddress\"", "must be text"},
        ProblemCase{R"({"versionsBaseAddress": 7})", "\"versionsBaseAddress\"", "must be text"},
        ProblemCase{"{\n  \"kind\": \"embedded\",\n  \"dataDirectory\": \n}", "line 4, column 1", "not valid JSON"},
        ProblemCase{"{\"kind\": \"embedded\"", "line 1, column 20", "not valid JSON"},
        ProblemCase{"", "line 1, column 1", "not valid JSON"},
        ProblemCase{R"(["embedded"])", "line 1", "one JSON object"}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST(ConfigurationProblems, UsableConfigurationsHaveNoneAndSeveralAreAllNamed) {
    // An empty url is no problem when the kind is embedded, so url is only checked for the server
    // kind.
    for (const char* good : {R"({"kind": "embedded", "dataDirectory": ""})",
                             R"({"kind": "server", "url": "wss://sync.example.org"})",
                             R"({"kind": "server", "url": "ws://127.0.0.1:9000/v1", "synchronousFull": true})",
                             R"({"kind": "embedded", "url": ""})"})
        EXPECT_EQ(parseServiceConfiguration(good).problems, std::vector<services::ConfigurationProblem>{}) << good;

    // Both problems are reported, but not in the order of the text: synchronousFull comes first
    // here even though url is written first.
    const auto reading = parseServiceConfiguration(R"({"kind": "server", "url": "", "synchronousFull": 1})");
    ASSERT_EQ(reading.problems.size(), 2u) << reading.problem;
    EXPECT_EQ(reading.problems[0].where, "\"synchronousFull\"");
    EXPECT_EQ(reading.problems[1].where, "\"url\"");
}

// dataDirectoryProblem returns "" for a usable directory and otherwise a reason. A missing
// directory is created together with any missing parents, as "new/data" shows.
TEST(ConfigurationDataDirectory, AFileOrAnUnwritablePlaceIsRefusedAndAMissingOneMade) {
    services_test::TemporaryDirectory directory;
    const std::string file = directory.path() + "/file";
    std::ofstream(file) << "x";
    EXPECT_NE(services::dataDirectoryProblem(file).find("is not a directory"), std::string::npos);
    // A path below a regular file can never be created, so the reason is "cannot create" rather
    // than "not a directory".
    EXPECT_NE(services::dataDirectoryProblem(file + "/below").find("cannot create"), std::string::npos);
    const std::string fresh = directory.path() + "/new/data";
    EXPECT_EQ(services::dataDirectoryProblem(fresh), "");
    EXPECT_TRUE(std::filesystem::is_directory(fresh));
    if (geteuid() != 0) {  // root may write anywhere
        // With read and execute but no write permission, the directory can be listed but not
        // written.
        std::filesystem::permissions(fresh, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
        EXPECT_NE(services::dataDirectoryProblem(fresh).find("cannot write"), std::string::npos);
        // Write permission is restored before the temporary directory is cleaned up.
        std::filesystem::permissions(fresh, std::filesystem::perms::owner_all);
    }
}

// A missing file is still reported through problem, and the configuration keeps its default kind.
TEST(ConfigurationFile, MissingFileIsReportedWithDefaults) {
    const auto reading = services::readServiceConfiguration("/nonexistent/services.json");
    EXPECT_FALSE(reading.problem.empty());
    EXPECT_EQ(reading.configuration.kind, "embedded");
}

// Sets a variable, or unsets it when value is nullptr, for the lifetime of the object, and on
// destruction restores the earlier value or its absence. name_ is kept as a pointer, so the name
// must outlive the object; the string literals used here do.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        value ? setenv(name, value, 1) : unsetenv(name);
    }
    // Objects in a block are destroyed in reverse order, so HOME is restored before XDG_DATA_HOME.
    ~ScopedEnvironment() { old_ ? setenv(name_, old_->c_str(), 1) : unsetenv(name_); }

private:
    const char* name_;
    std::optional<std::string> old_;
};

// The default data directory is XDG_DATA_HOME/lectio when that variable holds an absolute path.
// Otherwise it is HOME/.local/share/lectio, and it is "" when neither variable is usable.
TEST(ConfigurationDataDirectory, FollowsTheXdgRulesThenHome) {
    {
        ScopedEnvironment xdg("XDG_DATA_HOME", "/xdg/data");
        ScopedEnvironment home("HOME", "/home/reader");
        EXPECT_EQ(services::defaultDataDirectory(), "/xdg/data/lectio");
    }
    {
        // A relative XDG_DATA_HOME is ignored, so the HOME fallback applies.
        ScopedEnvironment xdg("XDG_DATA_HOME", "relative/ignored");
        ScopedEnvironment home("HOME", "/home/reader");
        EXPECT_EQ(services::defaultDataDirectory(), "/home/reader/.local/share/lectio");
    }
    {
        ScopedEnvironment xdg("XDG_DATA_HOME", nullptr);
        ScopedEnvironment home("HOME", nullptr);
        EXPECT_EQ(services::defaultDataDirectory(), "");
    }
}

// Two devices are built from one configuration, each with its own user defaults. Sharing the data
// directory means a write from one device reaches the other's observer, and accounts are shared
// while the signed-in user is not.
TEST(ConfigurationClients, DevicesWithTheSameDirectoryShareOneStore) {
    services_test::TemporaryDirectory directory;
    platform::headless::VirtualClock clock;
    platform::headless::VirtualMainQueue queue(clock);
    platform::headless::MemoryUserDefaults firstDefaults;
    platform::headless::MemoryUserDefaults secondDefaults;
    services::ServiceConfiguration configuration;
    configuration.dataDirectory = directory.path();

    auto first = services::makeServiceClients(configuration, queue, clock, firstDefaults);
    auto second = services::makeServiceClients(configuration, queue, clock, secondDefaults);
    EXPECT_TRUE(first.connected);
    EXPECT_TRUE(second.connected) << second.problem;

    services_test::Deliveries seen;
    // The first delivery is the current value, null before any write; the second is the other
    // device's write.
    second.database->observe("users/u/night", seen.handler());
    first.database->setValue("users/u/night", true);
    // Both clients post to the same queue, so a single runUntilIdle delivers everything.
    queue.runUntilIdle();
    EXPECT_EQ(seen.values, (std::vector<Value>{Value(), true}));

    // Accounts are shared too, while each device remembers its own signed-in user.
    bool created = false;
    first.auth->createUser("reader@example.com", "secret1", [&](auto& user, auto&) { created = user.has_value(); });
    queue.runUntilIdle();
    ASSERT_TRUE(created);
    // createUser signed in the first device only; the second device's defaults hold no user yet.
    EXPECT_FALSE(second.auth->currentUser());
    bool signedIn = false;
    second.auth->signIn("reader@example.com", "secret1", [&](auto& user, auto&) { signedIn = user.has_value(); });
    queue.runUntilIdle();
    EXPECT_TRUE(signedIn);
    // The same uid on both devices shows that the account is stored once in the shared directory.
    EXPECT_EQ(second.auth->currentUser()->uid, first.auth->currentUser()->uid);
}

// makeServiceClients does not know "network" as a kind. It still returns usable clients, marks
// them disconnected and names the kind in problem.
TEST(ConfigurationClients, UnknownKindGivesDisconnectedClientsThatStillWork) {
    platform::headless::VirtualClock clock;
    platform::headless::VirtualMainQueue queue(clock);
    platform::headless::MemoryUserDefaults defaults;
    services::ServiceConfiguration configuration;
    configuration.kind = "network";
    auto clients = services::makeServiceClients(configuration, queue, clock, defaults);
    EXPECT_FALSE(clients.connected);
    EXPECT_NE(clients.problem.find("network"), std::string::npos);
    services_test::Deliveries connection;
    clients.database->observeConnectionState(connection.handler());
    std::string error;
    clients.auth->signIn("a@example.com", "secret1", [&](auto&, auto& e) { error = e ? e->description : ""; });
    queue.runUntilIdle();
    // The connection state is delivered once, as false, and sign-in answers with kInternalError
    // rather than never answering.
    EXPECT_EQ(connection.values, std::vector<Value>{false});
    EXPECT_EQ(error, services::auth_errors::kInternalError);
}

}  // namespace
