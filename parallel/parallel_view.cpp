/*
 * Adds a chosen second translation to the reading screen. The choice is observed in, and written
 * to, the user record. Texts and search indexes are loaded at first use and cached by resource
 * name, and the current chapter's stripped verses are prepared once for cells, copying and
 * fullscreen. Callbacks hold weak copies of alive_ and do nothing once this object is gone. The
 * caches are mutable, so const getters can fill them.
 */
#include "parallel/parallel_view.h"

#include <algorithm>
#include <iostream>

#include "parallel/supplied_words.h"
#include "platform/alert.h"
#include "platform/table_view.h"
#include "userdata/record_paths.h"

namespace parallel {

namespace {
const platform::KeyCommand kSheetKey{"T", platform::KeyCommand::control | platform::KeyCommand::shift};
// A step smaller than the reading text, in a colour that stays second to it by day and night.
constexpr double kSizeStep = 2;
// The parallel size is the reading size less 2, but never below 12: a size of 13 gives 12, and 20
// gives 18.
constexpr double kSmallestSize = 12;
const platform::Color kDayColor = platform::Color::rgba(0.36, 0.36, 0.40, 1);
const platform::Color kNightColor = platform::Color::rgba(0.68, 0.68, 0.72, 1);
}  // namespace

ParallelView::ParallelView(reading::BibleViewController& screen) : screen_(screen) {}

ParallelView::~ParallelView() {
    // The observer is removed only if one was registered and the database is still there.
    if (observation_ && screen_.env().database) screen_.env().database->removeObserver(observation_);
}

void ParallelView::willLocate() { observeChoice(); }

void ParallelView::observeChoice() {
    // Observation starts at most once. Without a user id or a valid reference it is skipped and
    // tried again at the next willLocate.
    if (observation_ || screen_.uid.empty() || !screen_.ref.isValid()) return;
    observation_ = screen_.ref.child(userdata::recordPath(screen_.uid, kRecordKey))
                       .observe([this, alive = std::weak_ptr<int>(alive_)](const platform::Value& value) {
                           if (!alive.expired()) choiceChanged(value);
                       });
}

void ParallelView::choiceChanged(const platform::Value& value) {
    // A value no translation has reads as none; it is not written back, so it stays in the
    // record until the reader chooses.
    const Translation* named = translationNamed(value);
    // The same choice, including none twice, causes no redraw.
    if (named == chosen_) return;
    chosen_ = named;
    showAgain();
}

void ParallelView::choose(const Translation* translation) {
    chosen_ = translation;
    // The choice is shown even without a user record; it is stored only when there is one, and
    // choosing none removes the stored value.
    if (!screen_.uid.empty() && screen_.ref.isValid()) {
        platform::DatabaseReference node = screen_.ref.child(userdata::recordPath(screen_.uid, kRecordKey));
        if (translation)
            node.setValue(std::string(translation->recordValue));
        else
            node.removeValue();
    }
    showAgain();
}

void ParallelView::showAgain() {
    if (!screen_.isViewLoaded()) return;
    // Rows are reloaded only in "Verses" mode; the fullscreen view is rebuilt whenever it is
    // active.
    if (screen_.contentMode == "Verses") screen_.locate(false);
    if (screen_.fullscreenIsActive) screen_.setFullscreen();
}

const ParallelText* ParallelView::textOf(const Translation& translation) const {
    // A cached null also counts as found, so an unreadable text is read and reported only once.
    auto found = texts_.find(translation.resourceName);
    if (found != texts_.end()) return found->second.get();
    std::string problem;
    std::unique_ptr<ParallelText> text;
    const std::string name(translation.resourceName);
    if (auto path = screen_.env().resources.pathForResource(name, "xml"))
        text = ParallelText::open(*path, problem);
    else
        problem = name + ".xml is missing from the application's resources";
    if (!text) std::cerr << "lectio: the parallel text " << translation.title << " is not shown: " << problem << "\n";
    // A failed read is cached as null.
    return texts_.emplace(translation.resourceName, std::move(text)).first->second.get();
}

// A chosen translation whose text could not be read counts as none.
const Translation* ParallelView::shown() const { return chosen_ && textOf(*chosen_) ? chosen_ : nullptr; }

const ShownVerse* ParallelView::shownVerse(int verse) const {
    const Translation* translation = shown();
    return translation ? shownVerse(*translation, verse) : nullptr;
}

const ShownVerse* ParallelView::shownVerse(const Translation& shownTranslation, int verse) const {
    const Translation* translation = &shownTranslation;
    // The prepared chapter is rebuilt only when the translation, book or chapter differs from what
    // it holds.
    if (chapter_.translation != translation || chapter_.book != screen_.currentBook ||
        chapter_.chapter != screen_.currentChapter) {
        chapter_ = {translation, screen_.currentBook, screen_.currentChapter, {}};
        for (const std::string& words : textOf(*translation)->chapter(screen_.currentBook, screen_.currentChapter))
            chapter_.verses.push_back(withoutSuppliedMarks(words));
    }
    // Verse 0 and verses past the chapter's entries give null.
    if (verse < 1 || static_cast<std::size_t>(verse) > chapter_.verses.size()) return nullptr;
    return &chapter_.verses[static_cast<std::size_t>(verse) - 1];
}

std::string ParallelView::parallelVerse(int verse) const {
    const ShownVerse* shown = shownVerse(verse);
    return shown ? shown->text : std::string{};
}

void ParallelView::parallelTextSheet() {
    platform::AlertController sheet;
    sheet.title = kSheetTitle;
    sheet.style = platform::AlertStyle::actionSheet;
    // The screen size is refreshed first, because the popover rectangle is derived from it.
    screen_.setScreenSize();
    sheet.popoverSourceRect = {screen_.screenWidth / 2, -screen_.screenHeight / 3, screen_.screenWidth,
                               screen_.screenHeight};
    sheet.animated = false;
    auto add = [&](std::string title, const Translation* translation) {
        sheet.actions.push_back({std::move(title), platform::AlertActionStyle::defaultStyle,
                                 [this, alive = std::weak_ptr<int>(alive_), translation] {
                                     if (alive.expired()) return;
                                     screen_.lightFeedback();
                                     choose(translation);
                                 }});
    };
    // "None" chooses null, which clears the choice and the stored value.
    add("None", nullptr);
    for (const Translation& t : translations()) add(std::string(t.title), &t);
    sheet.actions.push_back({"Cancel", platform::AlertActionStyle::cancel, [this, alive = std::weak_ptr<int>(alive_)] {
                                 if (!alive.expired()) screen_.lightFeedback();
                             }});
    screen_.presentAlert(std::move(sheet), false);
}

bool ParallelView::keyCommand(const platform::KeyCommand& command) {
    if (command != kSheetKey) return false;
    parallelTextSheet();
    return true;
}

std::vector<platform::MenuCommand> ParallelView::menuCommands() const { return {{kSheetTitle, kSheetKey}}; }

void ParallelView::verseCellWillShow(platform::TableCell& cell, int verse) {
    const Translation* translation = shown();
    if (!translation) return;
    const ShownVerse* text = shownVerse(*translation, verse);
    platform::Label& detail = cell.detailTextLabel;
    // The detail label is shown even for a missing verse, and its text is cleared so a reused cell
    // does not keep another row's words.
    cell.showsDetailText = true;
    // Assigned in place: a reused cell keeps its strings' room, so showing a chapter again
    // copies the words without allocating (every row is configured at each showing).
    if (text) {
        detail.text.assign(text->text);
        detail.italicRanges = text->supplied;
    } else {
        detail.text.clear();
    }
    detail.font.name.assign(screen_.currentFontFamily);
    detail.font.size = std::max(kSmallestSize, screen_.currentFontSize - kSizeStep);
    detail.textColor = screen_.night ? kNightColor : kDayColor;
    detail.numberOfLines = 0;
    detail.textAlignment = platform::TextAlignment::left;
}

std::string ParallelView::placeLabelSuffix() const {
    const Translation* translation = shown();
    // The suffix is a middle dot and the abbreviation.
    return translation ? " \u00B7 " + std::string(translation->abbreviation) : std::string{};
}

std::string ParallelView::passageToCopy(const std::string& passage, const std::vector<int>& verses) const {
    const Translation* translation = shown();
    if (!translation || verses.empty()) return passage;
    // Each text under the heading with its abbreviation, the reading text first, in the same shape.
    const std::size_t headingEnd = std::min(passage.find('\n'), passage.size());
    const std::string heading = passage.substr(0, headingEnd);
    std::string copied = heading + " " + std::string(kReadingTextAbbreviation) + passage.substr(headingEnd);
    copied += "\n\n" + heading + " " + std::string(translation->abbreviation);
    for (int verse : verses) {
        const std::string words = parallelVerse(verse);
        copied += "\n";
        // Verses are numbered only when several are copied; an empty parallel verse gets "5."
        // without a trailing space.
        if (verses.size() > 1) copied += std::to_string(verse) + (words.empty() ? "." : ". ");
        copied += words;
    }
    return copied;
}

std::string ParallelView::fullscreenText(const std::string& text) const {
    const Translation* translation = shown();
    if (!translation) return text;
    // Each verse's line, then the parallel verse's (when the text has it) beneath.
    std::string both;
    int verse = 0;
    std::size_t at = 0;
    // The nth line of text is paired with parallel verse n. "a\nb" becomes "a", "KJV: v1", "b",
    // "KJV: v2". A trailing newline adds one more empty line, paired with the next verse.
    while (at <= text.size() && !text.empty()) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        if (!both.empty()) both += '\n';
        both += text.substr(at, end - at);
        const std::string second = parallelVerse(++verse);
        if (!second.empty()) both += "\n" + std::string(translation->abbreviation) + ": " + second;
        at = end + 1;
    }
    return both;
}

std::vector<ParallelView::FoundVerse> ParallelView::moreVersesFound(const std::string& query) {
    const Translation* translation = shown();
    if (!translation) return {};
    // Each translation's index is opened once. A failed open is kept too, so its error line prints
    // only once.
    auto index = indexes_.find(translation->resourceName);
    if (index == indexes_.end()) {
        auto path = screen_.env().resources.pathForResource("verses-" + std::string(translation->resourceName), "sqlite");
        index = indexes_.emplace(translation->resourceName, scripture::VerseSearch(path.value_or(""))).first;
        if (!index->second.isOpen())
            std::cerr << "lectio: the search index of the " << translation->title << " is missing or damaged\n";
    }
    const scripture::SearchResult result = index->second.search(query);
    std::vector<FoundVerse> found;
    // shown() already confirmed that the text can be read, so this pointer is not null.
    const ParallelText& text = *textOf(*translation);
    for (const scripture::VerseHit& hit : result.hits) {
        std::string words = withoutSuppliedMarks(text.verse(hit.book, hit.chapter, hit.verse)).text;
        // Hits on verses the text lacks are dropped, and found words lose their supplied marks.
        if (!words.empty()) found.push_back({hit.book, hit.chapter, hit.verse, std::move(words)});
    }
    return found;
}

}  // namespace parallel
