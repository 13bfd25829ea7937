/*
 * Gives a simulated device for tests and scenarios: queued or seeded random numbers, a text
 * measurer that gives every character the same width, and a Device that builds an Environment and
 * a Window over a shared World. Each input goes to the window and then runs the world until idle,
 * so the deliveries it queued land before the call returns. Taps, drags and long presses are built
 * from touch down, move and up, with the world's clock advanced between them.
 */
#include "platform/headless/headless_device.h"

#include <algorithm>
#include <filesystem>

#include "platform/view.h"

namespace platform::headless {

// Queued values are used first, in order, and clamped into range: 9 queued for [1,6] gives 6.
// Reversed bounds are swapped.
int SeededRandom::uniform(int low, int high) {
    if (high < low) std::swap(low, high);
    if (!queued.empty()) {
        int v = queued.front();
        queued.erase(queued.begin());
        return std::clamp(v, low, high);
    }
    return std::uniform_int_distribution<int>(low, high)(engine_);
}

// Counts bytes that are not UTF-8 continuation bytes, so a two-byte "é" counts as one.
static std::size_t codePoints(const std::string& s, std::size_t from, std::size_t to) {
    std::size_t n = 0;
    for (std::size_t i = from; i < to; ++i)
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) ++n;
    return n;
}

// Every character advances by the same width; perLine is at least 1. Each newline-separated
// paragraph takes at least one line, so empty text measures as one line of width 0.
Size ApproximateTextMeasurer::measure(const std::string& text, const Font& font, double maxWidth,
                                      int numberOfLines) const {
    const double advance = font.size * kAdvancePerPoint;
    const double lineHeight = font.size * kLineHeightPerPoint;
    const std::size_t perLine = std::max<std::size_t>(1, static_cast<std::size_t>(maxWidth / advance));
    std::size_t lines = 0, widest = 0;
    std::size_t paragraphStart = 0;
    while (paragraphStart <= text.size()) {
        std::size_t paragraphEnd = text.find('\n', paragraphStart);
        if (paragraphEnd == std::string::npos) paragraphEnd = text.size();
        // Greedy word wrap of one paragraph.
        std::size_t lineLength = 0;
        std::size_t paragraphLines = 1;
        std::size_t i = paragraphStart;
        while (i < paragraphEnd) {
            std::size_t wordEnd = text.find(' ', i);
            if (wordEnd == std::string::npos || wordEnd > paragraphEnd) wordEnd = paragraphEnd;
            std::size_t word = codePoints(text, i, wordEnd);
            std::size_t needed = lineLength == 0 ? word : lineLength + 1 + word;
            // A word that does not fit starts a new line, unless the line is empty; then the word
            // stays and is split below.
            if (needed <= perLine || lineLength == 0) {
                lineLength = needed;
                // With perLine 10, a 25-character word adds two lines and leaves 5 characters on
                // the last.
                while (lineLength > perLine) {  // a word longer than a line breaks inside
                    ++paragraphLines;
                    lineLength -= perLine;
                    widest = perLine;
                }
            } else {
                widest = std::max(widest, lineLength);
                ++paragraphLines;
                lineLength = word;
            }
            i = wordEnd + 1;
        }
        widest = std::max(widest, lineLength);
        lines += paragraphLines;
        if (paragraphEnd == text.size()) break;
        paragraphStart = paragraphEnd + 1;
    }
    // A positive numberOfLines caps the height, but the width still reflects every line.
    if (numberOfLines > 0) lines = std::min<std::size_t>(lines, numberOfLines);
    return {std::min(maxWidth, widest * advance), lines * lineHeight};
}

double ApproximateTextMeasurer::advance(const std::string& text, const Font& font) const {
    return static_cast<double>(codePoints(text, 0, text.size())) * font.size * kAdvancePerPoint;
}

std::string buildResourceDirectory() { return LECTIO_RESOURCE_DIR; }

// window_ is built from env_, so env_ must be complete before it.
Device::Device(World& world, Storyboard storyboard, Size screenSize, std::string resourceDirectory)
    : resources(std::move(resourceDirectory)),
      speech(world.mainQueue, world.clock),
      world_(world),
      env_{world.mainQueue, world.clock, random,    pasteboard, browser,
           userDefaults,    haptics,     resources, textMeasurer, std::move(storyboard)},
      window_(std::make_unique<Window>(env_, screenSize)) {
    env_.speech = &speech;
}

Device::~Device() = default;

void Device::touchDown(Point p) {
    window_->touchDown(p);
    world_.runUntilIdle();
}

void Device::touchMove(Point p) {
    window_->touchMove(p);
    world_.runUntilIdle();
}

void Device::touchUp(Point p) {
    window_->touchUp(p);
    world_.runUntilIdle();
}

// The finger is held for 0.05 seconds of world time between down and up.
void Device::tap(Point p) {
    touchDown(p);
    world_.advance(0.05);
    touchUp(p);
}

void Device::longPress(Point p, double seconds) {
    touchDown(p);
    world_.advance(seconds);
    touchUp(p);
}

// Time and distance are split evenly: from (0,0) to (100,0) in 4 steps moves to 25, 50, 75 and 100
// before lifting.
void Device::drag(Point from, Point to, double seconds, int steps) {
    steps = std::max(1, steps);
    touchDown(from);
    for (int i = 1; i <= steps; ++i) {
        world_.advance(seconds / steps);
        double f = static_cast<double>(i) / steps;
        touchMove({from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f});
    }
    touchUp(to);
}

// After the hold, each step advances 0.02 seconds, however many steps there are.
void Device::longPressAndSlide(Point from, Point to, double holdSeconds, int steps) {
    touchDown(from);
    world_.advance(holdSeconds);
    steps = std::max(1, steps);
    for (int i = 1; i <= steps; ++i) {
        world_.advance(0.02);
        double f = static_cast<double>(i) / steps;
        touchMove({from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f});
    }
    touchUp(to);
}

void Device::cancelTouch() {
    window_->cancelTouch();
    world_.runUntilIdle();
}

void Device::shake() {
    window_->shake();
    world_.runUntilIdle();
}

void Device::type(const std::string& text) {
    window_->typeText(text);
    world_.runUntilIdle();
}

void Device::pressReturn() {
    window_->pressReturn();
    world_.runUntilIdle();
}

void Device::pressTab(bool forward) {
    window_->moveFocus(forward);
    world_.runUntilIdle();
}

bool Device::pressKey(const KeyCommand& command) {
    const bool handled = window_->pressKey(command);
    world_.runUntilIdle();
    return handled;
}

bool Device::chooseAlertAction(const std::string& title) {
    bool chosen = window_->chooseAlertAction(title);
    world_.runUntilIdle();
    return chosen;
}

// Searches only the top screen's view tree.
View* Device::findView(const std::string& viewName) {
    Screen* top = window_->topScreen();
    return top ? top->view()->findView(viewName) : nullptr;
}

// Gives the view's centre in window coordinates, ready to pass to tap.
std::optional<Point> Device::centerOf(const std::string& viewName) {
    View* v = findView(viewName);
    if (!v) return std::nullopt;
    return v->convertToWindow({v->frame.width / 2, v->frame.height / 2});
}

}  // namespace platform::headless
