/*
 * Keeps the window's geometry in QSettings under one key: on restore, the saved bytes are used
 * when present and Qt accepts them, otherwise a portrait window is sized from the screen's
 * available area and centred; on save, the bytes are written and synced at once.
 */
#include "platform/qt/window_placement.h"

#include <QScreen>
#include <algorithm>
#include <cmath>

namespace lectio::qt {

namespace {
const char* const kGeometryKey = "window/geometry";
constexpr double kHeightShare = 0.85;
constexpr double kMaxWidthShare = 0.9;
constexpr double kPortraitRatio = 0.7;  // width to height
constexpr int kNarrowestWidth = 480;
}  // namespace

QRect openingGeometry(const QRect& available) {
    const int height = static_cast<int>(std::lround(available.height() * kHeightShare));
    const int widest = static_cast<int>(std::lround(available.width() * kMaxWidthShare));
    // For 1920×1080: height 918, and 918 × 0.7 rounds to 643, which is above 480 and below 1728,
    // giving 643×918. On a screen narrower than 480 / 0.9, 90 % of the width wins over the 480
    // floor.
    const int width = std::min(widest, std::max(kNarrowestWidth, static_cast<int>(std::lround(height * kPortraitRatio))));
    QRect r(0, 0, width, height);
    r.moveCenter(available.center());
    return r;
}

void restoreWindowPlacement(QWidget& window, const QSettings& settings) {
    const QByteArray saved = settings.value(kGeometryKey).toByteArray();
    // restoreGeometry brings a window that was on a screen no longer attached back onto one.
    if (!saved.isEmpty() && window.restoreGeometry(saved)) return;
    // Without a screen, the window keeps the geometry it already has.
    if (QScreen* screen = window.screen()) window.setGeometry(openingGeometry(screen->availableGeometry()));
}

void saveWindowPlacement(const QWidget& window, QSettings& settings) {
    settings.setValue(kGeometryKey, window.saveGeometry());
    settings.sync();
}

}  // namespace lectio::qt
