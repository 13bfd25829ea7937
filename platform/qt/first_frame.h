#pragma once
// The window's first frame, for installation checks and the start-up benchmark.
//
// quitAfterFirstFrame: a started program proves that it found its resources and drew its window,
// then leaves.
// reportFirstFrame: the same, after printing to standard output one line
//     first frame: <ms> ms after process start, resident memory <MB> MB
// The process start is the CLOCK_MONOTONIC time in nanoseconds that a launcher may pass in the
// environment variable LECTIO_LAUNCHED_AT_NS just before it starts the program (exact); without
// it, the start time the kernel keeps for the process (to its clock tick, usually 10 ms).
#include <QWidget>
#include <optional>

namespace lectio::qt {

void quitAfterFirstFrame(QWidget& widget);
void reportFirstFrame(QWidget& widget);

// Milliseconds since this process started, by the rule above; none when it cannot be told.
std::optional<double> millisecondsSinceProcessStart();
// The process's resident memory in MB, from /proc/self/status; none when unreadable.
std::optional<double> residentMegabytes();

}  // namespace lectio::qt
