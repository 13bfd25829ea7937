#pragma once
// Going to a typed reference: the field `referenceField` (Ctrl+L, or the window's right-click
// menu), the book names it suggests while the name is typed, and the move that Return makes.
// The screen it sits on lends it a parent view and the move through ReferenceJumpHost; the
// feature keeps its own state, so the screen keeps none of it.
//
// While the book's name is typed, up to kMaxSuggestions matching names show under the field;
// Up and Down choose one, Tab puts it in the field. Return reads the reference
// (scripture/reference_parser.h): a chapter alone opens at its first verse, a verse past the
// chapter's end at its last, a range at its first verse with the range selected. A name or
// chapter that is not in the catalogue is said on the screen's top label and nothing moves.
#include <string>
#include <vector>

#include "platform/geometry.h"
#include "platform/key_command.h"
#include "platform/view.h"

namespace go_to_reference {

class ReferenceJumpHost {
public:
    virtual ~ReferenceJumpHost() = default;
    // The verses of a chapter in the loaded text; 0 when the text lacks it.
    virtual int verseCount(int book, int chapter) const = 0;
    // Goes there as any move does (place stored, history entry, chapter shown); a lastVerse
    // above verse selects verse to lastVerse.
    virtual void goToPassage(int book, int chapter, int verse, int lastVerse) = 0;
    // Says something on the screen's top label in place of the reference.
    virtual void showMessage(const std::string& text) = 0;
};

class ReferenceJump {
public:
    static constexpr int kMaxSuggestions = 5;
    static constexpr const char* kUnknownBookLabel = "No such book";
    static constexpr const char* kNotAReferenceLabel = "Not a reference";
    static constexpr const char* kEmptyLabel = "Type a reference";

    explicit ReferenceJump(ReferenceJumpHost& host) : host_(host) {}

    // Creates the field and the suggestion labels, hidden, as the last subviews of `parent`.
    void loadViews(platform::View& parent);
    // The field's frame; the suggestions hang below it.
    void layout(const platform::Rect& fieldFrame);
    void applyLook(const platform::Color& background, const platform::Color& text, const platform::Color& gray,
                   const platform::Color& chosen, const platform::Font& font);

    // Shows the field with the focus in it and its last text selected, so typing replaces it.
    void open();
    // Hides the field and the suggestions; nothing moves.
    void close();
    bool isOpen() const;

    // Return in the field: goes to the reference typed, or says why not.
    void go();
    // The book names suggested for the text in the field now.
    const std::vector<int>& suggestions() const { return suggestions_; }
    int chosenSuggestion() const { return chosen_; }

    platform::TextField* field() const { return field_; }

private:
    // The field's own keys ahead of its editing: Up and Down choose, Tab completes.
    bool fieldKey(const platform::KeyCommand& command);
    void refreshSuggestions();
    void showSuggestions();
    // What the top label says when nothing moves.
    static std::string messageFor(int outcome, int book);

    ReferenceJumpHost& host_;
    platform::TextField* field_ = nullptr;
    platform::View* suggestionPanel_ = nullptr;
    std::vector<platform::Label*> suggestionLabels_;
    std::vector<int> suggestions_;
    int chosen_ = 0;
    platform::Color chosenColor_ = platform::Color::gray();
};

}  // namespace go_to_reference
