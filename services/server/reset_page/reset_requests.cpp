#include "services/server/reset_page/reset_requests.h"

#include <cctype>
#include <nlohmann/json.hpp>

#include "services/auth_errors.h"
#include "services/embedded/email_address.h"
#include "services/embedded/embedded_auth_service.h"
#include "services/password_reset.h"

namespace services::server {

std::optional<ResetForm> parseResetForm(std::string_view body) {
    const nlohmann::json json = nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
    if (!json.is_object()) return std::nullopt;
    const auto code = json.find("code");
    const auto password = json.find("password");
    if (code == json.end() || password == json.end() || !code->is_string() || !password->is_string())
        return std::nullopt;
    return ResetForm{code->get<std::string>(), password->get<std::string>()};
}

bool isJsonContentType(std::string_view contentType) {
    std::string type(contentType.substr(0, contentType.find(';')));
    type = embedded::trimmed(type);
    for (char& c : type) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return type == "application/json";
}

std::string ResetAnswer::body() const { return nlohmann::json{{"ok", ok}, {"message", message}}.dump(); }

std::optional<ResetAnswer> checkResetForm(const std::optional<ResetForm>& form) {
    // A post without a usable form (no code, a replay of a broken one) is a code that does not work.
    if (!form) return ResetAnswer{400, false, auth_errors::kInvalidResetToken};
    // The page sends the password once; the service's own rule decides (the page checked the
    // repetition). Trimmed as the page and the app trim it.
    const std::string password = embedded::trimmed(form->password);
    if (auto problem = password_reset::newPasswordProblem(password, password)) return ResetAnswer{400, false, *problem};
    if (!password_reset::isWellFormedCode(form->code)) return ResetAnswer{400, false, auth_errors::kInvalidResetToken};
    return std::nullopt;
}

ResetAnswer redeemedAnswer(const std::optional<std::string>& problem) {
    if (problem) {
        const unsigned status = *problem == auth_errors::kInternalError    ? 500u
                                : *problem == auth_errors::kTooManyRequests ? 429u
                                                                            : 400u;
        return ResetAnswer{status, false, *problem};
    }
    return ResetAnswer{200, true,
                       std::string(password_reset::kPasswordChanged) + " " + password_reset::kSessionsEnded};
}

ResetAnswer tooManyRequestsAnswer() { return ResetAnswer{429, false, auth_errors::kTooManyRequests}; }

}  // namespace services::server
