/*
 * Keeps one number of seconds in the file at path_, and in stored_ the last value stored, so that
 * stores within the same minute skip the disk. An empty path makes both calls do nothing.
 */
#include "services/network/last_saved_mark.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace services::network {

std::optional<double> LastSavedMark::load() {
    if (path_.empty()) return std::nullopt;
    std::ifstream in(path_);
    double moment = 0;
    std::string rest;
    // One number and nothing else; anything else is a damaged file, taken as none.
    if (!(in >> moment) || (in >> rest) || !std::isfinite(moment) || moment < 0) return std::nullopt;
    stored_ = moment;
    return moment;
}

void LastSavedMark::store(double moment) {
    if (path_.empty() || !std::isfinite(moment)) return;
    // Minutes compare by floor(seconds / 60): 60 and 119.9 share minute 1, 120 does not.
    if (stored_ && std::floor(*stored_ / 60) == std::floor(moment / 60)) return;
    const std::string temporary = path_ + ".new";
    {
        std::ofstream out(temporary, std::ios::trunc);
        out.precision(17);
        out << moment << "\n";
        if (!out.flush()) return;
    }
    // stored_ changes only after a successful rename, so a failed write is tried again on the next
    // store.
    if (std::rename(temporary.c_str(), path_.c_str()) == 0) stored_ = moment;
}

}  // namespace services::network
