/*
 * Paints a view tree with QPainter. paint recurses through the subviews, translating to each frame
 * and multiplying alpha down the tree; it draws the layer fill, then the clipped contents and
 * children, then the border. paintContents picks one painter by the view's dynamic type; tables
 * draw only their visible rows, through paintCell and paintRowActions. All text goes through
 * layoutText by way of a TextLayoutCache that the caller owns and keeps between paints, so a
 * repeated label is laid out only once. focusedButton and focusedField decide which button gets a
 * focus ring and which field shows its selection and caret.
 */
#include "platform/qt/view_painter.h"

#include <QPainter>
#include <QPainterPath>
#include <QPaintDevice>
#include <algorithm>
#include <cmath>

#include "platform/qt/assets/images.h"
#include "platform/qt/qt_text_measurer.h"
#include "platform/table_view.h"
#include "platform/view.h"

namespace lectio::qt {

using namespace platform;

namespace {
// The table's cell label insets; row heights are measured with the same ones.
constexpr double kCellHorizontalPadding = platform::TableView::kCellHorizontalPadding;
// While pressed, a button's title is drawn at 30% of the view's alpha.
constexpr double kHighlightedTitleOpacity = 0.3;

// Clamps to [0, 1], with NaN and infinities as 0: an alpha of 1.4 becomes 1.
double unit(double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0; }
double nonNegative(double v) { return std::isfinite(v) && v > 0 ? v : 0.0; }

// At the origin, because paint has already translated to the frame; negative or NaN sizes become
// 0.
QRectF boundsOf(const View& v) { return {0, 0, nonNegative(v.frame.width), nonNegative(v.frame.height)}; }

QPainterPath roundedPath(const QRectF& r, double radius) {
    QPainterPath path;
    // The radius is capped at half the shorter side: a 40×20 rect with radius 15 gets 10; zero or
    // less gives a plain rectangle.
    double rr = std::min(nonNegative(radius), std::min(r.width(), r.height()) / 2);
    if (rr > 0)
        path.addRoundedRect(r, rr, rr);
    else
        path.addRect(r);
    return path;
}

HorizontalAlignment alignmentOf(TextAlignment a) {
    switch (a) {
        case TextAlignment::center: return HorizontalAlignment::center;
        case TextAlignment::right: return HorizontalAlignment::right;
        // Any alignment other than center and right is drawn from the left.
        default: return HorizontalAlignment::left;
    }
}

}  // namespace

QColor toQColor(const Color& c) { return QColor::fromRgbF(unit(c.red), unit(c.green), unit(c.blue), unit(c.alpha)); }

std::shared_ptr<const TextLines> TextLayoutCache::get(const QString& text, const QFont& font, double maxWidth,
                                                      int numberOfLines) {
    // The fields are joined with QChar(1) and the text comes last, so the fields cannot run into
    // one another. maxWidth is kept to 10 significant digits, so widths that differ only beyond
    // that share an entry.
    QString key = font.key() + QChar(1) + QString::number(maxWidth, 'g', 10) + QChar(1) +
                  QString::number(numberOfLines) + QChar(1) + text;
    auto it = entries_.find(key);
    // Callers hold shared pointers, so a layout they hold stays valid even when the cache is
    // emptied.
    if (it != entries_.end()) return *it;
    // A plain bound on memory: the entries of a screen or two are all that is ever reused.
    if (entries_.size() > 2000) entries_.clear();
    return *entries_.insert(key, std::make_shared<const TextLines>(layoutText(text, font, maxWidth, numberOfLines)));
}

ViewPainter::ViewPainter(QPainter& painter, const QString& imagesDirectory, TextLayoutCache& cache)
    : painter_(painter), imagesDirectory_(imagesDirectory), cache_(cache) {}

void ViewPainter::paint(View& view, double inheritedAlpha) {
    const double alpha = inheritedAlpha * unit(view.alpha);
    // A hidden or fully transparent view is skipped with its whole subtree; children inherit the
    // multiplied alpha.
    if (view.hidden || alpha <= 0) return;
    if (!std::isfinite(view.frame.x) || !std::isfinite(view.frame.y)) return;

    // save and restore keep this view's translation, clip and opacity from reaching its siblings.
    painter_.save();
    painter_.translate(view.frame.x, view.frame.y);
    const QRectF bounds = boundsOf(view);
    paintLayer(view, bounds, alpha);
    // The clip comes after the layer fill and before contents and children, so only those are cut
    // to the rounded bounds.
    if (view.layer.masksToBounds) painter_.setClipPath(roundedPath(bounds, view.layer.cornerRadius), Qt::IntersectClip);
    paintContents(view, alpha);
    for (const auto& child : view.subviews()) paint(*child, alpha);
    // The layer's border lies over the content and the subviews.
    paintBorder(view, bounds, alpha);
    painter_.restore();
}

void ViewPainter::paintLayer(const View& view, const QRectF& bounds, double alpha) {
    QPainterPath shape = roundedPath(bounds, view.layer.cornerRadius);
    // Opacity is set again each time, because painting contents or children may have changed it.
    painter_.setOpacity(alpha);
    if (view.backgroundColor.alpha > 0) painter_.fillPath(shape, toQColor(view.backgroundColor));
    // The view's background is filled first and the layer's background over it, both in the
    // rounded shape.
    if (view.layer.backgroundColor.alpha > 0) painter_.fillPath(shape, toQColor(view.layer.backgroundColor));
}

void ViewPainter::paintBorder(const View& view, const QRectF& bounds, double alpha) {
    double width = nonNegative(view.layer.borderWidth);
    if (width <= 0 || view.layer.borderColor.alpha <= 0) return;
    // The width is capped at half the shorter side, so the inset rect below never turns inside
    // out.
    width = std::min(width, std::min(bounds.width(), bounds.height()) / 2);
    if (width <= 0) return;
    // Drawn inside the bounds, as a layer's border is.
    QRectF inner = bounds.adjusted(width / 2, width / 2, -width / 2, -width / 2);
    painter_.setOpacity(alpha);
    painter_.setBrush(Qt::NoBrush);
    painter_.setPen(QPen(toQColor(view.layer.borderColor), width));
    // The radius shrinks by half the width so the stroke follows the outer curve: radius 10 and
    // width 4 give 8.
    painter_.drawPath(roundedPath(inner, std::max(0.0, nonNegative(view.layer.cornerRadius) - width / 2)));
}

void ViewPainter::paintContents(View& view, double alpha) {
    // The first match wins, so a view gets one kind of content; the table comes first and is
    // non-const because painting it may lay it out.
    if (auto* table = dynamic_cast<TableView*>(&view)) return paintTable(*table, alpha);
    if (auto* label = dynamic_cast<const Label*>(&view)) return paintLabelText(*label, boundsOf(view), label->textColor, alpha);
    if (auto* button = dynamic_cast<const Button*>(&view)) return paintButton(*button, alpha);
    if (auto* image = dynamic_cast<const ImageView*>(&view)) return paintImage(*image, alpha);
    if (auto* field = dynamic_cast<const TextField*>(&view)) return paintTextField(*field, alpha);
    if (auto* textView = dynamic_cast<const TextView*>(&view)) return paintTextView(*textView, alpha);
}

// A label's text: wrapped, shrunk to fit when allowed, centred vertically in `box`, with the
// lines that do not fit the box's height left out and the last shown one elided.
void ViewPainter::paintLabelText(const Label& label, const QRectF& box, const Color& color, double alpha) {
    // Nothing to draw for empty text, a transparent colour or a box with no width.
    if (label.text.empty() || color.alpha <= 0 || box.width() <= 0) return;
    const QString text = QString::fromStdString(label.text);
    QFont font = qtFont(label.font);
    const int requested = std::max(0, label.numberOfLines);
    // The line limit is how many lines fit the box's height, with half a pixel of slack, and at
    // least one: a 40-high box with 20-pixel lines gives floor(40.5 / 20) = 2. A requested count
    // of 0 means as many as fit.
    auto linesFor = [&](const QFont& f) {
        double lineHeight = QFontMetricsF(f).lineSpacing();
        int fit = std::max(1, static_cast<int>(std::floor((box.height() + 0.5) / lineHeight)));
        int lines = requested == 0 ? fit : std::min(requested, fit);
        return cache_.get(text, f, box.width(), lines);
    };
    std::shared_ptr<const TextLines> lines = linesFor(font);

    // A factor outside (0, 1) means the text never shrinks.
    double minimumScale = label.minimumScaleFactor > 0 && label.minimumScaleFactor < 1 ? label.minimumScaleFactor : 1;
    if (label.adjustsFontSizeToFitWidth && minimumScale < 1) {
        const double size = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF();
        // A pixel-sized font stays in whole pixels, rounded down; a point-sized one may take
        // fractions; neither goes below 1.
        auto scaled = [&](double scale) {
            QFont f = font;
            if (font.pixelSize() > 0)
                f.setPixelSize(std::max(1, static_cast<int>(std::floor(size * scale))));
            else
                f.setPointSizeF(std::max(1.0, size * scale));
            return f;
        };
        if (requested == 1) {
            // One line: shrink by the ratio of the room to the text's natural width.
            double natural = cache_.get(text, font, 0, 1)->width();
            if (natural > box.width()) {
                font = scaled(std::max(minimumScale, box.width() / natural));
                lines = linesFor(font);
            }
        } else {
            // With several lines, the text shrinks in 5% steps until nothing is cut or the minimum
            // is reached: a minimum of 0.8 tries 0.95, 0.9, 0.85 and 0.8.
            for (double scale = 1; lines->truncated && scale > minimumScale;) {
                scale = std::max(minimumScale, scale - 0.05);
                font = scaled(scale);
                lines = linesFor(font);
            }
        }
    }

    painter_.setOpacity(alpha);
    painter_.setFont(font);
    painter_.setPen(toQColor(color));
    // Centred vertically; because the line limit came from the box's height, the lines fit it,
    // give or take the half-pixel slack.
    const double top = (box.height() - lines->height()) / 2;
    // Byte ranges of the UTF-8 text as positions of the laid-out UTF-16 text.
    auto positionsOf = [&](const std::vector<std::pair<std::size_t, std::size_t>>& byteRanges) {
        std::vector<std::pair<qsizetype, qsizetype>> ranges;
        for (auto [first, last] : byteRanges) {
            if (first >= last || last > label.text.size()) continue;
            // A byte offset becomes the length of the UTF-16 text before it: "é" is 2 bytes but 1
            // UTF-16 unit. Empty ranges, and ranges ending past the text, are dropped.
            const qsizetype from = QString::fromUtf8(label.text.data(), static_cast<qsizetype>(first)).size();
            ranges.emplace_back(from, from + QString::fromUtf8(label.text.data() + first, static_cast<qsizetype>(last - first)).size());
        }
        return ranges;
    };
    // The text is always drawn here, slanted where asked; bold strokes go over it afterwards, so
    // they cover italic runs too.
    drawTextLinesSlanting(painter_, *lines, box, top, alignmentOf(label.textAlignment), positionsOf(label.italicRanges));
    if (!label.boldRanges.empty())
        emboldenRanges(painter_, *lines, box, top, alignmentOf(label.textAlignment), positionsOf(label.boldRanges));
}

void ViewPainter::paintButton(const Button& button, double alpha) {
    if (button.title.empty()) return;
    // The title label keeps the font, lines and shrink-to-fit; the text and colour are the button's.
    Label title;
    title.text = button.title;
    title.font = button.titleLabel.font;
    title.numberOfLines = button.titleLabel.numberOfLines;
    title.adjustsFontSizeToFitWidth = button.titleLabel.adjustsFontSizeToFitWidth;
    title.minimumScaleFactor = button.titleLabel.minimumScaleFactor;
    title.textAlignment = TextAlignment::center;
    double shown = button.isHighlighted() ? alpha * kHighlightedTitleOpacity : alpha;
    paintLabelText(title, boundsOf(button), button.titleColor, shown);
    if (&button == focusedButton) {
        // The keyboard's place, in the title's colour so that it shows in day and night.
        QPen ring(toQColor(button.titleColor), 2, Qt::DotLine);
        painter_.setOpacity(alpha);
        painter_.setPen(ring);
        painter_.setBrush(Qt::NoBrush);
        // The dotted ring sits 3 pixels in from the sides and 5 from the top and bottom.
        painter_.drawRoundedRect(boundsOf(button).adjusted(3, 5, -3, -5), 6, 6);
    }
}

void ViewPainter::paintImage(const ImageView& image, double alpha) {
    QRectF bounds = boundsOf(image);
    if (image.imageName.empty() || bounds.isEmpty()) return;
    // The image is rendered at device pixels and drawn into logical ones; with no device the ratio
    // is 1.
    double dpr = painter_.device() ? painter_.device()->devicePixelRatioF() : 1.0;
    // The logical size is rounded up, so the image covers fractional bounds.
    QSize logical(static_cast<int>(std::ceil(bounds.width())), static_cast<int>(std::ceil(bounds.height())));
    QImage rendered = renderImage(imagesDirectory_, image.imageName, logical, dpr, toQColor(image.tintColor));
    if (rendered.isNull()) return;
    painter_.setOpacity(alpha);
    painter_.drawImage(QRectF(QPointF(0, 0), QSizeF(logical)), rendered);
}

// The field's text where its editing places it (TextField::xForOffset, measured with the
// same fonts): the selection behind it while focused, an input method's composition
// underlined at the caret, and the caret after that.
void ViewPainter::paintTextField(const TextField& field, double alpha) {
    // The text is inset by kTextInset on both sides; a field narrower than that draws nothing,
    // caret included.
    QRectF box = boundsOf(field).adjusted(TextField::kTextInset, 0, -TextField::kTextInset, 0);
    if (box.width() <= 0) return;
    const bool focused = &field == focusedField;
    const std::string& marked = field.markedText();
    const bool showPlaceholder = field.text.empty() && marked.empty();
    QFont font = qtFont(field.font);
    QFontMetricsF metrics(font);
    // One line, centred vertically in the field.
    const double top = (box.height() - metrics.lineSpacing()) / 2;
    const double baseline = top + metrics.ascent();

    painter_.save();
    painter_.setClipRect(box, Qt::IntersectClip);
    painter_.setOpacity(alpha);
    painter_.setFont(font);
    double caretX = box.x();
    if (showPlaceholder) {
        if (!field.placeholder.empty()) {
            const auto line = cache_.get(QString::fromStdString(field.placeholder), font, 0, 1);
            painter_.setPen(toQColor(field.placeholderColor));
            drawTextLines(painter_, *line, box, top, HorizontalAlignment::left);
        }
    } else {
        const platform::TextEditing& editing = field.editing();
        if (focused && editing.hasSelection()) {
            const double from = field.xForOffset(editing.selectionStart()), to = field.xForOffset(editing.selectionEnd());
            // The selection is filled before the text, so the text stays readable over it.
            painter_.fillRect(QRectF(from, top, to - from, metrics.lineSpacing()), QColor::fromRgbF(0.2, 0.5, 1.0, 0.35));
        }
        const QString shown = QString::fromStdString(field.displayText());
        // The text is drawn in three parts: what lies before the caret, the composition underlined
        // at the caret, and the rest shifted right by the composition's width.
        const QString before = QString::fromStdString(field.displayPrefix(editing.caret()));
        const QString composing = QString::fromStdString(marked);
        const double x0 = field.xForOffset(0);
        painter_.setPen(toQColor(field.textColor));
        painter_.drawText(QPointF(x0, baseline), before);
        const double markedX = x0 + metrics.horizontalAdvance(before);
        if (!composing.isEmpty()) {
            QFont underlined = font;
            underlined.setUnderline(true);
            painter_.setFont(underlined);
            painter_.drawText(QPointF(markedX, baseline), composing);
            painter_.setFont(font);
        }
        const double afterX = markedX + metrics.horizontalAdvance(composing);
        // The rest of the displayed text, after the characters that `before` takes.
        painter_.drawText(QPointF(afterX, baseline), shown.mid(before.size()));
        // The caret follows the composition, or stands at the caret position when there is none.
        caretX = afterX;
    }
    // The caret is a 2-pixel bar in the tint colour; with the placeholder showing, it stands at
    // the start of the box.
    if (focused) painter_.fillRect(QRectF(caretX, box.y() + top, 2, metrics.lineSpacing()), toQColor(field.tintColor));
    painter_.restore();
}

void ViewPainter::paintTextView(const TextView& textView, double alpha) {
    QRectF bounds = boundsOf(textView);
    if (textView.text.empty() || bounds.isEmpty()) return;
    QFont font = qtFont(textView.font);
    // Wrapped at the view's full width, as its scrolling measures it.
    const auto layout = cache_.get(QString::fromStdString(textView.text), font, bounds.width(), 0);
    const TextLines& lines = *layout;
    double offsetY = std::isfinite(textView.contentOffset.y) ? textView.contentOffset.y : 0;

    painter_.save();
    painter_.setClipRect(bounds, Qt::IntersectClip);
    painter_.setOpacity(alpha);
    painter_.setFont(font);
    painter_.setPen(toQColor(textView.textColor));
    // Only the lines in view are drawn; a text view may hold a very long text.
    TextLines visible;
    visible.lineHeight = lines.lineHeight;
    visible.ascent = lines.ascent;
    std::size_t first = lines.lineHeight > 0 ? static_cast<std::size_t>(std::max(0.0, std::floor(offsetY / lines.lineHeight))) : 0;
    double firstTop = static_cast<double>(first) * lines.lineHeight - offsetY;
    // Stops once the lines gathered reach the bottom of the view.
    for (std::size_t i = first; i < lines.lines.size() && visible.height() + firstTop < bounds.height(); ++i) {
        visible.lines.push_back(lines.lines[i]);
        visible.widths.push_back(lines.widths[i]);
    }
    drawTextLines(painter_, visible, bounds, firstTop, HorizontalAlignment::left);
    painter_.restore();
}

void ViewPainter::paintTable(TableView& table, double alpha) {
    // Laying out first makes the rows, rects and cells read below current.
    table.layoutIfNeeded();
    QRectF bounds = boundsOf(table);
    painter_.save();
    // A table clips its rows to its bounds.
    painter_.setClipRect(bounds, Qt::IntersectClip);
    painter_.setOpacity(alpha);
    if (table.backgroundViewColor.alpha > 0) painter_.fillRect(bounds, toQColor(table.backgroundViewColor));

    const Point offset = table.contentOffset();
    const int rows = table.numberOfRowsInSection(0);
    // Starts at the row under the top of the visible area. A negative offset (pulled past the top)
    // counts as 0, and no row found counts as row 0.
    int first = std::max(0, table.rowAtPoint({0, std::max(0.0, -offset.y)}));
    for (int row = first; row < rows; ++row) {
        Rect r = table.rectForRow(row);
        double top = r.y - offset.y;
        // Rows are in order, so the first row below the view ends the loop, and rows wholly above
        // it are skipped.
        if (top >= bounds.height()) break;
        if (top + r.height <= 0) continue;
        QRectF rowRect(r.x, top, r.width, r.height);
        double shift = 0;
        if (row == table.revealedActionsRow())
            shift = -TableView::kActionWidth * static_cast<double>(table.revealedActions().size());
        paintCell(table, *table.cellForRow(row), rowRect.translated(shift, 0), alpha);
        if (shift != 0) paintRowActions(table, rowRect, alpha);
    }
    painter_.restore();
}

void ViewPainter::paintCell(const TableView& table, TableCell& cell, const QRectF& rect, double tableAlpha) {
    // The cell's alpha multiplies the table's, as a subview's does in paint.
    const double alpha = tableAlpha * unit(cell.alpha);
    if (cell.hidden || alpha <= 0) return;
    painter_.save();
    painter_.translate(rect.topLeft());
    const QRectF bounds(0, 0, rect.width(), rect.height());
    QPainterPath shape = roundedPath(bounds, cell.layer.cornerRadius);
    // Back to front: the background view, the cell's own background (where a highlight tint
    // goes), the selected background when selected, then the text.
    painter_.setOpacity(alpha);
    if (cell.backgroundViewColor.alpha > 0) painter_.fillPath(shape, toQColor(cell.backgroundViewColor));
    // paintLayer fills the cell's own and its layer's backgrounds over the background view colour;
    // it leaves the opacity set, which is set again before the selected fill.
    paintLayer(cell, bounds, alpha);
    painter_.setOpacity(alpha);
    if (cell.selected && cell.selectedBackgroundViewColor.alpha > 0)
        painter_.fillPath(shape, toQColor(cell.selectedBackgroundViewColor));
    // The clip comes after the fills, so the text, the subviews, the separator and the border are
    // all cut to the rounded shape.
    if (cell.layer.masksToBounds) painter_.setClipPath(shape, Qt::IntersectClip);

    // The label spans the cell less its side insets and is centred vertically, which is how the
    // table measured the row: text height plus the vertical insets.
    const Label& label = cell.textLabel;
    const Label& detail = cell.detailTextLabel;
    if (!cell.showsDetailText) {
        if (!label.hidden)
            paintLabelText(label, bounds.adjusted(kCellHorizontalPadding, 0, -kCellHorizontalPadding, 0), label.textColor,
                           alpha * unit(label.alpha));
    } else {
        // Text and detail where the table measured them, beneath or beside each other.
        static const QtTextMeasurer measurer;
        const TableView::CellTextLayout layout = TableView::cellTextLayout(cell, bounds.width(), measurer);
        auto box = [](const platform::Rect& r) { return QRectF(r.x, r.y, r.width, r.height); };
        if (!label.hidden) paintLabelText(label, box(layout.text), label.textColor, alpha * unit(label.alpha));
        if (!detail.hidden) paintLabelText(detail, box(layout.detail), detail.textColor, alpha * unit(detail.alpha));
    }
    for (const auto& child : cell.subviews()) paint(*child, alpha);
    if (table.separatorLinesVisible) {
        painter_.setOpacity(alpha);
        // A half-pixel separator along the bottom, starting at the left padding and running to the
        // cell's right edge.
        painter_.fillRect(QRectF(kCellHorizontalPadding, bounds.height() - 0.5, bounds.width() - kCellHorizontalPadding, 0.5),
                          QColor::fromRgbF(0.24, 0.24, 0.26, 0.29));
    }
    // The border is drawn last, over the text and the subviews.
    paintBorder(cell, bounds, alpha);
    painter_.restore();
}

// The revealed actions sit at the row's right end, the first one rightmost, as the table's
// hit test places them.
void ViewPainter::paintRowActions(const TableView& table, const QRectF& rowRect, double alpha) {
    const auto& actions = table.revealedActions();
    // An empty name with size 15 gives the system font at 15 pixels.
    QFont font = qtFont({"", 15});
    painter_.setOpacity(alpha);
    painter_.setFont(font);
    for (std::size_t i = 0; i < actions.size(); ++i) {
        // Action i ends i action widths from the row's right edge, so action 0 is rightmost.
        double right = rowRect.right() - TableView::kActionWidth * static_cast<double>(i);
        QRectF r(right - TableView::kActionWidth, rowRect.top(), TableView::kActionWidth, rowRect.height());
        // Normal actions are grey; every other style is red.
        QColor fill = actions[i].style == RowActionStyle::normal ? QColor(142, 142, 147) : QColor(255, 59, 48);
        painter_.fillRect(r, fill);
        // Titles get one line, 8 pixels narrower than the action, and are elided when too long;
        // the 4-pixel insets below centre them.
        const auto title = cache_.get(QString::fromStdString(actions[i].title), font, r.width() - 8, 1);
        painter_.setPen(Qt::white);
        drawTextLines(painter_, *title, r.adjusted(4, 0, -4, 0), (r.height() - title->height()) / 2,
                      HorizontalAlignment::center);
    }
}

}  // namespace lectio::qt
