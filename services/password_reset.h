#pragma once
// The rules and texts of redeeming a password-reset code, shared by every place a reader sets
// a new password: lectio-server's reset page (its script and its POST /reset) and the app's
// reset sheet for the embedded services. One rule, one set of texts, whichever serves.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace services::password_reset {

// Texts of the reset page and the reset sheet besides the account errors (auth_errors.h:
// kWeakPassword, kPasswordTooLong, kInvalidResetToken, kTooManyRequests).
inline constexpr const char* kTitle = "Set a new password";
inline constexpr const char* kNewPasswordLabel = "New password";
inline constexpr const char* kRepeatLabel = "New password again";
inline constexpr const char* kSetPasswordButton = "Set password";
inline constexpr const char* kPasswordsDiffer = "The two passwords are not the same.";
inline constexpr const char* kPasswordChanged = "Your password has been changed. Sign in with the new one.";
// lectio-server ends every sign-in session of the account with a new password.
inline constexpr const char* kSessionsEnded = "Every device that was signed in to this account has been signed out.";

// A code is 32 random bytes as 64 lower-case hexadecimal digits.
inline constexpr std::size_t kCodeLength = 64;
bool isWellFormedCode(std::string_view code);

// The length rule of every new password, at sign-up and at reset, in the app and in
// lectio-server: counted in characters at the low end, in bytes at the high end.
inline constexpr std::size_t kMinPasswordCharacters = 6;
inline constexpr std::size_t kMaxPasswordBytes = 1024;
// kWeakPassword or kPasswordTooLong when the password breaks the length rule, else nothing.
std::optional<std::string> passwordLengthProblem(std::string_view password);

// Why a new password typed twice cannot be used, or nothing. Both are trimmed of white space
// at both ends first, as everything a reader types is; then the length rule, then the two
// must be the same.
std::optional<std::string> newPasswordProblem(std::string_view password, std::string_view repeated);
// A typed password as it is used: trimmed of white space at both ends.
std::string usablePassword(std::string_view typed);

// The reset code a link carries in its fragment: "lectio://reset#CODE" (the embedded
// services' mail) or "https://host/reset#CODE" (lectio-server's). The code as it stands,
// well-formed or not; nothing when the link is not a reset link.
std::optional<std::string> codeOfResetLink(std::string_view link);

// The link of a reset mail: `base` + "#" + code ("lectio://reset", "https://host/reset").
std::string resetLink(std::string_view base, std::string_view code);

}  // namespace services::password_reset
