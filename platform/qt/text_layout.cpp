/*
 * Lays text out into lines once, for measuring and painting alike, and paints those lines.
 * layoutText splits the text on '\n', wraps each paragraph with QTextLayout, and stops at the line
 * limit. When text was cut, it elides the last kept line. It records each line's start in the
 * source text and its advance with trailing spaces left out. Every drawing function places line i
 * through lineOrigin. The slanting and emboldening ones use the recorded starts to map UTF-16
 * ranges of the source text onto the lines, so callers pass the very TextLines they measured with.
 */
#include "platform/qt/text_layout.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

namespace lectio::qt {

double TextLines::width() const {
    double w = 0;
    for (double lw : widths) w = std::max(w, lw);
    return w;
}

// Spaces at a wrap point stay at the end of the line QTextLayout gives; removing them keeps
// centred and right-aligned lines flush.
static QString withoutTrailingSpace(const QString& s) {
    qsizetype end = s.size();
    while (end > 0 && s.at(end - 1).isSpace()) --end;
    return s.left(end);
}

TextLines layoutText(const QString& text, const QFont& font, double maxWidth, int numberOfLines) {
    QFontMetricsF metrics(font);
    TextLines out;
    out.lineHeight = metrics.lineSpacing();
    out.ascent = metrics.ascent();
    // Line height and ascent are still filled in, so an empty text measures zero lines high but
    // can still place a caret line.
    if (text.isEmpty()) return out;

    const bool wraps = std::isfinite(maxWidth) && maxWidth > 0;
    // A limit of zero or less means no limit.
    const std::size_t limit = numberOfLines > 0 ? static_cast<std::size_t>(numberOfLines) : SIZE_MAX;
    QTextOption option;
    // Breaks inside a word only when that word alone is wider than the line.
    option.setWrapMode(wraps ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);

    // Where each kept line starts in `text`, to know what an elided last line must hold.
    std::vector<qsizetype> starts;
    bool cut = false;
    // Each '\n' starts a paragraph, and an empty paragraph still takes a line: "a\n\nb" gives
    // three lines.
    const QStringList paragraphs = text.split('\n');
    qsizetype paragraphStart = 0;
    for (const QString& paragraph : paragraphs) {
        if (out.lines.size() >= limit) {
            cut = true;
            break;
        }
        if (paragraph.isEmpty()) {
            out.lines.push_back({});
            starts.push_back(paragraphStart);
        } else {
            QTextLayout layout(paragraph, font);
            layout.setTextOption(option);
            layout.beginLayout();
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                // Reaching the limit in the middle of a paragraph also counts as cut, so the last
                // kept line is elided.
                if (out.lines.size() >= limit) {
                    cut = true;
                    break;
                }
                // Without wrapping, 1e9 stands for unbounded width, so each paragraph stays one
                // line.
                line.setLineWidth(wraps ? maxWidth : 1e9);
                out.lines.push_back(paragraph.mid(line.textStart(), line.textLength()));
                // Positions are in the whole text: the paragraph's offset plus the line's offset
                // within it.
                starts.push_back(paragraphStart + line.textStart());
            }
            layout.endLayout();
        }
        if (cut) break;
        // The + 1 steps over the '\n' that split removed.
        paragraphStart += paragraph.size() + 1;
    }

    out.truncated = cut;
    out.starts = starts;
    if (cut && !out.lines.empty()) {
        // The last kept line shows as much of the rest of the text as fits, then an ellipsis.
        QString rest = text.mid(starts.back()).replace('\n', ' ');
        // Without a width to elide to, the ellipsis is appended to the line as it stands.
        out.lines.back() = wraps ? metrics.elidedText(rest, Qt::ElideRight, maxWidth) : out.lines.back() + QChar(0x2026);
    }
    // Widths are measured after trimming, and after eliding, so they match what is drawn.
    for (QString& line : out.lines) {
        line = withoutTrailingSpace(line);
        out.widths.push_back(metrics.horizontalAdvance(line));
    }
    return out;
}

namespace {
// Where line i of `text` starts on its baseline in `box`, `top` below the box's top.
QPointF lineOrigin(const TextLines& text, std::size_t i, const QRectF& box, double top, HorizontalAlignment alignment) {
    double x = box.x();
    // Centring splits the spare width: a 60-wide line in a 100-wide box starts 20 in.
    if (alignment == HorizontalAlignment::center) x += (box.width() - text.widths[i]) / 2;
    if (alignment == HorizontalAlignment::right) x += box.width() - text.widths[i];
    // The y value is the baseline: each line is one line height lower, plus the ascent from the
    // top of the line.
    return {x, box.y() + top + text.lineHeight * static_cast<double>(i) + text.ascent};
}
}  // namespace

void drawTextLines(QPainter& painter, const TextLines& text, const QRectF& box, double top,
                   HorizontalAlignment alignment) {
    for (std::size_t i = 0; i < text.lines.size(); ++i) painter.drawText(lineOrigin(text, i, box, top, alignment), text.lines[i]);
}

void drawTextLinesSlanting(QPainter& painter, const TextLines& text, const QRectF& box, double top,
                           HorizontalAlignment alignment, const std::vector<std::pair<qsizetype, qsizetype>>& slanted) {
    // With nothing slanted, the lines are drawn whole, exactly as drawTextLines draws them.
    if (slanted.empty()) return drawTextLines(painter, text, box, top, alignment);
    const QFontMetricsF metrics(painter.font());
    constexpr double kSlant = -0.2;  // about 11 degrees, as an oblique face leans
    // Bounded by starts too, since a TextLines built by hand may have lines without starts.
    for (std::size_t i = 0; i < text.lines.size() && i < text.starts.size(); ++i) {
        const QString& line = text.lines[i];
        const qsizetype lineStart = text.starts[i], lineEnd = lineStart + line.size();
        const QPointF origin = lineOrigin(text, i, box, top, alignment);
        const double x = origin.x(), baseline = origin.y();
        // The line in runs, upright and slanted, each placed at the advance of what precedes it.
        qsizetype at = lineStart;
        auto drawRun = [&](qsizetype from, qsizetype to, bool slant) {
            if (from >= to) return;
            // Each run starts at the advance of the line's text before it, so upright and slanted
            // runs sit where a one-run drawing would put their glyphs.
            const double runX = x + metrics.horizontalAdvance(line.left(from - lineStart));
            const QString run = line.mid(from - lineStart, to - from);
            if (!slant) {
                painter.drawText(QPointF(runX, baseline), run);
                return;
            }
            painter.save();
            painter.translate(runX, baseline);
            // After moving the origin to the baseline, shearing by -0.2 shifts each point right by
            // a fifth of its height above the baseline: 10 pixels up moves 2 pixels right.
            painter.shear(kSlant, 0);
            painter.drawText(QPointF(0, 0), run);
            painter.restore();
        };
        for (auto [first, last] : slanted) {
            const qsizetype from = std::max(first, lineStart), to = std::min(last, lineEnd);
            // Ranges are taken in the given order: one that starts before the end of what has
            // already been drawn on this line is skipped.
            if (from >= to || from < at) continue;
            drawRun(at, from, false);
            drawRun(from, to, true);
            at = to;
        }
        // The upright tail after the last slanted run, or the whole line when none fall on it.
        drawRun(at, lineEnd, false);
    }
}

void emboldenRanges(QPainter& painter, const TextLines& text, const QRectF& box, double top,
                    HorizontalAlignment alignment, const std::vector<std::pair<qsizetype, qsizetype>>& ranges) {
    if (ranges.empty()) return;
    const QFont font = painter.font();
    const QFontMetricsF metrics(font);
    // The size is in pixels or in points, whichever the font was given.
    const double size = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF();
    // The outline is 5% of the font size, and never thinner than 0.6: a 17-pixel font gives 0.85.
    QPen stroke(painter.pen().color(), std::max(0.6, size * 0.05));
    stroke.setJoinStyle(Qt::RoundJoin);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    for (std::size_t i = 0; i < text.lines.size() && i < text.starts.size(); ++i) {
        const QString& line = text.lines[i];
        const qsizetype lineStart = text.starts[i], lineEnd = lineStart + line.size();
        const QPointF origin = lineOrigin(text, i, box, top, alignment);
        const double x = origin.x(), baseline = origin.y();
        for (auto [first, last] : ranges) {
            const qsizetype from = std::max(first, lineStart), to = std::min(last, lineEnd);
            if (from >= to) continue;
            const QString run = line.mid(from - lineStart, to - from);
            QPainterPath path;
            // The run is outlined at the same place drawTextLines drew it, and stroking that
            // outline thickens the glyphs where they already stand.
            path.addText(QPointF(x + metrics.horizontalAdvance(line.left(from - lineStart)), baseline), font, run);
            painter.strokePath(path, stroke);
        }
    }
    painter.restore();
}

}  // namespace lectio::qt
