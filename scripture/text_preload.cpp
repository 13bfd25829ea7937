#include "scripture/text_preload.h"

#include <future>
#include <map>
#include <mutex>

namespace scripture {

namespace {

std::mutex preloadsMutex;
// Futures of std::async wait for their worker when destroyed, so a preload nobody took still
// ends before the program does.
std::map<std::string, std::future<ParsedBibleText>>& preloads() {
    static std::map<std::string, std::future<ParsedBibleText>> pending;
    return pending;
}

}  // namespace

void preloadBibleText(const std::string& path) {
    std::lock_guard lock(preloadsMutex);
    auto& pending = preloads();
    if (pending.count(path)) return;
    pending.emplace(path, std::async(std::launch::async, [path] {
                        ParsedBibleText parsed;
                        parsed.result = loadBibleText(path, parsed.parser);
                        return parsed;
                    }));
}

std::optional<ParsedBibleText> takePreloadedBibleText(const std::string& path) {
    std::future<ParsedBibleText> future;
    {
        std::lock_guard lock(preloadsMutex);
        auto& pending = preloads();
        auto it = pending.find(path);
        if (it == pending.end()) return std::nullopt;
        future = std::move(it->second);
        pending.erase(it);
    }
    return future.get();
}

}  // namespace scripture
