#pragma once
// Password-reset mails of lectio-server: sent through the configured SMTP relay with libcurl,
// or written into the outbox directory when no relay is configured or the relay refuses them
// (so a mail is never lost; an operator can deliver the outbox by hand).
#include <optional>
#include <string>

#include "services/embedded/password_reset_mail.h"

namespace services::server {

struct MailSettings {
    std::string smtpUrl;     // "smtp://host:port", "smtps://..."; empty: outbox only
    std::string from = "no-reply@lectio.invalid";
    std::string username;    // for relays that want a login
    std::string password;
    std::string outboxDirectory;
    long timeoutSeconds = 20;
};

// Sends one message to `to`; "" on success, else why it failed.
std::string sendBySmtp(const MailSettings& settings, const std::string& to, const std::string& message);

// What the mail went out as ("smtp:<address>" or the outbox file), or nullopt when neither
// the relay nor the outbox took it.
std::optional<std::string> deliverResetMail(const MailSettings& settings, const embedded::ResetMail& mail);

}  // namespace services::server
