#pragma once
// Reading aloud on this computer, attached to the reading screen: the Audio item, when no
// chapter-audio service is configured, reads from the verse on screen to the chapter's end.
// The verse being read carries the current verse's border and is kept in view; a move by the
// reader stops the reading; the reader's Stop (and the chapter's end) stores the verse reached
// as the place, once. The Audio sheet (the item held, or the window's context menu) offers
// reading, the voice, the speed, the chapter's continuation and the service where there is one.
//
// State of its own, none of it in BibleViewController: the reading, the place it follows, the
// bar, the reader's speech choices (speech_choice.h) and the continuation setting, which is a
// reader's setting and so lives in the user record (readAloudContinues, docs/READ_ALOUD.md).
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "aloud/passage_reading.h"
#include "aloud/reading_bar.h"
#include "aloud/speech_choice.h"
#include "platform/database.h"
#include "reading/bible_view_controller.h"

namespace aloud {

class ReadAloud final : public reading::ReadingAttachment, public PassageReading::Listener {
public:
    explicit ReadAloud(reading::BibleViewController& screen);
    ~ReadAloud() override;

    // "Read Aloud": from the verse on screen to the chapter's end. An alert when this computer
    // cannot speak (no engine, no voice), naming the package to install.
    void readAloud();
    void pause();
    void resume();
    void togglePause();
    // The reader's Stop: the verse reached becomes the place, stored once.
    void stop();
    // One of kSpeeds, kept on this device; the bar's button steps through them.
    void setSpeed(double speed);
    // The keys: a step faster or slower, stopping at either end; the bar's button: the next
    // speed, round from the fastest to the slowest.
    void stepSpeed(int steps);
    void cycleSpeed();

    // The sheets: "Audio", and the "Voice…" and "Speed…" it leads to.
    void audioSheet();
    void voiceSheet();
    void speedSheet();

    // Carrying on into the next chapter at a chapter's end (the record's readAloudContinues).
    bool continuesToNextChapter() const { return continues_; }
    void setContinuesToNextChapter(bool continues);

    const PassageReading* reading() const { return reading_.get(); }
    bool isReading() const { return reading_ && reading_->state() != PassageReading::State::idle; }
    // The chapter being read and its passage title ("John 3:16–36"); 0 / "" when idle.
    int book() const { return book_; }
    int chapter() const { return chapter_; }
    std::string passageTitle() const;
    ReadingBar* bar() const { return bar_.get(); }

    // How long the finger rests on the touch menu's Audio item to open the sheet instead.
    static constexpr double kHoldForSheet = 0.8;
    static constexpr const char* kContinuesKey = "/readAloudContinues";

    // reading::ReadingAttachment
    void viewDidLoad() override;
    void viewDidLayout() override;
    void styleDidChange() override;
    void viewWillDisappear() override;
    void willLocate() override;
    void placeWillBeStored() override;
    std::optional<int> verseInFocus() const override;
    void menuItemUnderFinger(const std::string& itemName, bool pressBegan) override;
    bool audioChosen() override;
    bool keyCommand(const platform::KeyCommand& command) override;
    std::vector<platform::MenuCommand> menuCommands() const override;

private:
    // PassageReading::Listener
    void verseStarted(int verse) override;
    void passageEnded() override;
    void readingFailed(const std::string& message) override;
    void readingStateChanged() override;

    // Ends the reading; `storePlace`: the verse reached becomes the place (the reader's Stop,
    // the chapter's end), otherwise a move elsewhere stores its own.
    void endReading(bool storePlace);
    // The speech engine with the reader's choices, or the alert that says why there is none.
    bool prepareSpeech();
    bool readChapter(int book, int chapter, int firstVerse);
    // Border and scrolling: the rows whose looks changed, and the verse kept in view.
    void refreshRow(int verse);
    void keepInView(int verse);
    bool showsChapterBeingRead() const;
    void updateBar();
    void observeContinuation();
    void chooseEngine(const std::string& engine);
    // The sheets' actions, with the light pulse of the screen's sheets.
    std::function<void()> sheetAction(std::function<void()> then, bool withPulse);
    platform::AlertController makeSheet(const std::string& title, const std::string& message = {});
    // Adds "Cancel" and shows the sheet.
    void present(platform::AlertController sheet);

    reading::BibleViewController& screen_;
    platform::SpeechSynthesizer* speech_;  // the device's; null where it cannot speak
    std::unique_ptr<PassageReading> reading_;
    SpeechChoice choice_;
    std::unique_ptr<ReadingBar> bar_;
    int book_ = 0, chapter_ = 0, startVerse_ = 0;  // the place the screen holds while reading
    int focus_ = 0;                                // the verse being read, kept while paused
    bool storing_ = false;                         // its own storing of the place
    bool continues_ = false;
    platform::ObservationHandle continuationObservation_ = 0;
    std::string menuItem_;      // the touch menu's item under the finger, since when
    double menuItemSince_ = 0;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace aloud
