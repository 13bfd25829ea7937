// Reset mails of lectio-server: a relay beyond loopback gets them only over TLS, and only the
// newest reset code of an account works.
#include <gtest/gtest.h>

#include "server_process.h"
#include "server_tools.h"
#include "services/server/mail_relay.h"
#include "test_client.h"

namespace {

using namespace lectio_test;
using namespace services::sync;
using services::server::MailSettings;

// Covers the mail side of password resets: which relay URLs count as loopback, whether a relay
// elsewhere gets mail without TLS, and that a second reset request makes the first code useless.
// The relay tests send straight through sendBySmtp to the sink named by LECTIO_TEST_SMTP_URL, then
// read the sink back by recipient. The code test runs a whole server process and redeems codes
// through the admin tool.
TEST(MailRelay, OnlyLoopbackHostsCountAsLoopback) {
    struct Case {
        const char* url;
        bool loopback;
    };
    // Ports and letter case do not matter. A name that only begins with a loopback address, an
    // IPv4-mapped address outside 127/8, or text that is no URL all count as remote.
    for (const auto& c : std::vector<Case>{{"smtp://127.0.0.1:25", true},
                                           {"smtp://127.8.9.10", true},
                                           {"smtp://localhost:2525", true},
                                           {"smtp://LocalHost", true},
                                           {"smtp://[::1]:25", true},
                                           {"smtps://mail.example.org:465", false},
                                           {"smtp://10.0.0.7:25", false},
                                           {"smtp://127.0.0.1.example.org", false},
                                           {"smtp://[::ffff:10.0.0.1]", false},
                                           {"not a url", false}})
        EXPECT_EQ(services::server::isLoopbackRelay(c.url), c.loopback) << c.url;
}

TEST(MailRelay, ARelayBeyondLoopbackWithoutStartTlsGetsNothing) {
    requireServices();
    // The sink offers no STARTTLS; taken for a relay elsewhere, it must not get the mail.
    MailSettings remote;
    remote.smtpUrl = std::getenv("LECTIO_TEST_SMTP_URL");
    remote.relayOnLoopback = false;
    remote.timeoutSeconds = 10;
    const std::string refused = uniqueEmail("cleartext-refused");
    // A non-empty return is the refusal reason; each recipient is unique, so every case's mails
    // can be counted on their own.
    EXPECT_FALSE(services::server::sendBySmtp(remote, refused, "Subject: x\r\nTo: <" + refused + ">\r\n\r\nx\r\n").empty());

    // The operator's opt-out lets it go in clear, as does a relay on loopback.
    remote.allowPlaintext = true;
    const std::string allowed = uniqueEmail("cleartext-allowed");
    EXPECT_EQ(services::server::sendBySmtp(remote, allowed, "Subject: x\r\nTo: <" + allowed + ">\r\n\r\nx\r\n"), "");
    // Only the URL is set here, and the test expects these settings to send in clear as the
    // loopback case.
    MailSettings local;
    local.smtpUrl = remote.smtpUrl;
    const std::string loopback = uniqueEmail("loopback");
    EXPECT_EQ(services::server::sendBySmtp(local, loopback, "Subject: x\r\nTo: <" + loopback + ">\r\n\r\nx\r\n"), "");

    EXPECT_EQ(waitForMailsTo(allowed).size(), 1u);
    EXPECT_EQ(waitForMailsTo(loopback).size(), 1u);
    // Checked after the other two mails have arrived, so the refused one had as long to show up as
    // they did.
    EXPECT_TRUE(mailsTo(refused).empty());
}

Request resetRequest(const std::string& email) {
    Request r;
    r.op = Op::sendPasswordReset;
    r.email = email;
    return r;
}

TEST(ServerResetCodes, ANewerCodeReplacesTheOlderOneAndWorksOnce) {
    ServerProcess server({"--smtp", std::getenv("LECTIO_TEST_SMTP_URL")});
    const std::string email = uniqueEmail("codes");
    TestClient client(server.port());
    ASSERT_TRUE(client.signUp(email).ok);
    ASSERT_TRUE(client.call(resetRequest(email)).ok);
    const auto first = waitForMailsTo(email, 1);
    ASSERT_EQ(first.size(), 1u);
    const std::string older = resetCodeIn(first[0]);
    ASSERT_TRUE(client.call(resetRequest(email)).ok);
    const auto both = waitForMailsTo(email, 2);
    ASSERT_EQ(both.size(), 2u);
    // The sink may list the two mails in either order, so the newer code is whichever one differs
    // from the first.
    const std::string newer = resetCodeIn(both[0]) == older ? resetCodeIn(both[1]) : resetCodeIn(both[0]);
    ASSERT_NE(newer, older);

    std::string output;
    // runAdmin returns the tool's exit status: 1 for the replaced code, 0 for the newer one, and 1
    // when that one is used a second time.
    EXPECT_EQ(runAdmin("reset-password " + older, "brand-new-password\n", output), 1) << output;
    EXPECT_EQ(runAdmin("reset-password " + newer, "brand-new-password\n", output), 0) << output;
    EXPECT_EQ(runAdmin("reset-password " + newer, "other-new-password\n", output), 1) << "used up";
    TestClient other(server.port());
    EXPECT_TRUE(other.signIn(email, "brand-new-password").ok);
}

}  // namespace
