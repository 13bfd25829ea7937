#pragma once
// Setting a new password with the code of a reset mail, and opening that mail, where a device's
// services and desktop offer it. Reached beside the authentication client and the browser:
// `passwordResetClient(env)` is the device's authentication client when it redeems codes itself
// (the embedded services; a sync server's codes are redeemed on its reset page), and
// `fileOpenerOf(env)` what the device attached with `attachFileOpener`.
#include <optional>
#include <string>

#include "platform/auth.h"

namespace platform {

struct Environment;

// Where a password-reset mail stays when it is written on this computer instead of being sent
// (the embedded services' outbox): the folder, and the file written for the last request of
// this device ("" when it wrote none, e.g. for an address without an account).
struct LocalResetMail {
    std::string outbox;
    std::string file;
};

class PasswordResetClient {
public:
    virtual ~PasswordResetClient() = default;
    // Sets a new password with the code of a reset mail; the code is used up on success. The
    // completion arrives through the main queue.
    virtual void resetPassword(const std::string& code, const std::string& newPassword,
                               AuthErrorCompletion completion) = 0;
    // Where this device's reset mails stay on this computer; nothing when they leave it.
    virtual std::optional<LocalResetMail> localResetMail() const = 0;
};

// Opens a file of this computer with the desktop's application for its kind (a mail file with
// the mail program); the answer is not awaited.
class FileOpener {
public:
    virtual ~FileOpener() = default;
    virtual void open(const std::string& path) = 0;
};

PasswordResetClient* passwordResetClient(const Environment& env);
// `opener` serves `env` from now on (nullptr: none); it must outlive the attachment.
void attachFileOpener(const Environment& env, FileOpener* opener);
FileOpener* fileOpenerOf(const Environment& env);

}  // namespace platform
