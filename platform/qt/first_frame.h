#pragma once
// Quits the application once a widget has painted its first frame: a started program proves
// that it found its resources and drew its window, then leaves (installation checks).
#include <QWidget>

namespace lectio::qt {

void quitAfterFirstFrame(QWidget& widget);

}  // namespace lectio::qt
