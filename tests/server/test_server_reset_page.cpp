// lectio-server's reset page over real sockets: what it serves, what it refuses, its limits,
// and a code redeemed from the mail's link ending every session of the account.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <nlohmann/json.hpp>

#include "server_process.h"
#include "server_tools.h"
#include "services/auth_errors.h"
#include "services/password_reset.h"
#include "services/server/pg_connection.h"
#include "test_client.h"

namespace {

using namespace lectio_test;
namespace auth_errors = services::auth_errors;
namespace texts = services::password_reset;

// Runs a server process with its reset page bound to a free loopback port, and talks to that page
// over plain sockets, parsing the HTTP replies by hand. exchange sends a whole request at once and
// reads until the server closes, so each request has its own connection and every refusal is seen
// as sent. The tests cover the page and its headers, the refusal of every other request, the size
// and rate limits, and the full path from a mailed link to a changed password. The used code, an
// expired code and the server's log are checked afterwards.
struct HttpReply {
    int status = 0;  // 0: no answer
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
    double seconds = 0;  // from the first byte sent to the connection's end
};

// Connects a blocking IPv4 socket to the loopback address. On failure the descriptor is closed and
// -1 is returned, which exchange turns into a reply with status 0.
int connectTo(unsigned short port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Sends `request` as it stands and reads the answer until the server closes the connection.
// The socket is left open for writing: a refusal must come without the rest being sent.
HttpReply exchange(unsigned short port, const std::string& request, double seconds = 10) {
    HttpReply reply;
    const int fd = connectTo(port);
    if (fd < 0) return reply;
    // Timing starts just before the send, so seconds covers the server's whole handling, including
    // any wait before it refuses.
    const auto start = std::chrono::steady_clock::now();
    send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string raw;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        // Each wait for data gets the full timeout anew, and a quiet spell of that length ends the
        // read.
        if (poll(&p, 1, static_cast<int>(seconds * 1000)) <= 0) break;
        char buffer[8192];
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        // Zero means the server closed, which ends the read normally; an error ends it too,
        // keeping whatever had arrived.
        if (n <= 0) break;
        raw.append(buffer, static_cast<std::size_t>(n));
    }
    reply.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    close(fd);
    const auto headEnd = raw.find("\r\n\r\n");
    // Anything but an HTTP/1.1 status line followed by a complete head leaves status at 0, the
    // no-answer mark.
    if (raw.rfind("HTTP/1.1 ", 0) != 0 || headEnd == std::string::npos) return reply;
    // The three-digit status sits at bytes 9 to 11, right after the nine characters of HTTP/1.1
    // and its space.
    reply.status = std::stoi(raw.substr(9, 3));
    reply.body = raw.substr(headEnd + 4);
    // Header lines start after the status line. Each is split at its first colon, its name
    // lower-cased and the leading spaces of its value dropped; a repeated header keeps its last
    // value.
    std::size_t at = raw.find("\r\n") + 2;
    while (at < headEnd) {
        const auto end = raw.find("\r\n", at);
        const std::string line = raw.substr(at, end - at);
        const auto colon = line.find(':');
        std::string name = line.substr(0, colon);
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
        reply.headers[name] = line.substr(line.find_first_not_of(' ', colon + 1));
        at = end + 2;
    }
    return reply;
}

// Content-Length is computed from body, so the body is always complete. moreHeaders must end with
// CRLF, as the X-Forwarded-For use shows.
std::string post(const std::string& body, const std::string& contentType = "application/json",
                 const std::string& target = "/reset", const std::string& moreHeaders = "") {
    return "POST " + target + " HTTP/1.1\r\nHost: localhost\r\n" + moreHeaders + "Content-Type: " + contentType +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// The JSON library escapes the values, so a code with a NUL or non-ASCII bytes still arrives as
// valid JSON.
std::string form(const std::string& code, const std::string& password) {
    return nlohmann::json{{"code", code}, {"password", password}}.dump();
}

// Parses without exceptions. A body that is not a JSON object with a message yields the marker
// text, which never matches an expected message.
std::string messageOf(const HttpReply& reply) {
    const auto json = nlohmann::json::parse(reply.body, nullptr, false);
    return json.is_object() && json.contains("message") ? json["message"].get<std::string>() : "(no message)";
}

std::vector<std::string> resetServerArguments(std::vector<std::string> more = {}) {
    // Port 0 lets the system choose the reset page's port, which resetPagePort reports; the public
    // URL is the base of the link put in mails, as the full-path test checks.
    std::vector<std::string> arguments = {"--reset-listen", "127.0.0.1:0", "--public-url", "https://sync.example.org/"};
    arguments.insert(arguments.end(), more.begin(), more.end());
    return arguments;
}

// 64 lower-case hex digits, the form a code must have, yet given to no account.
const std::string kUnknownCode(64, 'a');

// repeated with the two bytes of é 32 times gives 64 bytes that are 32 characters, so length is
// counted in bytes.
std::string repeated(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

TEST(ServerResetPage, ServesOneSelfContainedPageUnderAStrictPolicy) {
    ServerProcess server(resetServerArguments());
    ASSERT_NE(server.resetPagePort(), 0);
    HttpReply page = exchange(server.resetPagePort(), "GET /reset HTTP/1.1\r\nHost: localhost\r\n\r\n");
    ASSERT_EQ(page.status, 200);
    EXPECT_EQ(page.headers["content-type"], "text/html; charset=utf-8");
    EXPECT_EQ(page.headers["cache-control"], "no-store");
    EXPECT_EQ(page.headers["referrer-policy"], "no-referrer");
    const std::string policy = page.headers["content-security-policy"];
    // The script may run only by its hash, and no unsafe keyword may appear anywhere in the
    // policy.
    EXPECT_EQ(policy.rfind("default-src 'none'; script-src 'sha256-", 0), 0u) << policy;
    EXPECT_NE(policy.find("connect-src 'self'"), std::string::npos) << policy;
    EXPECT_EQ(policy.find("unsafe"), std::string::npos) << policy;
    // Nothing is fetched from anywhere else: no address of another host, no file of its own.
    for (const char* outside : {"http:", "https:", "src=", "href=", "@import", "url("})
        EXPECT_EQ(page.body.find(outside), std::string::npos) << outside;
    // The page must carry every label, button and error text from the shared constants, since it
    // can load nothing from elsewhere.
    for (const char* text : {texts::kTitle, texts::kNewPasswordLabel, texts::kRepeatLabel, texts::kSetPasswordButton,
                             texts::kPasswordsDiffer, auth_errors::kWeakPassword})
        EXPECT_NE(page.body.find(text), std::string::npos) << text;
    EXPECT_NE(page.body.find("prefers-color-scheme: dark"), std::string::npos);
    EXPECT_NE(page.body.find("width=device-width"), std::string::npos);

    HttpReply head = exchange(server.resetPagePort(), "HEAD /reset HTTP/1.1\r\nHost: localhost\r\n\r\n");
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.body, "");
    // HEAD must announce the same length as the GET body while sending none of it.
    EXPECT_EQ(head.headers["content-length"], std::to_string(page.body.size()));

    // The WebSocket port does not serve the page: the two endpoints stay apart.
    HttpReply onSyncPort = exchange(server.port(), "GET /reset HTTP/1.1\r\nHost: localhost\r\n\r\n", 5);
    // A 5-second wait is enough, since any status but 200, no answer included, passes.
    EXPECT_NE(onSyncPort.status, 200);
}

TEST(ServerResetPage, RefusesEveryOtherRequestWithoutDetail) {
    // The limits have a test of their own.
    ServerProcess server(resetServerArguments({"--reset-limit-code", "1000"}));
    // 8000 bytes of filler push the head past 8 KB, which must be refused with 431.
    const std::string oversizedHeader =
        "GET /reset HTTP/1.1\r\nHost: localhost\r\nX-Filler: " + std::string(8000, 'x') + "\r\n\r\n";
    struct Case {
        const char* what;
        std::string request;
        int status;
        std::string message;  // of a JSON answer; "" when the body must be empty
    };
    // The per-code limit is raised to 1000, so the many posts of kUnknownCode are refused for
    // their content and not for their count.
    const std::vector<Case> cases = {
        {"another path", "GET /admin HTTP/1.1\r\nHost: localhost\r\n\r\n", 404, ""},
        {"the root", "GET / HTTP/1.1\r\nHost: localhost\r\n\r\n", 404, ""},
        {"a query", "GET /reset?code=1 HTTP/1.1\r\nHost: localhost\r\n\r\n", 404, ""},
        {"a longer path", "GET /reset/x HTTP/1.1\r\nHost: localhost\r\n\r\n", 404, ""},
        {"a post elsewhere", post(form(kUnknownCode, "long enough"), "application/json", "/v1"), 404, ""},
        {"PUT", "PUT /reset HTTP/1.1\r\nHost: localhost\r\nContent-Length: 0\r\n\r\n", 405, ""},
        {"DELETE", "DELETE /reset HTTP/1.1\r\nHost: localhost\r\n\r\n", 405, ""},
        {"PATCH", "PATCH /reset HTTP/1.1\r\nHost: localhost\r\nContent-Length: 0\r\n\r\n", 405, ""},
        {"OPTIONS", "OPTIONS /reset HTTP/1.1\r\nHost: localhost\r\n\r\n", 405, ""},
        {"a multipart form", post("--x\r\n\r\n--x--", "multipart/form-data; boundary=x"), 415, ""},
        {"no content type", "POST /reset HTTP/1.1\r\nHost: localhost\r\nContent-Length: 2\r\n\r\n{}", 415, ""},
        {"a form post", post("code=" + kUnknownCode + "&password=long+enough", "application/x-www-form-urlencoded"),
         415, ""},
        {"plain text", post(form(kUnknownCode, "long enough"), "text/plain"), 415, ""},
        {"not HTTP", "HELLO\r\n\r\n", 400, ""},
        {"a header of 8 KB", oversizedHeader, 431, ""},
        {"not JSON", post("{code"), 400, auth_errors::kInvalidResetToken},
        {"a JSON list", post("[1, 2]"), 400, auth_errors::kInvalidResetToken},
        {"no code", post(R"({"password": "long enough"})"), 400, auth_errors::kInvalidResetToken},
        {"a code that is a number", post(R"({"code": 12, "password": "long enough"})"), 400,
         auth_errors::kInvalidResetToken},
        {"an empty code", post(form("", "long enough")), 400, auth_errors::kInvalidResetToken},
        {"a code one digit short", post(form(std::string(63, 'a'), "long enough")), 400, auth_errors::kInvalidResetToken},
        {"a code one digit long", post(form(std::string(65, 'a'), "long enough")), 400, auth_errors::kInvalidResetToken},
        {"a code in capitals", post(form(std::string(64, 'A'), "long enough")), 400, auth_errors::kInvalidResetToken},
        {"a code with a letter beyond f", post(form(std::string(63, 'a') + "g", "long enough")), 400,
         auth_errors::kInvalidResetToken},
        {"a code with blanks around it", post(form(" " + kUnknownCode + " ", "long enough")), 400,
         auth_errors::kInvalidResetToken},
        {"the whole link as the code", post(form("https://sync.example.org/reset#" + kUnknownCode, "long enough")), 400,
         auth_errors::kInvalidResetToken},
        {"a code of 64 non-ASCII bytes (32 times \"é\")", post(form(repeated("\xc3\xa9", 32), "long enough")), 400,
         auth_errors::kInvalidResetToken},
        {"a code with a NUL", post(form(std::string(32, 'a') + std::string(1, '\0') + std::string(31, 'a'), "long enough")),
         400, auth_errors::kInvalidResetToken},
        {"a well-formed code nobody was given", post(form(kUnknownCode, "long enough")), 400,
         auth_errors::kInvalidResetToken},
        {"a short password", post(form(kUnknownCode, "five5")), 400, auth_errors::kWeakPassword},
        {"a password of blanks around five characters", post(form(kUnknownCode, "  five5  ")), 400,
         auth_errors::kWeakPassword},
        {"a password over 1,024 bytes", post(form(kUnknownCode, std::string(1025, 'p'))), 400,
         auth_errors::kPasswordTooLong},
    };
    // Each case goes over its own connection, and every refusal, whatever its status, must carry
    // the same four headers as the page.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HttpReply reply = exchange(server.resetPagePort(), c.request);
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(reply.headers["cache-control"], "no-store");
        EXPECT_EQ(reply.headers["referrer-policy"], "no-referrer");
        EXPECT_EQ(reply.headers["content-security-policy"], "default-src 'none'; frame-ancestors 'none'");
        EXPECT_EQ(reply.headers["x-content-type-options"], "nosniff");
        if (c.message.empty())
            EXPECT_EQ(reply.body, "");
        else
            EXPECT_EQ(messageOf(reply), c.message);
        // A 405 must name the three methods the page does take.
        if (c.status == 405) {
            EXPECT_EQ(reply.headers["allow"], "GET, HEAD, POST");
        }
    }
}

TEST(ServerResetPage, RefusesALargeRequestBeforeReadingItWhole) {
    ServerProcess server(resetServerArguments());
    // A body announced at 1 MB, of which only the first bytes are ever sent: the answer comes
    // at once, while the server still waits for nothing. So for a chunked body whose first
    // chunk is announced at 1 MB.
    const std::string head = "POST /reset HTTP/1.1\r\nHost: localhost\r\nContent-Type: application/json\r\n";
    // The head alone announces 1 MB, either as a length or as a first chunk of hexadecimal 100000
    // (1,048,576) bytes. Only a few body bytes are sent, so an answer within 4 seconds shows the
    // server refused without waiting for the rest.
    for (const auto& [what, rest] : std::vector<std::pair<const char*, const char*>>{
             {"Content-Length", "Content-Length: 1048576\r\n\r\n{\"code\": \""},
             {"chunked", "Transfer-Encoding: chunked\r\n\r\n100000\r\n{\"code\": \""}}) {
        const HttpReply reply = exchange(server.resetPagePort(), head + rest, 5);
        EXPECT_EQ(reply.status, 413) << what;
        EXPECT_LT(reply.seconds, 4) << what;
    }
    // A body of 3 KB sent whole is refused too.
    const std::string large = form(kUnknownCode, std::string(3000, 'p'));
    // A complete body of a little over 3 KB is refused too, so the body limit lies below that size
    // whether or not the bytes are still to come.
    EXPECT_EQ(exchange(server.resetPagePort(), post(large)).status, 413);
}

TEST(ServerResetPage, LimitsPostsPerCodeAndPerClient) {
    // A post that reaches the accounts is an account request of its client, counted with those
    // over the WebSocket endpoint.
    ServerProcess server(resetServerArguments({"--account-limit-client", "8"}));
    // Per code: five tries an hour, whatever their passwords.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(messageOf(exchange(server.resetPagePort(), post(form(kUnknownCode, "password " + std::to_string(i))))),
                  auth_errors::kInvalidResetToken);
    // Five failed tries on one code use up its allowance, so the sixth post is refused with 429,
    // though its password differs.
    HttpReply sixth = exchange(server.resetPagePort(), post(form(kUnknownCode, "another one")));
    EXPECT_EQ(sixth.status, 429);
    EXPECT_EQ(messageOf(sixth), auth_errors::kTooManyRequests);
    // Per client: eight account requests a minute (five taken above), whatever the codes, and
    // a sign-in over the WebSocket endpoint is one of them.
    TestClient app(server.port());
    // Worked count against the client limit of 8: five posts above, this sign-in is the sixth, the
    // posts with b and c are the seventh and eighth, so the post with d is the ninth and the
    // sign-in after it is refused as well.
    EXPECT_EQ(app.signIn(uniqueEmail("limits")).error, auth_errors::kUserNotFound);
    EXPECT_EQ(exchange(server.resetPagePort(), post(form(std::string(64, 'b'), "long enough"))).status, 400);
    EXPECT_EQ(exchange(server.resetPagePort(), post(form(std::string(64, 'c'), "long enough"))).status, 400);
    HttpReply ninth = exchange(server.resetPagePort(), post(form(std::string(64, 'd'), "long enough")));
    EXPECT_EQ(ninth.status, 429);
    EXPECT_EQ(messageOf(ninth), auth_errors::kTooManyRequests);
    EXPECT_EQ(app.signIn(uniqueEmail("limits")).error, auth_errors::kTooManyRequests);
    // Another client behind the trusted proxy (loopback) has its own allowance.
    HttpReply other = exchange(server.resetPagePort(), post(form(std::string(64, 'e'), "long enough"), "application/json",
                                                            "/reset", "X-Forwarded-For: 203.0.113.7\r\n"));
    // The forwarded address counts because the request comes from loopback, the trusted proxy. Its
    // fresh allowance lets this post reach the code check, which fails with 400.
    EXPECT_EQ(other.status, 400);
    EXPECT_EQ(messageOf(other), auth_errors::kInvalidResetToken);
    // The page itself is still served.
    EXPECT_EQ(exchange(server.resetPagePort(), "GET /reset HTTP/1.1\r\nHost: localhost\r\n\r\n").status, 200);
}

// Asks the server to send a reset mail to the account with this address.
services::sync::Request resetRequest(const std::string& email) {
    services::sync::Request r;
    r.op = services::sync::Op::sendPasswordReset;
    r.email = email;
    return r;
}

TEST(ServerResetPage, TheMailsLinkSetsANewPasswordOnceAndEndsEverySession) {
    ServerProcess server(resetServerArguments({"--smtp", std::getenv("LECTIO_TEST_SMTP_URL")}));
    const std::string email = uniqueEmail("reset-page");
    TestClient device(server.port());
    ASSERT_TRUE(device.signUp(email, "old password").ok);
    TestClient otherDevice(server.port());
    ASSERT_TRUE(otherDevice.signIn(email, "old password").ok);

    TestClient asking(server.port());
    ASSERT_TRUE(asking.call(resetRequest(email)).ok);
    const auto mails = waitForMailsTo(email);
    ASSERT_EQ(mails.size(), 1u);
    const std::string code = resetCodeIn(mails[0]);
    const std::string link = "https://sync.example.org/reset#" + code;
    // The link must appear indented by four spaces, and codeOfResetLink must take the code back
    // out of it.
    EXPECT_NE(mails[0].find("    " + link), std::string::npos) << mails[0];
    EXPECT_NE(mails[0].find("The link works once and for one hour"), std::string::npos) << mails[0];
    EXPECT_EQ(texts::codeOfResetLink(link), code);

    // A post that fails the password rule does not use the code up.
    EXPECT_EQ(messageOf(exchange(server.resetPagePort(), post(form(code, "short")))), auth_errors::kWeakPassword);
    // The blanks around the password are dropped, as the sign-in with the bare words at the end
    // shows.
    HttpReply done = exchange(server.resetPagePort(), post(form(code, "  the new password  ")));
    ASSERT_EQ(done.status, 200) << done.body;
    EXPECT_EQ(messageOf(done), std::string(texts::kPasswordChanged) + " " + texts::kSessionsEnded);

    // Both signed-in connections hear that their sessions ended.
    for (TestClient* client : {&device, &otherDevice}) {
        // Other events may come first, so events are skipped until sessionEnded, with each wait
        // lasting up to 10 seconds.
        auto ended = client->nextEvent(10);
        while (ended && ended->kind != services::sync::Event::Kind::sessionEnded) ended = client->nextEvent(10);
        ASSERT_TRUE(ended.has_value());
    }
    // The same post again (a replay) finds the code used.
    HttpReply replay = exchange(server.resetPagePort(), post(form(code, "  the new password  ")));
    EXPECT_EQ(replay.status, 400);
    EXPECT_EQ(messageOf(replay), auth_errors::kInvalidResetToken);

    TestClient later(server.port());
    // The old password must no longer work; only the one set through the page does.
    EXPECT_FALSE(later.signIn(email, "old password").ok);
    EXPECT_TRUE(later.signIn(email, "the new password").ok);
}

// Whatever a post carries, refused or taken, none of it reaches the server's log: not the
// password, not the code.
TEST(ServerResetPage, NeverLogsWhatIsPosted) {
    // keepLog keeps the process's output, so it can still be read after terminate.
    ServerProcess server(resetServerArguments({"--smtp", std::getenv("LECTIO_TEST_SMTP_URL")}), /*keepLog=*/true);
    const std::string email = uniqueEmail("reset-log");
    TestClient device(server.port());
    ASSERT_TRUE(device.signUp(email, "old password").ok);
    ASSERT_TRUE(device.call(resetRequest(email)).ok);
    const auto mails = waitForMailsTo(email);
    ASSERT_EQ(mails.size(), 1u);
    const std::string code = resetCodeIn(mails[0]);
    const std::string secret = "secret-password-7f3a";
    // The list covers each outcome: broken JSON, a wrong content type, a code one digit too long,
    // a weak password, an unknown code, the one success, and a replay.
    const std::vector<std::string> requests = {
        post("{\"code\": \"" + code + "\", \"password\": \"" + secret),  // broken JSON
        post(form(code, secret), "text/plain"),
        post(form(code + "0", secret)),
        post(form(code, "sec7")),
        post(form(kUnknownCode, secret)),
        post(form(code, secret)),
        post(form(code, secret)),  // replayed
    };
    for (const auto& request : requests) EXPECT_NE(exchange(server.resetPagePort(), request).status, 0);
    TestClient later(server.port());
    // The success must have taken effect, so the log search below also covers a post that went all
    // the way through.
    EXPECT_TRUE(later.signIn(email, secret).ok);
    server.terminate();  // everything it had to say is said
    const std::string log = server.log();
    // The weak password sec7 is searched for too, since it is refused only after the body has been
    // parsed.
    for (const std::string& hidden : {secret, code, std::string("sec7"), kUnknownCode})
        EXPECT_EQ(log.find(hidden), std::string::npos) << hidden << " in:\n" << log;
}

TEST(ServerResetPage, AnExpiredCodeIsRefused) {
    ServerProcess server(resetServerArguments({"--smtp", std::getenv("LECTIO_TEST_SMTP_URL")}));
    const std::string email = uniqueEmail("reset-expired");
    TestClient device(server.port());
    ASSERT_TRUE(device.signUp(email, "old password").ok);
    ASSERT_TRUE(device.call(resetRequest(email)).ok);
    const auto mails = waitForMailsTo(email);
    ASSERT_EQ(mails.size(), 1u);
    // An hour has passed for this code.
    services::server::PgConnection database(testDatabase());
    // expires holds epoch seconds, so setting it one second before now makes the code expire
    // without waiting. The lookup compares email_key with lower($1), the address in lower case.
    ASSERT_TRUE(database
                    .exec("UPDATE password_reset SET expires = extract(epoch FROM now()) - 1 WHERE uid = "
                          "(SELECT uid FROM account WHERE email_key = lower($1))",
                          {email})
                    .ok);
    HttpReply reply = exchange(server.resetPagePort(), post(form(resetCodeIn(mails[0]), "the new password")));
    EXPECT_EQ(reply.status, 400);
    EXPECT_EQ(messageOf(reply), auth_errors::kInvalidResetToken);
    TestClient later(server.port());
    // The refused code must leave the old password working.
    EXPECT_TRUE(later.signIn(email, "old password").ok);
}

TEST(ServerResetPage, ACodeLivesOneHour) {
    ServerProcess server(resetServerArguments({"--smtp", std::getenv("LECTIO_TEST_SMTP_URL")}));
    const std::string email = uniqueEmail("reset-lifetime");
    TestClient device(server.port());
    ASSERT_TRUE(device.signUp(email).ok);
    // The time is taken before the request, so expires minus it should be 3600 seconds, give or
    // take 30 for the mail round trip.
    const double asked = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    ASSERT_TRUE(device.call(resetRequest(email)).ok);
    ASSERT_EQ(waitForMailsTo(email).size(), 1u);
    services::server::PgConnection database(testDatabase());
    const auto expires = database.exec(
        "SELECT expires FROM password_reset WHERE uid = (SELECT uid FROM account WHERE email_key = lower($1))", {email});
    ASSERT_TRUE(expires.ok);
    ASSERT_EQ(expires.rows.size(), 1u);
    // A null column would read as 0 and give a difference far from 3600, so the check would fail.
    EXPECT_NEAR(std::stod(expires.rows[0][0].value_or("0")) - asked, 3600, 30);
}

}  // namespace
