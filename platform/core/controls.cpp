// Labels, buttons, image views and text views (text fields: text_field.cpp).
#include <algorithm>

#include "platform/environment.h"
#include "platform/view.h"
#include "platform/window.h"

namespace platform {

static Value fontValue(const Font& f) { return Value{{"name", f.name}, {"size", f.size}}; }

// Labels take no touches by default.
Label::Label(std::string n) : View(std::move(n)) { userInteractionEnabled = false; }

void Label::describe(Value& out) const {
    View::describe(out);
    out["text"] = text;
    out["textColor"] = platform::describe(textColor);
    out["font"] = fontValue(font);
    out["numberOfLines"] = numberOfLines;
    // minimumScaleFactor is described only when the label shrinks its font to fit.
    if (adjustsFontSizeToFitWidth) out["minimumScaleFactor"] = minimumScaleFactor;
    if (!boldRanges.empty()) out["bold"] = boldWords();
    if (!italicRanges.empty()) out["italic"] = italicWords();
}

// Each range is a half-open byte span [first, last) of the text. Empty, reversed or out-of-bounds
// ranges are skipped rather than clipped. For example, "In the beginning" with range {3, 6} gives
// "the".
static Value wordsIn(const std::string& text, const std::vector<std::pair<std::size_t, std::size_t>>& ranges) {
    Value words = Value::array();
    for (auto [first, last] : ranges)
        if (first < last && last <= text.size()) words.push_back(text.substr(first, last - first));
    return words;
}

Value Label::boldWords() const { return wordsIn(text, boldRanges); }
Value Label::italicWords() const { return wordsIn(text, italicRanges); }

Button::Button(std::string n) : View(std::move(n)) {}

// Pressing highlights the button; the action runs only if the finger is released while the button
// is still highlighted.
void Button::touchBegan(Point p, double) { highlighted_ = true; }
void Button::touchMoved(Point p, double) {
    // The toolkit keeps a button pressed while the finger stays near it.
    const double slop = 70;
    // The point is in the button's own coordinates, and the highlight stays while the point is
    // within 70 points outside any edge. A release farther away triggers nothing.
    highlighted_ = p.x > -slop && p.y > -slop && p.x < frame.width + slop && p.y < frame.height + slop;
}
void Button::touchEnded(Point p, double) {
    bool inside = highlighted_;
    highlighted_ = false;
    if (inside && action) action();
}
void Button::touchCancelled() { highlighted_ = false; }

void Button::describe(Value& out) const {
    View::describe(out);
    out["title"] = title;
    out["titleColor"] = platform::describe(titleColor);
    out["font"] = fontValue(titleLabel.font);
    // Focus is reported only for buttons that accept it, and as false for a button that is in no
    // window.
    if (acceptsKeyboardFocus) {
        const Window* w = window();
        out["keyboardFocus"] = w && w->focusedButton() == this;
    }
}

ImageView::ImageView(std::string n) : View(std::move(n)) { userInteractionEnabled = false; }

void ImageView::describe(Value& out) const {
    View::describe(out);
    out["image"] = imageName;
    out["tintColor"] = platform::describe(tintColor);
}

TextView::TextView(std::string n) : View(std::move(n)) {}

// Location 0, or no window to measure with, scrolls to the top. Otherwise the text before the
// location is wrapped at the view's width, and the offset is its height less one line. For
// example, text before the location that wraps to three 20-point lines gives an offset of 40.
void TextView::scrollRangeToVisible(std::size_t location, std::size_t length) {
    Window* w = window();
    if (location == 0 || !w) {
        contentOffset = {0, 0};
        return;
    }
    // Bring the line that holds `location` to the top.
    std::string before = text.substr(0, std::min(location, text.size()));
    Size sz = w->env().textMeasurer.measure(before, font, frame.width, 0);
    double lineHeight = w->env().textMeasurer.measure("M", font, frame.width, 1).height;
    contentOffset = {0, std::max(0.0, sz.height - lineHeight)};
}

// Stores the drag's start point and the offset at that moment, so each move scrolls relative to
// the start rather than by steps.
void TextView::touchBegan(Point p, double) {
    dragStart_ = p;
    offsetAtDragStart_ = contentOffset;
}

void TextView::touchMoved(Point p, double) {
    // Moving the finger down lowers the offset. The result stays between 0 and the full text
    // height less the view's height (0 without a window). For example, a start offset of 100 and a
    // finger moved 30 points down give 70.
    double y = offsetAtDragStart_.y - (p.y - dragStart_.y);
    double maxY = 0;
    if (Window* w = window())
        maxY = std::max(0.0, w->env().textMeasurer.measure(text, font, frame.width, 0).height - frame.height);
    contentOffset.y = std::clamp(y, 0.0, maxY);
}

void TextView::describe(Value& out) const {
    View::describe(out);
    out["text"] = text;
    out["textColor"] = platform::describe(textColor);
    out["font"] = fontValue(font);
    out["contentOffset"] = Value::array({contentOffset.x, contentOffset.y});
}

}  // namespace platform
