/*
 * Checks what a user types during a password reset: the form of a reset code, a new password's
 * length and its repetition. It also pulls the code out of a reset link.
 */
#include "services/password_reset.h"

#include "services/auth_errors.h"
#include "services/embedded/email_address.h"

namespace services::password_reset {

namespace {

// Code points of UTF-8 text: every byte but the continuation bytes.
std::size_t characterCount(std::string_view text) {
    std::size_t count = 0;
    for (char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
    return count;
}

}  // namespace

bool isWellFormedCode(std::string_view code) {
    // Exactly kCodeLength lowercase hex digits; an uppercase letter fails.
    if (code.size() != kCodeLength) return false;
    for (char c : code)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

std::optional<std::string> passwordLengthProblem(std::string_view password) {
    // The minimum counts characters, the maximum bytes: é is one character but two bytes, so a
    // password of multibyte letters can reach the byte limit first.
    if (characterCount(password) < kMinPasswordCharacters) return std::string(auth_errors::kWeakPassword);
    if (password.size() > kMaxPasswordBytes) return std::string(auth_errors::kPasswordTooLong);
    return std::nullopt;
}

std::optional<std::string> newPasswordProblem(std::string_view password, std::string_view repeated) {
    // Both entries are trimmed before checking and comparing, as usablePassword() trims what is
    // used.
    const std::string first = embedded::trimmed(password);
    if (auto problem = passwordLengthProblem(first)) return problem;
    if (first != embedded::trimmed(repeated)) return std::string(kPasswordsDiffer);
    return std::nullopt;
}

std::string usablePassword(std::string_view typed) { return embedded::trimmed(typed); }

std::optional<std::string> codeOfResetLink(std::string_view link) {
    const std::string text = embedded::trimmed(link);
    const auto hash = text.find('#');
    if (hash == std::string::npos) return std::nullopt;
    const std::string_view base(text.data(), hash);
    const bool app = base == "lectio://reset" || base == "lectio://reset/";
    bool web = false;
    for (std::string_view scheme : {"https://", "http://"}) {
        if (base.substr(0, scheme.size()) != scheme) continue;
        const auto slash = base.find('/', scheme.size());
        web = slash != std::string_view::npos && slash > scheme.size() && base.substr(slash) == "/reset";
    }
    if (!app && !web) return std::nullopt;
    // A link ending in # yields an empty code rather than none.
    return text.substr(hash + 1);
}

std::string resetLink(std::string_view base, std::string_view code) {
    return std::string(base) + "#" + std::string(code);
}

}  // namespace services::password_reset
