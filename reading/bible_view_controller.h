#pragma once
// The reading screen: one chapter of the text as a table of verses, with the moves, the
// selection, highlights and copying around it. The object owns every piece of the screen's
// state as the public fields below; its operations live in one source file per group:
//   bible_view_controller.cpp   construction, screen size, alert, haptic pulses, storeLocation()
//   bible_layout.cpp            the views and their frames (the storyboard's equivalent)
//   reading_startup.cpp         view loaded, appearing, first responder
//   content_table.cpp           the table's data source and delegate
//   chapter_navigation.cpp      moves by chapter, book, unit and at random; locate / goTo
//   verse_selection.cpp         selecting rows, storing and marking the selection
//   highlights_and_copy.cpp     highlighting, the "×" row action, copying a passage
//   reading_state_sync.cpp      the record, selection and highlights observers
//   connection_state.cpp        checkIfOnline(): the online flag and its indicator
//   history_and_highlights_lists.cpp  the history and highlights lists from the record
//   cross_reference_list.cpp    the references of the verse on screen
//   audio_and_versions_links.cpp  the passage's recording and the verse's translations online
//   touch_menu.cpp              the 3 x 3 menu of a long press on the text; goToProfile()
//   appearance.cpp              setStyle(), night mode, font family and size, the settings
//                               sheet and its sub-sheets, clearing, the fullscreen view
//   bottom_navigation.cpp       the raw touches of the bars: unit switch, scrub, corner zones,
//                               the short taps, summonContent()
//   top_bar_picker.cpp          the top-bar picker: book and chapter by finger, the book lock
//   verse_search_list.cpp       the search field and the list of verses found
//   key_commands.cpp            the desktop's keys, each running the operation of a touch
//   reference_jump_host.cpp     what the go-to-a-reference feature (go_to_reference/) needs
#include <array>
#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "go_to_reference/reference_jump.h"
#include "platform/database.h"
#include "platform/device.h"
#include "platform/environment.h"
#include "platform/gestures.h"
#include "platform/screen.h"
#include "platform/table_view.h"
#include "platform/view.h"
#include "reading/reading_attachment.h"
#include "scripture/catalogue.h"
#include "scripture/chapter_index.h"
#include "scripture/cross_references.h"
#include "scripture/verse_list.h"
#include "scripture/verse_search.h"

namespace reading {

using platform::Color;

class BibleViewControllerDelegate {
public:
    virtual ~BibleViewControllerDelegate() = default;
    // `data`: the storyboard identifier of the screen to show next.
    virtual void presentViewControllerWithIdentifier(const std::string& data) = 0;
};

// The toolkit's impact-feedback generator: made for one style, prepared, then fired.
struct ImpactFeedbackGenerator {
    platform::ImpactStyle style;
    bool prepared = false;
    void prepare() { prepared = true; }
    void impactOccurred(platform::Haptics& haptics) const { haptics.impact(style); }
};

class BibleViewController : public platform::Screen,
                            public platform::TableViewDataSource,
                            public platform::TableViewDelegate,
                            private go_to_reference::ReferenceJumpHost {
public:
    explicit BibleViewController(platform::Environment& env);
    ~BibleViewController() override;

    std::string storyboardIdentifier() const override { return "BibleViewController"; }

    // ---- Collaborators ----
    BibleViewControllerDelegate* delegate = nullptr;  // not owned
    platform::DatabaseReference ref;                  // root of the database; invalid without one

    // ---- Views (owned by the root view; null until it loads) ----
    platform::View* statusBar = nullptr;
    platform::View* mainBackground = nullptr;
    platform::View* displayBackground = nullptr;
    platform::View* displayContainer = nullptr;
    platform::View* menuBackground = nullptr;
    platform::View* menuProfile = nullptr;
    platform::View* menuSettings = nullptr;
    platform::View* menuVersions = nullptr;
    platform::View* menuHistory = nullptr;
    platform::View* menuViewHighlights = nullptr;
    platform::View* menuReferences = nullptr;
    platform::View* menuAudio = nullptr;
    platform::View* menuHighlight = nullptr;
    platform::View* menuCopy = nullptr;
    platform::View* fullscreenBackground = nullptr;

    platform::TableView* content = nullptr;

    platform::ImageView* nightModeImage = nullptr;
    platform::ImageView* randomImage = nullptr;
    platform::ImageView* leftImage = nullptr;
    platform::ImageView* rightImage = nullptr;
    platform::ImageView* menuProfileImage = nullptr;
    platform::ImageView* menuSettingsImage = nullptr;
    platform::ImageView* menuVersionsImage = nullptr;
    platform::ImageView* menuHistoryImage = nullptr;
    platform::ImageView* menuViewHighlightsImage = nullptr;
    platform::ImageView* menuReferencesImage = nullptr;
    platform::ImageView* menuAudioImage = nullptr;
    platform::ImageView* menuHighlightImage = nullptr;
    platform::ImageView* menuCopyImage = nullptr;

    platform::Button* nightMode = nullptr;
    platform::Button* random = nullptr;
    platform::Button* left = nullptr;
    platform::Button* right = nullptr;
    platform::Button* previousButton = nullptr;
    platform::Button* nextButton = nullptr;

    platform::Label* topLabel = nullptr;
    platform::Label* bottomLabel = nullptr;
    platform::Label* previousBookLabel = nullptr;
    platform::Label* currentBookLabel = nullptr;
    platform::Label* nextBookLabel = nullptr;
    platform::Label* previousChapterLabel = nullptr;
    platform::Label* currentChapterLabel = nullptr;
    platform::Label* nextChapterLabel = nullptr;
    platform::Label* menuProfileLabel = nullptr;
    platform::Label* menuSettingsLabel = nullptr;
    platform::Label* menuVersionsLabel = nullptr;
    platform::Label* menuHistoryLabel = nullptr;
    platform::Label* menuViewHighlightsLabel = nullptr;
    platform::Label* menuReferencesLabel = nullptr;
    platform::Label* menuAudioLabel = nullptr;
    platform::Label* menuHighlightLabel = nullptr;
    platform::Label* menuCopyLabel = nullptr;
    platform::Label* fullscreenTitle = nullptr;

    platform::TextView* fullscreenText = nullptr;
    platform::TextField* searchField = nullptr;  // over the top bar while a search is typed
    platform::Button* fullscreenBackButton = nullptr;  // leaves the fullscreen view

    // The six labels of the top-bar picker and the nine of the touch menu, in reading order.
    std::array<platform::Label*, 6> pickerLabels() const {
        return {previousBookLabel, currentBookLabel, nextBookLabel,
                previousChapterLabel, currentChapterLabel, nextChapterLabel};
    }
    std::array<platform::Label*, 9> menuLabels() const {
        return {menuProfileLabel, menuSettingsLabel, menuVersionsLabel, menuHistoryLabel, menuViewHighlightsLabel,
                menuReferencesLabel, menuAudioLabel, menuHighlightLabel, menuCopyLabel};
    }

    // ---- Scripture and lists ----
    // The catalogue is one shared constant table.
    static constexpr const auto& booksOfBible = scripture::booksOfBible;
    static constexpr const auto& booksOfBiblePaths = scripture::booksOfBiblePaths;
    static constexpr const auto& numberOfChaptersInBooksOfBible = scripture::numberOfChaptersInBooksOfBible;

    scripture::VerseList versesInBible;           // "Genesis_1:1. In the beginning..." in text order
    scripture::CrossReferenceTable crossReferences;  // every non-empty line of the resource, indexed
    // The table as soon as the list needs it: waits for the reading started at load if the
    // worker has not handed it over yet.
    const scripture::CrossReferenceTable& crossReferenceTable();
    std::vector<std::string> selectedVerses{"x"};  // 0-based rows as text, or the sentinel "x"
    std::vector<std::string> versesInCurrentChapter;
    std::vector<int> highlights;                  // verse numbers of the chapter on screen

    std::vector<std::string> historyTitles;
    std::vector<int> historyBooks, historyChapters, historyVerses;
    std::vector<std::string> highlightsTitles;
    std::vector<int> highlightsBooks, highlightsChapters, highlightsVerses;
    std::vector<std::string> referencesTitles;
    std::vector<int> referencesBooks, referencesChapters, referencesVerses;
    std::vector<std::string> searchTitles;  // "John 11:35 Jesus wept.": reference and words
    std::vector<int> searchBooks, searchChapters, searchVerses;
    std::string searchQuery;  // what the "Search" list was found for: its rows show the words it matched

    // ---- Text state ----
    std::string uid;
    std::string currentPage = "bible";
    std::string currentFontFamily = "Poppins-Regular";
    std::string bottomNavigationMode = "Verse";  // "Verse", "Chapter" or "Book"
    std::string contentMode = "Verses";          // "Verses", "Books", "Cross References", "History", "Highlights", "Search"
    std::string element;                         // text parser state, kept after the load
    std::string parsedBook = "0.";
    std::string parsedChapter = "0.";

    // ---- Flags ----
    bool touchesHaveEnded = true;  // `touchesEnded` (the name is the touch callback's)
    bool night = false;
    bool bookFreeze = false;
    bool shouldFreeze = false;
    bool shouldClearSelection = false;
    bool fullscreenIsActive = false;
    bool touchBottomNavigationIsActive = false;
    bool touchBottomNavigationIsMoving = false;
    bool touchTopNavigationIsActive = false;
    bool touchIsCancelled = false;
    bool chapterHasRendered = false;
    bool shouldUseFormerLocation = false;
    bool hapticsDidFire = false;
    bool online = false;

    // ---- Numbers ----
    int currentBook = 1, currentChapter = 1, currentVerse = 1;
    int formerBook = 1, formerChapter = 1;
    int bookFormer = 1, chapterFormer = 1, verseFormer = 1;
    double currentFontSize = 18.0;
    double screenWidth = 0, screenHeight = 0;
    double bottomPadding = 0, topPadding = 0;
    double touchesBeganX = 0.5;
    double touchesBeganTime;  // seconds since 1970; the moment of construction

    // ---- Colours ----
    const Color colorWhite = Color::white();
    const Color colorLightGray = Color::rgba(0.85, 0.85, 0.85, 1);
    const Color colorGray = Color::gray();
    const Color colorDarkGray = Color::rgba(0.15, 0.15, 0.15, 1);
    const Color colorBlack = Color::black();
    const Color colorClear = Color::clear();
    const Color colorSelected = Color::rgba(0.5, 0.5, 0.5, 0.5);
    const Color colorHighlight = Color::rgba(0, 0.25, 1, 0.25);

    // ---- Haptics ----
    std::optional<ImpactFeedbackGenerator> feedbackGenerator;  // the last pulse's generator

    // ---- Basics (bible_view_controller.cpp) ----
    void setScreenSize();
    void alert(const std::string& alertText);
    void lightFeedback();
    void mediumFeedback();
    void heavyFeedback();

    // ---- Start-up and lifecycle (reading_startup.cpp) ----
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    // The leaving steps; they run only when the screen is dismissed (a window that is
    // minimised or hidden keeps its screens).
    void viewWillDisappear(bool animated) override;
    bool canBecomeFirstResponder() const override { return true; }
    // Loads the text resource "web"/"xml" into versesInBible (and the parser state fields).
    // A second load parses the file again and appends, as the parser does.
    void loadBibleText();
    // Reads the cross-reference resource "ref"/"csv" on a worker thread started a moment after
    // load (or at once when a list asks for it first): the file is large and no list needs it
    // before the first frame. The worker hands the table over through the main queue into
    // crossReferences; without the resource the table stays empty.
    void loadCrossReferences();

    // ---- Layout (bible_layout.cpp) ----
    void loadView() override;
    void viewWillLayoutSubviews() override;
    // Places every view from the root view's bounds and the window's safe area.
    void layoutViews();

    // ---- Content table (content_table.cpp) ----
    int numberOfRowsInSection(platform::TableView& table, int section) override;
    platform::TableCell& cellForRowAt(platform::TableView& table, int row) override;
    void didSelectRowAt(platform::TableView& table, int row) override;
    void didDeselectRowAt(platform::TableView& table, int row) override;
    std::vector<platform::RowAction> editActionsForRowAt(platform::TableView& table, int row) override;
    void scrollViewDidScroll(platform::TableView& table) override;
    void scrollViewWillEndDragging(platform::TableView& table, platform::Point velocity,
                                   platform::Point& targetContentOffset) override;
    // Sets the place, stores it and shows it ("go to b, c, v").
    void goToPlace(int book, int chapter, int verse);

    // ---- Chapter navigation (chapter_navigation.cpp) ----
    void previousButtonTap();
    void nextButtonTap();
    void previousButtonLong(const platform::GestureRecognizer& gesture);
    // The long presses' moves: chapter 1 of the previous / next book.
    void previousBook();
    void nextBook();
    void nextButtonLong(const platform::GestureRecognizer& gesture);
    void leftScreenEdgeSwiped(const platform::GestureRecognizer& gesture);
    void rightScreenEdgeSwiped(const platform::GestureRecognizer& gesture);
    // One step in the unit of bottomNavigationMode; the sender is ignored.
    void previousChapter(platform::View* sender = nullptr);
    void nextChapter(platform::View* sender = nullptr);
    // The bottom bar's verse steps (its end zones in the "Verse" unit).
    void previousVerse();
    void nextVerse();
    void goToRandomVerse();
    // The `random(_:)` interface action (the name `random` is the button's).
    void randomAction(platform::View* sender = nullptr);
    void motionEnded(platform::Motion motion) override;
    void locate(bool isRandom);
    void goTo(bool isRandom);
    // The verse entries of any chapter of the loaded text, as goTo() selects them.
    std::vector<std::string> versesOfChapter(int book, int chapter);
    // The words of one verse of the loaded text ("For God so loved..."), "" when it lacks it.
    std::string verseWords(int book, int chapter, int verse);
    // The headers for the place on screen: the reference title above, the unit's position below.
    void showPlaceInHeaderLabels();
    std::string topLabelText() const;     // " Genesis 1:1 "
    std::string bottomLabelText() const;  // "Verse 1/31", "Chapter 3/50", "Book 1/66"

    // ---- Verse selection (verse_selection.cpp) ----
    void rowSelected(int row);
    void rowDeselected(int row);
    void storeSelection();
    void setSelection();
    std::string selectedReference();

    // ---- Highlights and copy (highlights_and_copy.cpp) ----
    void highlightPassage();
    void removeHighlight(int row);  // the "×" row action
    void storeHighlights();
    void copyPassage();

    // ---- Reading-state synchronization (reading_state_sync.cpp) ----
    // Registers the highlights, selection and record observations of the signed-in user.
    void observeRecord();
    // The handlers of the three observations.
    void recordChanged(const platform::Snapshot& record);
    void selectionChanged(const platform::Snapshot& selection);
    void highlightsChanged();

    // ---- Connection state (connection_state.cpp) ----
    // Follows the database client's connection state into `online` and the statusBar strip.
    void checkIfOnline();

    // ---- History and highlights lists (history_and_highlights_lists.cpp) ----
    // Read their node of the record once and show it as a list: the history newest first, the
    // highlights in book, chapter, verse order. Choosing a row goes to its place.
    void listHistory();
    void listHighlights();

    // ---- Cross-reference list (cross_reference_list.cpp) ----
    // The references of the verse on screen, best score first.
    void listReferences();
    // Shows an attachment's list (ReadingAttachment::attachedList) as contentMode `mode`, from
    // its first row, with `heading` in the top label.
    void showAttachedList(const std::string& mode, const std::string& heading);

    // ---- Audio and versions links (audio_and_versions_links.cpp) ----
    // The versions site's built-in base address; the services configuration may name another
    // (Environment::linkBaseAddresses). The chapter-audio service has no built-in address: only
    // a configured one is opened, and without it Audio reads aloud (the attachment). The audio
    // path names a range of verse ids, "01001001-01001031"; the versions path is the verse's
    // page, "genesis/1-1.htm".
    static constexpr std::string_view kVersionsBaseAddress = "https://biblehub.com/";
    // The web addresses for the place on screen, or "" when it lies outside the catalogue or
    // its verse outside the chapter (and the audio one without a configured service); the two
    // operations open them in the default browser.
    std::string audioAddress() const;
    std::string versionsAddress() const;
    void playAudio();
    // The chapter-audio link alone (the Audio sheet's "Open Audio Service").
    void openAudioService();
    void versions();

    // ---- Touch menu (touch_menu.cpp) ----
    // The action of the content's long press: shows the menu, highlights the item under the
    // finger, and runs that item's action when the finger lifts; a cancelled press hides the
    // menu and runs nothing.
    void contentTouched(const platform::GestureRecognizer& gesture);
    // The menu's profile item: hands the window over to the profile screen.
    void goToProfile();
    // The menu item at a point of the screen's view, with the action that lifting runs there.
    struct MenuItem {
        platform::View* view;
        void (BibleViewController::*action)();
    };
    MenuItem menuItemAt(platform::Point p);

    // ---- Appearance, settings and fullscreen (appearance.cpp) ----
    // Applies night mode, the font family and the size to every view; closes a list shown.
    // Fonts, sizes and units that no setting offers (a damaged record) are mended first.
    void setStyle();
    // The `nightMode(_:)` action (the name `nightMode` is the button's): flips night mode
    // against the record, at once on screen.
    void nightModeAction(platform::View* sender = nullptr);
    void setFontFamily(const std::string& fontFamily);
    void setFontSize(double fontSize);
    // The settings sheet: Fullscreen, Font Family, Font Size, Clear History, Clear Highlights,
    // Cancel.
    void settings();
    void fontFamilySheet();
    void fontSizeSheet();
    void setFullscreen();
    void fullscreenBack(platform::View* sender = nullptr);

    // ---- Bottom navigation bar and top-bar picker (bottom_navigation.cpp, top_bar_picker.cpp) ----
    void touchesBegan(const platform::TouchSet& touches) override;
    void touchesMoved(const platform::TouchSet& touches) override;
    void touchesEnded(const platform::TouchSet& touches) override;
    // The system took the touch away (focus lost, a modal appeared): the place of touch-down
    // comes back, the picker hides, the flags clear and nothing is committed.
    void touchesCancelled(const platform::TouchSet& touches) override;
    // Reloads the table; in a list, scrolls to the row at fraction `xw` and shows its position.
    void summonContent(double xw);
    // One move of a bottom-bar scrub at fraction `xw`: a verse, chapter or book, or a list row.
    void scrub(double xw);
    // The short tap on the top bar: the list of books from its first row.
    void showBookList();
    // One move of the top-bar picker at fractions `xw` (chapter) and `yh` (book).
    void movePicker(double xw, double yh);
    void pickerHoldCheck(double yh);
    void pickerLockCheck(double yh);
    // Fills the picker's six labels and places its panel for the place chosen.
    void showPickerDisplay();

    // ---- Verse search (verse_search_list.cpp) ----
    // Shows the search field over the top bar with the focus in it (Ctrl+F, or the window's
    // context menu); the text of the last search stays in it, selected.
    void openSearch();
    // Hides the field; what the table shows stays.
    void closeSearch();
    bool searchIsOpen() const;
    // Return in the field: lists the verses found as the "Search" list, best first; an empty
    // query or one without hits says so in topLabel and leaves the chapter on screen.
    void findVerses();
    // In the "Search" list: the row at the top of the list (the one the bottom label names)
    // and the step to the row after or before it.
    int searchListTopRow() const;
    void stepSearchList(int rows);
    static constexpr const char* kEmptySearchLabel = "Nothing to search for";
    static constexpr const char* kNoHitsLabel = "No verses found";
    static constexpr const char* kSearchUnavailableLabel = "Search is unavailable";
    // The top label over the "Search" list: "1 verse found", "40 verses found".
    static std::string versesFoundLabel(std::size_t count);
    // Where the words the query matched lie in row `row` of the "Search" list.
    std::vector<std::pair<std::size_t, std::size_t>> searchRowMatches(int row);

    // ---- Keyboard shortcuts (key_commands.cpp) ----
    // Ctrl+F opens the search; Escape closes it and returns from a list or the fullscreen view
    // to the chapter; in the "Search" list Up and Down step and Return opens the row on top;
    // the other keys run the operations of the touches they stand for (the list at the top of
    // key_commands.cpp). While the search field is open the reading keys belong to it.
    bool keyCommand(const platform::KeyCommand& command) override;
    // The commands the desktop window offers on a right click.
    std::vector<platform::MenuCommand> menuCommands() const override;

    // ---- Place storage (bible_view_controller.cpp, with userdata/place_storage) ----
    void storeLocation();

    // ---- Attachments (bible_view_controller.cpp) ----
    // Capabilities from outside the screen (reading aloud, parallel texts) that follow its
    // moments, asked in the order attached; the screen owns them and holds nothing of their state.
    void attach(std::unique_ptr<ReadingAttachment> attachment);
    // The first attached, or null.
    ReadingAttachment* attachment() const { return attachments_.empty() ? nullptr : attachments_.front().get(); }
    // The attachment of type T, or null.
    template <class T>
    T* attachmentOf() const {
        for (const auto& a : attachments_)
            if (auto* found = dynamic_cast<T*>(a.get())) return found;
        return nullptr;
    }
    const std::vector<std::unique_ptr<ReadingAttachment>>& attachments() const { return attachments_; }
    // The verse that carries the current verse's border and is scrolled to: the attachment's
    // while it follows one, else currentVerse.
    int verseInFocus() const;

    // ---- Going to a typed reference (reference_jump_host.cpp, go_to_reference/) ----
    // The feature that owns `referenceField`: Ctrl+L or the right-click menu opens it.
    go_to_reference::ReferenceJump& referenceJump() { return referenceJump_; }
    // Goes to verse of chapter as any move does; a lastVerse above verse selects verse to
    // lastVerse, kept as the new chapter's selection.
    void goToPassage(int book, int chapter, int verse, int lastVerse) override;

private:
    struct Place {
        int book, chapter, verse;
    };
    // A place as the record holds it, brought into the catalogue: a book outside it gives
    // Genesis 1:1, a chapter is clamped into its book, a verse into its chapter.
    Place placeInCatalogue(int book, int chapter, int verse) const;
    // Marks the rows of selectedVerses, and unmarks the others.
    void markStoredSelection();

    // Whether record writes can be made: a user is signed in and a database exists.
    bool canWriteRecord() const { return !uid.empty() && ref.isValid(); }
    // Brings a font family, size or unit that no setting offers back to one that does; true
    // when the unit was mended.
    bool mendAppearance();
    // Colours and fonts of every view for night, currentFontFamily and currentFontSize.
    void applyLook();
    // Removes one node of the user's record (history, highlights) when someone is signed in.
    void removeRecordNode(const char* suffix);
    // Leaves a list for the chapter's verse rows already in memory, with the arrows and the
    // selection marks back, without reading anything again.
    void showVerseRowsAgain();
    // Keeps the place inside the catalogue before a chapter is shown.
    void bringPlaceIntoCatalogue();
    // Whether `verse` can be a verse of the chapter in the loaded text (any verse from 1 when
    // the text lacks the chapter).
    bool isVerseOfText(int book, int chapter, int verse) const;
    // Runs `block` later only while this screen still exists.
    template <class F>
    auto whileAlive(F block) {
        return [alive = std::weak_ptr<int>(alive_), block = std::move(block)](auto&&... args) mutable {
            if (!alive.expired()) block(std::forward<decltype(args)>(args)...);
        };
    }

    // The key window's safe-area insets, none without a window.
    platform::EdgeInsets keyWindowInsets() const;

    bool touchBeganOnBottomBar_ = false;  // in the middle of the bottom bar, in verse mode
    std::uint64_t touchSequence_ = 0;     // counts touch-downs; deferred checks name their touch
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    platform::ObservationHandle connectionObservation_ = 0;
    bool connectionStateKnown_ = false;  // a first connection state has been delivered
    platform::ObservationHandle highlightsObservation_ = 0;
    platform::ObservationHandle selectionObservation_ = 0;
    platform::ObservationHandle recordObservation_ = 0;
    scripture::ChapterIndex chapterIndex_;  // over versesInBible, extended as it grows
    scripture::VerseSearch verseSearch_;    // the search index, read-only, opened at first use
    bool verseSearchOpened_ = false;
    // The index resource "verses"/"sqlite", opened at the first search; without it every
    // search says so.
    scripture::VerseSearch& verseSearch();
    // The cross-reference table while a worker reads it; invalid once it has been taken.
    std::shared_future<scripture::CrossReferenceTable> crossReferencesReading_;
    bool crossReferencesStarted_ = false;
    void startReadingCrossReferences();
    void takeCrossReferences();

    // What the reference field asks of this screen (reference_jump_host.cpp).
    int verseCount(int book, int chapter) const override;
    void showMessage(const std::string& text) override;
    go_to_reference::ReferenceJump referenceJump_{*this};
    // Last, so that they go first, while every view and field they reach is still there.
    std::vector<std::unique_ptr<ReadingAttachment>> attachments_;
};

}  // namespace reading
