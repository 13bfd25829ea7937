#pragma once
// The editing of one line of text, free of any toolkit: the text, a caret and a selection
// (positions are byte offsets into the UTF-8 text, always on character boundaries), the moves
// of a desktop text field, and an undo history. Text fields (view.h) keep one each; both
// backends and the scenario driver edit through it, so every edit is the same everywhere.
//
// Bad input has one outcome: what is inserted is made one line (each run of line breaks,
// tabs and other control characters becomes one blank; invalid UTF-8 becomes U+FFFD), and the
// text never grows beyond kMaxCharacters: an insertion is cut to the room left.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class TextEditing {
public:
    // The longest text a field holds, in characters (code points): far above any name,
    // address, password, query or reference, and short enough that every edit stays instant.
    static constexpr std::size_t kMaxCharacters = 2000;
    // Undo steps kept; older ones are forgotten.
    static constexpr std::size_t kMaxUndoSteps = 100;

    const std::string& text() const { return text_; }
    // The text set by the program, not typed: the caret goes to its end and the undo history
    // starts afresh. Made one line and cut like typed text.
    void setText(std::string_view text);

    std::size_t caret() const { return caret_; }
    std::size_t anchor() const { return anchor_; }  // the selection's other end
    bool hasSelection() const { return caret_ != anchor_; }
    std::size_t selectionStart() const { return caret_ < anchor_ ? caret_ : anchor_; }
    std::size_t selectionEnd() const { return caret_ < anchor_ ? anchor_ : caret_; }
    std::string selectedText() const { return text_.substr(selectionStart(), selectionEnd() - selectionStart()); }
    // Caret and selection in characters (code points), as a person counts them.
    std::size_t characterIndex(std::size_t byteOffset) const;

    // Moves. `extend` keeps the anchor where it is (Shift held); otherwise the selection goes,
    // and a Left or Right over a selection lands at its start or end.
    void setCaret(std::size_t byteOffset, bool extend = false);
    void moveLeft(bool extend);
    void moveRight(bool extend);
    void moveWordLeft(bool extend);
    void moveWordRight(bool extend);
    void moveToStart(bool extend);
    void moveToEnd(bool extend);
    void selectAll();
    // The word at a position (a double click); between words, the blanks there.
    void selectWord(std::size_t byteOffset);
    // A masked field has no words to stop at: word moves go to the ends, a double click takes all.
    bool wordsAreHidden = false;

    // Edits; each answers whether the text changed.
    bool insert(std::string_view typed);  // replaces the selection
    bool deleteBackward();                 // the selection, or the character before the caret
    bool deleteForward();                  // the selection, or the character after the caret
    bool deleteSelection();
    bool undo();
    bool redo();
    bool canUndo() const { return !undo_.empty(); }
    bool canRedo() const { return !redo_.empty(); }

    // Text as one line: each run of line breaks, tabs and control characters becomes one
    // blank (none at the ends of what is pasted), invalid UTF-8 becomes U+FFFD.
    static std::string oneLine(std::string_view text);
    // The first `characters` code points of `text` (whole characters only).
    static std::string_view firstCharacters(std::string_view text, std::size_t characters);
    static std::size_t characterCount(std::string_view text);

private:
    enum class EditKind { none, typing, deletingBackward, deletingForward, other };
    struct State {
        std::string text;
        std::size_t anchor = 0, caret = 0;
    };
    // Keeps the state before an edit for undo; runs of typing (or of deleting) are one step,
    // broken by a move, by another kind of edit, and after each typed blank.
    void rememberForUndo(EditKind kind);
    void replaceSelection(std::string_view with);
    std::size_t previousBoundary(std::size_t at) const;
    std::size_t nextBoundary(std::size_t at) const;
    std::size_t previousWordStart(std::size_t at) const;
    std::size_t nextWordEnd(std::size_t at) const;
    bool isWordCharacterAt(std::size_t at) const;

    std::string text_;
    std::size_t caret_ = 0, anchor_ = 0;
    std::vector<State> undo_, redo_;
    EditKind lastEdit_ = EditKind::none;
};

}  // namespace platform
