/*
 * Ties a PassageReading to the reading screen. readAloud first checks the engine through
 * prepareSpeech, then readChapter hands the chapter's verses to the reading and shows the bar. The
 * reading reports back through the Listener calls, which move the border, keep the verse in view,
 * carry on into the next chapter or end the reading. book_, chapter_, startVerse_ and focus_ are
 * the state that willLocate, placeWillBeStored and verseInFocus test, so a move elsewhere ends the
 * reading. endReading is the one way out, and the only one that may store the verse reached;
 * storing_ marks the stores made here.
 */
#include "aloud/read_aloud.h"

#include <algorithm>
#include <cmath>

#include "scripture/catalogue.h"
#include "userdata/record_paths.h"
#include "userdata/record_values.h"

namespace aloud {

namespace {

// The Audio sheet's key is matched in keyCommand before the reading test, so it works while idle
// too; Space and Escape act only while reading.
const platform::KeyCommand kAudioSheetKey{"A", platform::KeyCommand::control | platform::KeyCommand::shift};
const platform::KeyCommand kPauseKey{"Space"};
const platform::KeyCommand kStopKey{"Escape"};

// rfind from position 0 tests only for a prefix, so "en" and "en-US" both count; the match is
// case-sensitive.
bool isEnglish(const platform::SpeechVoice& voice) { return voice.language.rfind("en", 0) == 0; }

}  // namespace

// speech_ is null when the environment gives no synthesizer, and then no PassageReading is made;
// the uses of reading_ come after a check of reading_, isReading or prepareSpeech.
ReadAloud::ReadAloud(reading::BibleViewController& screen)
    : screen_(screen), speech_(screen.env().speech), choice_(screen.env().userDefaults) {
    if (speech_) reading_ = std::make_unique<PassageReading>(*speech_, *this);
}

ReadAloud::~ReadAloud() {
    // The observer is removed first because its callback writes continues_ through this.
    if (continuationObservation_ && screen_.env().database) screen_.env().database->removeObserver(continuationObservation_);
    // reset here, while bar_ still exists: left to member order, bar_ would be destroyed before
    // reading_, and the engine may still report while the reading's destructor stops it.
    reading_.reset();
}

// ---- Reading ----

bool ReadAloud::prepareSpeech() {
    // Without an engine there is no reading_, so this check also guards readChapter's use of it.
    if (!speech_) {
        screen_.alert(SpeechChoice::noEngineMessage());
        return false;
    }
    // An empty string means the engine is ready; anything else is shown as the alert and nothing
    // is read.
    const std::string problem = choice_.prepare(*speech_);
    if (!problem.empty()) {
        screen_.alert(problem);
        return false;
    }
    return true;
}

void ReadAloud::readAloud() {
    if (!prepareSpeech()) return;
    // The continuation setting is observed from the first reading on, so passageEnded sees the
    // record's value.
    observeContinuation();
    readChapter(screen_.currentBook, screen_.currentChapter, screen_.currentVerse);
}

bool ReadAloud::readChapter(int book, int chapter, int firstVerse) {
    std::vector<std::string> verses = screen_.versesOfChapter(book, chapter);
    // focus_ is cleared before start, so the row that last carried the border is remembered here
    // and redrawn afterward; with focus_ at 0, the first verseStarted treats the screen's current
    // verse as the former row.
    const int formerFocus = focus_;
    book_ = book;
    chapter_ = chapter;
    startVerse_ = firstVerse;
    focus_ = 0;
    // start fails when no verse from firstVerse on has words, e.g. firstVerse 37 in a chapter of
    // 36 verses runs no loop; the place is then cleared, both rows that may carry a border are
    // redrawn and a shown bar is hidden.
    if (!reading_->start(std::move(verses), firstVerse)) {
        book_ = chapter_ = startVerse_ = 0;
        refreshRow(formerFocus);
        refreshRow(screen_.currentVerse);
        if (bar_ && bar_->isShown()) {
            bar_->show(false);
            screen_.layoutViews();
        }
        screen_.alert("There is nothing to read aloud from " +
                      scripture::referenceTitle(book, chapter, firstVerse) + " to the end of the chapter.");
        return false;
    }
    refreshRow(formerFocus);
    // viewDidLayout places the bar only while it is shown, hence layoutViews after each change of
    // visibility.
    if (bar_ && !bar_->isShown()) {
        bar_->show(true);
        screen_.layoutViews();  // the table makes room for the bar
    }
    // Scrolled again after the layout: the bar has just made the table shorter, and the verse
    // verseStarted put in view may now lie under its bottom edge.
    keepInView(focus_);
    updateBar();
    return true;
}

void ReadAloud::pause() {
    if (reading_) reading_->pause();
}

void ReadAloud::resume() {
    if (reading_) reading_->resume();
}

void ReadAloud::togglePause() {
    if (!isReading()) return;
    if (reading_->state() == PassageReading::State::paused)
        resume();
    else
        pause();
}

void ReadAloud::stop() {
    if (isReading()) endReading(true);
}

void ReadAloud::endReading(bool storePlace) {
    // reading_->stop reports readingStateChanged while the old place is still set, hence the final
    // updateBar once it is cleared.
    if (reading_) reading_->stop();
    // Both are taken before the place is cleared, because showsChapterBeingRead depends on book_.
    const int reached = focus_;
    const bool shown = showsChapterBeingRead();
    focus_ = 0;
    book_ = chapter_ = startVerse_ = 0;
    if (bar_ && bar_->isShown()) {
        bar_->show(false);
        screen_.layoutViews();
    }
    // reached is 0 when no verse had started yet, and then nothing is stored.
    if (storePlace && shown && reached > 0) {
        // The one write of the reading: the verse reached, with its history entry.
        screen_.currentVerse = reached;
        // storing_ marks this store as the reading's own, so placeWillBeStored does not treat it
        // as a move elsewhere.
        storing_ = true;
        screen_.storeLocation();
        storing_ = false;
        screen_.showPlaceInHeaderLabels();
    }
    if (shown) {
        // The row that had the border and the row of the place both redraw, so the border goes
        // back to the current verse.
        refreshRow(reached);
        refreshRow(screen_.currentVerse);
    }
    updateBar();
}

void ReadAloud::verseStarted(int verse) {
    // Before the first verse the border sits on the screen's current verse, so that row is the
    // former one.
    const int former = focus_ ? focus_ : screen_.currentVerse;
    focus_ = verse;
    // When the screen shows another chapter, only focus_ and the bar follow; rows and scrolling
    // are left alone.
    if (showsChapterBeingRead()) {
        refreshRow(former);
        refreshRow(verse);
        keepInView(verse);
    }
    updateBar();
}

void ReadAloud::passageEnded() {
    // The final chapter of the final book: nothing follows to continue into.
    const bool last = book_ == scripture::kBookCount && chapter_ == scripture::chapterCount(book_);
    // Ends and stores the verse reached unless continuation is on, a chapter follows and the
    // screen still shows the chapter that was read.
    if (!continues_ || last || !showsChapterBeingRead()) {
        endReading(true);
        return;
    }
    // On into the next chapter, as the next-chapter button goes: the chapter is shown and its
    // first verse stored (with its history entry), so that the record and this screen agree.
    int book = book_, chapter = chapter_ + 1;
    // Past a book's last chapter, on to chapter 1 of the next: a book of 50 chapters read to
    // chapter 50 gives 51 > 50, so book + 1, chapter 1.
    if (chapter > scripture::chapterCount(book)) {
        ++book;
        chapter = 1;
    }
    book_ = book;
    chapter_ = chapter;
    startVerse_ = 1;
    focus_ = 0;
    screen_.selectedVerses.clear();
    screen_.currentBook = book;
    screen_.currentChapter = chapter;
    screen_.currentVerse = 1;
    screen_.locate(false);
    storing_ = true;
    screen_.storeLocation();
    storing_ = false;
    // If the new chapter has no words, readChapter has already cleared the place and alerted;
    // endReading(false) stores nothing, since the chapter's first verse was just stored.
    if (!readChapter(book, chapter, 1)) endReading(false);
}

void ReadAloud::readingFailed(const std::string& message) {
    // As with the reader's Stop, the verse reached is kept as the place before the engine's
    // message is shown.
    endReading(true);
    screen_.alert(message);
}

void ReadAloud::readingStateChanged() { updateBar(); }

// ---- The screen's moments ----

void ReadAloud::viewDidLoad() {
    platform::View& root = *screen_.view();
    // Made here rather than in the constructor because it needs the loaded root view; until then
    // bar_ is null, and the bar's users check it.
    bar_ = std::make_unique<ReadingBar>(root);
    // The overlays (picker, menu, fullscreen view) stay above the bar.
    for (platform::View* overlay : {screen_.displayBackground, screen_.menuBackground, screen_.fullscreenBackground})
        if (overlay) root.bringSubviewToFront(overlay);
    bar_->pauseButton->action = [this] { togglePause(); };
    bar_->stopButton->action = [this] { stop(); };
    bar_->speedButton->action = [this] { cycleSpeed(); };
    bar_->show(false);
    styleDidChange();
}

void ReadAloud::viewDidLayout() {
    if (!bar_ || !screen_.content || !bar_->isShown()) return;
    // The bar takes the bottom of the table's column, just above the bottom bar; the table
    // ends above it, so no verse is ever under the bar.
    platform::TableView& table = *screen_.content;
    const platform::Rect column = table.frame;
    const double room = ReadingBar::kHeight + ReadingBar::kGap;
    // The clamps keep a column shorter than the bar from giving a negative offset or a bar taller
    // than the column; e.g. height 600 with kHeight 44 and kGap 8 puts the bar at y + 556 and
    // leaves the table 548 high.
    bar_->layout({column.x, column.y + std::max(0.0, column.height - ReadingBar::kHeight), column.width,
                  std::min(column.height, ReadingBar::kHeight)});
    table.frame.height = std::max(0.0, column.height - room);
}

void ReadAloud::styleDidChange() {
    if (bar_) bar_->style(screen_.night, screen_.currentFontFamily, screen_.currentFontSize);
}

// Leaving the screen acts as the reader's Stop, so the verse reached is stored.
void ReadAloud::viewWillDisappear() { stop(); }

// E.g. reading chapter 3 from verse 16: locating chapter 3 at verse 16 again keeps reading, while
// verse 20 or chapter 4 ends it. startVerse_ is compared, not the verse being read.
void ReadAloud::willLocate() {
    if (!isReading()) return;
    // Showing the place the reading holds again (new highlights, a font) keeps reading; a
    // place elsewhere (a move here, or from another device) ends it, and stores nothing: the
    // move stores its own place.
    if (screen_.currentBook != book_ || screen_.currentChapter != chapter_ || screen_.currentVerse != startVerse_)
        endReading(false);
}

void ReadAloud::placeWillBeStored() {
    // Any store of the place made elsewhere during a reading ends it without storing again.
    if (isReading() && !storing_) endReading(false);
}

std::optional<int> ReadAloud::verseInFocus() const {
    // None when idle, before the first verse starts, or when the screen shows another chapter; a
    // pause keeps focus_, so the border stays.
    if (!isReading() || focus_ < 1 || !showsChapterBeingRead()) return std::nullopt;
    return focus_;
}

void ReadAloud::menuItemUnderFinger(const std::string& itemName, bool pressBegan) {
    // The timer restarts on a new press or a different item, so a finger that slides onto Audio is
    // timed from when it arrives.
    if (pressBegan || itemName != menuItem_) {
        menuItem_ = itemName;
        menuItemSince_ = screen_.env().clock.now();
    }
}

bool ReadAloud::audioChosen() {
    // Cleared either way, so the next choice needs a fresh press to be timed as a hold.
    const bool held = menuItem_ == "menuAudio" && screen_.env().clock.now() - menuItemSince_ >= kHoldForSheet;
    menuItem_.clear();
    if (held) {
        audioSheet();
        return true;
    }
    if (!screen_.env().linkBaseAddresses.audio.empty()) return false;  // the configured service
    readAloud();
    return true;
}

bool ReadAloud::keyCommand(const platform::KeyCommand& command) {
    if (command == kAudioSheetKey) {
        audioSheet();
        return true;
    }
    if (!isReading()) return false;
    if (command == kPauseKey) {
        togglePause();
        return true;
    }
    // "+", "=" and "-" are matched by key alone, whatever the modifiers, and step the speed
    // without wrapping.
    if (command.key == "+" || command.key == "=") {
        stepSpeed(1);
        return true;
    }
    if (command.key == "-") {
        stepSpeed(-1);
        return true;
    }
    // Escape closes what is open over the chapter first (a field, a list, the fullscreen view).
    if (command == kStopKey && screen_.contentMode == "Verses" && !screen_.fullscreenIsActive && !screen_.searchIsOpen() &&
        !screen_.referenceJump().isOpen()) {
        stop();
        return true;
    }
    return false;
}

std::vector<platform::MenuCommand> ReadAloud::menuCommands() const {
    std::vector<platform::MenuCommand> commands{{"Audio…", kAudioSheetKey}};
    if (isReading()) {
        const bool paused = reading_->state() == PassageReading::State::paused;
        // The title follows the reading's state, as the bar's Pause button does.
        commands.push_back({paused ? "Resume Reading" : "Pause Reading", kPauseKey});
        commands.push_back({"Stop Reading", kStopKey});
    }
    return commands;
}

// ---- Border, scrolling, bar ----

bool ReadAloud::showsChapterBeingRead() const {
    // book_ is 0 when there is no reading place, so then no chapter is being read.
    return book_ != 0 && screen_.currentBook == book_ && screen_.currentChapter == chapter_;
}

void ReadAloud::refreshRow(int verse) {
    // Verse 1 is row 0; verse 0 (no focus) and other content modes, whose rows are not verses, are
    // ignored.
    if (verse >= 1 && screen_.content && screen_.contentMode == "Verses") screen_.content->reconfigureRow(verse - 1);
}

void ReadAloud::keepInView(int verse) {
    platform::TableView* table = screen_.content;
    if (verse < 1 || !table || screen_.contentMode != "Verses" || !showsChapterBeingRead()) return;
    // rectForRow is never asked for a row the table does not have.
    if (verse > table->numberOfRowsInSection(0)) return;
    // Layout first, so the row's rect and the frame are current after viewDidLayout may have
    // shortened the table.
    table->layoutIfNeeded();
    const platform::Rect row = table->rectForRow(verse - 1);
    const double top = table->contentOffset().y, bottom = top + table->frame.height;
    // Only when the verse is not wholly in view: a verse the reader can see stays where it is.
    if (row.y < top || row.maxY() > bottom) table->scrollToRowAtTop(verse - 1, false);
}

std::string ReadAloud::passageTitle() const {
    if (!reading_ || book_ == 0) return {};
    // From the start verse to the chapter's last entry, not the verse being read: "John 3:16–36"
    // for a start at 16 in a chapter of 36.
    return scripture::chapterTitle(book_, chapter_) + ":" + std::to_string(startVerse_) + "–" +
           std::to_string(reading_->lastVerse());
}

void ReadAloud::updateBar() {
    if (!bar_) return;
    const bool paused = reading_ && reading_->state() == PassageReading::State::paused;
    // The verse title stays empty until the first verse starts.
    bar_->update(passageTitle(), focus_ ? scripture::referenceTitle(book_, chapter_, focus_) : "", paused,
                 choice_.speed());
}

// ---- Speed and voice ----

void ReadAloud::setSpeed(double speed) {
    choice_.saveSpeed(speed);
    // Read back from choice_ after saving, so the engine and the bar get whatever choice_ keeps.
    if (speech_) speech_->setSpeed(choice_.speed());
    updateBar();
}

namespace {
int speedIndex(double speed) {
    for (std::size_t i = 0; i < kSpeeds.size(); ++i)
        if (std::fabs(kSpeeds[i] - speed) < 1e-9) return static_cast<int>(i);
    return 1;
}
}  // namespace

void ReadAloud::stepSpeed(int steps) {
    const int last = static_cast<int>(kSpeeds.size()) - 1;
    // Clamped: from the last index +1 stays there, and from 0 −1 stays at 0.
    setSpeed(kSpeeds[static_cast<std::size_t>(std::clamp(speedIndex(choice_.speed()) + steps, 0, last))]);
}

void ReadAloud::cycleSpeed() {
    // Wraps with the modulo: from the last index, +1 gives 0. An unmatched speed counts as index 1
    // and so moves to index 2, modulo the count.
    setSpeed(kSpeeds[static_cast<std::size_t>(speedIndex(choice_.speed()) + 1) % kSpeeds.size()]);
}

void ReadAloud::setContinuesToNextChapter(bool continues) {
    // continues_ changes at once; the record is written only with a user id and a valid reference,
    // so otherwise the setting lasts only while this object does.
    continues_ = continues;
    if (!screen_.uid.empty() && screen_.ref.isValid())
        screen_.ref.child(userdata::recordPath(screen_.uid, kContinuesKey)).setValue(continues);
}

void ReadAloud::observeContinuation() {
    // Set up once, guarded by the handle, and only with a user; a value flagValue cannot read
    // counts as false.
    if (continuationObservation_ || screen_.uid.empty() || !screen_.ref.isValid()) return;
    continuationObservation_ = screen_.ref.child(userdata::recordPath(screen_.uid, kContinuesKey))
                                   .observe([this](const platform::Value& value) {
                                       continues_ = userdata::flagValue(value).value_or(false);
                                   });
}

void ReadAloud::chooseEngine(const std::string& engine) {
    if (!speech_) return;
    // When the engine does not start, the saved engine and voice stay as they were.
    if (!speech_->setEngine(engine)) {
        screen_.alert("The speech engine \"" + engine + "\" did not start. Its speech service may not be running.");
        return;
    }
    choice_.saveEngine(engine);
    choice_.saveVoice("");  // the new engine's default voice
    // The verse under way starts again in the new engine's voice.
    if (prepareSpeech() && reading_->state() == PassageReading::State::reading) reading_->sayAgain();
    // voiceSheet runs prepareSpeech again before it lists the new engine's voices.
    voiceSheet();
}

// ---- Sheets ----

std::function<void()> ReadAloud::sheetAction(std::function<void()> then, bool withPulse) {
    // A sheet may still be up when the screen has gone: its actions then do nothing.
    return [this, then = std::move(then), withPulse, alive = std::weak_ptr<int>(alive_)] {
        // Only this object holds alive_, so once it is destroyed the weak copy has expired and
        // this is never touched.
        if (alive.expired()) return;
        if (withPulse) screen_.lightFeedback();
        if (then) then();
    };
}

platform::AlertController ReadAloud::makeSheet(const std::string& title, const std::string& message) {
    // Called first, so screenWidth and screenHeight are current for the anchor below.
    screen_.setScreenSize();
    platform::AlertController sheet;
    sheet.title = title;
    sheet.message = message;
    sheet.style = platform::AlertStyle::actionSheet;
    // Anchored as the screen's other sheets are.
    sheet.popoverSourceRect = {screen_.screenWidth / 2, -screen_.screenHeight / 3, screen_.screenWidth,
                               screen_.screenHeight};
    sheet.animated = false;
    return sheet;
}

void ReadAloud::present(platform::AlertController sheet) {
    // Every sheet gets its Cancel here, with the pulse and no action.
    sheet.actions.push_back({"Cancel", platform::AlertActionStyle::cancel, sheetAction({}, true)});
    screen_.presentAlert(std::move(sheet), false);
}

void ReadAloud::audioSheet() {
    // Observed first, so continues_ follows the record from now on; the toggle's title uses its
    // value when the sheet is built.
    observeContinuation();
    platform::AlertController sheet = makeSheet("Audio");
    auto add = [&](std::string title, std::function<void()> then) {
        sheet.actions.push_back({std::move(title), platform::AlertActionStyle::defaultStyle, sheetAction(std::move(then), true)});
    };
    add("Read Aloud", [this] { readAloud(); });
    add("Voice…", [this] { voiceSheet(); });
    add("Speed…", [this] { speedSheet(); });
    // The title names the change the toggle makes, not the current setting.
    add(continues_ ? "Stop at the chapter's end" : "Continue to the next chapter",
        [this] { setContinuesToNextChapter(!continues_); });
    // Offered only when a service address is configured.
    if (!screen_.env().linkBaseAddresses.audio.empty()) add("Open Audio Service", [this] { screen_.openAudioService(); });
    present(std::move(sheet));
}

void ReadAloud::voiceSheet() {
    if (!prepareSpeech()) return;
    const std::vector<platform::SpeechVoice> voices = speech_->voices();
    // The text is English: the engine's English voices, where it has any.
    std::vector<platform::SpeechVoice> offered;
    std::copy_if(voices.begin(), voices.end(), std::back_inserter(offered), isEnglish);
    // An engine with no English voice offers all of its voices.
    if (offered.empty()) offered = voices;
    platform::AlertController sheet = makeSheet("Voice", "Engine: " + speech_->engine());
    for (const platform::SpeechVoice& voice : offered) {
        const bool current = voice.name == speech_->voice();
        sheet.actions.push_back({current ? voice.name + " ✓" : voice.name, platform::AlertActionStyle::defaultStyle,
                                 sheetAction([this, name = voice.name] {
                                     // The voice is saved only when the engine accepts it.
                                     if (speech_->setVoice(name)) choice_.saveVoice(name);
                                 }, true)});
    }
    // The other engines follow the voices; choosing one goes through chooseEngine, which opens
    // this sheet again.
    for (const std::string& engine : speech_->engines()) {
        if (engine == speech_->engine()) continue;
        sheet.actions.push_back({"Engine: " + engine + "…", platform::AlertActionStyle::defaultStyle,
                                 sheetAction([this, engine] { chooseEngine(engine); }, true)});
    }
    present(std::move(sheet));
}

void ReadAloud::speedSheet() {
    platform::AlertController sheet = makeSheet("Speed");
    const double now = choice_.speed();
    for (double speed : kSpeeds) {
        // The same 1e-9 tolerance as speedIndex marks the current speed.
        const bool current = std::fabs(speed - now) < 1e-9;
        sheet.actions.push_back({current ? speedTitle(speed) + " ✓" : speedTitle(speed),
                                 platform::AlertActionStyle::defaultStyle,
                                 sheetAction([this, speed] { setSpeed(speed); }, true)});
    }
    present(std::move(sheet));
}

}  // namespace aloud
