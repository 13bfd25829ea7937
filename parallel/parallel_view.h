#pragma once
// Parallel texts, attached to the reading screen: the reader chooses a second translation ("Parallel
// Text" in the window's context menu, or Ctrl+Shift+T, opens the sheet), and each verse row shows
// the reading text's verse with the same verse of that translation beneath it (beside it in a
// wide window), a step smaller and in a secondary colour; its supplied words in italics. The top
// label names the pair ("John 3:16 · KJV"), Copy and the fullscreen view carry both texts.
//
// The reading text stays the screen's own: rows, selection, highlights and history never see the
// parallel text. The choice is a reader's setting and lives in the user record (parallelText,
// translations.h); a value no translation has shows none and stays until the reader chooses again.
// A translation's text is read the first time it is shown and kept; a resource that is missing
// or damaged shows none, with a line on standard error.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "parallel/parallel_text.h"
#include "parallel/supplied_words.h"
#include "parallel/translations.h"
#include "platform/database.h"
#include "reading/bible_view_controller.h"
#include "scripture/verse_search.h"

namespace parallel {

class ParallelView final : public reading::ReadingAttachment {
public:
    explicit ParallelView(reading::BibleViewController& screen);
    ~ParallelView() override;

    // The sheet "Parallel Text": "None", each translation, "Cancel".
    void parallelTextSheet();
    // The reader's choice (null: none): written to the record and shown at once.
    void choose(const Translation* translation);

    // The translation shown (null: none, also when its text could not be read).
    const Translation* shown() const;
    // The verse of the shown translation as drawn ("" without one).
    std::string parallelVerse(int verse) const;

    static constexpr const char* kSheetTitle = "Parallel Text";

    // reading::ReadingAttachment
    void willLocate() override;
    bool keyCommand(const platform::KeyCommand& command) override;
    std::vector<platform::MenuCommand> menuCommands() const override;
    void verseCellWillShow(platform::TableCell& cell, int verse) override;
    std::string placeLabelSuffix() const override;
    std::string passageToCopy(const std::string& passage, const std::vector<int>& verses) const override;
    std::string fullscreenText(const std::string& text) const override;
    std::vector<FoundVerse> moreVersesFound(const std::string& query) override;

private:
    void observeChoice();
    void choiceChanged(const platform::Value& value);
    // The text of `translation`, read at its first use; null when it cannot be read.
    const ParallelText* textOf(const Translation& translation) const;
    // Puts the chapter on screen again with the choice as it is now.
    void showAgain();
    // Verse `verse` of the chapter on screen in the shown translation, as drawn; null without
    // one or for a verse it lacks. The chapter's verses are prepared once per chapter shown.
    const ShownVerse* shownVerse(int verse) const;
    const ShownVerse* shownVerse(const Translation& shown, int verse) const;  // `shown` is shown()

    reading::BibleViewController& screen_;
    const Translation* chosen_ = nullptr;
    platform::ObservationHandle observation_ = 0;
    mutable std::map<std::string_view, std::unique_ptr<ParallelText>> texts_;  // null: unreadable
    // Each translation's search index ("verses-kjv.sqlite"), opened at its first search.
    std::map<std::string_view, scripture::VerseSearch> indexes_;
    struct ChapterShown {
        const Translation* translation = nullptr;
        int book = 0, chapter = 0;
        std::vector<ShownVerse> verses;
    };
    mutable ChapterShown chapter_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace parallel
