// What the reading screen does once its views have loaded, each time it appears, and when it
// goes away.
#include "platform/gestures.h"
#include "reading/bible_view_controller.h"
#include "scripture/bible_text.h"
#include "scripture/text_preload.h"
#include "userdata/record_paths.h"

namespace reading {

namespace {

// The device's flag that names the screen to open: true opens this one.
constexpr const char* kReadingScreenFlag = "BibleViewController";
constexpr double kDismissalWithoutUser = 1.25;  // seconds
// Well after the first frame, and before a long press (half a second) can open the list.
constexpr double kCrossReferencesReadAfter = 0.2;  // seconds

std::string signedInUid(const platform::Environment& env) {
    if (!env.auth) return {};
    auto user = env.auth->currentUser();
    return user ? user->uid : std::string{};
}

}  // namespace

void BibleViewController::viewDidLoad() {
    Screen::viewDidLoad();
    uid = signedInUid(env());
    setScreenSize();

    menuProfileImage->imageName = "person";
    menuSettingsImage->imageName = "cog";
    menuVersionsImage->imageName = "versions";
    menuHistoryImage->imageName = "clock";
    menuViewHighlightsImage->imageName = "lines";
    menuReferencesImage->imageName = "reference";
    menuAudioImage->imageName = "play";
    menuHighlightImage->imageName = "highlighter";
    menuCopyImage->imageName = "copy";
    randomImage->imageName = "random";
    leftImage->imageName = "left";
    rightImage->imageName = "right";

    loadBibleText();
    loadCrossReferences();

    // Only a signed-in reader has a record to mirror. Without one, nothing is written or
    // observed and the screen goes away a moment after it has come up.
    if (uid.empty()) {
        env().mainQueue.asyncAfter(kDismissalWithoutUser, whileAlive([this] { dismiss(false); }));
    } else if (ref.isValid()) {
        ref.child(userdata::recordPath(uid, userdata::kCurrentPage)).setValue("bible");
        observeRecord();
    }

    setStyle();

    content->dataSource = this;
    content->delegate = this;
    content->separatorLinesVisible = false;
    content->allowsMultipleSelection = true;
    content->allowsMultipleSelectionDuringEditing = true;

    content->addGestureRecognizer(std::make_unique<platform::LongPressGestureRecognizer>(
        [this](platform::GestureRecognizer& g) { contentTouched(g); }));

    auto addButtonRecognizers = [this](platform::Button& button, void (BibleViewController::*tap)(),
                                       void (BibleViewController::*hold)(const platform::GestureRecognizer&)) {
        auto tapRecognizer = std::make_unique<platform::TapGestureRecognizer>(
            [this, tap](platform::GestureRecognizer&) { (this->*tap)(); });
        tapRecognizer->numberOfTapsRequired = 1;
        button.addGestureRecognizer(std::move(tapRecognizer));
        button.addGestureRecognizer(std::make_unique<platform::LongPressGestureRecognizer>(
            [this, hold](platform::GestureRecognizer& g) { (this->*hold)(g); }));
    };
    addButtonRecognizers(*previousButton, &BibleViewController::previousButtonTap,
                         &BibleViewController::previousButtonLong);
    addButtonRecognizers(*nextButton, &BibleViewController::nextButtonTap, &BibleViewController::nextButtonLong);

    nightMode->action = [this] { nightModeAction(nightMode); };
    random->action = [this] { randomAction(random); };
    left->action = [this] { previousChapter(left); };
    right->action = [this] { nextChapter(right); };

    bottomLabel->userInteractionEnabled = true;

    view()->addGestureRecognizer(std::make_unique<platform::ScreenEdgePanGestureRecognizer>(
        platform::ScreenEdge::left, [this](platform::GestureRecognizer& g) { leftScreenEdgeSwiped(g); }));
    view()->addGestureRecognizer(std::make_unique<platform::ScreenEdgePanGestureRecognizer>(
        platform::ScreenEdge::right, [this](platform::GestureRecognizer& g) { rightScreenEdgeSwiped(g); }));

    if (!online) locate(false);
}

void BibleViewController::viewWillAppear(bool animated) {
    Screen::viewWillAppear(animated);
    uid = signedInUid(env());
}

void BibleViewController::viewWillDisappear(bool animated) {
    Screen::viewWillDisappear(animated);
    for (const auto& a : attachments_) a->viewWillDisappear();
    env().userDefaults.setBool(kReadingScreenFlag, false);
    currentPage = "profile";
    if (canWriteRecord()) ref.child(userdata::recordPath(uid, userdata::kCurrentPage)).setValue("profile");
    if (delegate) delegate->presentViewControllerWithIdentifier("ProfileViewController");
    becomeFirstResponder();
}

void BibleViewController::loadBibleText() {
    auto path = env().resources.pathForResource("web", "xml");
    if (!path) {
        alert("The scripture text is missing from the application's resources.");
        return;
    }
    // A screen that holds no text yet takes the text the program started reading ahead, or
    // reads it now (from the build's compact form when it can).
    const bool fresh = versesInBible.empty() && element.empty() && parsedBook == "0." && parsedChapter == "0.";
    if (fresh) {
        auto text = scripture::takePreloadedBibleText(*path);
        if (!text) text = scripture::readBibleText(*path);
        versesInBible = std::move(text->versesInBible);
        element = std::move(text->element);
        parsedBook = std::move(text->parsedBook);
        parsedChapter = std::move(text->parsedChapter);
    } else {
        // Otherwise the parse goes on from the state it left and appends; the list is never
        // cleared.
        scripture::BibleTextParser parser;
        parser.element = element;
        parser.parsedBook = parsedBook;
        parser.parsedChapter = parsedChapter;
        scripture::loadBibleText(*path, parser);
        versesInBible.append(std::move(parser.versesInBible));
        element = std::move(parser.element);
        parsedBook = std::move(parser.parsedBook);
        parsedChapter = std::move(parser.parsedChapter);
    }
    chapterIndex_.extend(versesInBible);
}

void BibleViewController::loadCrossReferences() {
    // After the first frame: reading the large file beside the start-up work would slow it.
    env().mainQueue.asyncAfter(kCrossReferencesReadAfter, whileAlive([this] { startReadingCrossReferences(); }));
}

void BibleViewController::startReadingCrossReferences() {
    if (crossReferencesStarted_) return;
    crossReferencesStarted_ = true;
    auto path = env().resources.pathForResource("ref", "csv");
    if (!path) return;
    // The worker touches only the file and the queue; the screen takes the table on the main
    // thread, and only while it still exists.
    auto handOver = whileAlive([this] { takeCrossReferences(); });
    crossReferencesReading_ =
        std::async(std::launch::async, [file = *path, &queue = env().mainQueue, handOver]() mutable {
            scripture::CrossReferenceTable table = scripture::loadCrossReferences(file).table;
            queue.asyncFromAnyThread(std::move(handOver));
            return table;
        }).share();
}

void BibleViewController::takeCrossReferences() {
    if (!crossReferencesReading_.valid()) return;
    crossReferences = crossReferencesReading_.get();
    crossReferencesReading_ = {};
}

const scripture::CrossReferenceTable& BibleViewController::crossReferenceTable() {
    startReadingCrossReferences();
    takeCrossReferences();
    return crossReferences;
}

}  // namespace reading

