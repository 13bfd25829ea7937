/*
 * Keeps a tree of views in which each view owns its subviews and points back to its superview, and
 * answers name and tag lookups, coordinate conversions and hit tests by walking that tree. A frame
 * is an offset in the superview's coordinates, so going to window coordinates sums the frames up
 * the chain and coming back subtracts that sum. Hit testing goes down from a root and tries later
 * subviews first. describe writes a view's visible properties into a Value map and leaves out
 * borders, corners and layer colour when they are zero.
 */
#include "platform/view.h"

#include <algorithm>
#include <string_view>

#include "platform/gestures.h"
#include "platform/window.h"

namespace platform {

View::View(std::string n) : name(std::move(n)) {}
View::~View() = default;

// The child is appended last, so hitTest tries it before its older siblings.
void View::adopt(std::unique_ptr<View> child) {
    child->superview_ = this;
    subviews_.push_back(std::move(child));
}

// A view that is not a direct child leaves the order as it was; a found child moves to the end,
// where hitTest tries it first.
void View::bringSubviewToFront(View* child) {
    auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](auto& v) { return v.get() == child; });
    if (it == subviews_.end()) return;
    auto owned = std::move(*it);
    subviews_.erase(it);
    subviews_.push_back(std::move(owned));
}

// Depth-first, the view itself before its subviews; with duplicate names the first one reached
// wins.
View* View::findView(const std::string& viewName) {
    if (name == viewName) return this;
    for (auto& child : subviews_)
        if (View* found = child->findView(viewName)) return found;
    return nullptr;
}

View* View::viewWithTag(int wantedTag) {
    if (tag == wantedTag) return this;
    for (auto& child : subviews_)
        if (View* found = child->viewWithTag(wantedTag)) return found;
    return nullptr;
}

// Only the topmost ancestor's window_ is read, so a view whose root was never attached gets that
// root's window_.
Window* View::window() const {
    const View* v = this;
    while (v->superview_) v = v->superview_;
    return v->window_;
}

// The loop starts with this view's own frame, so p is taken in this view's coordinates: a view at
// (10,20) inside one at (5,5) maps (1,1) to (16,26).
Point View::convertToWindow(Point p) const {
    for (const View* v = this; v; v = v->superview_) {
        p.x += v->frame.x;
        p.y += v->frame.y;
    }
    return p;
}

// Subtracts this view's window origin, the inverse of convertToWindow.
Point View::convertFromWindow(Point p) const {
    Point origin = convertToWindow({0, 0});
    return {p.x - origin.x, p.y - origin.y};
}

void View::addGestureRecognizer(std::unique_ptr<GestureRecognizer> recognizer) {
    recognizer->attach(this);
    recognizers_.push_back(std::move(recognizer));
}

// p is in this view's own coordinates; each child gets p shifted by its frame origin, so (30,40)
// reaches a child at (10,10) as (20,30). If no child claims the point, the view itself is the hit.
View* View::hitTest(Point p) {
    if (!acceptsHits() || !bounds().contains(p)) return nullptr;
    for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
        View* child = it->get();
        if (View* hit = child->hitTest({p.x - child->frame.x, p.y - child->frame.y})) return hit;
    }
    return this;
}

static Value rectValue(const Rect& r) { return Value::array({r.x, r.y, r.width, r.height}); }

void View::describe(Value& out) const {
    out["kind"] = kind();
    out["frame"] = rectValue(frame);
    out["alpha"] = alpha;
    if (hidden) out["hidden"] = true;
    out["backgroundColor"] = platform::describe(backgroundColor);
    if (layer.borderWidth > 0) {
        out["borderWidth"] = layer.borderWidth;
        out["borderColor"] = platform::describe(layer.borderColor);
    }
    if (layer.cornerRadius > 0) out["cornerRadius"] = layer.cornerRadius;
    if (layer.backgroundColor.alpha > 0) out["layerBackgroundColor"] = platform::describe(layer.backgroundColor);
    // A plain view has no text of its own: what it is named for a screen reader is what it says
    // (an offline strip, why it shows).
    if (!accessibilityLabel.empty() && std::string_view(kind()) == "view") out["accessibilityLabel"] = accessibilityLabel;
}

}  // namespace platform
