/*
 * Delivers password-reset mails over SMTP with libcurl, falling back to an outbox directory.
 * MailSender owns one thread. post queues a mail under the mutex and wakes the thread. run takes
 * the mail due soonest and delivers it with the lock released. On failure it requeues the mail
 * after the next delay in kRetryDelays, until the delays run out. The destructor stops the thread
 * and reports mails left unsent.
 */
#include "services/server/mail_relay.h"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <algorithm>
#include <cctype>

#include <cstring>
#include <iostream>
#include <iterator>

namespace services::server {

namespace {

struct Upload {
    // A reference: the message must outlive the transfer, which it does as a local in sendBySmtp.
    const std::string& text;
    std::size_t offset = 0;
};

std::size_t readChunk(char* buffer, std::size_t size, std::size_t count, void* context) {
    auto* upload = static_cast<Upload*>(context);
    // Copies at most what libcurl's buffer holds. Returning 0 at the end of the text ends the
    // upload.
    const std::size_t n = std::min(size * count, upload->text.size() - upload->offset);
    std::memcpy(buffer, upload->text.data() + upload->offset, n);
    upload->offset += n;
    return n;
}

}  // namespace

bool isLoopbackRelay(const std::string& smtpUrl) {
    CURLU* url = curl_url();
    if (!url) return false;
    std::string host;
    char* part = nullptr;
    if (curl_url_set(url, CURLUPART_URL, smtpUrl.c_str(), 0) == CURLUE_OK &&
        curl_url_get(url, CURLUPART_HOST, &part, 0) == CURLUE_OK && part) {
        host = part;
        curl_free(part);
    }
    curl_url_cleanup(url);
    for (char& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (host == "localhost") return true;
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    in_addr v4{};
    if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (inet_pton(AF_INET6, host.c_str(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
    return false;
}

std::string sendBySmtp(const MailSettings& settings, const std::string& to, const std::string& message) {
    // A function-local static, so libcurl's global setup runs once per process even with several
    // threads.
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
    // No signals, since this runs on the sender's own thread.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // smtps:// is TLS from the start; smtp:// upgrades with STARTTLS, which a relay beyond
    // loopback must offer (else someone on the way could strip it and read the code and login).
    const bool onLoopback = settings.relayOnLoopback.value_or(isLoopbackRelay(settings.smtpUrl));
    const bool clearAllowed = onLoopback || settings.allowPlaintext;
    // CURLUSESSL_TRY lets the session go on in clear text when STARTTLS is missing. CURLUSESSL_ALL
    // makes the transfer fail instead.
    curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(clearAllowed ? CURLUSESSL_TRY : CURLUSESSL_ALL));
    if (!settings.username.empty()) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, settings.username.c_str());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, settings.password.c_str());
    }
    const CURLcode code = curl_easy_perform(curl);
    curl_slist_free_all(recipients);
    curl_easy_cleanup(curl);
    return code == CURLE_OK ? std::string() : std::string(curl_easy_strerror(code));
}

// Returns "smtp:" plus the recipient when the relay took the mail, else the outbox file's path. It
// returns nothing when neither took it. A failed relay falls through to the outbox.
std::optional<std::string> deliverResetMail(const MailSettings& settings, const embedded::ResetMail& mail) {
    if (!settings.smtpUrl.empty()) {
        const std::string problem = sendBySmtp(settings, mail.to, embedded::composeResetMail(mail));
        if (problem.empty()) return "smtp:" + mail.to;
        std::cerr << "lectio-server: the mail relay refused a reset mail (" << problem << ")"
                  << (settings.outboxDirectory.empty() ? "\n" : "; it goes to the outbox\n");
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

MailSender::MailSender(MailSettings settings) : settings_(std::move(settings)), thread_([this] { run(); }) {}

MailSender::~MailSender() {
    {
        std::lock_guard lock(mutex_);
        // stopping_ is set under the mutex so run cannot miss it between its check and its wait.
        // Mails still waiting, including those waiting for a retry, are left unsent.
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
    if (!waiting_.empty())
        std::cerr << "lectio-server: " << waiting_.size() << " reset mails were not sent before the server stopped\n";
}

void MailSender::post(const embedded::ResetMail& mail) {
    {
        std::lock_guard lock(mutex_);
        // The queue is bounded by kMaxWaiting. A mail beyond it is dropped with a log line, and
        // the caller is not told.
        if (waiting_.size() >= kMaxWaiting) {
            std::cerr << "lectio-server: too many reset mails waiting; a new one is not sent\n";
            return;
        }
        waiting_.push_back({std::chrono::steady_clock::now(), mail, 0});
    }
    wake_.notify_one();
}

void MailSender::run() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (waiting_.empty()) {
            wake_.wait(lock);
            continue;
        }
        // A linear search, because retried mails are appended out of due order.
        auto next = std::min_element(waiting_.begin(), waiting_.end(),
                                     [](const Waiting& a, const Waiting& b) { return a.due < b.due; });
        if (next->due > std::chrono::steady_clock::now()) {
            // A post wakes this wait early, so a newly queued mail is seen at once.
            wake_.wait_until(lock, next->due);
            continue;
        }
        Waiting mail = std::move(*next);
        waiting_.erase(next);
        // Unlocked while delivering, so post never waits on the relay.
        lock.unlock();
        const bool sent = deliverResetMail(settings_, mail.mail).has_value();
        lock.lock();
        if (sent) continue;
        // `failures` counts the mail's earlier failures. With N delays, a mail is tried N+1 times
        // before it is given up.
        if (mail.failures >= std::size(kRetryDelays)) {
            std::cerr << "lectio-server: a reset mail could not be sent; given up\n";
            continue;
        }
        std::cerr << "lectio-server: a reset mail could not be sent; trying again in "
                  << kRetryDelays[mail.failures] << " s\n";
        mail.due = std::chrono::steady_clock::now() +
                   std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                       std::chrono::duration<double>(kRetryDelays[mail.failures]));
        ++mail.failures;
        waiting_.push_back(std::move(mail));
    }
}

}  // namespace services::server
