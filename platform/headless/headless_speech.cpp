/*
 * Simulates a speech engine on the main queue and its clock. say() counts the words of the text
 * and schedules a first step; each step starts one more word and schedules the next one
 * secondsPerWord later, and the step after the last word sets the state back to ready and tells
 * the observer. Steps cannot be unscheduled, so say, pause, resume, stop and the final step each
 * raise generation_, and a queued step whose generation no longer matches does nothing. pause
 * keeps the time left until the pending step, and resume schedules it again after that time.
 */
#include "platform/headless/headless_speech.h"

#include <algorithm>
#include <sstream>

namespace platform::headless {

std::vector<std::string> HeadlessSpeech::engines() const {
    std::vector<std::string> names;
    for (const Engine& e : offered) names.push_back(e.name);
    return names;
}

bool HeadlessSpeech::setEngine(const std::string& engine) {
    auto found = std::find_if(offered.begin(), offered.end(), [&](const Engine& e) { return e.name == engine; });
    if (found == offered.end()) return false;
    if (state_ != SpeechState::ready) stop();
    engine_ = engine;
    // Choosing an engine also chooses its first voice, or no voice when the engine offers none.
    voice_ = found->voices.empty() ? "" : found->voices.front().name;
    return true;
}

std::vector<SpeechVoice> HeadlessSpeech::voices() const {
    for (const Engine& e : offered)
        if (e.name == engine_) return e.voices;
    return {};
}

bool HeadlessSpeech::setVoice(const std::string& name) {
    for (const SpeechVoice& v : voices())
        if (v.name == name) {
            voice_ = name;
            return true;
        }
    return false;
}

void HeadlessSpeech::say(const std::string& text) {
    if (engine_.empty()) return;
    ++generation_;
    said.push_back(text);
    utterance_ = text;
    std::istringstream in(text);
    std::string w;
    words_ = 0;
    while (in >> w) ++words_;
    word_ = -1;
    // As a real engine does, it starts speaking on a later turn of the main loop.
    scheduleStep(0);
}

void HeadlessSpeech::scheduleStep(double seconds) {
    stepDue_ = clock_.now() + seconds;
    // The weak pointer expires when this object is destroyed, so a block still queued after that
    // never calls into it.
    queue_.asyncAfter(seconds, [this, alive = std::weak_ptr<char>(alive_), generation = generation_] {
        if (!alive.expired()) step(generation);
    });
}

void HeadlessSpeech::step(std::uint64_t generation) {
    if (generation != generation_) return;
    if (state_ != SpeechState::speaking) setState(SpeechState::speaking);
    if (generation != generation_) return;  // the observer said something else meanwhile
    // For the text "a b c", words_ is 3: the first three steps move word_ from -1 to 0, 1 and 2, a
    // third of a second apart at speed 1, and the fourth step finishes the utterance.
    if (word_ + 1 < static_cast<int>(words_)) {
        ++word_;
        if (observer_) observer_->speechWordStarted(word_);
        // This is skipped when the observer's callback started, paused or stopped speech, because
        // that call has already handled the scheduling and stepDue_.
        if (generation == generation_) scheduleStep(secondsPerWord());
        return;
    }
    ++generation_;
    setState(SpeechState::ready);
    if (observer_) observer_->speechFinished();
}

void HeadlessSpeech::pause() {
    if (state_ != SpeechState::speaking) return;
    ++generation_;
    // This is the time still to wait for the pending step. For example, a pause 0.23 s into a 0.33
    // s word keeps 0.1 s, and resume waits that long before it starts the next word.
    remainingOnPause_ = std::max(0.0, stepDue_ - clock_.now());
    setState(SpeechState::paused);
}

void HeadlessSpeech::resume() {
    if (state_ != SpeechState::paused) return;
    ++generation_;
    setState(SpeechState::speaking);
    scheduleStep(remainingOnPause_);
}

void HeadlessSpeech::stop() {
    ++generation_;
    if (state_ != SpeechState::ready) setState(SpeechState::ready);
}

void HeadlessSpeech::setState(SpeechState state) {
    state_ = state;
    if (observer_) observer_->speechStateChanged(state);
}

}  // namespace platform::headless
