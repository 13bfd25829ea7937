#include "platform/qt/qt_device.h"

#include <QDir>

#include "platform/qt/assets/fonts.h"
#include "platform/qt/window_placement.h"

namespace lectio::qt {

QtDevice::QtDevice(platform::Storyboard storyboard, std::string resourceDirectory)
    : resources(std::move(resourceDirectory)),
      env_{mainQueue, clock,     random,       pasteboard, browser, userDefaults,
           haptics,   resources, textMeasurer, std::move(storyboard)} {
    QDir dir(QString::fromStdString(resources.directory()));
    // Fonts first: the window's first layout already measures text.
    if (!resources.directory().empty()) registerApplicationFonts(dir.filePath("fonts"));
    widget_ = std::make_unique<WindowWidget>(env_, resources.directory().empty() ? QString() : dir.filePath("images"));
    widget_->setWindowTitle("Lectio");
    mainQueue.setAfterBlocksHandler([this] { widget_->update(); });
    env_.speech = &speech;
    speech.setAfterReportHandler([this] { widget_->update(); });
}

QtDevice::~QtDevice() {
    mainQueue.setAfterBlocksHandler({});
    speech.setAfterReportHandler({});
    if (shown_) saveWindowPlacement(*widget_, userDefaults.settings());
}

void QtDevice::show() {
    restoreWindowPlacement(*widget_, userDefaults.settings());
    settleBeforeFirstFrame();
    shown_ = true;
    widget_->show();
    widget_->raise();
    widget_->activateWindow();
}

void QtDevice::settleBeforeFirstFrame() {
    // A hidden widget hears of its new size only when it is shown; the screens need it now.
    window().resize({static_cast<double>(widget_->width()), static_cast<double>(widget_->height())});
    // Each round runs what the previous one posted; the bound keeps a block that keeps posting
    // itself from holding the window back. Blocks due within a few frames run now too: the
    // screens' short follow-ups (the re-scroll after a chapter is shown in its font) belong to
    // the first picture, and nothing can happen in between while the window is not shown.
    constexpr int kMostRounds = 64;
    constexpr double kFollowUpSeconds = 0.05;
    for (int round = 0; round < kMostRounds; ++round) {
        window().layoutIfNeeded();
        if (mainQueue.runDueBlocks(kFollowUpSeconds) == 0) break;
    }
}

}  // namespace lectio::qt
