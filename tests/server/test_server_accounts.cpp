// Accounts on lectio-server: the embedded service's rules and texts over the socket, session
// tokens that survive reconnection until revoked, and reset mails through the SMTP relay (or the
// outbox without one).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "server_process.h"
#include "server_tools.h"
#include "services/auth_errors.h"
#include "test_client.h"

namespace {

using namespace lectio_test;
using namespace services::sync;
namespace auth_errors = services::auth_errors;

class ServerAccounts : public ::testing::Test {
protected:
    // The server is started once for the whole suite with --smtp and the relay URL from
    // LECTIO_TEST_SMTP_URL, so every test here shares one database and one relay; each test uses
    // uniqueEmail so that its accounts do not meet another test's.
    static void SetUpTestSuite() { server_ = new ServerProcess({"--smtp", std::getenv("LECTIO_TEST_SMTP_URL")}); }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    static ServerProcess* server_;
};
ServerProcess* ServerAccounts::server_ = nullptr;

// A resume request carries only the token, with no address or password, so a success proves that
// the token alone names the account.
Request resumeWith(const std::string& token) {
    Request r;
    r.op = Op::resume;
    r.token = token;
    return r;
}

TEST_F(ServerAccounts, SignUpGivesATokenThatResumesOnAnotherConnectionUntilSignedOut) {
    const std::string email = uniqueEmail("token");
    TestClient first(server_->port());
    ASSERT_TRUE(first.firstStatus()) << "a new connection hears that the database is reachable";
    // The address is padded with spaces on both sides; the check below expects the stored address
    // without them.
    auto created = first.signUp("  " + email + " ");
    ASSERT_TRUE(created.ok) << created.error;
    ASSERT_TRUE(created.uid && created.token);
    EXPECT_EQ(created.email, email) << "the address is kept trimmed";
    EXPECT_EQ(created.token->size(), 64u);

    // A second connection resumes with the first one's token, so the session belongs to the token
    // and not to the socket it was made on.
    TestClient second(server_->port());
    auto resumed = second.call(resumeWith(*created.token));
    ASSERT_TRUE(resumed.ok) << resumed.error;
    EXPECT_EQ(resumed.uid, created.uid);
    EXPECT_EQ(resumed.email, email);
    EXPECT_TRUE(second.set("users/" + *created.uid + "/night", true).ok);

    Request signOut;
    signOut.op = Op::signOut;
    // Signing out on the first connection revokes the token; a fresh third connection then tries
    // it.
    ASSERT_TRUE(first.call(signOut).ok);
    TestClient third(server_->port());
    auto refused = third.call(resumeWith(*created.token));
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.error, kInvalidCredential);
    EXPECT_EQ(third.call(resumeWith(std::string(64, '0'))).error, kInvalidCredential);

    // The first connection, now signed out, signs in again: the account keeps its uid but gets a
    // new token.
    auto again = first.signIn(email);
    ASSERT_TRUE(again.ok) << again.error;
    EXPECT_EQ(again.uid, created.uid);
    EXPECT_NE(again.token, created.token) << "every sign-in gets its own token";
}

TEST_F(ServerAccounts, ErrorsUseTheEmbeddedServicesTexts) {
    const std::string taken = uniqueEmail("taken");
    TestClient client(server_->port());
    ASSERT_TRUE(client.signUp(taken).ok);

    struct Case {
        const char* name;
        Op op;
        std::string email;
        std::string password;
        const char* expected;
    };
    // The 'other case' entry upper-cases the first letter and adds leading spaces, so a match is
    // expected after trimming and ignoring case. The password 'x' is short, but the address check
    // is expected to answer first.
    const std::vector<Case> cases = {
        {"malformed address", Op::signUp, "not-an-address", "secret-password", auth_errors::kInvalidEmail},
        {"address in use", Op::signUp, taken, "whatever-password", auth_errors::kEmailAlreadyInUse},
        {"address in use, other case", Op::signUp, "  " + std::string(1, std::toupper(taken[0])) + taken.substr(1),
         "x", auth_errors::kEmailAlreadyInUse},
        {"short password", Op::signUp, uniqueEmail("short"), "12345", auth_errors::kWeakPassword},
        {"no such account", Op::signIn, uniqueEmail("nobody"), "secret-password", auth_errors::kUserNotFound},
        {"wrong password", Op::signIn, taken, "wrong-password", auth_errors::kWrongPassword},
        {"malformed sign-in", Op::signIn, "a@b", "secret-password", auth_errors::kInvalidEmail},
        {"change address while signed out", Op::updateEmail, uniqueEmail("x"), "", auth_errors::kNoCurrentUser},
        {"sign out while signed out", Op::signOut, "", "", auth_errors::kNoCurrentUser},
    };
    for (const auto& c : cases) {
        // Each case runs on a new connection, so no case is signed in and no earlier case's
        // session carries over; this is what the two signed-out cases rely on.
        TestClient fresh(server_->port());
        Request r;
        r.op = c.op;
        r.email = c.email;
        r.password = c.password;
        auto answer = fresh.call(r);
        EXPECT_FALSE(answer.ok) << c.name;
        EXPECT_EQ(answer.error, c.expected) << c.name;
    }
}

TEST_F(ServerAccounts, FiveFailedSignInsBlockTheAddressEvenWithTheRightPassword) {
    const std::string email = uniqueEmail("blocked");
    TestClient client(server_->port());
    ASSERT_TRUE(client.signUp(email).ok);
    // Each of the five wrong passwords still gets the wrong-password answer. Only the sixth
    // attempt, with the right password, is refused, and so is a sign-up with the blocked address.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(client.signIn(email, "wrong-password").error, auth_errors::kWrongPassword);
    EXPECT_EQ(client.signIn(email).error, auth_errors::kTooManyRequests);
    EXPECT_EQ(client.signUp(email).error, auth_errors::kTooManyRequests);
}

TEST_F(ServerAccounts, ChangingTheAddressMovesTheAccount) {
    const std::string before = uniqueEmail("before");
    const std::string after = uniqueEmail("after");
    TestClient client(server_->port());
    ASSERT_TRUE(client.signUp(before).ok);
    Request change;
    change.op = Op::updateEmail;
    change.email = after;
    ASSERT_TRUE(client.call(change).ok);
    TestClient other(server_->port());
    // A new connection signs in with the default password: the old address is gone and the new one
    // reaches the same account.
    EXPECT_EQ(other.signIn(before).error, auth_errors::kUserNotFound);
    EXPECT_TRUE(other.signIn(after).ok);
}

TEST_F(ServerAccounts, PasswordResetMailGoesThroughTheRelayAndOnlyToAccounts) {
    const std::string email = uniqueEmail("reset");
    const std::string stranger = uniqueEmail("stranger");
    TestClient client(server_->port());
    ASSERT_TRUE(client.signUp(email).ok);
    // The stranger's request first: the server's account jobs (and their mails) run one after
    // another, so by the time the account's mail has arrived a mail to the stranger would have.
    for (const auto& address : {stranger, email}) {
        Request reset;
        reset.op = Op::sendPasswordReset;
        reset.email = address;
        auto answer = client.call(reset);
        EXPECT_TRUE(answer.ok) << "the same answer with or without an account: " << answer.error;
    }
    std::vector<std::string> mails;
    // The loop polls up to 100 times at 50 ms, about 5 s, and stops as soon as any mail to the
    // account has arrived.
    for (int i = 0; i < 100 && mails.empty(); ++i) {
        mails = mailsTo(email);
        if (mails.empty()) usleep(50000);
    }
    ASSERT_EQ(mails.size(), 1u);
    // Only the presence of the reset header is checked, not the token's value.
    EXPECT_NE(mails[0].find("X-Lectio-Reset-Token: "), std::string::npos);
    EXPECT_TRUE(mailsTo(stranger).empty());
}

TEST(ServerAccountsWithoutRelay, ResetMailsGoToTheOutbox) {
    // This server is started without --smtp, so it writes reset mails into its outbox directory.
    ServerProcess server;
    const std::string email = uniqueEmail("outbox");
    TestClient client(server.port());
    ASSERT_TRUE(client.signUp(email).ok);
    Request reset;
    reset.op = Op::sendPasswordReset;
    reset.email = email;
    ASSERT_TRUE(client.call(reset).ok);
    // The mail is written after the answer.
    const auto written = [&] {
        for (const auto& entry : std::filesystem::directory_iterator(server.outbox()))
            if (entry.path().extension() == ".eml") return true;
        return false;
    };
    // The loop waits up to 200 × 50 ms = 10 s for the first .eml file.
    for (int i = 0; i < 200 && !written(); ++i) usleep(50000);
    int files = 0;
    // Every entry in the outbox is counted, not only .eml files, so the count of one also proves
    // that nothing else was written there.
    for (const auto& entry : std::filesystem::directory_iterator(server.outbox())) {
        std::ifstream in(entry.path());
        std::stringstream text;
        text << in.rdbuf();
        EXPECT_NE(text.str().find("To: <" + email + ">"), std::string::npos);
        ++files;
    }
    EXPECT_EQ(files, 1);
}

}  // namespace
