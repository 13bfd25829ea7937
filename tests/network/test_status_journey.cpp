// The sync status as a reader lives it, through the scenario driver (the whole application on
// the headless backend) and a real lectio-server that this test stops and starts again between
// the driver's steps: saved, then offline with the move waiting, then saved again once the
// server is back; a write the server refuses is announced; another device of the reader finds
// the move that waited.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "network_device.h"
#include "server_process.h"

namespace {

using lectio_test::ServerProcess;

// lectio-scenario running a script, its output read line by line as it comes.
class DriverProcess {
public:
    DriverProcess(const std::string& dataDirectory, const std::string& url, const std::string& script) {
        int out[2];
        if (pipe(out) != 0) throw std::runtime_error("pipe failed");
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], STDOUT_FILENO);
            dup2(out[1], STDERR_FILENO);
            close(out[0]);
            close(out[1]);
            execl(LECTIO_SCENARIO_PATH, LECTIO_SCENARIO_PATH, "--data", dataDirectory.c_str(), "--server", url.c_str(),
                  script.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        fd_ = out[0];
    }
    ~DriverProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (fd_ >= 0) close(fd_);
    }

    // Reads until a line containing `text` has come (true), or the output ends or a minute
    // passes (false). Everything read is kept in output().
    bool readUntil(const std::string& text) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            const auto newline = pending_.find('\n');
            if (newline != std::string::npos) {
                const std::string line = pending_.substr(0, newline + 1);
                pending_.erase(0, newline + 1);
                output_ += line;
                if (line.find(text) != std::string::npos) return true;
                continue;
            }
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 200) <= 0) continue;
            char buffer[4096];
            const ssize_t n = read(fd_, buffer, sizeof buffer);
            if (n <= 0) return false;
            pending_.append(buffer, static_cast<std::size_t>(n));
        }
        return false;
    }
    // Reads the rest and waits for the driver to end; its exit status.
    int finish() {
        readUntil("\x01");  // no line holds it: reads to the end
        output_ += pending_;
        pending_.clear();
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    const std::string& output() const { return output_; }

private:
    pid_t pid_ = -1;
    int fd_ = -1;
    std::string pending_;
    std::string output_;
};

// The clock times in status lines ("last saved 10:42") are the moment's: shown as HH:MM.
std::string withoutClockTimes(const std::string& text) {
    return std::regex_replace(text, std::regex("[0-9]{2}:[0-9]{2}"), "HH:MM");
}

TEST(StatusJourney, OfflineWhileTheServerIsDownSavedWhenItIsBackAndARefusalIsSaid) {
    ServerProcess server;
    ASSERT_TRUE(server.isRunning());
    network_test::TemporaryDirectory data;
    const std::string reader = lectio_test::uniqueEmail("status-journey");
    const std::string script = data.path() + "/journey.scenario";
    std::ofstream(script) << R"(device A
sign-up "Reader" ")" << reader << R"(" "secret1"
sync 60
press-slide @content -> @menuProfile
advance 1.3
sync 60
print screen @syncStatus.text
wait-for-start @syncStatus.text "\"Offline" 60
print @syncStatus.text
tap @goToBible
advance 2.1
tap @nextButton
print @topLabel.text @statusBar.alpha @statusBar.accessibilityLabel
press-slide @content -> @menuProfile
advance 1.3
print @syncStatus.text
wait-for @syncStatus.text "\"All changes saved on 127.0.0.1\"" 60
print @syncStatus.text @onlineIndicator.alpha
write elsewhere/x 1
sync 60
print alert
choose "OK"
device B
sign-in ")" << reader << R"(" "secret1"
sync 60
print record.currentChapter
)";

    DriverProcess driver(data.path() + "/devices", server.url(), script);
    ASSERT_TRUE(driver.readUntil("@syncStatus.text: \"All changes saved on 127.0.0.1\"")) << driver.output();
    server.kill9();
    ASSERT_TRUE(driver.readUntil("changes waiting")) << driver.output();
    ASSERT_TRUE(server.restart());
    EXPECT_EQ(driver.finish(), 0) << driver.output();

    // Two changes wait: the move, and the page the reader opened (the profile) to look.
    EXPECT_EQ(withoutClockTimes(driver.output()), R"(screen: ProfileViewController
@syncStatus.text: "All changes saved on 127.0.0.1"
@syncStatus.text: "Offline · last saved HH:MM"
@topLabel.text: " Genesis 2:1 "
@statusBar.alpha: 1.0
@statusBar.accessibilityLabel: "Offline: no connection to 127.0.0.1"
@syncStatus.text: "Offline · 2 changes waiting · last saved HH:MM"
@syncStatus.text: "All changes saved on 127.0.0.1"
@onlineIndicator.alpha: 0.0
alert: alert "Not saved" "127.0.0.1 did not save the change to elsewhere/x: Permission Denied" ["OK"]
record.currentChapter: 2
)");
}

}  // namespace
