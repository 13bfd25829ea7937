/*
 * Measures text with the same fonts and the same layoutText that painting uses, so a measured size
 * matches the drawn text. measure looks first in a mutable store keyed by text, font name, the raw
 * bits of the font size and width, and the line limit. On a miss it lays the text out, rounds
 * width and height up to whole pixels, caps the width at the wrap width, and keeps the result.
 * advance asks the font's metrics for the width of one unwrapped run and keeps nothing.
 */
#include "platform/qt/qt_text_measurer.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <cmath>
#include <cstring>
#include <functional>

#include "platform/qt/assets/fonts.h"
#include "platform/qt/text_layout.h"

namespace lectio::qt {

// Sizes below 1, above 1000, infinite or NaN all become 17 before either branch below uses them.
QFont qtFont(const platform::Font& font) {
    // Sizes outside any sensible range (including NaN) fall back to the toolkit's 17 points.
    double size = std::isfinite(font.size) && font.size >= 1 && font.size <= 1000 ? font.size : 17;
    if (!font.name.empty()) return fontNamed(font.name, size);
    QFont system = QGuiApplication::font();
    // Pixel sizes are whole numbers, so a size of 14.6 gives a 15-pixel system font.
    system.setPixelSize(static_cast<int>(std::lround(size)));
    return system;
}

namespace {
std::uint64_t bitsOf(double d) {
    std::uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    return bits;
}
}  // namespace

// Starts from the text's hash and folds in each other field with shifts of the running value, so
// the order of the fields counts.
std::size_t QtTextMeasurer::KeyHash::operator()(const Key& k) const {
    std::size_t h = std::hash<std::string>{}(k.text);
    for (std::size_t part : {std::hash<std::string>{}(k.fontName), std::hash<std::uint64_t>{}(k.size),
                             std::hash<std::uint64_t>{}(k.maxWidth), std::hash<int>{}(k.numberOfLines)})
        h ^= part + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h;
}

platform::Size QtTextMeasurer::measure(const std::string& text, const platform::Font& font, double maxWidth,
                                       int numberOfLines) const {
    // Comparing bits makes a NaN size or width find its own entry, while 0.0 and -0.0 become two
    // separate entries.
    Key key{text, font.name, bitsOf(font.size), bitsOf(maxWidth), numberOfLines};
    if (auto kept = sizes_.find(key); kept != sizes_.end()) return kept->second;
    TextLines lines = layoutText(QString::fromStdString(text), qtFont(font), maxWidth, numberOfLines);
    double width = std::ceil(lines.width());
    // When wrapping, the width stays within the wrap width rounded up: a 120.2-wide layout with
    // maxWidth 100.3 gives 101.
    if (std::isfinite(maxWidth) && maxWidth > 0) width = std::min(width, std::ceil(maxWidth));
    const platform::Size size{width, std::ceil(lines.height())};
    // At the limit the whole store is dropped at once rather than losing entries one by one.
    if (sizes_.size() >= kKeptSizes) sizes_.clear();
    sizes_.emplace(std::move(key), size);
    return size;
}

double QtTextMeasurer::advance(const std::string& text, const platform::Font& font) const {
    if (text.empty()) return 0;
    return QFontMetricsF(qtFont(font)).horizontalAdvance(QString::fromStdString(text));
}

}  // namespace lectio::qt
