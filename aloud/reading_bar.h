#pragma once
// The controls shown while a passage is read aloud: a small bar just above the reading
// screen's bottom bar with the passage, Pause / Resume, Stop and the speed. The table above it
// is shortened by the bar's height while it shows, so the bar never covers a verse. Plain views
// of the screen's tree: both backends draw them, and a screen reader finds each button by its
// title and its label.
#include <string>

#include "platform/view.h"

namespace aloud {

class ReadingBar {
public:
    static constexpr double kHeight = 48;
    static constexpr double kGap = 4;  // between the bar and the table above it

    // Adds the bar to `root` as its last subview; the caller brings its overlays back on top.
    explicit ReadingBar(platform::View& root);

    // `area`: the strip the bar may take (the bottom of the table's column), in root coordinates.
    void layout(const platform::Rect& area);
    void style(bool night, const std::string& fontFamily, double fontSize);
    void show(bool shown);
    bool isShown() const { return bar->alpha > 0; }
    // The passage ("John 3:16–36"), the verse being read, paused or not, the speed (1.25).
    void update(const std::string& passage, const std::string& verseTitle, bool paused, double speed);

    platform::View* bar = nullptr;
    platform::Label* passageLabel = nullptr;
    platform::Button* pauseButton = nullptr;
    platform::Button* stopButton = nullptr;
    platform::Button* speedButton = nullptr;
};

// "0.75×", "1×", "1.25×", "1.5×".
std::string speedTitle(double speed);

}  // namespace aloud
