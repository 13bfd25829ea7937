#pragma once
// The password-reset mail of the embedded service: an RFC 5322 message carrying a one-time
// token, written as one .eml file into the data directory's outbox (docs/AUTH.md). Nothing is
// sent; a mail transfer agent or an operator takes the files from there.
#include <functional>
#include <string>

namespace services::embedded {

struct ResetMail {
    std::string to;           // a well-formed address
    std::string token;
    double sentAt = 0;        // seconds since 1970
    double expiresAt = 0;
    // Where the reader sets a new password: "lectio://reset#CODE" (this computer's app) or
    // "https://host/reset#CODE" (lectio-server's page); empty: the mail names the code only.
    std::string link;
};

// "Thu, 11 Dec 2025 05:48:20 +0000"
std::string rfc5322Date(double secondsSince1970);
// The whole message, lines ended by CRLF.
std::string composeResetMail(const ResetMail& mail);
// Writes the message under a unique name (written whole under a hidden name created with mode
// 0600, then renamed into place); the file's path, or "" with `error` set. `created` is called
// with the hidden file's path as soon as it exists (for tests of its mode).
std::string writeToOutbox(const std::string& outboxDirectory, const ResetMail& mail, std::string& error,
                          const std::function<void(const std::string& partPath)>& created = {});

}  // namespace services::embedded
