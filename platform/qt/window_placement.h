#pragma once
// Where the window opens: the size and position it had when the reader last closed it
// (maximised or full screen included), or on a first run a tall reading window sized for the
// screen and centred on it.
#include <QRect>
#include <QSettings>
#include <QWidget>

namespace lectio::qt {

// A first run's window in `available` (the screen less its panels, in logical pixels): 85 % of
// the height, a portrait width that holds the text column, centred.
QRect openingGeometry(const QRect& available);

// Restores the geometry saved in `settings`, or gives the window its opening geometry on the
// screen it is on. Call before showing the window.
void restoreWindowPlacement(QWidget& window, const QSettings& settings);
void saveWindowPlacement(const QWidget& window, QSettings& settings);

}  // namespace lectio::qt
