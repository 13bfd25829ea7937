#pragma once
// After "Email sent.", when the reset mail stays on this computer (the embedded services write
// it into their outbox instead of sending it), the reader is told where it is, and "Open Mail"
// opens it with the desktop's mail program (or the outbox folder, when this request wrote no
// mail: the answer must not tell whether the address has an account).
#include <optional>

#include "platform/alert.h"
#include "platform/environment.h"

namespace password_reset {

inline constexpr const char* kLocalMailTitle = "Password reset";
inline constexpr const char* kOpenMail = "Open Mail";

// The alert, or nothing when the device's mails leave this computer.
std::optional<platform::AlertController> localMailAlert(platform::Environment& env);

}  // namespace password_reset
