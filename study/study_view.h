#pragma once
// The study pane, attached to the reading screen: F9 or "Study" in the window's context menu
// opens and closes it. It follows the verse with the grey border and shows its sections
// (study_pane_model.h). In a window wide enough for the reading column and the pane side by
// side it is a panel at the right and the column keeps its width; in a narrower one it is a
// sheet over the chapter that Escape closes.
//
// Choosing a word opens its lexicon entry in the pane; "All occurrences" lists every verse of
// its number in the content table (contentMode "Strong's", "H430 n/total" in the bottom label),
// a topic lists its verses (contentMode "Topic"); a cross reference or commentary goes to its
// verse. The resources open the first time the pane opens: nothing is read at start.
//
// Views (named, for the scenario driver): "studyPane" (its `text` is the pane as text),
// "studyPaneTitle", "studyPaneClose", and the table "studyRows" whose cells take the names of
// the rows they show ("studyWord2", "studyTopic1", "studyAllOccurrences", "studyBack"...).
#include <memory>
#include <optional>
#include <string>

#include "platform/table_view.h"
#include "platform/view.h"
#include "reading/bible_view_controller.h"
#include "study/study_library.h"
#include "study/study_pane_model.h"

namespace study {

class StudyView final : public reading::ReadingAttachment,
                        private platform::TableViewDataSource,
                        private platform::TableViewDelegate,
                        private StudyPaneSources {
public:
    explicit StudyView(reading::BibleViewController& screen);
    ~StudyView() override;

    void toggle();
    void open();
    void close();
    bool isOpen() const { return open_; }
    // Whether the pane lies over the chapter (a narrow window) rather than beside it.
    bool isSheet() const { return sheet_; }

    // The pane's content; null until it first opens.
    const StudyPaneModel* model() const { return model_.get(); }
    // Chooses the pane's row named `name` as a tap on it does; false when it shows none.
    bool chooseRow(const std::string& name);

    static constexpr const char* kMenuTitle = "Study";
    static constexpr const char* kStrongsMode = "Strong's";
    static constexpr const char* kTopicMode = "Topic";
    // The pane's width beside the column, within these bounds of a third of the window.
    static constexpr double kNarrowestPanel = 300, kWidestPanel = 460;
    // A comment longer than this is shown cut at a blank, with "…".
    static constexpr std::size_t kLongestCommentShown = 2400;

    // reading::ReadingAttachment
    void viewDidLoad() override;
    void viewDidLayout() override;
    void styleDidChange() override;
    void willLocate() override;
    void placeWillBeStored() override;
    bool keyCommand(const platform::KeyCommand& command) override;
    std::vector<platform::MenuCommand> menuCommands() const override;
    const AttachedList* attachedList(const std::string& mode) const override;
    std::vector<std::pair<std::size_t, std::size_t>> attachedListBold(const std::string& mode, int row) const override;

private:
    // StudyPaneSources: the screen's text and cross references.
    std::string verseText(VersePlace verse) const override;
    std::vector<CrossReference> crossReferences(VersePlace verse) const override;
    // platform::TableViewDataSource / Delegate for the pane's rows.
    int numberOfRowsInSection(platform::TableView& table, int section) override;
    platform::TableCell& cellForRowAt(platform::TableView& table, int row) override;
    void didSelectRowAt(platform::TableView& table, int row) override;

    // The pane's rows flattened: a section's title, then its rows.
    struct Item {
        const PaneSection* section = nullptr;
        const PaneRow* row = nullptr;  // null for the title
    };
    std::vector<Item> items() const;
    void choose(const PaneRow& row);
    void follow();
    void showContent();
    void showList(VerseListing listing, const char* mode);
    std::string studyDirectory() const;

    reading::BibleViewController& screen_;
    bool open_ = false, sheet_ = false;
    std::unique_ptr<StudyLibrary> library_;
    std::unique_ptr<StudyPaneModel> model_;
    platform::View* pane_ = nullptr;
    platform::Label* title_ = nullptr;
    platform::Button* closeButton_ = nullptr;
    platform::TableView* rows_ = nullptr;
    // The list shown in the content table, and its bold words' source.
    std::string listMode_;
    AttachedList list_;
    VerseListing listing_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace study
