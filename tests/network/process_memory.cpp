/*
 * Reads a process's current and peak resident memory from its /proc status file, giving nullopt
 * when the file cannot be opened, the process is a zombie, or either figure is missing.
 */
#include "process_memory.h"

#include <fstream>
#include <sstream>
#include <string>

namespace soak {

std::optional<ProcessMemory> readProcessMemory(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    if (!status) return std::nullopt;
    ProcessMemory memory;
    bool resident = false, peak = false;
    for (std::string line; std::getline(status, line);) {
        std::istringstream fields(line);
        std::string name;
        long kib = 0;
        fields >> name;
        // Checked before parsing a number, because the State line's value is text.
        if (name == "State:" && line.find("zombie") != std::string::npos) return std::nullopt;
        fields >> kib;
        // Lines whose second field is not a number are skipped.
        if (!fields) continue;
        if (name == "VmRSS:") {
            memory.residentKiB = kib;
            resident = true;
        } else if (name == "VmHWM:") {
            memory.peakResidentKiB = kib;
            peak = true;
        }
    }
    if (!resident || !peak) return std::nullopt;
    return memory;
}

}  // namespace soak
