/*
 * Keeps a single line of UTF-8 text for editing, along with a caret, a selection anchor and undo
 * and redo stacks of whole snapshots. Input passes through oneLine and firstCharacters, so stored
 * text always has its control characters turned into blanks, has invalid bytes replaced by U+FFFD,
 * and stays within kMaxCharacters. Positions are byte offsets that setCaret and the boundary
 * helpers keep on character lead bytes. Each edit calls rememberForUndo before changing text_, and
 * lastEdit_ lets consecutive typing or deleting merge into one undo step.
 */
#include "platform/text_editing.h"

#include <algorithm>

namespace platform {

namespace {

bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The length of the valid UTF-8 sequence at `at`, or 0 when it is not one.
std::size_t validSequenceAt(std::string_view s, std::size_t at) {
    // Lead bytes C0, C1 and F5-FF fall outside every range below, so they return 0 at once.
    const auto c = static_cast<unsigned char>(s[at]);
    std::size_t length = 0;
    unsigned min = 0, value = 0;
    if (c < 0x80) return 1;
    if (c >= 0xC2 && c <= 0xDF) length = 2, min = 0x80, value = c & 0x1F;
    else if (c >= 0xE0 && c <= 0xEF) length = 3, min = 0x800, value = c & 0x0F;
    else if (c >= 0xF0 && c <= 0xF4) length = 4, min = 0x10000, value = c & 0x07;
    else return 0;
    // A sequence cut off by the end of the string is invalid rather than read past the end.
    if (at + length > s.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(s[at + k]);
        if (!isContinuation(next)) return 0;
        value = (value << 6) | (next & 0x3F);
    }
    // Overlong forms fail the `min` check (E0 80 80 decodes to 0, below 0x800), and so do
    // surrogates and values above U+10FFFF (F4 90 80 80).
    if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    return length;
}

// Control characters of the C0 and C1 sets, and the line and paragraph separators.
bool isControl(std::string_view s, std::size_t at, std::size_t length) {
    const auto c = static_cast<unsigned char>(s[at]);
    if (length == 1) return c < 0x20 || c == 0x7F;
    // In UTF-8, U+0080-U+009F are C2 80 to C2 9F, and C2 A0 and above are printable.
    if (length == 2 && c == 0xC2) return static_cast<unsigned char>(s[at + 1]) < 0xA0;  // U+0080-U+009F
    return length == 3 && s.substr(at, 2) == "\xE2\x80" &&
           (static_cast<unsigned char>(s[at + 2]) == 0xA8 || static_cast<unsigned char>(s[at + 2]) == 0xA9);
}

}  // namespace

// A run of control characters becomes one blank, but only between other characters and never next
// to an existing blank. For example "a\n\nb" gives "a b", "a\n b" gives "a b", and "\na\n" gives
// "a". Each invalid byte becomes its own U+FFFD.
std::string TextEditing::oneLine(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool pendingBlank = false;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = validSequenceAt(text, i);
        if (length > 0 && isControl(text, i, length)) {
            pendingBlank = true;
            i += length;
            continue;
        }
        // The blank is held back until a character follows, so leading and trailing controls leave
        // nothing.
        if (pendingBlank && !out.empty() && out.back() != ' ' && text[i] != ' ') out += ' ';
        pendingBlank = false;
        if (length == 0) {
            // Only one byte is consumed, so the next byte is tried as a fresh sequence start.
            out += "\xEF\xBF\xBD";
            ++i;
        } else {
            out.append(text.substr(i, length));
            i += length;
        }
    }
    return out;
}

// Counts lead bytes and stops on the lead byte of character number `characters`+1, so a character
// is never split. For example "héllo" with 2 gives "hé" (3 bytes), and 0 gives "".
std::string_view TextEditing::firstCharacters(std::string_view text, std::size_t characters) {
    std::size_t i = 0, seen = 0;
    while (i < text.size()) {
        if (!isContinuation(static_cast<unsigned char>(text[i]))) {
            if (seen == characters) break;
            ++seen;
        }
        ++i;
    }
    return text.substr(0, i);
}

// Counts non-continuation bytes, which is exact for text that oneLine has made valid.
std::size_t TextEditing::characterCount(std::string_view text) {
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return !isContinuation(static_cast<unsigned char>(c)); }));
}

std::size_t TextEditing::characterIndex(std::size_t byteOffset) const {
    // Offsets past the end are clamped, so the result is at most the character count.
    return characterCount(std::string_view(text_).substr(0, std::min(byteOffset, text_.size())));
}

// Replacing the text starts a new history, with the caret collapsed at the end.
void TextEditing::setText(std::string_view text) {
    text_ = std::string(firstCharacters(oneLine(text), kMaxCharacters));
    caret_ = anchor_ = text_.size();
    undo_.clear();
    redo_.clear();
    lastEdit_ = EditKind::none;
}

// Steps back to the lead byte of the previous character, and returns 0 from 0.
std::size_t TextEditing::previousBoundary(std::size_t at) const {
    if (at == 0) return 0;
    --at;
    while (at > 0 && isContinuation(static_cast<unsigned char>(text_[at]))) --at;
    return at;
}

std::size_t TextEditing::nextBoundary(std::size_t at) const {
    if (at >= text_.size()) return text_.size();
    ++at;
    while (at < text_.size() && isContinuation(static_cast<unsigned char>(text_[at]))) ++at;
    return at;
}

// Letters and digits of any script (every non-ASCII character counts as one), and the
// apostrophe inside a word, are word characters; blanks and ASCII punctuation are not.
bool TextEditing::isWordCharacterAt(std::size_t at) const {
    const auto c = static_cast<unsigned char>(text_[at]);
    if (c >= 0x80) return true;
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

// With hidden words there is no word structure to walk, so a word move goes to the very start.
std::size_t TextEditing::previousWordStart(std::size_t at) const {
    if (wordsAreHidden) return 0;
    // Skip what is not a word, then the word.
    while (at > 0 && !isWordCharacterAt(previousBoundary(at))) at = previousBoundary(at);
    while (at > 0 && isWordCharacterAt(previousBoundary(at))) at = previousBoundary(at);
    return at;
}

std::size_t TextEditing::nextWordEnd(std::size_t at) const {
    if (wordsAreHidden) return text_.size();
    while (at < text_.size() && !isWordCharacterAt(at)) at = nextBoundary(at);
    while (at < text_.size() && isWordCharacterAt(at)) at = nextBoundary(at);
    return at;
}

// An offset inside a multi-byte character snaps back to its lead byte. Clearing lastEdit_ makes
// the next typing after a caret move a separate undo step.
void TextEditing::setCaret(std::size_t byteOffset, bool extend) {
    std::size_t at = std::min(byteOffset, text_.size());
    while (at > 0 && at < text_.size() && isContinuation(static_cast<unsigned char>(text_[at]))) --at;
    caret_ = at;
    if (!extend) anchor_ = at;
    lastEdit_ = EditKind::none;
}

void TextEditing::moveLeft(bool extend) {
    // With a selection, a plain arrow collapses it to its start instead of moving further.
    if (hasSelection() && !extend) return setCaret(selectionStart());
    setCaret(previousBoundary(caret_), extend);
}

void TextEditing::moveRight(bool extend) {
    if (hasSelection() && !extend) return setCaret(selectionEnd());
    setCaret(nextBoundary(caret_), extend);
}

void TextEditing::moveWordLeft(bool extend) { setCaret(previousWordStart(caret_), extend); }
void TextEditing::moveWordRight(bool extend) { setCaret(nextWordEnd(caret_), extend); }
void TextEditing::moveToStart(bool extend) { setCaret(0, extend); }
void TextEditing::moveToEnd(bool extend) { setCaret(text_.size(), extend); }

void TextEditing::selectAll() {
    anchor_ = 0;
    caret_ = text_.size();
    lastEdit_ = EditKind::none;
}

// Selecting "ab cd" at offset 5 (the end) probes 'd' at 4, walks start back to 3 and end to 5, and
// selects "cd".
void TextEditing::selectWord(std::size_t byteOffset) {
    if (wordsAreHidden) return selectAll();
    setCaret(byteOffset);
    std::size_t start = caret_, end = caret_;
    // The character under the position decides: a word, or the run of non-word characters.
    const std::size_t probe = end < text_.size() ? end : previousBoundary(end);
    // The caret was already set, so an empty text ends with a collapsed caret at 0.
    if (text_.empty()) return;
    const bool word = isWordCharacterAt(probe);
    start = end = probe;
    while (start > 0 && isWordCharacterAt(previousBoundary(start)) == word) start = previousBoundary(start);
    while (end < text_.size() && isWordCharacterAt(end) == word) end = nextBoundary(end);
    anchor_ = start;
    caret_ = end;
}

// A typing or deleting step of the same kind as the previous one is merged into the snapshot taken
// before its first step, and `other` always takes a new snapshot. Any new edit discards redo, and
// the oldest step is dropped beyond kMaxUndoSteps.
void TextEditing::rememberForUndo(EditKind kind) {
    redo_.clear();
    const bool continuesRun = kind != EditKind::other && kind == lastEdit_ && !undo_.empty();
    lastEdit_ = kind;
    if (continuesRun) return;
    undo_.push_back({text_, anchor_, caret_});
    if (undo_.size() > kMaxUndoSteps) undo_.erase(undo_.begin());
}

void TextEditing::replaceSelection(std::string_view with) {
    const std::size_t start = selectionStart();
    text_.replace(start, selectionEnd() - start, with);
    // The caret lands right after the inserted text, with no selection.
    caret_ = anchor_ = start + with.size();
}

// Room is measured against the text as it will be once the selection is replaced. If the kept text
// is 2 characters below the bound, pasting "hello" inserts "he". When nothing fits but a selection
// exists, the selection is still deleted.
bool TextEditing::insert(std::string_view typed) {
    std::string line = oneLine(typed);
    const std::size_t kept = characterCount(text_) - characterCount(selectedText());
    const std::size_t room = kMaxCharacters > kept ? kMaxCharacters - kept : 0;
    std::string_view fits = firstCharacters(line, room);
    if (fits.empty() && !hasSelection()) return false;
    // Only a single character typed with no selection counts as typing, so it can merge with
    // neighbouring keystrokes.
    const bool oneCharacter = characterCount(fits) == 1 && !hasSelection();
    rememberForUndo(oneCharacter ? EditKind::typing : EditKind::other);
    replaceSelection(fits);
    // A blank ends a word: the next character typed starts a new undo step.
    if (oneCharacter && fits == " ") lastEdit_ = EditKind::none;
    return true;
}

bool TextEditing::deleteSelection() {
    if (!hasSelection()) return false;
    rememberForUndo(EditKind::other);
    replaceSelection({});
    return true;
}

bool TextEditing::deleteBackward() {
    if (hasSelection()) return deleteSelection();
    if (caret_ == 0) return false;
    rememberForUndo(EditKind::deletingBackward);
    anchor_ = previousBoundary(caret_);
    std::swap(anchor_, caret_);
    replaceSelection({});
    return true;
}

bool TextEditing::deleteForward() {
    if (hasSelection()) return deleteSelection();
    if (caret_ >= text_.size()) return false;
    rememberForUndo(EditKind::deletingForward);
    anchor_ = nextBoundary(caret_);
    replaceSelection({});
    return true;
}

// The current state goes onto the other stack, so undo and redo can alternate freely. Resetting
// lastEdit_ keeps later typing from merging into a restored snapshot.
bool TextEditing::undo() {
    if (undo_.empty()) return false;
    redo_.push_back({text_, anchor_, caret_});
    State s = std::move(undo_.back());
    undo_.pop_back();
    text_ = std::move(s.text);
    anchor_ = s.anchor;
    caret_ = s.caret;
    lastEdit_ = EditKind::none;
    return true;
}

bool TextEditing::redo() {
    if (redo_.empty()) return false;
    undo_.push_back({text_, anchor_, caret_});
    State s = std::move(redo_.back());
    redo_.pop_back();
    text_ = std::move(s.text);
    anchor_ = s.anchor;
    caret_ = s.caret;
    lastEdit_ = EditKind::none;
    return true;
}

}  // namespace platform
