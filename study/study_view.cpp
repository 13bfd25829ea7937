/*
 * Builds and runs the study pane on the reading screen. viewDidLoad makes the pane, its title,
 * close button and rows table beside the chapter table. open, close and toggle show or hide the
 * pane and ask the screen to lay out again. The library and model are made at the first open and
 * then kept. As the screen locates or stores its place, follow passes the focused verse to the
 * model and reloads the rows, which items flattens for the table callbacks. Choosing a row opens
 * or closes an entry, sends a verse list to the screen's content table, or moves the screen to a
 * verse.
 */
#include "study/study_view.h"

#include <algorithm>
#include <filesystem>

#include "platform/directory_resources.h"
#include "platform/value.h"

namespace study {

namespace {

// F9 with no modifier, used by both keyCommand and the menu entry, so the two change together.
const platform::KeyCommand kToggleKey{"F9", platform::KeyCommand::none};

// The pane's container: a plain view that also tells the driver the pane's text.
class PaneView final : public platform::View {
public:
    PaneView(std::string name, const StudyView& owner) : View(std::move(name)), owner_(owner) {}
    // Reads the owner's model at each call, so the driver sees the pane's current text, or an
    // empty one before the first open.
    void describe(platform::Value& out) const override {
        View::describe(out);
        out["text"] = owner_.model() ? owner_.model()->text() : std::string{};
        out["layout"] = owner_.isSheet() ? "sheet" : "side";
    }

private:
    const StudyView& owner_;
};

// Cuts text longer than `most` bytes at the last blank at or before `most` and adds an ellipsis;
// for "abc def" and most 5, the blank at 3 gives "abc …".
std::string shortened(const std::string& text, std::size_t most) {
    if (text.size() <= most) return text;
    std::size_t cut = text.rfind(' ', most);
    // With no blank, or only one at the very start, the cut falls at `most` itself.
    if (cut == std::string::npos || cut == 0) cut = most;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;  // not inside a character
    return text.substr(0, cut) + " \u2026";
}

}  // namespace

// Only keeps the screen; the views wait for viewDidLoad and the resources for the first open.
StudyView::StudyView(reading::BibleViewController& screen) : screen_(screen) {}

// The rows table holds this object as its source and delegate; clearing both stops it calling back
// into a destroyed object.
StudyView::~StudyView() {
    if (rows_) {
        rows_->dataSource = nullptr;
        rows_->delegate = nullptr;
    }
}

// Prefers a "study" folder inside a directory of resources, then the folder beside the resource
// found for "web" and "verses", and otherwise gives an empty path, which the library is then
// given.
std::string StudyView::studyDirectory() const {
    if (const auto* directory = dynamic_cast<const platform::DirectoryResources*>(&screen_.env().resources))
        return directory->directory() + "/study";
    if (const auto text = screen_.env().resources.pathForResource("web", "verses"))
        return (std::filesystem::path(*text).parent_path() / "study").string();
    return {};
}

void StudyView::viewDidLoad() {
    // The pane goes into the chapter table's superview, so it can lie beside the table or over it;
    // without that superview nothing is built, and every method needing pane_ or rows_ returns
    // early.
    platform::View* root = screen_.content ? screen_.content->superview() : nullptr;
    if (!root) return;
    pane_ = root->addSubview(std::make_unique<PaneView>("studyPane", *this));
    // Built hidden and transparent; open shows it.
    pane_->hidden = true;
    pane_->alpha = 0;
    pane_->layer.borderWidth = 1;
    pane_->accessibilityLabel = "Study";
    title_ = pane_->addNew<platform::Label>("studyPaneTitle");
    title_->adjustsFontSizeToFitWidth = true;
    title_->minimumScaleFactor = 0.6;
    closeButton_ = pane_->addNew<platform::Button>("studyPaneClose");
    closeButton_->title = "Close";
    closeButton_->accessibilityLabel = "Close the study pane (F9)";
    // The closure holds only a weak reference to alive_, which dies with this object, so a tap
    // after destruction does nothing.
    closeButton_->action = [this, alive = std::weak_ptr<int>(alive_)] {
        if (!alive.expired()) close();
    };
    rows_ = pane_->addNew<platform::TableView>("studyRows");
    rows_->dataSource = this;
    rows_->delegate = this;
    // Applies colours and fonts now, so the pane is styled before it first shows.
    styleDidChange();
}

void StudyView::toggle() { open_ ? close() : open(); }

void StudyView::open() {
    if (!pane_) return;
    // Made once, at the first open, and kept through closes, so a reopened pane finds the model as
    // it was left.
    if (!model_) {
        library_ = std::make_unique<StudyLibrary>(studyDirectory());
        const StudyPaneSources& sources = *this;  // a private base, converted here where it is reachable
        model_ = std::make_unique<StudyPaneModel>(*library_, sources);
    }
    open_ = true;
    pane_->hidden = false;
    pane_->alpha = 1;
    // The verse goes to the model before layout, so the pane opens on the verse in focus.
    follow();
    screen_.layoutViews();
}

void StudyView::close() {
    if (!open_) return;
    open_ = false;
    if (pane_) {
        pane_->hidden = true;
        pane_->alpha = 0;
    }
    // The screen lays out again; with open_ now false, viewDidLayout leaves the table's frame as
    // the screen set it.
    screen_.layoutViews();
}

void StudyView::viewDidLayout() {
    if (!pane_ || !open_ || !screen_.content) return;
    platform::TableView& table = *screen_.content;
    const platform::Rect area = table.frame;
    // A third of the table's area, held between 300 and 460: 1200 gives 400, 600 gives 300, 1800
    // gives 460.
    const double panel = std::clamp(area.width / 3, kNarrowestPanel, kWidestPanel);
    const double column = platform::TableView::kReadableWidthInEms * screen_.currentFontSize;
    // A sheet when the width left beside the panel is narrower than the readable column at the
    // current font size; an area of 900 leaves 600 beside a 300 panel, so the pane is a sheet if
    // the column needs more.
    sheet_ = area.width - panel < column;
    if (sheet_) {
        pane_->frame = area;
    } else {
        // The panel takes the right of the table's area; the column stays as wide as before.
        pane_->frame = {area.x + area.width - panel, area.y, panel, area.height};
        table.frame.width = area.width - panel;
    }
    // Brought to the front at each layout, so as a sheet it covers the chapter.
    pane_->superview()->bringSubviewToFront(pane_);
    const double w = pane_->frame.width, h = pane_->frame.height;
    constexpr double kBar = 44, kPad = 8, kButton = 72;
    // On a pane 300 wide, the title gets 300 − 72 − 16 = 212 and the button starts at 220; the max
    // with 0 keeps widths from going negative on tiny frames.
    title_->frame = {kPad, 0, std::max(0.0, w - kButton - 2 * kPad), kBar};
    closeButton_->frame = {std::max(0.0, w - kButton - kPad), 0, kButton, kBar};
    rows_->frame = {0, kBar, w, std::max(0.0, h - kBar)};
    rows_->layoutIfNeeded();
}

// Night gives white on black, otherwise black on white; fonts are 0.8 of the reading size held
// between 13 and 20 (14 gives 13, 30 gives 20), with the title one point larger.
void StudyView::styleDidChange() {
    if (!pane_) return;
    const bool night = screen_.night;
    const platform::Color background = night ? platform::Color::black() : platform::Color::white();
    const platform::Color text = night ? platform::Color::white() : platform::Color::black();
    pane_->backgroundColor = background;
    pane_->layer.borderColor = platform::Color::gray();
    rows_->backgroundColor = background;
    rows_->backgroundViewColor = background;
    const platform::Font font{screen_.currentFontFamily, std::clamp(screen_.currentFontSize * 0.8, 13.0, 20.0)};
    title_->font = {screen_.currentFontFamily, font.size + 1};
    title_->textColor = text;
    closeButton_->titleLabel.font = font;
    closeButton_->titleColor = text;
    // Reloads only when open, since a closed pane reports no rows.
    if (open_) rows_->reloadData();
}

void StudyView::willLocate() { follow(); }
void StudyView::placeWillBeStored() { follow(); }

void StudyView::follow() {
    // Nothing happens when the pane is closed, before the model exists, or when the focused verse
    // is the one already followed, so repeated locates neither reload the rows nor scroll them
    // back to the top.
    if (!open_ || !model_) return;
    const VersePlace verse{screen_.currentBook, screen_.currentChapter, screen_.verseInFocus()};
    if (model_->followed() == verse) return;
    model_->follow(verse);
    showContent();
}

void StudyView::showContent() {
    if (!rows_ || !model_) return;
    const auto verse = model_->followed();
    // The title carries the followed verse's reference, or only the prefix when none is followed.
    title_->text = "Study \u00B7 " + (verse ? scripture::referenceTitle(verse->book, verse->chapter, verse->verse) : "");
    rows_->reloadData();
    rows_->layoutIfNeeded();
    // Scrolls to the first row only when there is one.
    if (rows_->numberOfRowsInSection(0) > 0) rows_->scrollToRowAtTop(0, false);
}

bool StudyView::keyCommand(const platform::KeyCommand& command) {
    if (command == kToggleKey) {
        toggle();
        return true;
    }
    // Escape closes only a sheet; beside the column it is left unhandled.
    if (command.is("Escape") && open_ && sheet_) {
        close();
        return true;
    }
    return false;
}

std::vector<platform::MenuCommand> StudyView::menuCommands() const { return {{kMenuTitle, kToggleKey}}; }

// Rebuilt at every call from the model's sections; the pointers hold only until the model remakes
// its sections, as choosing a row can.
std::vector<StudyView::Item> StudyView::items() const {
    std::vector<Item> out;
    if (!model_) return out;
    for (const PaneSection& section : model_->sections()) {
        out.push_back({&section, nullptr});
        for (const PaneRow& row : section.rows) out.push_back({&section, &row});
    }
    return out;
}

// A closed pane shows no rows.
int StudyView::numberOfRowsInSection(platform::TableView&, int) { return open_ ? static_cast<int>(items().size()) : 0; }

platform::TableCell& StudyView::cellForRowAt(platform::TableView& table, int row) {
    platform::TableCell& cell = table.dequeueReusableCell("cell", row);
    const auto all = items();
    // A row outside the items gives a blank cell.
    const Item* item = row >= 0 && static_cast<std::size_t>(row) < all.size() ? &all[static_cast<std::size_t>(row)] : nullptr;
    // Every property is set on each call, because a reused cell may still carry a title's bold or
    // a note's grey.
    const bool night = screen_.night;
    const platform::Color background = night ? platform::Color::black() : platform::Color::white();
    const double size = std::clamp(screen_.currentFontSize * 0.8, 13.0, 20.0);
    cell.backgroundColor = background;
    cell.backgroundViewColor = background;
    cell.selectedBackgroundViewColor = night ? platform::Color::rgba(0.15, 0.15, 0.15, 1) : platform::Color::rgba(0.85, 0.85, 0.85, 1);
    cell.layer.borderWidth = 0;
    cell.showsDetailText = false;
    cell.detailTextLabel.text.clear();
    cell.textLabel.numberOfLines = 0;
    cell.textLabel.textAlignment = platform::TextAlignment::left;
    cell.textLabel.boldRanges.clear();
    cell.textLabel.italicRanges.clear();
    cell.textLabel.font = {screen_.currentFontFamily, size};
    cell.textLabel.textColor = night ? platform::Color::white() : platform::Color::black();
    cell.name = "cell";
    if (!item) {
        cell.textLabel.text.clear();
        return cell;
    }
    if (!item->row) {
        // A section's title, in bold.
        cell.textLabel.text = item->section->title;
        cell.textLabel.boldRanges = {{0, cell.textLabel.text.size()}};
        cell.textLabel.font.size = size + 1;
        return cell;
    }
    const PaneRow& r = *item->row;
    // A named row lends its cell that name for the driver; other cells stay "cell".
    if (!r.name.empty()) cell.name = r.name;
    if (r.kind == RowKind::comment) {
        // The work and range on the first line, in bold.
        cell.textLabel.text = shortened(r.text, kLongestCommentShown);
        // Bold runs to the first newline, or over the whole text when there is none, since find's
        // npos is clamped to the size.
        cell.textLabel.boldRanges = {{0, std::min(cell.textLabel.text.find('\n'), cell.textLabel.text.size())}};
    } else {
        cell.textLabel.text = r.text;
    }
    if (r.kind == RowKind::note) cell.textLabel.textColor = platform::Color::gray();
    return cell;
}

void StudyView::didSelectRowAt(platform::TableView& table, int row) {
    const auto all = items();
    if (row < 0 || static_cast<std::size_t>(row) >= all.size() || !all[static_cast<std::size_t>(row)].row) return;
    const PaneRow chosen = *all[static_cast<std::size_t>(row)].row;  // a copy: choosing remakes the rows
    table.deselectRow(row);
    choose(chosen);
}

// Looks the row up by name in the model and chooses a copy, as a tap would.
bool StudyView::chooseRow(const std::string& name) {
    if (!open_ || !model_) return false;
    const PaneRow* row = model_->rowNamed(name);
    if (!row) return false;
    const PaneRow chosen = *row;
    choose(chosen);
    return true;
}

void StudyView::choose(const PaneRow& row) {
    // Words and links open their entry in the pane and back closes it; occurrences and topics send
    // a verse list to the content table; cross references and comments move the screen; notes and
    // entries do nothing.
    switch (row.kind) {
    case RowKind::word:
    case RowKind::link:
        model_->openEntry(row.number);
        showContent();
        return;
    case RowKind::back:
        model_->closeEntry();
        showContent();
        return;
    case RowKind::allOccurrences:
        showList(model_->occurrences(row.number), kStrongsMode);
        return;
    case RowKind::topic:
        showList(model_->topicVerses(row.topic), kTopicMode);
        return;
    case RowKind::crossReference:
    case RowKind::comment:
        // A sheet closes first so the verse can be seen.
        if (sheet_) close();
        screen_.goToPlace(row.place.book, row.place.chapter, row.place.verse);
        return;
    case RowKind::note:
    case RowKind::entry:
        return;
    }
}

void StudyView::showList(VerseListing listing, const char* mode) {
    listing_ = std::move(listing);
    // The places are split into parallel lists of books, chapters and verses; listing_ is kept for
    // attachedListBold.
    list_ = {listing_.label, listing_.titles, {}, {}, {}};
    for (const VersePlace& place : listing_.places) {
        list_.books.push_back(place.book);
        list_.chapters.push_back(place.chapter);
        list_.verses.push_back(place.verse);
    }
    // Stored so that attachedList answers only for this mode.
    listMode_ = mode;
    // Over the chapter the sheet would hide the list.
    if (sheet_) close();
    screen_.showAttachedList(mode, listing_.heading);
}

const reading::ReadingAttachment::AttachedList* StudyView::attachedList(const std::string& mode) const {
    // Null before any list has been shown, and for other modes.
    return !listMode_.empty() && mode == listMode_ ? &list_ : nullptr;
}

std::vector<std::pair<std::size_t, std::size_t>> StudyView::attachedListBold(const std::string& mode, int row) const {
    if (!model_ || mode != listMode_ || row < 0) return {};
    // The model gives the ranges to bold in the verse at `row` of the stored listing.
    return model_->carryingWords(listing_, static_cast<std::size_t>(row));
}

// The screen supplies the verse text and cross references that the model reads through
// StudyPaneSources.
std::string StudyView::verseText(VersePlace verse) const { return screen_.verseWords(verse.book, verse.chapter, verse.verse); }

std::vector<CrossReference> StudyView::crossReferences(VersePlace verse) const {
    std::vector<CrossReference> references;
    for (auto& r : screen_.crossReferenceTable().referencesOf(verse.book, verse.chapter, verse.verse))
        references.push_back({{r.book, r.chapter, r.verse}, std::move(r.title)});
    return references;
}

}  // namespace study
