/*
 * Builds the reset page once as one HTML string with its inline style and script, together with a
 * Content-Security-Policy that admits exactly those two by their SHA-256 hashes. The page's texts
 * and password rules are written into the script as JSON from the same constants the server
 * checks, so the browser's early checks agree with the server's. resetPage builds the page on
 * first use and hands out that same page on every later call.
 */
#include "services/server/reset_page/reset_page.h"

#include <sodium.h>

#include <nlohmann/json.hpp>

#include "services/auth_errors.h"
#include "services/password_reset.h"

namespace services::server {

namespace {

// Small enough to read on a phone without zooming, readable in either colour scheme; nothing
// is fetched from anywhere (no fonts, no images).
constexpr const char* kStyle = R"css(
:root { color-scheme: light dark; --fg: #111; --bg: #fff; --muted: #555; --line: #111;
        --field: #fff; --button-fg: #fff; --button-bg: #111; --problem: #b00020; --ok: #1b5e20; }
@media (prefers-color-scheme: dark) {
  :root { --fg: #eee; --bg: #000; --muted: #aaa; --line: #eee; --field: #000;
          --button-fg: #000; --button-bg: #eee; --problem: #ff8a80; --ok: #a5d6a7; }
}
* { box-sizing: border-box; }
html { -webkit-text-size-adjust: 100%; text-size-adjust: 100%; }
body { margin: 0; background: var(--bg); color: var(--fg);
       font: 18px/1.45 system-ui, -apple-system, "Segoe UI", Roboto, "DejaVu Sans", sans-serif; }
main { max-width: 26rem; margin: 0 auto; padding: 2.5rem 1.25rem; }
h1 { font-size: 1.5rem; margin: 0 0 1.5rem; }
label { display: block; margin: 1rem 0 0.35rem; color: var(--muted); font-size: 1rem; }
input { display: block; width: 100%; font: inherit; padding: 0.7rem 0.8rem; color: var(--fg);
        background: var(--field); border: 1px solid var(--line); border-radius: 0.4rem; }
input:focus { outline: 3px solid #888; outline-offset: 1px; }
button { display: block; width: 100%; margin-top: 1.5rem; padding: 0.8rem; font: inherit; font-weight: 600;
         color: var(--button-fg); background: var(--button-bg); border: 0; border-radius: 0.4rem; }
button:disabled { opacity: 0.5; }
#message { min-height: 1.5em; margin-top: 1.25rem; }
#message.problem { color: var(--problem); }
#message.ok { color: var(--ok); font-weight: 600; }
)css";

// The code comes from the fragment, which the browser never sends anywhere; it is taken out
// of the address bar and the history at once. The rules are checked here first so that the
// reader hears at once, and again by the server, which alone decides.
constexpr const char* kScript = R"js(
(function () {
  "use strict";
  var code = location.hash.slice(1);
  if (history.replaceState) history.replaceState(null, "", location.pathname);
  var form = document.getElementById("form");
  var button = document.getElementById("set");
  var message = document.getElementById("message");
  function show(text, ok) {
    message.textContent = text;
    message.className = text ? (ok ? "ok" : "problem") : "";
  }
  function trim(text) { return text.replace(/^\s+|\s+$/g, ""); }
  form.addEventListener("submit", function (event) {
    event.preventDefault();
    var password = trim(form.elements.password.value);
    var repeated = trim(form.elements.repeated.value);
    if (Array.from(password).length < RULES.minCharacters) return show(TEXTS.weak);
    if (new TextEncoder().encode(password).length > RULES.maxBytes) return show(TEXTS.long);
    if (password !== repeated) return show(TEXTS.differ);
    button.disabled = true;
    show("");
    fetch("/reset", {
      method: "POST", cache: "no-store", credentials: "omit", referrerPolicy: "no-referrer",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify({ code: code, password: password })
    }).then(function (response) { return response.json(); }).then(function (answer) {
      if (answer.ok) {
        form.hidden = true;
        form.reset();
      } else {
        button.disabled = false;
      }
      show(answer.message, answer.ok);
    }).catch(function () {
      button.disabled = false;
      show(TEXTS.network);
    });
  });
})();
)js";

// The CSP source value: the SHA-256 of the text in base64 with padding. The buffer size from
// sodium_base64_ENCODED_LEN includes the terminating NUL, so out reads as a C string.
std::string base64Sha256(const std::string& text) {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    char out[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
    sodium_bin2base64(out, sizeof out, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
    return out;
}

// Escapes the four characters that matter in HTML text and in double-quoted attributes; single
// quotes pass through, which holds here because these texts are placed only in element text.
std::string escaped(const char* text) {
    std::string out;
    for (const char* c = text; *c; ++c) {
        switch (*c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += *c;
        }
    }
    return out;
}

ResetPage makePage() {
    namespace texts = password_reset;
    // These keys are what the script reads as TEXTS.weak, TEXTS.long, TEXTS.differ and
    // TEXTS.network.
    const nlohmann::json strings = {{"weak", auth_errors::kWeakPassword},
                                    {"long", auth_errors::kPasswordTooLong},
                                    {"differ", texts::kPasswordsDiffer},
                                    {"network", auth_errors::kNetworkError}};
    // The texts as a JSON object; "<" written as \u003c so that nothing can close the script.
    std::string textsJson = strings.dump();
    for (std::size_t at; (at = textsJson.find('<')) != std::string::npos;) textsJson.replace(at, 1, "\\u003c");
    // RULES carries the server's own limits, so the page's minimum character count and maximum
    // UTF-8 byte count agree with the server.
    const nlohmann::json rules = {{"minCharacters", texts::kMinPasswordCharacters}, {"maxBytes", texts::kMaxPasswordBytes}};
    // The exact text placed between the script tags, leading newline included; the hash below is
    // taken over this string, so any change to it after hashing would make the browser refuse the
    // script.
    const std::string script = "\nvar TEXTS = " + textsJson + ";\nvar RULES = " + rules.dump() + ";" + kScript;
    const std::string style = kStyle;

    ResetPage page;
    // Only the hashed script and style may run, fetch may reach only this origin, the browser may
    // not submit the form by itself, and the page may not be framed.
    page.contentSecurityPolicy = "default-src 'none'; script-src 'sha256-" + base64Sha256(script) +
                                 "'; style-src 'sha256-" + base64Sha256(style) +
                                 "'; connect-src 'self'; form-action 'none'; base-uri 'none'; frame-ancestors 'none'";
    // The style and script go in exactly as hashed; only the visible texts are escaped for HTML.
    page.html = std::string("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n") +
                "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                "<meta name=\"color-scheme\" content=\"light dark\">\n"
                "<title>Lectio: " + escaped(texts::kTitle) + "</title>\n"
                "<style>" + style + "</style>\n</head>\n<body>\n<main>\n"
                "<h1>" + escaped(texts::kTitle) + "</h1>\n"
                "<noscript><p>This page needs JavaScript to set the password.</p></noscript>\n"
                "<form id=\"form\" novalidate>\n"
                "<label for=\"password\">" + escaped(texts::kNewPasswordLabel) + "</label>\n"
                "<input id=\"password\" name=\"password\" type=\"password\" autocomplete=\"new-password\" required>\n"
                "<label for=\"repeated\">" + escaped(texts::kRepeatLabel) + "</label>\n"
                "<input id=\"repeated\" name=\"repeated\" type=\"password\" autocomplete=\"new-password\" required>\n"
                "<button id=\"set\" type=\"submit\">" + escaped(texts::kSetPasswordButton) + "</button>\n"
                "</form>\n"
                "<p id=\"message\" role=\"status\" aria-live=\"polite\"></p>\n"
                "</main>\n<script>" + script + "</script>\n</body>\n</html>\n";
    return page;
}

}  // namespace

const ResetPage& resetPage() {
    // A function-local static is initialised once, even across threads; if sodium_init fails the
    // page stays empty and the HTTP server answers 500.
    static const ResetPage page = [] {
        if (sodium_init() < 0) return ResetPage{};
        return makePage();
    }();
    return page;
}

}  // namespace services::server
