#pragma once
// What the reset page's HTTP side answers, apart from the sockets: which requests it takes,
// how a POST /reset form is read and checked, and the answers' texts. The server
// (reset_http_server.h) feeds it requests and sends its answers.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace services::server {

struct ResetForm {
    std::string code;
    std::string password;
};

// {"code": "...", "password": "..."}, both texts; anything else (not JSON, not an object, a
// member missing or of another kind) is no form.
std::optional<ResetForm> parseResetForm(std::string_view body);

// "application/json", in any case, with parameters or not ("application/json; charset=utf-8").
bool isJsonContentType(std::string_view contentType);

struct ResetAnswer {
    unsigned status = 200;
    bool ok = false;
    std::string message;
    // {"ok": ..., "message": "..."}
    std::string body() const;
};

// The checks of a form before any code is looked up: the password rule, then the code's form.
// nothing when the form may go on to the accounts.
std::optional<ResetAnswer> checkResetForm(const std::optional<ResetForm>& form);

// The answer to a redeemed (or refused) code: `problem` is the account service's text.
ResetAnswer redeemedAnswer(const std::optional<std::string>& problem);
ResetAnswer tooManyRequestsAnswer();

}  // namespace services::server
