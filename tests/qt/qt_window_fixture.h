/*
 * Builds platform services around a virtual clock and hands them all to one Environment, which the
 * probe screen and a 390 by 844 WindowWidget share. Members are constructed in declaration order,
 * so each service exists before env refers to it. Input helpers build real Qt mouse, wheel,
 * touchpad and key events, send them straight to the widget, and then run the queue's due blocks,
 * so work scheduled for now is done before the next assertion. Time moves only through advance,
 * which steps the clock in slices of at most 10 ms.
 */
#pragma once
// A WindowWidget on the offscreen platform showing the probe screen, with a clock the test
// moves by hand, and real mouse, wheel and key events sent to the widget.
#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

#include "common/probe_screen.h"
#include "platform/directory_resources.h"
#include "platform/environment.h"
#include "platform/headless/virtual_time.h"
#include "platform/qt/qt_device_services.h"
#include "platform/qt/qt_main_queue.h"
#include "platform/qt/qt_text_measurer.h"
#include "platform/qt/window_widget.h"

namespace qttest {

using namespace platform;
using probe::ProbeScreen;

// Fills title, message and actions only, leaving style and every other field at its default. The
// action-sheet test sets style itself.
inline AlertController makeAlert(std::string title, std::string message, std::vector<AlertAction> actions) {
    AlertController alert;
    alert.title = std::move(title);
    alert.message = std::move(message);
    alert.actions = std::move(actions);
    return alert;
}

inline QString resourceDirectory() { return QString::fromUtf8(LECTIO_RESOURCE_DIR); }

struct QtWindowFixture : ::testing::Test {
    headless::VirtualClock clock;
    lectio::qt::QtMainQueue queue{clock};
    lectio::qt::SystemRandom random;
    lectio::qt::QtPasteboard pasteboard;
    std::vector<QUrl> openedUrls;
    // Every URL handed to the browser is recorded in openedUrls and reported as opened; nothing is
    // launched.
    lectio::qt::QtBrowser browser{[this](const QUrl& u) { openedUrls.push_back(u); return true; }};
    QTemporaryDir settingsDir;
    // The defaults file lives in a temporary directory owned by this fixture instance, so settings
    // written in one test do not reach another.
    lectio::qt::QtUserDefaults userDefaults{settingsDir.filePath("defaults.ini")};
    lectio::qt::QtHaptics haptics;
    platform::DirectoryResources resources{LECTIO_RESOURCE_DIR};
    lectio::qt::QtTextMeasurer textMeasurer;
    Environment env{queue, clock, random, pasteboard, browser, userDefaults, haptics, resources, textMeasurer, {}};
    std::unique_ptr<lectio::qt::WindowWidget> widget;
    ProbeScreen* screen = nullptr;

    // The probe screen is laid out for a 390 x 844 window.
    void SetUp() override { show(std::make_unique<ProbeScreen>(env)); }

    // The typed pointer is kept before ownership moves into the widget's window.
    void show(std::unique_ptr<ProbeScreen> s) {
        screen = s.get();
        showScreen(std::move(s));
    }
    // Any screen as the root of a fresh 390 x 844 widget.
    void showScreen(std::unique_ptr<platform::Screen> s) {
        // Each call replaces the widget, destroying the previous one together with its root
        // screen. Processing events and then running due blocks lets showing and loading finish
        // before the test continues.
        widget = std::make_unique<lectio::qt::WindowWidget>(env, QDir(resourceDirectory()).filePath("images"),
                                                            QSize(390, 844));
        widget->window().setRootScreen(std::move(s));
        widget->show();
        QApplication::processEvents();
        runDue();
    }

    void runDue() { queue.runDueBlocks(); }
    // For example, advance(0.025) from 0 sets the clock to 0.01, 0.02 and then 0.025, because
    // std::min clamps the last step to the end. Due blocks run after every step, so timers fire in
    // order rather than all at once.
    void advance(double seconds) {
        // Step through time so that each block runs at its moment, as the event loop would.
        double end = clock.now() + seconds;
        while (clock.now() < end) {
            clock.set(std::min(end, clock.now() + 0.01));
            runDue();
        }
    }

    void mouse(QEvent::Type type, Point p, Qt::MouseButton button, Qt::MouseButtons held) {
        QPointF local(p.x, p.y);
        // The same local point gives the widget position and, through mapToGlobal, the global
        // position.
        QMouseEvent event(type, local, widget->mapToGlobal(local), button, held, Qt::NoModifier);
        QApplication::sendEvent(widget.get(), &event);
        runDue();
    }
    void press(Point p, Qt::MouseButton b = Qt::LeftButton) { mouse(QEvent::MouseButtonPress, p, b, b); }
    // The changed button is always NoButton for a move. Passing held = Qt::NoButton makes it a
    // hover with nothing pressed.
    void move(Point p, Qt::MouseButtons held = Qt::LeftButton) { mouse(QEvent::MouseMove, p, Qt::NoButton, held); }
    void release(Point p, Qt::MouseButton b = Qt::LeftButton) { mouse(QEvent::MouseButtonRelease, p, b, Qt::NoButton); }

    void click(Point p) {
        press(p);
        advance(0.05);
        release(p);
    }
    // The press comes first, then steps moves each seconds/steps apart along a straight line, then
    // the release at to with no extra wait. With the defaults, moves are 0.03 s apart and the
    // fourth lands 40% of the way.
    void drag(Point from, Point to, double seconds = 0.3, int steps = 10) {
        press(from);
        for (int i = 1; i <= steps; ++i) {
            advance(seconds / steps);
            double f = static_cast<double>(i) / steps;
            move({from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f});
        }
        release(to);
    }
    void wheel(Point p, int angleDeltaY) {
        QPointF local(p.x, p.y);
        // The angle delta is in Qt's eighths of a degree, where 120 is one wheel notch. There is
        // no pixel delta and no scroll phase.
        QWheelEvent event(local, widget->mapToGlobal(local), QPoint(), QPoint(0, angleDeltaY), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(widget.get(), &event);
        runDue();
    }
    // A touchpad's pixel step, with the system's time stamp in milliseconds.
    void touchpad(Point p, int pixelDeltaY, Qt::ScrollPhase phase, quint64 timestamp) {
        QPointF local(p.x, p.y);
        // The angle delta is set to twice the pixel step. The timestamp set below, not the virtual
        // clock, is what spaces these events in time.
        QWheelEvent event(local, widget->mapToGlobal(local), QPoint(0, pixelDeltaY), QPoint(0, pixelDeltaY * 2),
                          Qt::NoButton, Qt::NoModifier, phase, false);
        event.setTimestamp(timestamp);
        QApplication::sendEvent(widget.get(), &event);
        runDue();
    }
    void key(int keyCode, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {}) {
        QKeyEvent event(QEvent::KeyPress, keyCode, mods, text);
        QApplication::sendEvent(widget.get(), &event);
        runDue();
    }

    // Processing events first lets pending updates paint. Converting to RGB32 gives every grab the
    // same pixel format.
    QImage grabbed() {
        QApplication::processEvents();
        return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    // Static counterpart of the headless fixture's helper, using the same table frame offset.
    static Point inTable(double x, double y) {
        return {ProbeScreen::kTableFrame.x + x, ProbeScreen::kTableFrame.y + y};
    }
};

}  // namespace qttest
