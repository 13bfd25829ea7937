#include "platform/qt/first_frame.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace lectio::qt {

namespace {

double nowSeconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// The kernel's start time of this process (field 22 of /proc/self/stat, in clock ticks since
// boot), as seconds on the boot-time clock.
std::optional<double> kernelStartSeconds() {
    std::ifstream in("/proc/self/stat");
    std::string stat;
    if (!std::getline(in, stat)) return std::nullopt;
    // The command name (field 2) is in parentheses and may hold spaces: count after its end.
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    for (int index = 3; index <= 22 && fields >> field; ++index)
        if (index == 22) {
            const long ticksPerSecond = sysconf(_SC_CLK_TCK);
            char* end = nullptr;
            const unsigned long long ticks = std::strtoull(field.c_str(), &end, 10);
            if (ticksPerSecond <= 0 || end == field.c_str()) return std::nullopt;
            return static_cast<double>(ticks) / static_cast<double>(ticksPerSecond);
        }
    return std::nullopt;
}

// Ends the application once the first frame is out: the paint event is handled after the
// filter returns and the window's buffer is flushed with it; the zero timer runs after that.
class FirstFrameWatcher final : public QObject {
public:
    FirstFrameWatcher(QWidget* widget, bool report) : QObject(widget), report_(report) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !quitting_) {
            quitting_ = true;
            QTimer::singleShot(0, QCoreApplication::instance(), [report = report_] {
                if (report) {
                    const auto ms = millisecondsSinceProcessStart();
                    const auto mb = residentMegabytes();
                    std::printf("first frame: %.1f ms after process start, resident memory %.1f MB\n", ms.value_or(-1),
                                mb.value_or(-1));
                    std::fflush(stdout);
                }
                QCoreApplication::exit(0);
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool report_;
    bool quitting_ = false;
};

}  // namespace

std::optional<double> millisecondsSinceProcessStart() {
    if (const char* launched = std::getenv("LECTIO_LAUNCHED_AT_NS")) {
        char* end = nullptr;
        const long long ns = std::strtoll(launched, &end, 10);
        if (end != launched && *end == '\0' && ns > 0) return (nowSeconds(CLOCK_MONOTONIC) - ns / 1e9) * 1000;
    }
    const auto started = kernelStartSeconds();
    if (!started) return std::nullopt;
    return (nowSeconds(CLOCK_BOOTTIME) - *started) * 1000;
}

std::optional<double> residentMegabytes() {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::strtod(line.c_str() + 6, nullptr) / 1024;
    return std::nullopt;
}

void quitAfterFirstFrame(QWidget& widget) { widget.installEventFilter(new FirstFrameWatcher(&widget, false)); }

void reportFirstFrame(QWidget& widget) { widget.installEventFilter(new FirstFrameWatcher(&widget, true)); }

}  // namespace lectio::qt
