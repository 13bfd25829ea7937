#pragma once
// The descriptions of authentication errors, shared by every authentication service of the
// system (the embedded one and the networked one) so that a reader sees the same text for the
// same condition whichever serves the device. The account flows show them unchanged.
namespace services::auth_errors {

// The texts the screens' users know from the hosted service.
inline constexpr const char* kInvalidEmail = "The email address is badly formatted.";
inline constexpr const char* kEmailAlreadyInUse = "The email address is already in use by another account.";
inline constexpr const char* kWeakPassword = "The password must be 6 characters long or more.";
inline constexpr const char* kTooManyRequests =
    "We have blocked all requests from this device due to unusual activity. Try again later.";
inline constexpr const char* kNetworkError =
    "Network error (such as timeout, interrupted connection or unreachable host) has occurred.";
inline constexpr const char* kInvalidApiKey = "An invalid API Key was supplied in the request.";
// The device's credential store failed (the only way signing out can fail).
inline constexpr const char* kKeychainError =
    "An error occurred when accessing the keychain. The failure reason of this error gives the details.";
inline constexpr const char* kInternalError =
    "An internal error has occurred, print and inspect the error details for more information.";

// This system's own texts, for conditions the account flows do not show.
inline constexpr const char* kWrongPassword = "The password is invalid or the user does not have a password.";
inline constexpr const char* kUserNotFound =
    "There is no user record corresponding to this identifier. The user may have been deleted.";
inline constexpr const char* kPasswordTooLong = "The password must be 1024 characters long or fewer.";
inline constexpr const char* kNoCurrentUser = "No user is signed in on this device.";
inline constexpr const char* kInvalidResetToken = "The password reset code is invalid, used or expired.";

}  // namespace services::auth_errors

// The reasons a database observation is cancelled with when the server gives no text of its
// own; any other status is reported as its status code.
namespace services::database_errors {

inline constexpr const char* kPermissionDenied = "Permission Denied";
inline constexpr const char* kServiceUnavailable = "Service is unavailable";

}  // namespace services::database_errors
