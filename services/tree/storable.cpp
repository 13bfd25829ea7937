/*
 * Turns the storage rules into the answers a write is refused with: textProblem and keyProblem
 * check one text or key, and storedPathProblem checks each key of a path while summing its joined
 * length.
 */
#include "services/tree/storable.h"

namespace services::tree {

const std::string kNulRefused = "Keys and text cannot hold the NUL character (U+0000).";
const std::string kKeyTooLong = "A key is longer than " + std::to_string(kMaxKeyBytes) + " bytes.";
const std::string kPathTooLong = "A stored path would be longer than " + std::to_string(kMaxStoredPathBytes) +
                                 " bytes (the written path joined with the keys of its value).";

std::optional<std::string> textProblem(std::string_view text) {
    if (!isValidUtf8(text)) return "text that is not UTF-8";
    if (text.find('\0') != std::string_view::npos) return kNulRefused;
    return std::nullopt;
}

std::optional<std::string> keyProblem(std::string_view key) {
    // The general key check comes first, so an empty key or one holding "/" gets that answer
    // rather than a NUL or length answer.
    if (!isValidKey(key))
        return "the key \"" + std::string(key) + "\", which is empty, holds \"/\" or is not UTF-8";
    if (key.find('\0') != std::string_view::npos) return kNulRefused;
    if (key.size() > kMaxKeyBytes) return kKeyTooLong;
    return std::nullopt;
}

std::optional<std::string> storedPathProblem(const Path& path) {
    std::size_t bytes = 0;
    for (const auto& key : path) {
        if (auto problem = keyProblem(key)) return problem;
        // Summing ["a", "bc"] gives 0+0+1 = 1, then 1+1+2 = 4, the length of "a/bc".
        bytes = childPathBytes(bytes, key.size());
    }
    // The length is judged only after every key passed, so a bad key is reported before an
    // overlong path.
    if (bytes > kMaxStoredPathBytes) return kPathTooLong;
    return std::nullopt;
}

}  // namespace services::tree
