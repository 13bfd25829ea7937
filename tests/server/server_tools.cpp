/*
 * Runs lectio-admin through the shell against the test cluster, and reads the SMTP sink's maildir.
 * runAdmin uses popen, feeding any input from a temporary file and collecting standard output.
 * waitForMailsTo calls mailsTo repeatedly until enough messages match, and resetCodeIn cuts a
 * token out of one message's text.
 */
#include "server_tools.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "server_process.h"

namespace lectio_test {

int runAdmin(const std::string& arguments, const std::string& input, std::string& output) {
    // The connection string is single-quoted for the shell, but `arguments` is inserted as it is,
    // so the shell interprets any quotes or spaces the caller writes.
    std::string full = std::string(LECTIO_ADMIN_PATH) + " --database '" + testDatabase() + "' " + arguments;
    std::string inputFile;
    // With empty input there is no redirection, and the admin tool inherits the test's standard
    // input.
    if (!input.empty()) {
        char pattern[] = "/tmp/lectio-admin-input.XXXXXX";
        const int fd = mkstemp(pattern);
        EXPECT_EQ(write(fd, input.data(), input.size()), static_cast<ssize_t>(input.size()));
        close(fd);
        inputFile = pattern;
        full += " < " + inputFile;
    }
    FILE* pipe = popen(full.c_str(), "r");
    std::array<char, 4096> buffer{};
    output.clear();
    while (std::size_t n = fread(buffer.data(), 1, buffer.size(), pipe)) output.append(buffer.data(), n);
    // pclose returns the wait status of the shell, which the W macros below decode.
    const int status = pclose(pipe);
    if (!inputFile.empty()) std::remove(inputFile.c_str());
    // A death by a signal (a sanitizer's abort among them) is never a status a test expects.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> mailsTo(const std::string& address) {
    std::vector<std::string> found;
    // Only files under new/ are read, and a message counts only when it holds the literal text
    // "To: <address>".
    const std::string maildir = std::string(std::getenv("LECTIO_TEST_MAILDIR")) + "/new";
    std::error_code ec;
    // A missing directory sets ec and the loop runs zero times, giving no mails.
    for (const auto& entry : std::filesystem::directory_iterator(maildir, ec)) {
        std::ifstream in(entry.path());
        std::stringstream text;
        text << in.rdbuf();
        if (text.str().find("To: <" + address + ">") != std::string::npos) found.push_back(text.str());
    }
    return found;
}

std::vector<std::string> waitForMailsTo(const std::string& address, std::size_t count) {
    std::vector<std::string> mails;
    // At most 100 scans, 50 ms apart, so about 5 s. The last scan is returned even if it holds
    // fewer than `count` messages.
    for (int i = 0; i < 100 && mails.size() < count; ++i) {
        mails = mailsTo(address);
        if (mails.size() < count) usleep(50000);
    }
    return mails;
}

std::string resetCodeIn(const std::string& mail) {
    const std::string field = "X-Lectio-Reset-Token: ";
    const auto at = mail.find(field);
    // This takes up to 64 characters after the field name; substr stops at the end of the mail if
    // fewer remain.
    return at == std::string::npos ? std::string() : mail.substr(at + field.size(), 64);
}

}  // namespace lectio_test
