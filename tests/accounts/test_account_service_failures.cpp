// The account flows when the service cannot be reached or fails: the profile screen shows the
// failure as it is, and a sign-in never turns into a sign-up for it.
#include <gtest/gtest.h>

#include "tests/accounts/account_harness.h"
#include "services/auth_errors.h"

namespace accounts_test {
namespace {

// The real authentication, except that every request to the service fails with `failure`
// (as the network client answers when the server is unreachable), answered later on the main
// queue as a real service answers.
class FailingAuth final : public platform::Auth {
public:
    // Wraps the installed authentication: the current user and sign-out still reach it, while
    // every call that would go to the service fails.
    FailingAuth(platform::Auth& inner, platform::MainQueue& queue) : inner_(inner), queue_(queue) {}

    std::optional<platform::AuthUser> currentUser() const override { return inner_.currentUser(); }
    // Counts each call so a test can tell whether a sign-in fell back to a sign-up. The
    // credentials are ignored.
    void createUser(const std::string&, const std::string&, platform::AuthCompletion completion) override {
        ++createUsers;
        fail(std::move(completion));
    }
    void signIn(const std::string&, const std::string&, platform::AuthCompletion completion) override {
        ++signIns;
        fail(std::move(completion));
    }
    std::optional<platform::AuthError> signOut() override { return inner_.signOut(); }
    void updateEmail(const std::string&, platform::AuthErrorCompletion completion) override {
        // The failure text is copied into the task when the call is made, so changing `failure`
        // later does not alter an answer already queued.
        queue_.async([completion, failure = failure] { completion(platform::AuthError{failure}); });
    }
    void sendPasswordReset(const std::string&, platform::AuthErrorCompletion completion) override {
        queue_.async([completion, failure = failure] { completion(platform::AuthError{failure}); });
    }

    platform::Auth& inner() { return inner_; }
    std::string failure;
    int createUsers = 0;
    int signIns = 0;

private:
    // Answers with no user and the failure. The answer is never given within the call; it runs
    // only when the main queue is drained.
    void fail(platform::AuthCompletion completion) {
        queue_.async([completion = std::move(completion), failure = failure] {
            completion(std::nullopt, platform::AuthError{failure});
        });
    }
    platform::Auth& inner_;
    platform::MainQueue& queue_;
};

class AccountServiceFailures : public AccountsTest, public ::testing::WithParamInterface<const char*> {
protected:
    // Wraps whatever authentication the installation set up and swaps the wrapper in, so every
    // flow on this device goes through it. The failure text is the suite parameter.
    void SetUp() override {
        a = &install();
        failing = std::make_unique<FailingAuth>(*a->device->env().auth, world.mainQueue);
        failing->failure = GetParam();
        a->device->env().auth = failing.get();
    }
    // Puts the wrapped authentication back before the members are destroyed, so the environment is
    // not left pointing at the freed wrapper.
    void TearDown() override { a->device->env().auth = &failing->inner(); }

    Installation* a = nullptr;
    std::unique_ptr<FailingAuth> failing;
};

TEST_P(AccountServiceFailures, SignInShowsTheFailureAndNeverSignsUpInstead) {
    a->fill("Reader", "reader@example.com", "a long password");
    a->tap("signInButton");
    // Gives the queued failure time to arrive before the checks.
    a->world_.advance(3);
    EXPECT_EQ(failing->signIns, 1);
    // The alert shows the failure text itself, such as the network error constant, not a message
    // of its own.
    EXPECT_EQ(a->takeAlert(), GetParam());
    EXPECT_EQ(failing->createUsers, 0) << "an unreachable service is no reason to make an account";
    EXPECT_EQ(a->screen(), "ProfileViewController");
    // An empty uid means nobody is signed in after the failed attempt.
    EXPECT_EQ(a->uid(), "");
}

TEST_P(AccountServiceFailures, SignUpAndPasswordResetShowTheFailure) {
    a->fill("Reader", "reader@example.com", "a long password");
    a->tap("signUpButton");
    a->world_.runUntilIdle();
    EXPECT_EQ(a->takeAlert(), GetParam());
    EXPECT_TRUE(a->database->writes.empty()) << "no record without an account";

    // Only the email is filled for the reset request, and the alert must again be the failure.
    a->fill("", "reader@example.com", "");
    a->tap("resetPassword");
    a->world_.runUntilIdle();
    EXPECT_EQ(a->takeAlert(), GetParam()) << "a failure is not reported as a mail sent";
}

// Two authentication failures and one database failure, each run through both tests.
INSTANTIATE_TEST_SUITE_P(Unreachable, AccountServiceFailures,
                         ::testing::Values(services::auth_errors::kNetworkError, services::auth_errors::kInternalError,
                                           services::database_errors::kServiceUnavailable));

}  // namespace
}  // namespace accounts_test
