/*
 * Builds the reading bar: a rounded, bordered strip with the passage label on the left and the
 * Pause, Stop and speed buttons packed from the right edge. ReadAloud owns it, wires the buttons'
 * actions and drives it through show, layout, style and update. update rewrites every title and
 * accessibility label, so it is called after each change of passage, verse, pause or speed.
 * speedTitle gives the label shared by the bar and the speed sheet.
 */
#include "aloud/reading_bar.h"

#include <algorithm>
#include <cmath>
#include <charconv>

namespace aloud {

namespace {
constexpr double kButtonWidth = 76;
constexpr double kSpeedWidth = 58;
constexpr double kPadding = 6;
}  // namespace

std::string speedTitle(double speed) {
    // The shortest form (1, 1.5, 0.75), the same in every locale.
    char text[32];
    // Rounded to two decimals first; to_chars' shortest form then gives "1" for 1.0, "1.25" for
    // 1.25 and "0.33" for 0.333.
    const auto result = std::to_chars(text, text + sizeof text, std::round(speed * 100) / 100);
    return std::string(text, result.ptr) + "×";
}

ReadingBar::ReadingBar(platform::View& root) {
    bar = root.addNew<platform::View>("readAloudBar");
    // Starts invisible; show sets alpha and hidden together.
    bar->alpha = 0;
    bar->layer.borderWidth = 2;
    bar->layer.cornerRadius = 12;
    bar->layer.masksToBounds = true;
    bar->accessibilityLabel = "Reading aloud";
    passageLabel = bar->addNew<platform::Label>("readAloudPassage");
    passageLabel->adjustsFontSizeToFitWidth = true;
    passageLabel->minimumScaleFactor = 0.5;
    pauseButton = bar->addNew<platform::Button>("readAloudPauseButton");
    stopButton = bar->addNew<platform::Button>("readAloudStopButton");
    stopButton->title = "Stop";
    stopButton->accessibilityLabel = "Stop reading aloud (Escape)";
    speedButton = bar->addNew<platform::Button>("readAloudSpeedButton");
    for (platform::Button* b : {pauseButton, stopButton, speedButton}) b->acceptsKeyboardFocus = true;
    // Fills every title and label at once, so nothing is blank before the first update.
    update("", "", false, 1);
}

void ReadingBar::layout(const platform::Rect& area) {
    bar->frame = area;
    const double h = area.height;
    // Packed from the right: a width of 400 puts speed at 336, Stop at 260 and Pause at 184,
    // leaving the label 172 wide from x 12; each x is clamped at 0 when the bar is narrower than
    // the controls.
    const double speedX = std::max(0.0, area.width - kPadding - kSpeedWidth);
    const double stopX = std::max(0.0, speedX - kButtonWidth);
    const double pauseX = std::max(0.0, stopX - kButtonWidth);
    speedButton->frame = {speedX, 0, kSpeedWidth, h};
    stopButton->frame = {stopX, 0, kButtonWidth, h};
    pauseButton->frame = {pauseX, 0, kButtonWidth, h};
    passageLabel->frame = {kPadding + 6, 0, std::max(0.0, pauseX - kPadding - 6), h};
}

void ReadingBar::style(bool night, const std::string& fontFamily, double fontSize) {
    const platform::Color background = night ? platform::Color::black() : platform::Color::white();
    const platform::Color text = night ? platform::Color::white() : platform::Color::black();
    bar->backgroundColor = background;
    bar->layer.borderColor = platform::Color::gray();
    // The bar's text follows the reader's font, a little smaller than the verses, within bounds
    // that keep the three controls on one line.
    const platform::Font font{fontFamily, std::clamp(fontSize * 0.75, 13.0, 18.0)};
    passageLabel->font = font;
    passageLabel->textColor = text;
    for (platform::Button* b : {pauseButton, stopButton, speedButton}) {
        b->titleLabel.font = font;
        b->titleColor = text;
    }
}

void ReadingBar::show(bool shown) {
    bar->alpha = shown ? 1 : 0;
    bar->hidden = !shown;
}

void ReadingBar::update(const std::string& passage, const std::string& verseTitle, bool paused, double speed) {
    passageLabel->text = passage;
    // The verse being read is added when there is one, e.g. "John 3:16–36, reading John 3:20".
    passageLabel->accessibilityLabel = verseTitle.empty() ? passage : passage + ", reading " + verseTitle;
    pauseButton->title = paused ? "Resume" : "Pause";
    pauseButton->accessibilityLabel = paused ? "Resume reading aloud (Space)" : "Pause reading aloud (Space)";
    speedButton->title = speedTitle(speed);
    speedButton->accessibilityLabel = "Speed " + speedTitle(speed) + " (+ faster, - slower)";
}

}  // namespace aloud
