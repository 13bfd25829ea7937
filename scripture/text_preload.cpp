/*
 * Reads the text resource from its compact form or by parsing the XML, and can run that read early
 * on a worker thread. preloadBibleText puts one std::async future per path into a map guarded by a
 * mutex. takePreloadedBibleText removes the entry under the lock and waits on the future only
 * after releasing it, so a slow read never blocks other preloads or takes.
 */
#include "scripture/text_preload.h"

#include <filesystem>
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

ParsedBibleText readBibleText(const std::string& xmlPath) {
    ParsedBibleText text;
    std::error_code error;
    // The XML's size is what the compact form must match; when the size cannot be read, the
    // compact form is not tried and the XML is parsed.
    const auto xmlSize = std::filesystem::file_size(xmlPath, error);
    if (!error) {
        if (auto compact = CompactText::open(compactTextPathFor(xmlPath), xmlSize)) {
            text.result = compact->result();
            text.element = compact->element();
            text.parsedBook = compact->parsedBook();
            text.parsedChapter = compact->parsedChapter();
            // The three state strings were copied into `text` above; the entries stay in the
            // mapping, which the VerseList keeps alive by sharing ownership of the CompactText.
            text.versesInBible = VerseList(std::move(compact));
            return text;
        }
    }
    BibleTextParser parser;
    text.result = loadBibleText(xmlPath, parser);
    text.versesInBible.append(std::move(parser.versesInBible));
    text.element = std::move(parser.element);
    text.parsedBook = std::move(parser.parsedBook);
    text.parsedChapter = std::move(parser.parsedChapter);
    return text;
}

void preloadBibleText(const std::string& path) {
    std::lock_guard lock(preloadsMutex);
    auto& pending = preloads();
    // One worker per path: a second preload while the first is pending would otherwise start a
    // second read.
    if (pending.count(path)) return;
    pending.emplace(path, std::async(std::launch::async, [path] { return readBibleText(path); }));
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
