#pragma once
// How a child process of a test ended, judged. Our programs handle SIGTERM by ending cleanly
// with status 0, so a test that stops one with SIGTERM fails on anything else: a non-zero status,
// or a death by a signal. Under the sanitizers a report ends the process with SIGABRT
// (abort_on_error), LeakSanitizer's report at exit among them, so a leak fails the test too.
#include <sys/types.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <thread>

namespace lectio_test {

// "" for a clean end (exit status 0), else what happened, for a failure message.
inline std::string exitProblem(int waitStatus) {
    if (WIFEXITED(waitStatus))
        return WEXITSTATUS(waitStatus) == 0 ? "" : "exited with status " + std::to_string(WEXITSTATUS(waitStatus));
    if (WIFSIGNALED(waitStatus)) {
        const int signal = WTERMSIG(waitStatus);
        std::string text = "was killed by signal " + std::to_string(signal) + " (" + strsignal(signal) + ")";
        if (signal == SIGABRT) text += ": a sanitizer's report or a failed check, in its standard error";
        if (signal == SIGTERM) text += ": it has no clean way out on SIGTERM";
        return text;
    }
    return "ended in a way waitpid does not tell";
}

// Sends SIGTERM and waits for the end, at most `seconds` (then SIGKILL). "" when the process
// ended cleanly, else what went wrong. The process is reaped either way.
inline std::string terminateAndJudge(pid_t pid, double seconds = 30) {
    if (::kill(pid, SIGTERM) != 0 && errno != ESRCH) return std::string("SIGTERM failed: ") + std::strerror(errno);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    int status = 0;
    for (;;) {
        const pid_t ended = ::waitpid(pid, &status, WNOHANG);
        if (ended == pid) return exitProblem(status);
        if (ended < 0) return std::string("waitpid failed: ") + std::strerror(errno);
        if (std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return "did not end within " + std::to_string(static_cast<int>(seconds)) + " s of SIGTERM (killed)";
}

}  // namespace lectio_test
