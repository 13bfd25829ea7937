#pragma once
// Reading a run of verses aloud, one verse per utterance: the next verse is handed to the
// engine when the one before has been spoken to its end (engines of the desktop toolkit tell no
// word boundaries, only the end of an utterance). Verses without words are skipped. Knows
// nothing of the screen: its owner hears which verse starts, and when the run has ended.
#include <string>
#include <vector>

#include "platform/speech.h"

namespace aloud {

class PassageReading final : public platform::SpeechObserver {
public:
    enum class State { idle, reading, paused };

    class Listener {
    public:
        virtual ~Listener() = default;
        // Verse `verse` (1-based) is handed to the engine.
        virtual void verseStarted(int verse) = 0;
        // The last verse of the run has been spoken; the reading is idle again.
        virtual void passageEnded() = 0;
        // The engine failed; the reading is idle again.
        virtual void readingFailed(const std::string& message) = 0;
        // Reading, paused or idle: the controls follow.
        virtual void readingStateChanged() = 0;
    };

    PassageReading(platform::SpeechSynthesizer& speech, Listener& listener);
    ~PassageReading() override;
    PassageReading(const PassageReading&) = delete;
    PassageReading& operator=(const PassageReading&) = delete;

    // Reads `verses` (the chapter's entries, entry i is verse i + 1) from verse `first` to the
    // end. False, and nothing read, when no verse from `first` on has words.
    bool start(std::vector<std::string> verses, int first);
    void pause();
    void resume();
    // Silences the engine; no report of an end follows.
    void stop();
    // Hands the verse under way to the engine again, from its start (after a change of engine).
    void sayAgain();

    State state() const { return state_; }
    // The verse being read (1-based), and its words as said; 0 and "" when idle.
    int verse() const { return state_ == State::idle ? 0 : verse_; }
    const std::string& text() const { return text_; }
    // The word of the verse being said (0-based), where the engine tells it; -1 otherwise.
    int word() const { return word_; }
    // The last verse of the run.
    int lastVerse() const { return static_cast<int>(verses_.size()); }

    // platform::SpeechObserver
    void speechStateChanged(platform::SpeechState state) override;
    void speechFinished() override;
    void speechWordStarted(int index) override { word_ = index; }
    void speechFailed(const std::string& message) override;

private:
    // Hands the next verse with words after verse_ to the engine; the run ends when none is left.
    void readNext();
    void setState(State state);

    platform::SpeechSynthesizer& speech_;
    Listener& listener_;
    State state_ = State::idle;
    std::vector<std::string> verses_;
    int verse_ = 0;
    int word_ = -1;
    std::string text_;
};

}  // namespace aloud
