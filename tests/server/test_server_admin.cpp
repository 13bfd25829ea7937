// lectio-admin against the server's database: show a user (account and record as the server
// stored them) and import a changed record, which the running server reads again and delivers.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>

#include "server_process.h"
#include "test_client.h"

namespace {

using namespace lectio_test;
using namespace services::sync;
using platform::Value;

int runAdmin(const std::string& arguments, const std::string& input, std::string& output) {
    const std::string command = std::string(LECTIO_ADMIN_PATH) + " --database '" + testDatabase() + "' " + arguments;
    std::string inputFile;
    std::string full = command;
    if (!input.empty()) {
        char pattern[] = "/tmp/lectio-admin-input.XXXXXX";
        const int fd = mkstemp(pattern);
        EXPECT_EQ(write(fd, input.data(), input.size()), static_cast<ssize_t>(input.size()));
        close(fd);
        inputFile = pattern;
        full += " < " + inputFile;
    }
    FILE* pipe = popen(full.c_str(), "r");
    std::array<char, 4096> buffer{};
    output.clear();
    while (std::size_t n = fread(buffer.data(), 1, buffer.size(), pipe)) output.append(buffer.data(), n);
    const int status = pclose(pipe);
    if (!inputFile.empty()) std::remove(inputFile.c_str());
    return WEXITSTATUS(status);
}

TEST(ServerAdmin, ShowsAndImportsUsersOfTheServersDatabase) {
    ServerProcess server;
    const std::string email = uniqueEmail("admin");
    TestClient client(server.port());
    auto created = client.signUp(email);
    ASSERT_TRUE(created.ok);
    const std::string user = "users/" + *created.uid;
    ASSERT_TRUE(client.set(user + "/currentBook", 43).ok);
    ASSERT_TRUE(client.set(user + "/currentFontSize", 24.0).ok);
    const auto sub = client.observe(user + "/currentBook");
    ASSERT_EQ(client.nextEvent()->value, 43);

    std::string shown;
    ASSERT_EQ(runAdmin("show " + email, "", shown), 0) << shown;
    Value user_ = Value::parse(shown);
    EXPECT_EQ(user_["uid"], *created.uid);
    EXPECT_EQ(user_["account"]["email"], email);
    EXPECT_EQ(user_["record"], (Value{{"currentBook", 43}, {"currentFontSize", 24.0}}));
    EXPECT_TRUE(user_["record"]["currentFontSize"].is_number_float());

    user_["record"]["currentBook"] = 1;
    std::string imported;
    ASSERT_EQ(runAdmin("import -", user_.dump(), imported), 0) << imported;
    auto event = client.nextEvent();
    ASSERT_TRUE(event) << "the running server hears of the import";
    EXPECT_EQ(event->sub, sub);
    EXPECT_EQ(event->value, 1);
    EXPECT_EQ(client.once(user).value, user_["record"]);

    std::string listed;
    ASSERT_EQ(runAdmin("list", "", listed), 0);
    EXPECT_NE(listed.find(*created.uid + "\t" + email), std::string::npos);
}

}  // namespace
