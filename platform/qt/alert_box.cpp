/*
 * Lays out and paints a modal alert or action sheet over the window. layoutAlertBox computes the
 * box, the title, message and button rectangles in window coordinates. alertButtonAt hit-tests a
 * point against those rectangles, and paintAlertBox draws from the same layout. Button index i
 * always corresponds to alert.actions[i], so the layout should be made from the same alert and
 * window size that painting and hit-testing use.
 */
#include "platform/qt/alert_box.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "platform/qt/qt_text_measurer.h"

namespace lectio::qt {

namespace {
constexpr double kAlertWidth = 270;
constexpr double kSheetMaxWidth = 400;
constexpr double kPadding = 16;
constexpr double kButtonHeight = 44;
constexpr double kCornerRadius = 13;
constexpr double kSheetMargin = 8;

QFont titleFont() {
    QFont f = qtFont({"", 17});
    f.setBold(true);
    return f;
}
QFont messageFont() { return qtFont({"", 13}); }
constexpr double kButtonTitleMargin = 8;

QFont buttonFont(const platform::AlertAction& action) {
    QFont f = qtFont({"", 17});
    // Only the cancel action's title is bold, both when its width is measured and when it is
    // drawn.
    f.setBold(action.style == platform::AlertActionStyle::cancel);
    return f;
}

// Two actions of an alert sit side by side when both titles fit in half the box; otherwise
// they are stacked, so that no title is cut ("Use This Computer Only").
bool sideBySide(const platform::AlertController& alert, double width) {
    if (alert.style != platform::AlertStyle::alert || alert.actions.size() != 2) return false;
    // For an alert of width 270, each title gets 270/2 − 16 = 119 pixels.
    const double room = width / 2 - 2 * kButtonTitleMargin;
    return std::all_of(alert.actions.begin(), alert.actions.end(), [&](const platform::AlertAction& action) {
        return QFontMetricsF(buttonFont(action)).horizontalAdvance(QString::fromStdString(action.title)) <= room;
    });
}
}  // namespace

AlertBoxLayout layoutAlertBox(const platform::AlertController& alert, QSizeF window) {
    AlertBoxLayout out;
    const bool sheet = alert.style == platform::AlertStyle::actionSheet;
    // A sheet in a 300-wide window gets min(400, 284) = 284. The 120 floor below keeps the text
    // width positive (88) in tiny windows.
    double width = sheet ? std::min(kSheetMaxWidth, window.width() - 2 * kSheetMargin) : kAlertWidth;
    width = std::max(width, 120.0);
    const double textWidth = width - 2 * kPadding;

    out.title = layoutText(QString::fromStdString(alert.title), titleFont(), textWidth, 0);
    out.message = layoutText(QString::fromStdString(alert.message), messageFont(), textWidth, 0);
    double y = kPadding;
    out.titleRect = {kPadding, y, textWidth, out.title.height()};
    y += out.title.height();
    // The 4-pixel gap appears only when a message follows the title.
    if (!out.message.lines.empty()) y += 4;
    out.messageRect = {kPadding, y, textWidth, out.message.height()};
    y += out.message.height() + kPadding;
    // With neither title nor message, the buttons start at the box's top, with no padding band.
    if (out.title.lines.empty() && out.message.lines.empty()) y = 0;

    const std::size_t n = alert.actions.size();
    if (sideBySide(alert, width)) {
        // Both buttons share one row at the same y, each taking half the width.
        out.buttons = {{0, y, width / 2, kButtonHeight}, {width / 2, y, width / 2, kButtonHeight}};
        y += kButtonHeight;
    } else {
        // Stacked buttons are full width, and y advances by one button height per action.
        for (std::size_t i = 0; i < n; ++i, y += kButtonHeight) out.buttons.push_back({0, y, width, kButtonHeight});
    }

    double height = y;
    double x = (window.width() - width) / 2;
    // A sheet sits 8 pixels above the window's bottom; an alert is centred vertically.
    double top = sheet ? window.height() - height - kSheetMargin : (window.height() - height) / 2;
    // A box taller than the window starts at its top; the lower buttons may then be cut off.
    top = std::max(top, 0.0);
    out.box = {x, top, width, height};
    // Everything was laid out relative to the box origin and is shifted here into window
    // coordinates.
    auto move = [&](QRectF& r) { r.translate(x, top); };
    move(out.titleRect);
    move(out.messageRect);
    for (QRectF& b : out.buttons) move(b);
    return out;
}

int alertButtonAt(const AlertBoxLayout& layout, QPointF p) {
    // At a shared edge the earlier button wins, because the first match returns.
    for (std::size_t i = 0; i < layout.buttons.size(); ++i)
        if (layout.buttons[i].contains(p)) return static_cast<int>(i);
    // -1 means the point is on no button.
    return -1;
}

void paintAlertBox(QPainter& painter, const platform::AlertController& alert, const AlertBoxLayout& layout,
                   QSizeF window, int pressed) {
    painter.save();
    painter.setOpacity(1);
    // A translucent black dims the whole window behind the box.
    painter.fillRect(QRectF(QPointF(0, 0), window), QColor(0, 0, 0, 100));

    QPainterPath shape;
    shape.addRoundedRect(layout.box, kCornerRadius, kCornerRadius);
    painter.fillPath(shape, QColor(242, 242, 242));
    // The clip keeps the pressed highlight and separators inside the rounded corners.
    painter.setClipPath(shape);

    painter.setPen(Qt::black);
    painter.setFont(titleFont());
    drawTextLines(painter, layout.title, layout.titleRect, 0, HorizontalAlignment::center);
    painter.setFont(messageFont());
    drawTextLines(painter, layout.message, layout.messageRect, 0, HorizontalAlignment::center);

    const QColor separator(200, 200, 200);
    const QColor tint(0, 122, 255);
    // Both sizes bound the loop, so a layout made for a different alert cannot index past either
    // list.
    for (std::size_t i = 0; i < layout.buttons.size() && i < alert.actions.size(); ++i) {
        const QRectF& r = layout.buttons[i];
        const auto& action = alert.actions[i];
        if (static_cast<int>(i) == pressed) painter.fillRect(r, QColor(220, 220, 220));
        painter.setPen(separator);
        painter.drawLine(r.topLeft(), r.topRight());
        // Only a button that does not start at the box's left edge (the right one of a
        // side-by-side pair) gets a vertical divider.
        if (r.left() > layout.box.left()) painter.drawLine(r.topLeft(), r.bottomLeft());

        const QFont font = buttonFont(action);
        // A button title is limited to one line within the margins and is centred vertically by
        // the offset below.
        TextLines title = layoutText(QString::fromStdString(action.title), font, r.width() - 2 * kButtonTitleMargin, 1);
        painter.setFont(font);
        painter.setPen(action.style == platform::AlertActionStyle::destructive ? QColor(255, 59, 48) : tint);
        drawTextLines(painter, title, r.adjusted(kButtonTitleMargin, 0, -kButtonTitleMargin, 0),
                      (r.height() - title.height()) / 2,
                      HorizontalAlignment::center);
    }
    // Restoring undoes the opacity, clip, pen and font changes made above.
    painter.restore();
}

}  // namespace lectio::qt

