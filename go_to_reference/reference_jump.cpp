/*
 * Builds the go-to field and its suggestion labels inside a parent view, keeps the suggested book
 * numbers and the chosen row, and hands a parsed reference to the host. loadViews must run first,
 * because most methods return early while the views are null. Editing the field calls
 * refreshSuggestions, which redraws the labels through showSuggestions. Up, Down and Tab go
 * through fieldKey, and Return goes through go. go clamps the parsed verses to the host's verse
 * count before it closes the field and moves.
 */
#include "go_to_reference/reference_jump.h"

#include <algorithm>

#include "platform/window.h"
#include "scripture/catalogue.h"
#include "scripture/reference_parser.h"

namespace go_to_reference {

namespace {
// Each suggestion row is this tall, so three suggestions make the panel 108 tall.
constexpr double kSuggestionHeight = 36;
}

void ReferenceJump::loadViews(platform::View& parent) {
    field_ = parent.addNew<platform::TextField>("referenceField");
    field_->placeholder = "Go to (John 3:16)";
    field_->returnKeyLabel = "Go";
    field_->accessibilityLabel = "Go to a reference";
    field_->layer.borderWidth = 1;
    field_->layer.cornerRadius = 8;
    // On success go() closes the field; on a bad reference the field stays open and the host shows
    // the message.
    field_->shouldReturn = [this](platform::TextField&) {
        go();
        return true;
    };
    field_->editingChanged = [this](platform::TextField&) { refreshSuggestions(); };
    // fieldKey returns false when it leaves a key alone, so the field's own editing handles it.
    field_->keyPressed = [this](platform::TextField&, const platform::KeyCommand& command) { return fieldKey(command); };

    suggestionPanel_ = parent.addNew<platform::View>("referenceSuggestions");
    suggestionPanel_->layer.cornerRadius = 8;
    suggestionPanel_->layer.masksToBounds = true;
    suggestionPanel_->layer.borderWidth = 1;
    suggestionPanel_->userInteractionEnabled = false;  // touches reach the table beneath
    // One label is made for each possible suggestion and is only shown or hidden later, so
    // suggestionLabels_ always holds kMaxSuggestions labels.
    for (int i = 0; i < kMaxSuggestions; ++i) {
        auto* label = suggestionPanel_->addNew<platform::Label>("referenceSuggestion" + std::to_string(i));
        suggestionLabels_.push_back(label);
    }
    // The field and panel start hidden, with no suggestions.
    close();
}

void ReferenceJump::layout(const platform::Rect& fieldFrame) {
    if (!field_) return;
    field_->frame = fieldFrame;
    // The panel hangs 2 below the field and is as wide as it. Its height follows the current
    // count, and showSuggestions resets that height whenever the count changes.
    suggestionPanel_->frame = {fieldFrame.x, fieldFrame.maxY() + 2, fieldFrame.width,
                               kSuggestionHeight * static_cast<double>(suggestions_.size())};
    for (std::size_t i = 0; i < suggestionLabels_.size(); ++i)
        suggestionLabels_[i]->frame = {12, kSuggestionHeight * static_cast<double>(i), std::max(0.0, fieldFrame.width - 24),
                                       kSuggestionHeight};
}

void ReferenceJump::applyLook(const platform::Color& background, const platform::Color& text,
                              const platform::Color& gray, const platform::Color& chosen, const platform::Font& font) {
    if (!field_) return;
    field_->backgroundColor = background;
    field_->textColor = text;
    field_->tintColor = gray;
    field_->layer.borderColor = gray;
    field_->font = font;
    suggestionPanel_->backgroundColor = background;
    suggestionPanel_->layer.borderColor = gray;
    chosenColor_ = chosen;
    for (platform::Label* label : suggestionLabels_) {
        label->textColor = text;
        label->font = font;
    }
    // Redrawing here lets the chosen row take the new chosen colour at once.
    showSuggestions();
}

bool ReferenceJump::isOpen() const { return field_ && !field_->hidden; }

void ReferenceJump::open() {
    if (!field_) return;
    field_->hidden = false;
    field_->alpha = 1;
    field_->userInteractionEnabled = true;
    // With all the text selected, typing replaces the last reference; the suggestions are
    // recomputed for the text still there.
    field_->becomeFirstResponder();
    field_->selectAll();
    refreshSuggestions();
}

void ReferenceJump::close() {
    if (!field_) return;
    field_->resignFirstResponder();
    field_->hidden = true;
    field_->alpha = 0;
    field_->userInteractionEnabled = false;
    // Clearing the suggestions makes showSuggestions hide the panel.
    suggestions_.clear();
    showSuggestions();
}

void ReferenceJump::go() {
    if (!field_) return;
    const scripture::ParsedReference r = scripture::parseReference(field_->text);
    // Any other outcome leaves the field open and unchanged, with only a message shown.
    if (r.outcome != scripture::ReferenceOutcome::place) {
        host_.showMessage(messageFor(static_cast<int>(r.outcome), r.book));
        return;
    }
    // The parser knows the catalogue; the verses are the text's: a verse past the chapter's
    // end is its last verse, and a range keeps within the chapter.
    int verse = r.verse, last = r.lastVerse;
    // A count of 0 means the loaded text lacks the chapter, and the parser's numbers are then
    // kept. In a 20-verse chapter, "25" becomes verse 20, and "5-30" becomes 5 to 20.
    if (const int count = host_.verseCount(r.book, r.chapter); count > 0) {
        verse = std::min(verse, count);
        last = std::min(last, count);
    }
    close();
    // A lastVerse of 0 means no range. When clamping makes both ends equal, as "25-30" in a
    // 20-verse chapter gives 20 and 20, no range is passed.
    host_.goToPassage(r.book, r.chapter, verse, last > verse ? last : 0);
}

std::string ReferenceJump::messageFor(int outcome, int book) {
    switch (static_cast<scripture::ReferenceOutcome>(outcome)) {
        case scripture::ReferenceOutcome::empty: return kEmptyLabel;
        case scripture::ReferenceOutcome::unknownBook: return kUnknownBookLabel;
        case scripture::ReferenceOutcome::chapterOutOfRange: {
            // The message gives the book's chapter count and uses the singular for a one-chapter
            // book.
            const int chapters = scripture::chapterCount(book);
            return std::string(scripture::bookName(book)) + " has " + std::to_string(chapters) +
                   (chapters == 1 ? " chapter" : " chapters");
        }
        default: return kNotAReferenceLabel;
    }
}

bool ReferenceJump::fieldKey(const platform::KeyCommand& command) {
    // With no suggestions showing, every key goes to ordinary editing.
    if (suggestions_.empty()) return false;
    const int count = static_cast<int>(suggestions_.size());
    if (command.is("Down") || command.is("Up")) {
        // Up adds count - 1, which is one back modulo count. With 3 suggestions, Up from row 0
        // gives (0 + 2) % 3 = 2, and Down from row 2 gives 0.
        chosen_ = (chosen_ + (command.is("Down") ? 1 : count - 1)) % count;
        showSuggestions();
        return true;
    }
    if (command.is("Tab")) {
        // The chosen name goes into the field, ready for the chapter.
        field_->selectAll();
        // Selecting everything first makes the inserted name and its trailing space replace the
        // whole text.
        field_->insertText(std::string(scripture::bookName(suggestions_[static_cast<std::size_t>(chosen_)])) + " ");
        return true;
    }
    return false;
}

void ReferenceJump::refreshSuggestions() {
    // A closed field suggests nothing.
    suggestions_ = isOpen() ? scripture::bookSuggestions(field_->text, kMaxSuggestions) : std::vector<int>{};
    // A single suggestion that is already typed out in full suggests nothing.
    if (suggestions_.size() == 1) {
        std::string typed = field_->text;
        while (!typed.empty() && typed.back() == ' ') typed.pop_back();
        if (typed == scripture::bookName(suggestions_[0])) suggestions_.clear();
    }
    // Every edit resets the choice to the first row, so chosen_ stays within the new list.
    chosen_ = 0;
    showSuggestions();
}

void ReferenceJump::showSuggestions() {
    if (!suggestionPanel_) return;
    const bool shown = !suggestions_.empty();
    suggestionPanel_->hidden = !shown;
    suggestionPanel_->alpha = shown ? 1 : 0;
    suggestionPanel_->frame.height = kSuggestionHeight * static_cast<double>(suggestions_.size());
    for (std::size_t i = 0; i < suggestionLabels_.size(); ++i) {
        platform::Label* label = suggestionLabels_[i];
        label->text = i < suggestions_.size() ? std::string(scripture::bookName(suggestions_[i])) : std::string();
        label->hidden = i >= suggestions_.size();
        // Only the chosen row is coloured, and only while the panel is shown.
        label->backgroundColor = static_cast<int>(i) == chosen_ && shown ? chosenColor_ : platform::Color::clear();
    }
}

}  // namespace go_to_reference
