// lectio-admin against the server's database: show a user (account and record as the server
// stored them) and import a changed record, which the running server reads again and delivers.
#include <gtest/gtest.h>

#include "server_process.h"
#include "server_tools.h"
#include "test_client.h"

namespace {

using namespace lectio_test;
using namespace services::sync;
using platform::Value;

TEST(ServerAdmin, ShowsAndImportsUsersOfTheServersDatabase) {
    ServerProcess server;
    const std::string email = uniqueEmail("admin");
    TestClient client(server.port());
    auto created = client.signUp(email);
    ASSERT_TRUE(created.ok);
    const std::string user = "users/" + *created.uid;
    ASSERT_TRUE(client.set(user + "/currentBook", 43).ok);
    // The value 24.0 is written as a double; the float check on the shown record proves it was not
    // stored as the integer 24.
    ASSERT_TRUE(client.set(user + "/currentFontSize", 24.0).ok);
    const auto sub = client.observe(user + "/currentBook");
    // The subscription's first event, the current value 43, is used up here, so the next event can
    // only come from the import.
    ASSERT_EQ(client.nextEvent()->value, 43);

    std::string shown;
    // runAdmin returns the tool's exit status and fills in its output, which is printed if the
    // status is not 0.
    ASSERT_EQ(runAdmin("show " + email, "", shown), 0) << shown;
    Value user_ = Value::parse(shown);
    EXPECT_EQ(user_["uid"], *created.uid);
    EXPECT_EQ(user_["account"]["email"], email);
    EXPECT_EQ(user_["record"], (Value{{"currentBook", 43}, {"currentFontSize", 24.0}}));
    EXPECT_TRUE(user_["record"]["currentFontSize"].is_number_float());

    // Only currentBook changes. The dumped user is given to 'import -' as standard input.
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
    // The list is expected to hold a line with the uid and the address separated by a tab.
    EXPECT_NE(listed.find(*created.uid + "\t" + email), std::string::npos);
}

}  // namespace
