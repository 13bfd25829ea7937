#pragma once
// Retained views: plain objects holding exactly the properties the screens set. The headless
// backend reads them directly; the Qt backend paints them. Touches reach views through the
// Window (window.h), which hit-tests this tree.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/geometry.h"
#include "platform/key_command.h"
#include "platform/text_editing.h"
#include "platform/value.h"

namespace platform {

class Window;
class GestureRecognizer;

struct Layer {
    double borderWidth = 0;
    Color borderColor = Color::black();
    double cornerRadius = 0;
    bool masksToBounds = false;
    Size shadowOffset{0, -3};
    Color backgroundColor = Color::clear();
};

class View {
public:
    explicit View(std::string name = {});
    virtual ~View();
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    std::string name;  // the property name the owning screen knows this view by
    Rect frame;        // in the superview's coordinates
    double alpha = 1.0;
    bool hidden = false;
    Color backgroundColor = Color::clear();
    Layer layer;
    bool userInteractionEnabled = true;
    int tag = 0;
    // What a screen reader says for a view whose own text does not tell (an image button).
    std::string accessibilityLabel;

    Rect bounds() const { return {0, 0, frame.width, frame.height}; }
    Point center() const { return frame.center(); }
    void setCenter(Point c) { frame.x = c.x - frame.width / 2; frame.y = c.y - frame.height / 2; }

    template <class T>
    T* addSubview(std::unique_ptr<T> child) {
        T* raw = child.get();
        adopt(std::move(child));
        return raw;
    }
    // Creates a view of kind T named `name` as the last subview.
    template <class T = View>
    T* addNew(std::string childName = {}) { return addSubview(std::make_unique<T>(std::move(childName))); }

    View* superview() const { return superview_; }
    const std::vector<std::unique_ptr<View>>& subviews() const { return subviews_; }
    void bringSubviewToFront(View* child);
    // Depth-first search of this view and its subviews.
    View* findView(const std::string& viewName);
    View* viewWithTag(int wantedTag);

    // The window this view is shown in, or nullptr.
    Window* window() const;
    void setWindow(Window* w) { window_ = w; }  // set on a screen's root view

    // Coordinate conversion between views of the same tree (nullptr means window coordinates).
    Point convertToWindow(Point p) const;
    Point convertFromWindow(Point p) const;

    void addGestureRecognizer(std::unique_ptr<GestureRecognizer> recognizer);
    const std::vector<std::unique_ptr<GestureRecognizer>>& gestureRecognizers() const { return recognizers_; }

    // Visible and interactive as the toolkit's hit test sees it (hidden, nearly transparent or
    // non-interactive views are skipped with their subviews).
    bool acceptsHits() const { return !hidden && alpha >= 0.01 && userInteractionEnabled; }
    // The deepest view under `p` (in this view's coordinates) that accepts hits.
    virtual View* hitTest(Point p);

    // Controls (buttons, tables, text fields) keep their own touches; other views pass them up
    // to the screen.
    virtual bool handlesTouches() const { return false; }
    virtual void touchBegan(Point p, double time) {}
    virtual void touchMoved(Point p, double time) {}
    virtual void touchEnded(Point p, double time) {}
    virtual void touchCancelled() {}

    virtual const char* kind() const { return "view"; }
    // The view's properties, for the scenario driver and for test messages.
    virtual void describe(Value& out) const;

private:
    void adopt(std::unique_ptr<View> child);

    View* superview_ = nullptr;
    Window* window_ = nullptr;
    std::vector<std::unique_ptr<View>> subviews_;
    std::vector<std::unique_ptr<GestureRecognizer>> recognizers_;
};

enum class TextAlignment { left, center, right };

class Label : public View {
public:
    explicit Label(std::string name = {});
    std::string text;
    Color textColor = Color::black();
    Font font;
    int numberOfLines = 1;  // 0 means as many as needed, wrapping at word boundaries
    bool adjustsFontSizeToFitWidth = false;
    double minimumScaleFactor = 0;
    TextAlignment textAlignment = TextAlignment::left;
    // Byte ranges [first, second) of `text` drawn bold, in text order (the words a search
    // matched). Bold never changes where the text wraps.
    std::vector<std::pair<std::size_t, std::size_t>> boldRanges;
    Value boldWords() const;  // the text of each bold range, for the scenario driver
    // Byte ranges drawn in italics (words a translation supplied), in text order. The glyphs
    // are slanted in place, so italics never change where the text wraps either.
    std::vector<std::pair<std::size_t, std::size_t>> italicRanges;
    Value italicWords() const;

    const char* kind() const override { return "label"; }
    void describe(Value& out) const override;
};

class Button : public View {
public:
    explicit Button(std::string name = {});
    std::string title;             // for the normal state
    Color titleColor = Color::black();  // for the normal state
    Label titleLabel;              // font, lines and shrink-to-fit of the title
    std::function<void()> action;  // touch up inside
    bool isHighlighted() const { return highlighted_; }
    // A desktop control: Tab and Shift+Tab reach it among the text fields, and Space or Return
    // press it while it has the keyboard focus (Window::focusedButton).
    bool acceptsKeyboardFocus = false;

    bool handlesTouches() const override { return true; }
    void touchBegan(Point p, double time) override;
    void touchMoved(Point p, double time) override;
    void touchEnded(Point p, double time) override;
    void touchCancelled() override;

    const char* kind() const override { return "button"; }
    void describe(Value& out) const override;

private:
    bool highlighted_ = false;
};

class ImageView : public View {
public:
    explicit ImageView(std::string name = {});
    std::string imageName;  // a named image of the application's resources; empty shows nothing
    Color tintColor = Color::black();  // the colour the image is drawn in

    const char* kind() const override { return "image"; }
    void describe(Value& out) const override;
};

struct ToolbarItem {
    enum class Kind { flexibleSpace, button } kind = Kind::button;
    std::string title;
    std::function<void()> action;
};

struct Toolbar {
    Rect frame;
    std::vector<ToolbarItem> items;
};

// A one-line text field with the editing of a desktop field (text_editing.h): a caret placed
// by a tap and moved by the arrow keys, Home and End, and Ctrl+Left/Right by word; a selection
// by dragging, a double tap (a word), Shift with a move, and Ctrl+A; Ctrl+C, Ctrl+X and Ctrl+V
// with the pasteboard; Backspace and Delete; Ctrl+Z and Ctrl+Shift+Z; and an input method's
// composition shown at the caret. A secure field shows dots, takes a paste, and never gives
// its text to the pasteboard.
class TextField : public View {
public:
    explicit TextField(std::string name = {});
    // What screens read and set. A text set by the program is taken over at the next edit:
    // the caret goes to its end and the undo history starts afresh.
    std::string text;
    std::string placeholder;
    Color placeholderColor = Color::gray();
    Color textColor = Color::black();
    Color tintColor = Color::gray();
    Font font;
    bool secureTextEntry = false;
    std::string returnKeyLabel = "Return";
    std::unique_ptr<Toolbar> inputAccessory;
    // Return key; the answer is whether the field should process it (the toolkit ignores it).
    std::function<bool(TextField&)> shouldReturn;
    // After every change of the text by the reader (typing, deleting, cutting, pasting, undo).
    std::function<void(TextField&)> editingChanged;
    // A key for the focused field ahead of its editing keys; true when it was used.
    std::function<bool(TextField&, const KeyCommand&)> keyPressed;

    bool isFirstResponder() const;
    bool canBecomeFirstResponder() const { return !hidden && userInteractionEnabled; }
    bool becomeFirstResponder();
    void resignFirstResponder();

    // ---- Editing ----
    // Horizontal room between the frame and the text, on both sides.
    static constexpr double kTextInset = 8;
    // Two taps this close in time (seconds) and place (points) are a double tap.
    static constexpr double kDoubleTapInterval = 0.5;
    static constexpr double kDoubleTapDistance = 8;
    const TextEditing& editing() const;
    // Typed (or committed by the input method) text at the caret, replacing the selection.
    void insertText(const std::string& typed);
    void deleteBackward();
    void selectAll();
    // The editing keys listed above; true when `command` is one of them (a copy that a secure
    // field refuses still counts as handled).
    bool handleEditingKey(const KeyCommand& command);
    // The input method's composition, shown at the caret until committed or emptied.
    void setMarkedText(const std::string& composing);
    const std::string& markedText() const { return markedText_; }
    // What is drawn: the text, or one dot per character of a secure field; and what is drawn
    // of the text before a byte offset.
    std::string displayText() const;
    std::string displayPrefix(std::size_t byteOffset) const;
    // The x of the caret position `byteOffset` in the field's bounds, and the text position
    // nearest to an x; both measured with the window's text measurer and the scroll below.
    double xForOffset(std::size_t byteOffset) const;
    std::size_t offsetForX(double x) const;
    // How far the text is shifted left so that the caret stays in view.
    double scrollOffset() const { return scrollOffset_; }

    bool handlesTouches() const override { return true; }
    void touchBegan(Point p, double time) override;
    void touchMoved(Point p, double time) override;
    void touchEnded(Point p, double time) override;

    const char* kind() const override { return "textField"; }
    void describe(Value& out) const override;
    // Caret and selection in characters, the selected text as shown (dots in a secure field)
    // and the composition: {"caret": 5, "start": 2, "end": 5, "selected": "llo"}.
    Value describeSelection() const;

private:
    void syncEditing() const;   // takes over a text the program set
    void finishEdit(bool changed);  // copies the edit back, scrolls to the caret, tells
    void keepCaretInView();
    double advance(std::string_view displayed) const;

    mutable TextEditing editing_;
    mutable std::string editedText_;  // `text` as the editing last saw it
    std::string markedText_;
    double scrollOffset_ = 0;
    double lastTapTime_ = -1;
    Point lastTapPoint_;
    bool wordTap_ = false;  // the touch under way began as a double tap
};

class TextView : public View {
public:
    explicit TextView(std::string name = {});
    std::string text;
    Color textColor = Color::black();
    Font font;
    Point contentOffset;
    bool editable = false;
    // Scrolls so that the character range starting at byte `location` is in view.
    void scrollRangeToVisible(std::size_t location, std::size_t length);

    bool handlesTouches() const override { return true; }
    void touchBegan(Point p, double time) override;
    void touchMoved(Point p, double time) override;

    const char* kind() const override { return "textView"; }
    void describe(Value& out) const override;

private:
    Point dragStart_;
    Point offsetAtDragStart_;
};

}  // namespace platform
