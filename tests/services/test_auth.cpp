// The embedded authentication service through a device's client: every error text of the
// account flows, throttling on virtual time, the remembered user, Argon2id hashes and the
// password-reset mail.
#include <sqlite3.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "service_test_support.h"
#include "services/auth_errors.h"
#include "services/embedded/credentials.h"
#include "services/embedded/embedded_auth_client.h"
#include "platform/password_reset.h"
#include "services/password_reset.h"
#include "services/embedded/password_reset_mail.h"

namespace {

using namespace services::auth_errors;
using services_test::ServicesFixture;

// Collects what one completion reported. delivered separates "not called yet" from "called with
// neither user nor error", and text() gives "" when there is no error, so success cases compare
// against an empty string.
struct Answer {
    bool delivered = false;
    std::optional<platform::AuthUser> user;
    std::optional<platform::AuthError> error;
    std::string text() const { return error ? error->description : std::string(); }
};

// Each helper starts one call on the client and then drains the virtual main queue before
// returning. The completions capture the local Answer by reference, so returning before
// runUntilIdle would leave them writing into a finished frame.
class Authentication : public ServicesFixture {
protected:
    Answer create(const std::string& email, const std::string& password) {
        Answer answer;
        auth->createUser(email, password, completion(answer));
        queue.runUntilIdle();
        return answer;
    }
    Answer signIn(const std::string& email, const std::string& password) {
        Answer answer;
        auth->signIn(email, password, completion(answer));
        queue.runUntilIdle();
        return answer;
    }
    // Reset and email-change completions carry only an optional error, so these helpers fill
    // delivered and error themselves instead of using completion().
    Answer resetMail(const std::string& email) {
        Answer answer;
        auth->sendPasswordReset(email, [&answer](const std::optional<platform::AuthError>& e) {
            answer.delivered = true;
            answer.error = e;
        });
        queue.runUntilIdle();
        return answer;
    }
    Answer changeEmail(const std::string& email) {
        Answer answer;
        auth->updateEmail(email, [&answer](const std::optional<platform::AuthError>& e) {
            answer.delivered = true;
            answer.error = e;
        });
        queue.runUntilIdle();
        return answer;
    }
    // The caller's Answer must stay alive until the queue has been drained, because the returned
    // callable writes into it by reference.
    platform::AuthCompletion completion(Answer& answer) {
        return [&answer](const std::optional<platform::AuthUser>& u, const std::optional<platform::AuthError>& e) {
            answer.delivered = true;
            answer.user = u;
            answer.error = e;
        };
    }
    // Lists the mails under the fixture directory's outbox subfolder, and yields an empty list
    // while that folder does not exist yet. directory_iterator order is unspecified, so tests that
    // hold two mails search the list rather than index it.
    std::vector<std::filesystem::path> outbox() const {
        std::vector<std::filesystem::path> files;
        const auto dir = std::filesystem::path(directory.path()) / "outbox";
        if (std::filesystem::exists(dir))
            for (const auto& entry : std::filesystem::directory_iterator(dir)) files.push_back(entry.path());
        return files;
    }
};

// The address is trimmed of surrounding spaces and the newline, but its case is kept in the
// reported email. The same uid must still be current after reopen, and after signOut it must stay
// absent across a further reopen.
TEST_F(Authentication, CreateUserSignsInAndTheUserIsRememberedAcrossRestarts) {
    Answer answer;
    auth->createUser("  Reader@Example.com \n", "secret1", completion(answer));
    EXPECT_FALSE(answer.delivered);  // never inside the call
    queue.runUntilIdle();
    ASSERT_TRUE(answer.user) << answer.text();
    EXPECT_FALSE(answer.error);
    EXPECT_EQ(answer.user->email, "Reader@Example.com");
    // The expected uid is 28 characters long and must also pass isSafeUid.
    EXPECT_TRUE(services::embedded::isSafeUid(answer.user->uid));
    EXPECT_EQ(answer.user->uid.size(), 28u);
    ASSERT_TRUE(auth->currentUser());
    EXPECT_EQ(auth->currentUser()->uid, answer.user->uid);

    reopen();
    ASSERT_TRUE(auth->currentUser());
    EXPECT_EQ(auth->currentUser()->uid, answer.user->uid);
    EXPECT_EQ(auth->currentUser()->email, "Reader@Example.com");

    // signOut's result is expected to test false on success, and the current user is cleared at
    // once, not only after reopen.
    EXPECT_FALSE(auth->signOut());
    EXPECT_FALSE(auth->currentUser());
    reopen();
    EXPECT_FALSE(auth->currentUser());
}

TEST_F(Authentication, UidsDifferBetweenAccounts) {
    const auto a = create("a@example.com", "secret1");
    const auto b = create("b@example.com", "secret1");
    ASSERT_TRUE(a.user && b.user);
    EXPECT_NE(a.user->uid, b.user->uid);
}

// One creation attempt; the expected text decides whether a user must come back.
struct CreateCase {
    std::string email;
    std::string password;
    std::string expected;  // "" for success
};

class CreateUserErrors : public Authentication, public ::testing::WithParamInterface<CreateCase> {};

// Each case runs after one account already exists, so the duplicate-address cases reach
// kEmailAlreadyInUse. A user is required exactly when no error text is expected.
TEST_P(CreateUserErrors, AnswerWithTheAccountFlowsTexts) {
    ASSERT_TRUE(create("taken@example.com", "secret1").user);
    const auto answer = create(GetParam().email, GetParam().password);
    EXPECT_EQ(answer.text(), GetParam().expected);
    EXPECT_EQ(answer.user.has_value(), GetParam().expected.empty());
}

// The cases fix the order of checks: address syntax, then an existing account (matched after
// trimming and ignoring case), then password length. Length counts UTF-8 characters, not bytes.
// Five two-byte characters are ten bytes but still too short, "123456" is accepted, and 1025
// characters are too long. Test names use the index, because the emails are not valid identifiers.
INSTANTIATE_TEST_SUITE_P(
    Cases, CreateUserErrors,
    ::testing::Values(CreateCase{"no-at-sign", "secret1", kInvalidEmail}, CreateCase{"a@b", "secret1", kInvalidEmail},
                      CreateCase{"two@@example.com", "secret1", kInvalidEmail},
                      CreateCase{"sp ace@example.com", "secret1", kInvalidEmail},
                      CreateCase{"a@example..com", "secret1", kInvalidEmail},
                      CreateCase{"", "secret1", kInvalidEmail},
                      CreateCase{"bad", "123", kInvalidEmail},  // the address is checked first
                      CreateCase{"taken@example.com", "secret1", kEmailAlreadyInUse},
                      CreateCase{" TAKEN@Example.COM ", "x", kEmailAlreadyInUse},  // before the password
                      CreateCase{"new@example.com", "12345", kWeakPassword},
                      CreateCase{"new@example.com", "", kWeakPassword},
                      CreateCase{"new@example.com", "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", kWeakPassword},  // 5 characters
                      CreateCase{"new@example.com", std::string(1025, 'p'), kPasswordTooLong},
                      CreateCase{"new@example.com", "123456", ""},
                      CreateCase{"first.last+tag@sub.example.org", "123456", ""}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

// Every failed sign-in leaves no current user. A leading space and upper-case letters still find
// the stored account.
TEST_F(Authentication, SignInChecksTheAddressAndThePassword) {
    ASSERT_TRUE(create("reader@example.com", "secret1").user);
    auth->signOut();
    EXPECT_EQ(signIn("nobody@example.com", "secret1").text(), kUserNotFound);
    EXPECT_EQ(signIn("reader@example.com", "wrong-one").text(), kWrongPassword);
    EXPECT_EQ(signIn("not an address", "secret1").text(), kInvalidEmail);
    EXPECT_FALSE(auth->currentUser());
    const auto ok = signIn(" READER@example.com", "secret1");
    ASSERT_TRUE(ok.user) << ok.text();
    EXPECT_EQ(auth->currentUser()->uid, ok.user->uid);
}

// After kMaxFailures wrong passwords, even the right one is refused. The block follows the address
// regardless of case, it also stops createUser for that address, and it ends once the virtual
// clock passes kBlockSeconds.
TEST_F(Authentication, RepeatedFailedSignInsBlockTheAddressForAWhile) {
    ASSERT_TRUE(create("reader@example.com", "secret1").user);
    for (int i = 0; i < services::embedded::SignInThrottle::kMaxFailures; ++i)
        EXPECT_EQ(signIn("reader@example.com", "guess" + std::to_string(i)).text(), kWrongPassword);
    EXPECT_EQ(signIn("reader@example.com", "secret1").text(), kTooManyRequests);
    EXPECT_EQ(signIn("Reader@Example.com", "secret1").text(), kTooManyRequests);
    EXPECT_EQ(create("reader@example.com", "secret1").text(), kTooManyRequests);
    EXPECT_TRUE(signIn("other@example.com", "x").text() == kUserNotFound);  // other addresses are not blocked

    queue.advance(services::embedded::SignInThrottle::kBlockSeconds + 1);
    EXPECT_TRUE(signIn("reader@example.com", "secret1").user);
}

// Each failure is followed by half a window of virtual time, and after every second failure a
// correct sign-in must go through. Over 3 * kMaxFailures wrong guesses, none may be answered with
// kTooManyRequests, so failures cannot accumulate across successes and aged windows.
TEST_F(Authentication, FailuresSpreadOverTimeDoNotBlock) {
    ASSERT_TRUE(create("reader@example.com", "secret1").user);
    for (int i = 0; i < 3 * services::embedded::SignInThrottle::kMaxFailures; ++i) {
        EXPECT_EQ(signIn("reader@example.com", "guess").text(), kWrongPassword);
        queue.advance(services::embedded::SignInThrottle::kWindowSeconds / 2);
        if (i % 2 == 1) {
            EXPECT_TRUE(signIn("reader@example.com", "secret1").user);  // a success starts afresh
        }
    }
}

// The stored hash must start with the Argon2id prefix, and matching is case-sensitive, so changing
// one letter fails.
TEST_F(Authentication, PasswordsAreStoredOnlyAsArgon2idHashes) {
    ASSERT_TRUE(create("reader@example.com", "correct horse").user);
    services::embedded::Account account;
    ASSERT_EQ(services->auth().accounts()->findByEmail("reader@example.com", account),
              services::embedded::AccountTable::Status::ok);
    EXPECT_EQ(account.passwordHash.rfind("$argon2id$", 0), 0u);
    EXPECT_TRUE(services::embedded::passwordMatches("correct horse", account.passwordHash));
    EXPECT_FALSE(services::embedded::passwordMatches("correct horsE", account.passwordHash));

    // Nothing in the file holds the password itself.
    services.reset();
    // The services, database and client are released first, so the raw file is scanned only once
    // nothing still holds the store open.
    database.reset();
    auth.reset();
    std::ifstream file(directory.path() + "/lectio.sqlite3", std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    EXPECT_EQ(bytes.str().find("correct horse"), std::string::npos);
}

// In the encoded parameters m is in KiB, so 65536 means 64 MiB of memory with t=2 passes, at
// Argon2 version 19.
TEST(PasswordHashing, TheApplicationsCostIsLibsodiumsInteractiveArgon2id) {
    const auto hash = services::embedded::hashPassword("secret1", services::embedded::PasswordHashCost::interactive);
    ASSERT_TRUE(hash);
    EXPECT_EQ(hash->rfind("$argon2id$v=19$m=65536,t=2,", 0), 0u) << *hash;
}

// Without a signed-in user the change is refused. A new address must be valid and not used by
// another account, compared ignoring case. The account's own address in other letter case is
// accepted. After the change, the old address no longer signs in and the new one reaches the same
// uid.
TEST_F(Authentication, ChangingTheEmailAddress) {
    EXPECT_EQ(changeEmail("x@example.com").text(), kNoCurrentUser);
    ASSERT_TRUE(create("other@example.com", "secret1").user);
    auth->signOut();
    const auto me = create("me@example.com", "secret1");
    ASSERT_TRUE(me.user);
    EXPECT_EQ(changeEmail("broken").text(), kInvalidEmail);
    EXPECT_EQ(changeEmail("OTHER@example.com").text(), kEmailAlreadyInUse);
    EXPECT_EQ(changeEmail("ME@example.com").text(), "");  // the same address in other case
    const auto changed = changeEmail(" new@example.com ");
    EXPECT_TRUE(changed.delivered);
    EXPECT_FALSE(changed.error);
    EXPECT_EQ(auth->currentUser()->email, "new@example.com");
    auth->signOut();
    EXPECT_EQ(signIn("me@example.com", "secret1").text(), kUserNotFound);
    EXPECT_EQ(signIn("new@example.com", "secret1").user->uid, me.user->uid);
}

// A reset request matches the account after trimming and ignoring case, and writes exactly one
// .eml file to the outbox.
TEST_F(Authentication, PasswordResetWritesAMailWithAOneTimeCode) {
    ASSERT_TRUE(create("reader@example.com", "secret1").user);
    const auto answer = resetMail(" Reader@Example.com ");
    EXPECT_TRUE(answer.delivered);
    EXPECT_FALSE(answer.error);
    const auto files = outbox();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].extension(), ".eml");
    std::ifstream in(files[0], std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string mail = text.str();

    // RFC 5322: header fields, an empty line, the body; every line ends in CRLF.
    const auto headerEnd = mail.find("\r\n\r\n");
    ASSERT_NE(headerEnd, std::string::npos);
    // Keeping the CRLF that ends the last header lets every field, including the last one, be
    // found as "\r\n" plus its name.
    const std::string headers = mail.substr(0, headerEnd + 2);
    // A field counts only at the very start or right after a line break, so the same text inside
    // another field's value does not match.
    auto hasField = [&headers](const std::string& field) {
        return headers.rfind(field, 0) == 0 || headers.find("\r\n" + field) != std::string::npos;
    };
    for (const char* field : {"From: ", "To: <reader@example.com>", "Subject: ", "Date: ", "Message-ID: <",
                              "MIME-Version: 1.0", "Content-Type: text/plain; charset=utf-8"})
        EXPECT_TRUE(hasField(field)) << field;
    EXPECT_EQ(headers.rfind("From: ", 0), 0u);
    // The exact expected Date value means the mail's time comes from the fixture's clock, rendered
    // with a +0000 zone.
    EXPECT_NE(headers.find("Date: Thu, 11 Dec 2025 05:48:20 +0000\r\n"), std::string::npos) << headers;
    // Any LF not preceded by CR fails at its byte offset.
    for (std::size_t i = 0; i < mail.size(); ++i)
        if (mail[i] == '\n') {
            ASSERT_TRUE(i > 0 && mail[i - 1] == '\r') << "bare LF at " << i;
        }

    const std::string tokenField = "X-Lectio-Reset-Token: ";
    const auto at = headers.find(tokenField);
    ASSERT_NE(at, std::string::npos);
    // The code is taken as exactly 64 bytes after the field name, which is the length
    // isWellFormedCode demands.
    const std::string token = headers.substr(at + tokenField.size(), 64);
    EXPECT_NE(mail.find(token, headerEnd), std::string::npos);  // the body carries the code too
    // ... as the link that opens the app, valid for one hour from the request.
    EXPECT_NE(mail.find("\r\n    lectio://reset#" + token + "\r\n", headerEnd), std::string::npos) << mail;
    EXPECT_NE(mail.find("lectio --reset \"lectio://reset#" + token + "\""), std::string::npos) << mail;
    EXPECT_NE(mail.find("The link works once and for one hour, until Thu, 11 Dec 2025 06:48:20 +0000."), std::string::npos)
        << mail;
    // This device is told where the mail is.
    auto* resets = dynamic_cast<platform::PasswordResetClient*>(auth.get());
    ASSERT_NE(resets, nullptr);
    ASSERT_TRUE(resets->localResetMail());
    EXPECT_EQ(resets->localResetMail()->file, files[0].string());
    EXPECT_EQ(std::filesystem::path(resets->localResetMail()->outbox), files[0].parent_path());

    auto& service = services->auth();
    // A too-short new password is refused without using up the code, since the next call with it
    // succeeds. The code then fails on a second use.
    EXPECT_EQ(service.resetPassword(token, "short", clock.now())->description, kWeakPassword);
    EXPECT_FALSE(service.resetPassword(token, "brand new", clock.now()));
    EXPECT_EQ(service.resetPassword(token, "again new", clock.now())->description, kInvalidResetToken);
    auth->signOut();
    // After the reset the old password gives kWrongPassword, so the stored hash was replaced.
    EXPECT_EQ(signIn("reader@example.com", "secret1").text(), kWrongPassword);
    EXPECT_TRUE(signIn("reader@example.com", "brand new").user);
}

// Moving one second past kResetTokenLifetime makes an unused code invalid.
TEST_F(Authentication, ResetCodesExpire) {
    ASSERT_TRUE(create("reader@example.com", "secret1").user);
    resetMail("reader@example.com");
    std::ifstream in(outbox().at(0), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string field = "X-Lectio-Reset-Token: ";
    const std::string token = text.str().substr(text.str().find(field) + field.size(), 64);
    queue.advance(services::embedded::EmbeddedAuthService::kResetTokenLifetime + 1);
    EXPECT_EQ(services->auth().resetPassword(token, "brand new", clock.now())->description, kInvalidResetToken);
}

// The advance is 3590 seconds, ten seconds short of the hour. The client's resetPassword answers
// only once the queue runs. The outer optional records that the completion was called, and the
// inner one holds its error.
TEST_F(Authentication, AResetCodeWorksForOneHourThroughTheClient) {
    ASSERT_TRUE(create("reader@example.com", "secret1").user);
    resetMail("reader@example.com");
    const std::string field = "X-Lectio-Reset-Token: ";
    std::ifstream in(outbox().at(0), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string token = text.str().substr(text.str().find(field) + field.size(), 64);
    queue.advance(59 * 60 + 50);  // as long as the mail says, nearly
    auto* resets = dynamic_cast<platform::PasswordResetClient*>(auth.get());
    ASSERT_NE(resets, nullptr);
    std::optional<std::optional<platform::AuthError>> answer;
    resets->resetPassword(token, "brand new", [&](const std::optional<platform::AuthError>& e) { answer = e; });
    EXPECT_FALSE(answer) << "answered later, on the main queue";
    queue.runUntilIdle();
    ASSERT_TRUE(answer);
    EXPECT_FALSE(*answer) << (*answer)->description;
    auth->signOut();
    EXPECT_TRUE(signIn("reader@example.com", "brand new").user);
}

// A well-formed code is exactly 64 lower-case hex digits. Empty, 63 or 65 characters, upper case,
// a 'g' or a trailing space are all rejected.
TEST(PasswordResetRules, CodesLinksAndNewPasswords) {
    namespace rules = services::password_reset;
    const std::string code(64, 'c');
    EXPECT_TRUE(rules::isWellFormedCode("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"));
    for (const std::string& bad : {std::string(), std::string(63, 'a'), std::string(65, 'a'), std::string(64, 'A'),
                                   std::string(63, 'a') + "g", std::string(63, 'a') + " "})
        EXPECT_FALSE(rules::isWellFormedCode(bad)) << bad;

    struct LinkCase {
        std::string link;
        std::optional<std::string> code;
    };
    // A link is trimmed first and must have the path reset or reset/ with a fragment: on the app
    // scheme, or http/https with a host. A missing host, file scheme, other path or missing
    // fragment yields nullopt. The fragment comes back unchecked, even when empty or "xyz", and
    // its form is left to isWellFormedCode.
    for (const auto& c : std::vector<LinkCase>{{"lectio://reset#" + code, code},
                                               {"  lectio://reset#" + code + "\n", code},
                                               {"lectio://reset/#" + code, code},
                                               {"https://sync.example.org/reset#" + code, code},
                                               {"http://127.0.0.1:8780/reset#" + code, code},
                                               {"lectio://reset#", std::string()},
                                               {"lectio://reset#xyz", std::string("xyz")},
                                               {"lectio://reset", std::nullopt},
                                               {"lectio://settings#" + code, std::nullopt},
                                               {"https://sync.example.org/other#" + code, std::nullopt},
                                               {"https:///reset#" + code, std::nullopt},
                                               {"file:///reset#" + code, std::nullopt},
                                               {"", std::nullopt}})
        EXPECT_EQ(rules::codeOfResetLink(c.link), c.code) << c.link;

    struct PasswordCase {
        std::string password, repeated;
        std::optional<std::string> problem;
    };
    // Both entries are trimmed before comparing, so spaces around "secret" do not matter, while "
    // secre   " is still only five characters. 1024 characters pass and 1025 do not. A length
    // problem is reported before a mismatch between the two entries.
    for (const auto& c : std::vector<PasswordCase>{
             {"secret", "secret", std::nullopt},
             {"  secret  ", "secret", std::nullopt},
             {"secre", "secre", std::string(kWeakPassword)},
             {"   secre   ", "   secre   ", std::string(kWeakPassword)},
             {"ééééé", "ééééé", std::string(kWeakPassword)},  // five characters in ten bytes
             {"éééééé", "éééééé", std::nullopt},
             {std::string(1024, 'p'), std::string(1024, 'p'), std::nullopt},
             {std::string(1025, 'p'), std::string(1025, 'p'), std::string(services::auth_errors::kPasswordTooLong)},
             {"secret one", "secret two", std::string(rules::kPasswordsDiffer)},
             {"short", "other", std::string(kWeakPassword)}})  // the length is told first
        EXPECT_EQ(rules::newPasswordProblem(c.password, c.repeated), c.problem) << c.password << "/" << c.repeated;
    // The refusal names the minimum the rule applies.
    EXPECT_NE(std::string(kWeakPassword).find(std::to_string(rules::kMinPasswordCharacters) + " characters"),
              std::string::npos);
}

// Returns "" when the mail has no token field; otherwise returns the 64 bytes that follow it.
std::string resetCodeIn(const std::filesystem::path& mail) {
    std::ifstream in(mail, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string field = "X-Lectio-Reset-Token: ";
    const auto at = text.str().find(field);
    return at == std::string::npos ? std::string() : text.str().substr(at + field.size(), 64);
}

// The second mail is sent one virtual second later, and it is identified by its differing code
// because outbox order is unspecified.
TEST_F(Authentication, OnlyTheNewestResetCodeWorks) {
    ASSERT_TRUE(create("reader@example.com", "secret1").user);
    resetMail("reader@example.com");
    ASSERT_EQ(outbox().size(), 1u);
    const std::string older = resetCodeIn(outbox().at(0));
    queue.advance(1);
    resetMail("reader@example.com");
    const auto files = outbox();
    ASSERT_EQ(files.size(), 2u);
    std::string newer;
    for (const auto& file : files)
        if (resetCodeIn(file) != older) newer = resetCodeIn(file);
    ASSERT_EQ(newer.size(), 64u);
    auto& service = services->auth();
    EXPECT_EQ(service.resetPassword(older, "brand new", clock.now())->description, kInvalidResetToken)
        << "a code stops working once a newer one is sent";
    EXPECT_FALSE(service.resetPassword(newer, "brand new", clock.now()));
    EXPECT_EQ(service.resetPassword(newer, "again new", clock.now())->description, kInvalidResetToken)
        << "and works once";
}

// checkPasswordsWith swaps in a recording checker. A sign-in for an unknown address must still run
// exactly one Argon2id check, so that answer costs as much as a wrong password.
TEST_F(Authentication, ASignInForAnUnknownAddressChecksAPasswordAsLongAsAWrongOneTakes) {
    ASSERT_TRUE(create("reader@example.com", "secret1").user);
    auth->signOut();
    std::vector<std::string> checkedAgainst;
    services->auth().checkPasswordsWith([&](std::string_view password, const std::string& hash) {
        checkedAgainst.push_back(hash);
        return services::embedded::passwordMatches(password, hash);
    });
    EXPECT_EQ(signIn("reader@example.com", "wrong-password").text(), kWrongPassword);
    EXPECT_EQ(signIn("nobody@example.com", "wrong-password").text(), kUserNotFound);
    ASSERT_EQ(checkedAgainst.size(), 2u) << "one Argon2id check for either answer";
    EXPECT_TRUE(services::embedded::isArgon2idHash(checkedAgainst[1]));
    // The same limits as the accounts' hashes, so the check costs the same.
    const auto limits = [](const std::string& hash) { return hash.substr(0, hash.find('$', 20)); };
    EXPECT_EQ(limits(checkedAgainst[1]), limits(checkedAgainst[0]));
}

// A umask of 0 lets any broad creation mode show. The hook receives the hidden part file right
// after it is created, and both it and the final file must be owner read/write only. The umask is
// restored before any assertion can end the test.
TEST(Outbox, AMailIsPrivateFromTheMomentItsFileExists) {
    const auto directory = std::filesystem::temp_directory_path() /
                           ("lectio-outbox-" + services::embedded::randomToken().substr(0, 12));
    const mode_t previous = ::umask(0);  // the widest a careless creation could get
    std::optional<std::filesystem::perms> modeAtCreation;
    std::string problem;
    const std::string path = services::embedded::writeToOutbox(
        directory.string(), {"reader@example.com", std::string(64, 'a'), 1765432100, 1765433900}, problem,
        [&](const std::string& part) { modeAtCreation = std::filesystem::status(part).permissions(); });
    ::umask(previous);
    ASSERT_FALSE(path.empty()) << problem;
    const auto ownerOnly = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;
    ASSERT_TRUE(modeAtCreation);
    EXPECT_EQ(*modeAtCreation, ownerOnly) << "the hidden file, as soon as it exists";
    EXPECT_EQ(std::filesystem::status(path).permissions(), ownerOnly);
    std::filesystem::remove_all(directory);
}

// An address without an account gets the same empty-error answer as a real one but writes no file,
// so the answer does not tell whether the account exists. Malformed addresses are still refused.
TEST_F(Authentication, ResetForAnAddressWithoutAccountSendsNothingAndAnswersTheSame) {
    const auto answer = resetMail("nobody@example.com");
    EXPECT_TRUE(answer.delivered);
    EXPECT_FALSE(answer.error);
    EXPECT_TRUE(outbox().empty());
    EXPECT_EQ(resetMail("not an address").text(), kInvalidEmail);
}

// Both calls are queued before the client is destroyed. Draining the queue afterwards must run
// neither completion.
TEST_F(Authentication, CompletionsNeverReachADestroyedClient) {
    bool called = false;
    auth->createUser("reader@example.com", "secret1", [&](auto&&...) { called = true; });
    auth->sendPasswordReset("reader@example.com", [&](auto&&...) { called = true; });
    auth.reset();
    queue.runUntilIdle();
    EXPECT_FALSE(called);
}

// With in-memory services that have no account store, create, sign-in and reset mail each answer
// kInternalError.
TEST(AuthenticationWithoutStore, AnswersTheInternalError) {
    platform::headless::VirtualClock clock;
    platform::headless::VirtualMainQueue queue(clock);
    platform::headless::MemoryUserDefaults defaults;
    auto services = services::embedded::EmbeddedServices::inMemory();
    auto auth = services->makeAuthClient(queue, clock, defaults);
    std::vector<std::string> texts;
    auto record = [&](const std::optional<platform::AuthError>& e) { texts.push_back(e ? e->description : "none"); };
    auth->createUser("a@example.com", "secret1", [&](auto&, auto& e) { record(e); });
    auth->signIn("a@example.com", "secret1", [&](auto&, auto& e) { record(e); });
    auth->sendPasswordReset("a@example.com", record);
    queue.runUntilIdle();
    EXPECT_EQ(texts, std::vector<std::string>(3, kInternalError));

    // A user remembered on the device is trusted while the accounts cannot be read.
    defaults.setString(services::embedded::EmbeddedAuthClient::kUidKey, "remembered");
    defaults.setString(services::embedded::EmbeddedAuthClient::kEmailKey, "a@example.com");
    ASSERT_TRUE(auth->currentUser());
    EXPECT_EQ(auth->currentUser()->uid, "remembered");
}

// With a readable store, a remembered uid whose account does not exist is not reported as current.
TEST_F(Authentication, ARememberedUserWithoutAccountIsNotCurrent) {
    userDefaults.setString(services::embedded::EmbeddedAuthClient::kUidKey, "gone");
    EXPECT_FALSE(auth->currentUser());
}

}  // namespace
