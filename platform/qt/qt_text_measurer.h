#pragma once
// Text measured with the real fonts, laid out exactly as the window paints it.
#include <QFont>
#include <cstdint>
#include <string>
#include <unordered_map>

#include "platform/text_measurer.h"

namespace lectio::qt {

// The Qt font for a view's font, sized in logical pixels: the shipped family by its exact name;
// an unknown name gives the application's default font as it is; no name at all is the system
// font at the given size (a view whose font was never set).
QFont qtFont(const platform::Font& font);

class QtTextMeasurer final : public platform::TextMeasurer {
public:
    platform::Size measure(const std::string& text, const platform::Font& font, double maxWidth,
                           int numberOfLines) const override;
    // The font's own advance of the whole string, as the text field paints it in one run.
    double advance(const std::string& text, const platform::Font& font) const override;

    // Laying text out is the dear part of measuring, and lists repeat their texts (a long
    // history visits the same chapters again and again): sizes are kept for the same text,
    // font, width and line limit, up to this many (then the store starts afresh).
    static constexpr std::size_t kKeptSizes = 8192;

private:
    struct Key {
        std::string text, fontName;
        std::uint64_t size, maxWidth;  // the doubles' bits, so that every value equals itself
        int numberOfLines;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const;
    };
    mutable std::unordered_map<Key, platform::Size, KeyHash> sizes_;
};

}  // namespace lectio::qt
