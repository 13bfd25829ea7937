#pragma once
// Password-reset mails of lectio-server: sent through the configured SMTP relay with libcurl,
// or written into the outbox directory when no relay is configured or the relay refuses them
// (so a mail is never lost; an operator can deliver the outbox by hand).
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "services/embedded/password_reset_mail.h"

namespace services::server {

struct MailSettings {
    std::string smtpUrl;     // "smtp://host:port", "smtps://..."; empty: outbox only
    std::string from = "no-reply@lectio.invalid";
    std::string username;    // for relays that want a login
    std::string password;
    std::string outboxDirectory;
    // Where the mail's link leads: the reset page's public address ("https://host/reset"); the
    // code is added as the fragment. Empty: the mail carries the code alone (--public-url).
    std::string resetLinkBase;
    long timeoutSeconds = 20;
    // A relay that is not on loopback gets the mail (the reset code, the login) only over TLS:
    // smtps://, or STARTTLS that must succeed. True lets it go in clear when the relay offers
    // no STARTTLS (--smtp-allow-plaintext).
    bool allowPlaintext = false;
    // Whether the relay counts as on loopback; nullopt: judged from the URL's host.
    std::optional<bool> relayOnLoopback;
};

// True when the URL's host is "localhost" or a loopback address (127.0.0.0/8, ::1). A name
// that merely resolves to one is not trusted as such.
bool isLoopbackRelay(const std::string& smtpUrl);

// Sends one message to `to`; "" on success, else why it failed.
std::string sendBySmtp(const MailSettings& settings, const std::string& to, const std::string& message);

// What the mail went out as ("smtp:<address>" or the outbox file), or nullopt when neither
// the relay nor the outbox took it.
std::optional<std::string> deliverResetMail(const MailSettings& settings, const embedded::ResetMail& mail);

// Sends reset mails on a thread of its own, so that no answer waits for the relay (and how long
// an answer takes does not tell whether a mail went out). A mail the relay refuses goes to the
// outbox; without one it is tried again later (kRetryDelays), and each failure is logged.
class MailSender {
public:
    static constexpr double kRetryDelays[] = {5, 30, 120, 600};  // seconds after each failure
    static constexpr std::size_t kMaxWaiting = 1000;             // mails queued at most

    explicit MailSender(MailSettings settings);
    ~MailSender();  // mails still waiting are logged as not sent

    void post(const embedded::ResetMail& mail);

private:
    struct Waiting {
        std::chrono::steady_clock::time_point due;
        embedded::ResetMail mail;
        std::size_t failures = 0;
    };
    void run();

    MailSettings settings_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<Waiting> waiting_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace services::server
