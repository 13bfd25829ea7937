// Sign-in sessions on lectio-server: ending one (sign-out, a new password, the operator's
// "sign out everywhere", idle expiry) reaches every connection that holds it, on every server
// process, and its token is refused from then on.
#include <gtest/gtest.h>

#include "server_process.h"
#include "server_tools.h"
#include "services/embedded/credentials.h"
#include "services/server/pg_connection.h"
#include "test_client.h"

namespace {

using namespace lectio_test;
using namespace services::sync;

// Builds a resume request with only the op and token set. The tests use it to ask a fresh
// connection whether a token is still accepted; a token whose session has ended must be answered
// with kInvalidCredential.
Request resumeWith(const std::string& token) {
    Request r;
    r.op = Op::resume;
    r.token = token;
    return r;
}

Request just(Op op) {
    Request r;
    r.op = op;
    return r;
}

// A connection signed in with `token` that observes its reader's record.
struct Holder {
    // Resumes the session on a connection of its own and takes the uid from the answer, or an
    // empty string if there is none. It then observes that reader's record and consumes the first
    // value event, so the next event read can only come from the session ending.
    Holder(unsigned short port, const std::string& token) : client(port) {
        auto resumed = client.call(resumeWith(token));
        EXPECT_TRUE(resumed.ok) << resumed.error;
        uid = resumed.uid.value_or("");
        sub = client.observe("users/" + uid);
        EXPECT_TRUE(client.nextEvent()) << "the first value";
    }
    // The connection hears that its session ended (its observation cancelled first) and may no
    // longer read or write the record.
    void expectSessionEnded(const std::string& label) {
        // Order matters: the observation's cancel must arrive before the sessionEnded event, and
        // both carry kInvalidCredential.
        auto cancel = client.nextEvent(15);
        ASSERT_TRUE(cancel) << label << ": no event";
        EXPECT_EQ(cancel->kind, Event::Kind::cancel) << label;
        EXPECT_EQ(cancel->sub, sub) << label;
        EXPECT_EQ(cancel->error, kInvalidCredential) << label;
        auto ended = client.nextEvent(15);
        ASSERT_TRUE(ended) << label;
        EXPECT_EQ(ended->kind, Event::Kind::sessionEnded) << label;
        EXPECT_EQ(ended->error, kInvalidCredential) << label;
        // Once the session has ended, the connection stays usable. A write and a read on the
        // record are then answered with kPermissionDenied, not with an invalid credential.
        EXPECT_EQ(client.set("users/" + uid + "/night", true).error, kPermissionDenied) << label;
        EXPECT_EQ(client.once("users/" + uid).error, kPermissionDenied) << label;
    }
    TestClient client;
    std::string uid;
    std::uint64_t sub = 0;
};

class ServerSessions : public ::testing::Test {
protected:
    // Only the first process gets the --smtp option, taken from LECTIO_TEST_SMTP_URL. The
    // password-reset test sends its request there and waits for the mail.
    ServerProcess first_{{"--smtp", std::getenv("LECTIO_TEST_SMTP_URL")}};
    ServerProcess second_;
};

// Two tokens exist for one reader. The owner's token is held on both processes, and `other` holds
// a second token from its own sign-in. Signing out on the owner's connection must end only the
// first token.
TEST_F(ServerSessions, SigningOutEndsTheSessionOnEveryConnectionOfEveryProcess) {
    const std::string email = uniqueEmail("sign-out");
    TestClient owner(first_.port());
    auto created = owner.signUp(email);
    ASSERT_TRUE(created.ok && created.token);
    Holder here(first_.port(), *created.token);
    Holder there(second_.port(), *created.token);
    TestClient other(first_.port());
    auto otherSession = other.signIn(email);
    ASSERT_TRUE(otherSession.ok);

    ASSERT_TRUE(owner.call(just(Op::signOut)).ok);
    here.expectSessionEnded("the same process");
    there.expectSessionEnded("another process");
    // A new connection to the second process is refused too, so the token is rejected everywhere,
    // not only on the connections that held it.
    EXPECT_EQ(TestClient(second_.port()).call(resumeWith(*created.token)).error, kInvalidCredential);
    EXPECT_TRUE(other.set("users/" + *created.uid + "/night", true).ok) << "another token of the reader stays";
}

TEST_F(ServerSessions, ANewPasswordEndsEverySessionOfTheReader) {
    const std::string email = uniqueEmail("reset-ends");
    TestClient owner(first_.port());
    auto created = owner.signUp(email);
    ASSERT_TRUE(created.ok && created.token);
    auto second = TestClient(first_.port()).signIn(email);
    ASSERT_TRUE(second.ok && second.token);
    Holder here(first_.port(), *created.token);
    Holder there(second_.port(), *second.token);

    Request reset;
    reset.op = Op::sendPasswordReset;
    reset.email = email;
    ASSERT_TRUE(owner.call(reset).ok);
    const auto mails = waitForMailsTo(email);
    ASSERT_EQ(mails.size(), 1u);
    std::string output;
    // The reset code from the single mail is applied through the admin tool, with the new password
    // on its standard input. Zero means success, and `output` explains a failure.
    ASSERT_EQ(runAdmin("reset-password " + resetCodeIn(mails[0]), "brand-new-password\n", output), 0) << output;

    here.expectSessionEnded("the same process");
    there.expectSessionEnded("another process");
    // Checks all four pairs, 2 processes times 2 tokens: every token from before the reset is
    // refused on every process.
    for (const auto* server : {&first_, &second_})
        for (const auto& token : {*created.token, *second.token})
            EXPECT_EQ(TestClient(server->port()).call(resumeWith(token)).error, kInvalidCredential)
                << "a token from before the new password";
    EXPECT_TRUE(TestClient(second_.port()).signIn(email, "brand-new-password").ok);
}

TEST_F(ServerSessions, TheOperatorSignsAReaderOutEverywhere) {
    const std::string email = uniqueEmail("everywhere");
    TestClient owner(first_.port());
    auto created = owner.signUp(email);
    ASSERT_TRUE(created.ok && created.token);
    auto second = TestClient(second_.port()).signIn(email);
    ASSERT_TRUE(second.ok && second.token);
    Holder here(first_.port(), *created.token);
    Holder there(second_.port(), *second.token);

    std::string output;
    ASSERT_EQ(runAdmin("sign-out " + email, "", output), 0) << output;
    here.expectSessionEnded("the same process");
    there.expectSessionEnded("another process");
    // The token signed in on the second process is tried on the first, so the operator's sign-out
    // holds across processes.
    EXPECT_EQ(TestClient(first_.port()).call(resumeWith(*second.token)).error, kInvalidCredential);
    // Signing out an email with no account must make the tool exit nonzero.
    EXPECT_NE(runAdmin("sign-out " + uniqueEmail("nobody"), "", output), 0);
}

// Rows of the session table for a token.
int sessionRows(services::server::PgConnection& database, const std::string& token) {
    // Looks the token up by its tokenHash, so the table is matched on the hash, not on the token
    // text.
    auto result = database.exec("SELECT count(*) FROM session WHERE token_hash = $1",
                                {services::embedded::tokenHash(token)});
    // Yields -1 when the query fails or the count is null, so a failure is never mistaken for 0
    // rows.
    return result.ok ? std::stoi(result.rows.at(0).at(0).value_or("-1")) : -1;
}

TEST(ServerSessionExpiry, AnUnusedTokenExpiresAndItsRowGoesWhileAnOpenConnectionKeepsItsOwn) {
    ServerProcess server({"--session-idle", "3"});
    const std::string email = uniqueEmail("idle");
    std::string unused;
    {
        TestClient once(server.port());
        auto created = once.signUp(email);
        ASSERT_TRUE(created.ok && created.token);
        unused = *created.token;
    }
    TestClient live(server.port());
    auto kept = live.signIn(email);
    ASSERT_TRUE(kept.ok && kept.token);

    services::server::PgConnection database(testDatabase());
    ASSERT_TRUE(database.isOpen()) << database.problem();
    // The row must exist first, so that a later 0 shows removal and not a row that was never
    // written.
    ASSERT_EQ(sessionRows(database, unused), 1);
    int rows = 1;
    // Polls up to 300 times, 50 ms apart (about 15 s in all), and stops at the first 0. A -1 from
    // a failed query keeps it polling.
    for (int i = 0; i < 300 && rows != 0; ++i) {
        rows = sessionRows(database, unused);
        if (rows != 0) usleep(50000);
    }
    EXPECT_EQ(rows, 0) << "the expired session's row is removed";
    EXPECT_EQ(TestClient(server.port()).call(resumeWith(unused)).error, kInvalidCredential);
    // `live` is still open, so its own token's row must survive the same idle limit.
    EXPECT_EQ(sessionRows(database, *kept.token), 1) << "the open connection's session is in use";
    EXPECT_TRUE(TestClient(server.port()).call(resumeWith(*kept.token)).ok);
    EXPECT_TRUE(live.set("users/" + *kept.uid + "/night", true).ok);
}

}  // namespace
