/*
 * Builds a password reset message as plain RFC 5322 text and saves it as a .eml file in an outbox
 * directory. rfc5322Date formats the Date and expiry lines, and composeResetMail assembles headers
 * and body from a ResetMail. writeToOutbox writes that text to a hidden part file, then renames it
 * to its final name, so a reader of the outbox never sees a partly written mail.
 */
#include "services/embedded/password_reset_mail.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "services/embedded/credentials.h"

namespace services::embedded {

std::string rfc5322Date(double secondsSince1970) {
    static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Fractions of a second are floored, so 1.9 and 1.0 give the same second. gmtime_r fills UTC
    // fields, hence the fixed +0000.
    const std::time_t t = static_cast<std::time_t>(std::floor(secondsSince1970));
    std::tm tm{};
    gmtime_r(&t, &tm);
    char out[64];
    std::snprintf(out, sizeof out, "%s, %02d %s %04d %02d:%02d:%02d +0000", kDays[tm.tm_wday % 7], tm.tm_mday,
                  kMonths[tm.tm_mon % 12], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return out;
}

std::string composeResetMail(const ResetMail& mail) {
    // The Message-ID's local part is the first 32 characters of a fresh random token, so each
    // composed mail gets a new random ID.
    const std::string messageId = randomToken().substr(0, 32) + "@lectio.invalid";
    std::string m;
    // Every line, the empty ones included, ends in CRLF as mail text requires; the empty line
    // after the headers starts the body.
    auto line = [&m](const std::string& text) { m += text + "\r\n"; };
    line("From: Lectio <no-reply@lectio.invalid>");
    line("To: <" + mail.to + ">");
    line("Subject: Reset your Lectio password");
    line("Date: " + rfc5322Date(mail.sentAt));
    line("Message-ID: <" + messageId + ">");
    line("MIME-Version: 1.0");
    line("Content-Type: text/plain; charset=utf-8");
    line("Content-Transfer-Encoding: 7bit");
    line("X-Lectio-Reset-Token: " + mail.token);
    line("");
    line("Hello,");
    line("");
    line("Someone asked to reset the password of the Lectio account of " + mail.to + ".");
    line("Your one-time reset code is:");
    line("");
    line("    " + mail.token);
    line("");
    if (!mail.link.empty()) {
        line("To choose a new password, open this link:");
        line("");
        line("    " + mail.link);
        line("");
        if (mail.link.rfind("lectio:", 0) == 0) {
            // The app on this computer opens it; a mail program that does not follow the
            // scheme leaves the command line.
            line("It opens Lectio on this computer. If it does not, run:");
            line("");
            line("    lectio --reset \"" + mail.link + "\"");
            line("");
        }
        line("The link works once and for one hour, until " + rfc5322Date(mail.expiresAt) + ".");
    } else {
        line("To choose a new password, give this code to support or run:");
        line("");
        line("    lectio-admin reset-password " + mail.token);
        line("");
        line("The code works once and for one hour, until " + rfc5322Date(mail.expiresAt) + ".");
    }
    line("If you did not ask for this, ignore this message: your password stays as it is.");
    return m;
}

std::string writeToOutbox(const std::string& outboxDirectory, const ResetMail& mail, std::string& error,
                          const std::function<void(const std::string& partPath)>& created) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::create_directories(outboxDirectory, ec);
    if (ec) {
        error = "cannot create " + outboxDirectory + ": " + ec.message();
        return {};
    }
    // Names start with the whole seconds of sentAt, so outbox files sort by send time; the 12
    // random characters separate mails sent in the same second. For example, sentAt 1000.7 gives
    // 1000-<12 characters>.eml.
    const std::string name = std::to_string(static_cast<long long>(std::floor(mail.sentAt))) + "-" +
                             randomToken().substr(0, 12) + ".eml";
    const fs::path finalPath = fs::path(outboxDirectory) / name;
    const fs::path partPath = fs::path(outboxDirectory) / ("." + name + ".part");
    // Private from the moment it exists: created with mode 0600 (never wider, whatever the
    // umask), not set so afterwards, so nobody can open it in between.
    const int fd = ::open(partPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    // O_EXCL makes an already existing part file an error rather than something to overwrite.
    if (fd < 0) {
        error = "cannot create " + partPath.string() + ": " + std::strerror(errno);
        return {};
    }
    // The callback hears of the part file as soon as it exists, before any text is written.
    if (created) created(partPath.string());
    const std::string text = composeResetMail(mail);
    bool written = true;
    // write may store fewer bytes than asked, so the loop continues from done. EINTR retries,
    // while zero or any other error stops with written false.
    for (std::size_t done = 0; written && done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) written = false;
        else done += static_cast<std::size_t>(n);
    }
    // A failing close counts as a failed write too.
    if (::close(fd) != 0) written = false;
    if (!written) {
        error = "cannot write " + partPath.string();
        // The part file is removed on every failure after its creation, so only complete mails
        // remain under .eml names.
        fs::remove(partPath, ec);
        return {};
    }
    // The rename stays within one directory and makes the finished mail appear under its final
    // name in one step.
    fs::rename(partPath, finalPath, ec);
    if (ec) {
        error = "cannot move the mail into " + outboxDirectory + ": " + ec.message();
        fs::remove(partPath, ec);
        return {};
    }
    // An empty return means failure, with error set; otherwise the return is the final path.
    return finalPath.string();
}

}  // namespace services::embedded
