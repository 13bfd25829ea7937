/*
 * Builds the alert shown after a reset request when the mail stays on this computer. It asks the
 * environment's password-reset client for the local mail and, if there is one, names its outbox
 * and offers two actions. "Open Mail" looks up the environment's file opener only when tapped, and
 * opens the mail's file or, failing that, the outbox.
 */
#include "password_reset/local_mail_alert.h"

#include "platform/password_reset.h"

namespace password_reset {

std::optional<platform::AlertController> localMailAlert(platform::Environment& env) {
    auto* client = platform::passwordResetClient(env);
    // A device without a password-reset client gets no alert, the same as one whose mail leaves
    // the computer.
    const auto mail = client ? client->localResetMail() : std::nullopt;
    if (!mail) return std::nullopt;
    platform::AlertController alert;
    alert.title = kLocalMailTitle;
    alert.message = "The mail is in the outbox of this computer: " + mail->outbox +
                    ". Its link opens Lectio, where you set a new password.";
    const std::string target = mail->file.empty() ? mail->outbox : mail->file;
    // The target is captured by value and the environment by pointer, so an opener attached after
    // the alert was built is still found.
    const platform::Environment* device = &env;
    alert.actions.push_back({kOpenMail, platform::AlertActionStyle::defaultStyle, [device, target] {
                                 if (auto* opener = platform::fileOpenerOf(*device)) opener->open(target);
                             }});
    alert.actions.push_back({"OK", platform::AlertActionStyle::cancel, {}});
    return alert;
}

}  // namespace password_reset
