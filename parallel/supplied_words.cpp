/*
 * Copies every character except the braces in one pass and records the byte range between each
 * opening and closing brace. For example, "they {are} here" becomes "they are here" with the range
 * (5, 8). An empty pair records nothing.
 */
#include "parallel/supplied_words.h"

namespace parallel {

namespace {
constexpr char kOpen = '{';
constexpr char kClose = '}';
}  // namespace

ShownVerse withoutSuppliedMarks(std::string_view marked) {
    ShownVerse shown;
    shown.text.reserve(marked.size());
    std::size_t openedAt = std::string::npos;
    for (char c : marked) {
        if (c == kOpen) {
            // A second opening brace before a close is ignored, so the range starts at the first
            // one.
            if (openedAt == std::string::npos) openedAt = shown.text.size();
        } else if (c == kClose) {
            // "{}" encloses no text and records no range.
            if (openedAt != std::string::npos && openedAt < shown.text.size())
                shown.supplied.emplace_back(openedAt, shown.text.size());
            openedAt = std::string::npos;
        } else {
            shown.text += c;
        }
    }
    if (openedAt != std::string::npos && openedAt < shown.text.size())
        shown.supplied.emplace_back(openedAt, shown.text.size());
    return shown;
}

}  // namespace parallel
