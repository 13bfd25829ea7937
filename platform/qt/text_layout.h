#pragma once
// Word-wrapped text laid out once and used both to measure and to paint, so that a row's
// measured height always fits the text drawn in it.
#include <QFont>
#include <QRectF>
#include <QString>
#include <vector>

class QPainter;

namespace lectio::qt {

struct TextLines {
    std::vector<QString> lines;
    std::vector<double> widths;  // each line's advance, trailing spaces excluded
    std::vector<qsizetype> starts;  // where each line begins in the text laid out
    double lineHeight = 0;
    double ascent = 0;
    bool truncated = false;  // text was left out to keep within numberOfLines
    double width() const;   // of the widest line
    double height() const { return lineHeight * static_cast<double>(lines.size()); }
};

// Breaks `text` at word boundaries (inside a word only when a word alone is too wide) within
// `maxWidth`; '\n' starts a new line. numberOfLines > 0 keeps that many lines and ends the last
// with an ellipsis when text was cut. maxWidth <= 0 or not finite means no wrapping. Empty
// text has no lines.
TextLines layoutText(const QString& text, const QFont& font, double maxWidth, int numberOfLines);

enum class HorizontalAlignment { left, center, right };

// Draws the lines in `box`, aligned horizontally, starting at `top` (box coordinates).
void drawTextLines(QPainter& painter, const TextLines& text, const QRectF& box, double top,
                   HorizontalAlignment alignment);

// Draws the lines as drawTextLines does, with the parts in `slanted` (UTF-16 positions
// [first, second)) slanted as italics: the glyphs keep their upright advances, so the text
// wraps as measured.
void drawTextLinesSlanting(QPainter& painter, const TextLines& text, const QRectF& box, double top,
                           HorizontalAlignment alignment, const std::vector<std::pair<qsizetype, qsizetype>>& slanted);

// Draws again, emboldened, the parts of the lines drawn by drawTextLines that fall in
// `ranges` (UTF-16 positions [first, second) of the text laid out). The glyphs are thickened
// in place rather than set in a bold face, so nothing moves and the text wraps as measured.
void emboldenRanges(QPainter& painter, const TextLines& text, const QRectF& box, double top,
                    HorizontalAlignment alignment, const std::vector<std::pair<qsizetype, qsizetype>>& ranges);

}  // namespace lectio::qt
