// The window's place: a first run sized for the screen, the last run's size, position and
// maximised state restored, and a damaged saved value ignored.
#include <QApplication>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

#include "platform/qt/window_placement.h"

namespace {

using lectio::qt::openingGeometry;

// The four available areas include a second monitor offset to (1920, 30) and a tiny 500x400
// screen. For 1920x1040, the height is about 884 and the width lies between 480 and 884 * 0.7 + 1,
// about 620. For 500x400, the height is about 340 and the width is at least min(480, 450) = 450
// and at most 481.
TEST(QtWindowPlacement, AFirstRunOpensATallCentredWindowThatFitsTheScreen) {
    const QRect screens[] = {{0, 0, 1920, 1040}, {0, 0, 1366, 728}, {1920, 30, 2560, 1410}, {0, 0, 500, 400}};
    for (const QRect& available : screens) {
        SCOPED_TRACE(QString("%1x%2").arg(available.width()).arg(available.height()).toStdString());
        const QRect r = openingGeometry(available);
        EXPECT_TRUE(available.contains(r));
        EXPECT_LE(std::abs(r.center().x() - available.center().x()), 1);
        EXPECT_LE(std::abs(r.center().y() - available.center().y()), 1);
        EXPECT_NEAR(r.height(), available.height() * 0.85, 1);
        EXPECT_GE(r.width(), std::min(480, static_cast<int>(available.width() * 0.9)));
        EXPECT_LE(r.width(), std::max(480.0, r.height() * 0.7) + 1) << "portrait, not the whole screen";
    }
}

// Each test gets its own temporary INI file. Saved placements cannot leak between tests or into
// the user's own settings.
struct QtWindowPlacementRuns : ::testing::Test {
    QTemporaryDir dir;
    QSettings settings{dir.filePath("settings.ini"), QSettings::IniFormat};
};

TEST_F(QtWindowPlacementRuns, TheLastRunsGeometryComesBack) {
    QWidget first;
    lectio::qt::restoreWindowPlacement(first, settings);
    ASSERT_NE(first.screen(), nullptr);
    // With nothing saved, restore falls back to openingGeometry of the screen the widget is on.
    EXPECT_EQ(first.geometry(), openingGeometry(first.screen()->availableGeometry())) << "nothing saved yet";

    first.setGeometry(120, 90, 700, 500);
    first.show();
    // Showing and maximising take effect through the event loop. Events are processed before
    // saving so that the saved value holds the new geometry and state.
    QApplication::processEvents();
    lectio::qt::saveWindowPlacement(first, settings);

    QWidget second;
    lectio::qt::restoreWindowPlacement(second, settings);
    EXPECT_EQ(second.geometry(), QRect(120, 90, 700, 500));

    first.showMaximized();
    QApplication::processEvents();
    lectio::qt::saveWindowPlacement(first, settings);
    QWidget third;
    lectio::qt::restoreWindowPlacement(third, settings);
    // Only the maximised flag is checked here. The restored rectangle is not compared.
    EXPECT_TRUE(third.windowState() & Qt::WindowMaximized);
}

TEST_F(QtWindowPlacementRuns, ADamagedSavedValueGivesTheOpeningGeometry) {
    // A value stored under the key restore reads, but which is not a saved geometry. Restore must
    // ignore it, not apply it.
    settings.setValue("window/geometry", QByteArray("not a geometry"));
    QWidget window;
    lectio::qt::restoreWindowPlacement(window, settings);
    EXPECT_EQ(window.geometry(), openingGeometry(window.screen()->availableGeometry()));
}

}  // namespace
