#include "aloud/passage_reading.h"

#include "aloud/spoken_verse.h"

namespace aloud {

PassageReading::PassageReading(platform::SpeechSynthesizer& speech, Listener& listener)
    : speech_(speech), listener_(listener) {}

PassageReading::~PassageReading() {
    // The engine is shared by the screens that come and go: only the reading it reports to
    // silences it.
    if (speech_.observer() != this) return;
    if (state_ != State::idle) speech_.stop();
    speech_.setObserver(nullptr);
}

bool PassageReading::start(std::vector<std::string> verses, int first) {
    if (state_ != State::idle) speech_.stop();
    speech_.setObserver(this);
    verses_ = std::move(verses);
    const int from = first < 1 ? 1 : first;
    bool anyWords = false;
    for (int v = from; v <= lastVerse() && !anyWords; ++v) anyWords = !spokenText(verses_[v - 1]).empty();
    if (!anyWords) {
        verses_.clear();
        text_.clear();
        setState(State::idle);
        return false;
    }
    verse_ = from - 1;
    state_ = State::reading;
    readNext();
    listener_.readingStateChanged();
    return true;
}

void PassageReading::readNext() {
    for (int v = verse_ + 1; v <= lastVerse(); ++v) {
        std::string words = spokenText(verses_[v - 1]);
        if (words.empty()) continue;
        verse_ = v;
        text_ = std::move(words);
        word_ = -1;
        speech_.say(text_);
        listener_.verseStarted(verse_);
        return;
    }
    text_.clear();
    word_ = -1;
    setState(State::idle);
    listener_.passageEnded();
}

void PassageReading::pause() {
    if (state_ != State::reading) return;
    speech_.pause();
    setState(State::paused);
}

void PassageReading::resume() {
    if (state_ != State::paused) return;
    setState(State::reading);
    if (speech_.state() == platform::SpeechState::paused)
        speech_.resume();
    else if (speech_.state() == platform::SpeechState::ready)
        speech_.say(text_);  // the engine had not begun the verse when it was paused
}

void PassageReading::stop() {
    if (state_ == State::idle) return;
    text_.clear();
    word_ = -1;
    setState(State::idle);
    // After the state: an engine may report the interrupted stream as an error while it stops,
    // which is then no failure of the reading.
    speech_.stop();
}

void PassageReading::sayAgain() {
    if (state_ != State::reading || text_.empty()) return;
    word_ = -1;
    speech_.setObserver(this);
    speech_.say(text_);
}

void PassageReading::speechStateChanged(platform::SpeechState state) {
    // A pause asked for before the engine began the verse: it holds as soon as it begins.
    if (state == platform::SpeechState::speaking && state_ == State::paused) speech_.pause();
}

void PassageReading::speechFinished() {
    if (state_ != State::reading) return;
    readNext();
}

void PassageReading::speechFailed(const std::string& message) {
    if (state_ == State::idle) return;
    speech_.stop();
    text_.clear();
    setState(State::idle);
    listener_.readingFailed(message);
}

void PassageReading::setState(State state) {
    if (state == state_) return;
    state_ = state;
    listener_.readingStateChanged();
}

}  // namespace aloud
