#include "services/server/mail_relay.h"

#include <curl/curl.h>

#include <cstring>
#include <iostream>

namespace services::server {

namespace {

struct Upload {
    const std::string& text;
    std::size_t offset = 0;
};

std::size_t readChunk(char* buffer, std::size_t size, std::size_t count, void* context) {
    auto* upload = static_cast<Upload*>(context);
    const std::size_t n = std::min(size * count, upload->text.size() - upload->offset);
    std::memcpy(buffer, upload->text.data() + upload->offset, n);
    upload->offset += n;
    return n;
}

}  // namespace

std::string sendBySmtp(const MailSettings& settings, const std::string& to, const std::string& message) {
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    if (!initialised) return "libcurl could not start";
    CURL* curl = curl_easy_init();
    if (!curl) return "libcurl could not start";
    Upload upload{message};
    curl_slist* recipients = curl_slist_append(nullptr, ("<" + to + ">").c_str());
    curl_easy_setopt(curl, CURLOPT_URL, settings.smtpUrl.c_str());
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, ("<" + settings.from + ">").c_str());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, readChunk);
    curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, settings.timeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // A relay that offers STARTTLS is used with it; smtps:// is TLS from the start.
    curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY));
    if (!settings.username.empty()) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, settings.username.c_str());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, settings.password.c_str());
    }
    const CURLcode code = curl_easy_perform(curl);
    curl_slist_free_all(recipients);
    curl_easy_cleanup(curl);
    return code == CURLE_OK ? std::string() : std::string(curl_easy_strerror(code));
}

std::optional<std::string> deliverResetMail(const MailSettings& settings, const embedded::ResetMail& mail) {
    if (!settings.smtpUrl.empty()) {
        const std::string problem = sendBySmtp(settings, mail.to, embedded::composeResetMail(mail));
        if (problem.empty()) return "smtp:" + mail.to;
        std::cerr << "lectio-server: the mail relay refused a reset mail (" << problem << "); it goes to the outbox\n";
    }
    if (settings.outboxDirectory.empty()) return std::nullopt;
    std::string problem;
    std::string path = embedded::writeToOutbox(settings.outboxDirectory, mail, problem);
    if (path.empty()) {
        std::cerr << "lectio-server: " << problem << "\n";
        return std::nullopt;
    }
    return path;
}

}  // namespace services::server
