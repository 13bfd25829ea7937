#pragma once
// The memory of another process as the kernel reports it (/proc/PID/status).
#include <sys/types.h>

#include <optional>

namespace soak {

struct ProcessMemory {
    long residentKiB = 0;      // VmRSS: resident now
    long peakResidentKiB = 0;  // VmHWM: the most it has been resident since it started
};

// nullopt when the process is gone (or not readable).
std::optional<ProcessMemory> readProcessMemory(pid_t pid);

}  // namespace soak
