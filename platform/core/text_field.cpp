// Text fields: focus, the editing keys, taps and drags on the text, and what they show.
#include <algorithm>
#include <cmath>

#include "platform/environment.h"
#include "platform/view.h"
#include "platform/window.h"

namespace platform {

TextField::TextField(std::string n) : View(std::move(n)) {}

bool TextField::isFirstResponder() const {
    Window* w = window();
    return w && w->focusedTextField() == this;
}

bool TextField::becomeFirstResponder() {
    Window* w = window();
    if (!w || !canBecomeFirstResponder()) return false;
    w->setFocus(this);
    return true;
}

void TextField::resignFirstResponder() {
    Window* w = window();
    if (w && w->focusedTextField() == this) w->setFocus(nullptr);
}

// ---- Editing ----

void TextField::syncEditing() const {
    // Hiding words follows the secure flag on every sync, so toggling it takes effect at once.
    editing_.wordsAreHidden = secureTextEntry;
    // editedText_ is the `text` value that editing_ last matched. A mismatch means `text` was set
    // from outside, and then the editor is reset, dropping caret, selection and undo history.
    if (text == editedText_) return;
    editing_.setText(text);
    editedText_ = text;
}

const TextEditing& TextField::editing() const {
    syncEditing();
    return editing_;
}

// Copying the result back into editedText_ as well keeps the next syncEditing from treating this
// edit as an outside change and resetting history.
void TextField::finishEdit(bool changed) {
    if (changed) {
        text = editing_.text();
        editedText_ = text;
    }
    keepCaretInView();
    if (changed && editingChanged) editingChanged(*this);
}

void TextField::insertText(const std::string& typed) {
    syncEditing();
    // Typed text replaces any composition in progress.
    markedText_.clear();
    finishEdit(editing_.insert(typed));
}

void TextField::deleteBackward() {
    syncEditing();
    finishEdit(editing_.deleteBackward());
}

void TextField::selectAll() {
    syncEditing();
    editing_.selectAll();
    finishEdit(false);
}

// Marked text is not stored in editing_; it only affects what is shown and how far the field
// scrolls.
void TextField::setMarkedText(const std::string& composing) {
    syncEditing();
    // A composition is short; it is kept to one line and to the field's bound like text.
    markedText_ = std::string(TextEditing::firstCharacters(TextEditing::oneLine(composing), TextEditing::kMaxCharacters));
    keepCaretInView();
}

bool TextField::handleEditingKey(const KeyCommand& command) {
    using K = KeyCommand;
    syncEditing();
    const unsigned mods = command.modifiers;
    const bool shift = (mods & K::shift) != 0;
    // Modifiers other than shift must be absent, so for example Alt+Left is not handled here and
    // returns false.
    const bool plainOrShift = (mods & ~K::shift) == K::none;
    const bool ctrlOrCtrlShift = (mods & ~K::shift) == K::control;
    const std::string& key = command.key;
    Pasteboard* pasteboard = window() ? &window()->env().pasteboard : nullptr;

    // Each branch moves, scrolls the caret into view and reports the key as handled, using the
    // comma operator.
    if (plainOrShift && key == "Left") return editing_.moveLeft(shift), finishEdit(false), true;
    if (plainOrShift && key == "Right") return editing_.moveRight(shift), finishEdit(false), true;
    if (plainOrShift && key == "Home") return editing_.moveToStart(shift), finishEdit(false), true;
    if (plainOrShift && key == "End") return editing_.moveToEnd(shift), finishEdit(false), true;
    if (ctrlOrCtrlShift && key == "Left") return editing_.moveWordLeft(shift), finishEdit(false), true;
    if (ctrlOrCtrlShift && key == "Right") return editing_.moveWordRight(shift), finishEdit(false), true;
    if (ctrlOrCtrlShift && key == "Home") return editing_.moveToStart(shift), finishEdit(false), true;
    if (ctrlOrCtrlShift && key == "End") return editing_.moveToEnd(shift), finishEdit(false), true;
    if (command.is("A", K::control)) return selectAll(), true;
    // Backspace with shift deletes as plain backspace does.
    if (command.is("Backspace") || command.is("Backspace", K::shift)) return finishEdit(editing_.deleteBackward()), true;
    if (command.is("Delete")) return finishEdit(editing_.deleteForward()), true;
    if (command.is("Space") || command.is("Space", K::shift)) return insertText(" "), true;
    if (command.is("Z", K::control)) return finishEdit(editing_.undo()), true;
    if (command.is("Z", K::control | K::shift) || command.is("Y", K::control)) return finishEdit(editing_.redo()), true;
    if (command.is("C", K::control) || command.is("X", K::control)) {
        // A password never leaves its field; the key is still the field's, so nothing else acts.
        if (secureTextEntry || !editing_.hasSelection() || !pasteboard) return true;
        pasteboard->setString(editing_.selectedText());
        if (command.key == "X") finishEdit(editing_.deleteSelection());
        return true;
    }
    if (command.is("V", K::control)) {
        if (pasteboard) {
            markedText_.clear();
            // Pasting goes through insert, so pasted text is flattened to one line, cut to the
            // bound, and recorded as one undo step.
            finishEdit(editing_.insert(pasteboard->string()));
        }
        // Paste is consumed even when there is no pasteboard.
        return true;
    }
    return false;
}

std::string TextField::displayText() const {
    if (!secureTextEntry) return text;
    std::string dots;
    // One bullet per character, so a secure field's length shows but not its content.
    for (std::size_t n = TextEditing::characterCount(text); n > 0; --n) dots += "\u2022";
    return dots;
}

std::string TextField::displayPrefix(std::size_t byteOffset) const {
    const std::string_view shown = std::string_view(text).substr(0, std::min(byteOffset, text.size()));
    if (!secureTextEntry) return std::string(shown);
    std::string dots;
    for (std::size_t n = TextEditing::characterCount(shown); n > 0; --n) dots += "\u2022";
    return dots;
}

double TextField::advance(std::string_view displayed) const {
    if (displayed.empty()) return 0;
    if (Window* w = window()) return w->env().textMeasurer.advance(std::string(displayed), font);
    // Without a window, each character is taken to be half the font size wide.
    return static_cast<double>(TextEditing::characterCount(displayed)) * font.size * 0.5;
}

double TextField::xForOffset(std::size_t byteOffset) const {
    // Gives the view x of a boundary: inset, plus the width of what is shown before it, minus the
    // current scroll.
    return kTextInset + advance(displayPrefix(byteOffset)) - scrollOffset_;
}

std::size_t TextField::offsetForX(double x) const {
    syncEditing();
    // Character boundaries in order; advances grow with them, so the nearest is found by halves.
    std::vector<std::size_t> boundaries{0};
    // The end of the text is always a boundary; inside it, only lead bytes are.
    for (std::size_t i = 1; i <= text.size(); ++i)
        if (i == text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) boundaries.push_back(i);
    std::size_t low = 0, high = boundaries.size() - 1;
    while (low < high) {
        const std::size_t mid = (low + high) / 2;
        // Finds the largest boundary whose x is at or left of x. If x is left of every boundary,
        // low stays 0.
        if (xForOffset(boundaries[mid + 1]) <= x) low = mid + 1;
        else high = mid;
    }
    // `low` is the last boundary at or left of x (or the first); the next may be nearer.
    if (low + 1 < boundaries.size() && x - xForOffset(boundaries[low]) > xForOffset(boundaries[low + 1]) - x) ++low;
    return boundaries[low];
}

void TextField::keepCaretInView() {
    // Room is the visible text width, and it never goes negative for a narrow frame.
    const double room = std::max(0.0, frame.width - 2 * kTextInset - 2);
    // Marked text is appended so the end of a composition is kept visible, not just the caret.
    const double caret = advance(displayPrefix(editing_.caret()) + markedText_);
    const double whole = advance(displayText() + markedText_);
    // Scrolls just enough to bring the caret into [scrollOffset_, scrollOffset_ + room].
    if (caret - scrollOffset_ > room) scrollOffset_ = caret - room;
    if (caret < scrollOffset_) scrollOffset_ = caret;
    // No empty room at the end while the text could fill it.
    scrollOffset_ = std::max(0.0, std::min(scrollOffset_, whole - room));
}

void TextField::touchBegan(Point p, double time) {
    syncEditing();
    const bool doubleTap = time - lastTapTime_ <= kDoubleTapInterval && std::abs(p.x - lastTapPoint_.x) <= kDoubleTapDistance &&
                           std::abs(p.y - lastTapPoint_.y) <= kDoubleTapDistance;
    // A double tap selects a word only in a field that is already focused; otherwise it places the
    // caret.
    wordTap_ = doubleTap && isFirstResponder();
    if (wordTap_)
        editing_.selectWord(offsetForX(p.x));
    else
        editing_.setCaret(offsetForX(p.x));
    // A tap abandons any composition.
    markedText_.clear();
    finishEdit(false);
}

void TextField::touchMoved(Point p, double) {
    if (wordTap_) return;
    syncEditing();
    // Dragging extends from the anchor set in touchBegan, and a word selection is left as it was.
    editing_.setCaret(offsetForX(p.x), true);
    finishEdit(false);
}

void TextField::touchEnded(Point p, double time) {
    // After a word tap the time is cleared, so a third tap cannot pair with the second.
    lastTapTime_ = wordTap_ ? -1 : time;  // a third tap starts afresh
    lastTapPoint_ = p;
    // Focus is taken on release, and only if the touch ends inside the field.
    if (bounds().contains(p) && !isFirstResponder()) becomeFirstResponder();
}

static Value fontValue(const Font& f) { return Value{{"name", f.name}, {"size", f.size}}; }

void TextField::describe(Value& out) const {
    View::describe(out);
    // A secure field shows one dot per character, to the scenario driver as on screen.
    out["text"] = displayText();
    if (secureTextEntry) out["secureTextEntry"] = true;
    out["placeholder"] = placeholder;
    out["textColor"] = platform::describe(textColor);
    out["font"] = fontValue(font);
    out["tag"] = tag;
    out["returnKey"] = returnKeyLabel;
    if (isFirstResponder()) out["focused"] = true;
}

Value TextField::describeSelection() const {
    const TextEditing& e = editing();
    // Positions are reported in characters, not bytes, so multi-byte text gives the same numbers
    // as its visible length.
    const std::size_t start = e.characterIndex(e.selectionStart()), end = e.characterIndex(e.selectionEnd());
    Value selection{{"caret", e.characterIndex(e.caret())}, {"start", start}, {"end", end}};
    // Each bullet is 3 bytes in UTF-8, so skipping start*3 bytes of the dotted prefix leaves one
    // dot per selected character.
    if (end > start) selection["selected"] = secureTextEntry ? displayPrefix(e.selectionEnd()).substr(start * 3)
                                                              : e.selectedText();
    if (!markedText_.empty()) selection["markedText"] = markedText_;
    return selection;
}

}  // namespace platform
