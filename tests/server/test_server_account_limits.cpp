// Account requests on lectio-server that an attacker would repeat: limited per address and per
// client, answered alike whether or not an address has an account (also in how long a sign-in
// takes, and when the relay is down), and never queued in front of an unrelated resume.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "server_process.h"
#include "server_tools.h"
#include "services/auth_errors.h"
#include "services/server/rate_limiter.h"
#include "test_client.h"

namespace {

using namespace lectio_test;
using namespace services::sync;
namespace auth_errors = services::auth_errors;

Request withEmail(Op op, const std::string& email) {
    Request r;
    r.op = op;
    r.email = email;
    return r;
}

TEST(RateLimiter, AllowsABurstThenRefillsAtItsRate) {
    services::server::RateLimiter limiter(3, 0.5);  // bursts of 3, one more every 2 s
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(limiter.allow("a", 100)) << i;
    EXPECT_FALSE(limiter.allow("a", 100));
    EXPECT_TRUE(limiter.allow("b", 100)) << "keys are counted apart";
    EXPECT_FALSE(limiter.allow("a", 101.9));
    EXPECT_TRUE(limiter.allow("a", 102));
    EXPECT_FALSE(limiter.allow("a", 102));
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(limiter.allow("a", 1000)) << "refilled up to the burst, no further";
    EXPECT_FALSE(limiter.allow("a", 1000));
}

TEST(ServerAccountLimits, RequestsForOneAddressAreLimited) {
    ServerProcess server({"--account-limit-address", "3"});
    TestClient client(server.port());
    const std::string target = uniqueEmail("bombed");
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(client.call(withEmail(Op::sendPasswordReset, target)).ok) << i;
    EXPECT_EQ(client.call(withEmail(Op::sendPasswordReset, "  " + target)).error, auth_errors::kTooManyRequests)
        << "the fourth reset mail for one address within the hour";
    EXPECT_TRUE(client.call(withEmail(Op::sendPasswordReset, uniqueEmail("other"))).ok) << "another address";

    // An address change answers "already in use" only so often: no free test of addresses.
    const std::string taken = uniqueEmail("taken");
    ASSERT_TRUE(TestClient(server.port()).signUp(taken).ok);
    ASSERT_TRUE(client.signUp(uniqueEmail("prober")).ok);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(client.call(withEmail(Op::updateEmail, taken)).error, auth_errors::kEmailAlreadyInUse) << i;
    EXPECT_EQ(client.call(withEmail(Op::updateEmail, uniqueEmail("probe"))).error, auth_errors::kTooManyRequests)
        << "counted per account, whatever the address asked for";
}

TEST(ServerAccountLimits, RequestsFromOneClientAreLimitedButResumeIsNot) {
    ServerProcess server({"--account-limit-client", "5"});
    TestClient client(server.port());
    auto created = client.signUp(uniqueEmail("client"));
    ASSERT_TRUE(created.ok && created.token);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(client.signIn(uniqueEmail("guess")).error, auth_errors::kUserNotFound) << i;
    TestClient another(server.port());
    EXPECT_EQ(another.signIn(uniqueEmail("guess")).error, auth_errors::kTooManyRequests)
        << "the sixth account request from one address within the minute, on any connection";
    EXPECT_EQ(another.call(withEmail(Op::sendPasswordReset, uniqueEmail("x"))).error, auth_errors::kTooManyRequests);
    Request resume;
    resume.op = Op::resume;
    resume.token = *created.token;
    EXPECT_TRUE(another.call(resume).ok) << "resuming a session is not limited";
}

// Behind a reverse proxy every connection comes from the proxy's address: the limit counts the
// client the trusted proxy forwards, as the connection limits do, and ignores the header from
// any other peer.
TEST(ServerAccountLimits, BehindATrustedProxyEachForwardedClientIsLimitedOnItsOwn) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        bool anotherClientAllowed;
    };
    const Case cases[] = {
        {"loopback trusted (the default)", {"--account-limit-client", "3"}, true},
        {"the peer is not the trusted proxy", {"--account-limit-client", "3", "--trusted-proxy", "192.0.2.1"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ServerProcess server(c.arguments);
        TestClient first(server.port(), "/v1", "203.0.113.1");
        for (int i = 0; i < 3; ++i) EXPECT_EQ(first.signIn(uniqueEmail("guess")).error, auth_errors::kUserNotFound) << i;
        EXPECT_EQ(first.signIn(uniqueEmail("guess")).error, auth_errors::kTooManyRequests);
        TestClient second(server.port(), "/v1", "203.0.113.2");
        EXPECT_EQ(second.signIn(uniqueEmail("guess")).error,
                  c.anotherClientAllowed ? auth_errors::kUserNotFound : auth_errors::kTooManyRequests);
        TestClient again(server.port(), "/v1", "203.0.113.1");
        EXPECT_EQ(again.signIn(uniqueEmail("guess")).error, auth_errors::kTooManyRequests)
            << "the forwarded client is counted on any connection";
    }
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

TEST(ServerAccountTiming, ASignInTakesAsLongForAnAddressWithoutAccount) {
    ServerProcess server({"--password-cost", "interactive"});
    TestClient client(server.port());
    const std::string known = uniqueEmail("known");
    ASSERT_TRUE(client.signUp(known).ok);
    const auto timed = [&](const std::string& email) {
        const auto start = std::chrono::steady_clock::now();
        auto answer = client.signIn(email, "wrong-password");
        EXPECT_FALSE(answer.ok);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    std::vector<double> wrongPassword, noAccount;
    for (int i = 0; i < 4; ++i) {  // below the five failures that block an address
        wrongPassword.push_back(timed(known));
        noAccount.push_back(timed(uniqueEmail("unknown")));
    }
    // Both check one Argon2id hash at the accounts' cost; without an account no hash was checked
    // at all and the answer came in a hundredth of the time.
    EXPECT_GT(median(noAccount), 0.5 * median(wrongPassword))
        << "no account " << median(noAccount) << " s, wrong password " << median(wrongPassword) << " s";
}

TEST(ServerAccountTiming, AResumeDoesNotWaitBehindSignUps) {
    ServerProcess server({"--password-cost", "interactive"});
    TestClient first(server.port());
    auto created = first.signUp(uniqueEmail("resumer"));
    ASSERT_TRUE(created.ok && created.token);

    boost::asio::io_context io;
    std::vector<std::unique_ptr<TestClient>> signingUp;
    for (int i = 0; i < 16; ++i) signingUp.push_back(std::make_unique<TestClient>(server.port(), io));
    TestClient resumer(server.port(), io);
    for (auto& client : signingUp) {
        Request signUp = withEmail(Op::signUp, uniqueEmail("crowd"));
        signUp.password = "secret-password";
        client->send(signUp);
    }
    Request resume;
    resume.op = Op::resume;
    resume.token = *created.token;
    auto resumed = resumer.call(resume);
    ASSERT_TRUE(resumed.ok) << resumed.error;
    // Frames of all the clients are read as they arrive (one io_context): what is here now came
    // before the resume's answer.
    std::vector<std::optional<ServerMessage>> answers;
    for (auto& client : signingUp) answers.push_back(client->next(0));
    const auto answeredBefore = std::count_if(answers.begin(), answers.end(), [](const auto& a) { return a.has_value(); });
    EXPECT_LT(answeredBefore, 8) << "the resume was answered after most sign-ups: it waited behind their hashing";

    for (std::size_t i = 0; i < signingUp.size(); ++i) {
        if (!answers[i]) answers[i] = signingUp[i]->next(60);
        ASSERT_TRUE(answers[i]) << "sign-up " << i << " unanswered";
        auto* response = std::get_if<Response>(&*answers[i]);
        EXPECT_TRUE(response && response->ok) << "sign-up " << i;
    }
}

TEST(ServerAccountMail, TheResetAnswerIsTheSameWhenTheRelayIsDown) {
    // A relay that refuses every connection, and no outbox to fall back on.
    ServerProcess server({"--smtp", "smtp://127.0.0.1:9", "--outbox", ""});
    TestClient client(server.port());
    const std::string known = uniqueEmail("relay-down");
    ASSERT_TRUE(client.signUp(known).ok);
    auto forAccount = client.call(withEmail(Op::sendPasswordReset, known));
    auto forNobody = client.call(withEmail(Op::sendPasswordReset, uniqueEmail("nobody")));
    EXPECT_TRUE(forAccount.ok) << forAccount.error;
    EXPECT_TRUE(forNobody.ok) << forNobody.error;
}

TEST(ServerAccountMail, AMailTheRelayRefusesGoesToTheOutbox) {
    ServerProcess server({"--smtp", "smtp://127.0.0.1:9"});
    TestClient client(server.port());
    const std::string known = uniqueEmail("relay-refused");
    ASSERT_TRUE(client.signUp(known).ok);
    ASSERT_TRUE(client.call(withEmail(Op::sendPasswordReset, known)).ok);
    const auto mails = [&] {
        std::size_t count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(server.outbox()))
            if (entry.path().extension() == ".eml") ++count;
        return count;
    };
    for (int i = 0; i < 200 && mails() == 0; ++i) usleep(50000);
    EXPECT_EQ(mails(), 1u);
}

}  // namespace
