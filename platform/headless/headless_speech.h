#pragma once
// The headless backend's speech engine: it "speaks" a fixed number of words per virtual second
// (kWordsPerSecond at speed 1), on the virtual clock, so a script that reads a passage aloud
// knows to the word what is being said at any moment. The engines and voices it offers are a
// list that tests and scripts may change (none, to play a computer without speech).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/main_queue.h"
#include "platform/speech.h"

namespace platform::headless {

class HeadlessSpeech final : public SpeechSynthesizer {
public:
    struct Engine {
        std::string name;
        std::vector<SpeechVoice> voices;
    };
    static constexpr double kWordsPerSecond = 3;

    HeadlessSpeech(MainQueue& queue, Clock& clock) : queue_(queue), clock_(clock) {}

    // What this simulated computer has installed; by default the offline engine with two voices.
    std::vector<Engine> offered{{"flite", {{"kal16", "en_US"}, {"slt", "en_US"}}}};

    std::vector<std::string> engines() const override;
    std::string engine() const override { return engine_; }
    bool setEngine(const std::string& engine) override;
    std::vector<SpeechVoice> voices() const override;
    std::string voice() const override { return voice_; }
    bool setVoice(const std::string& name) override;
    void setSpeed(double speed) override { speed_ = speed > 0 ? speed : 1; }
    double speed() const override { return speed_; }
    void say(const std::string& text) override;
    void pause() override;
    void resume() override;
    void stop() override;
    SpeechState state() const override { return state_; }
    void setObserver(SpeechObserver* observer) override { observer_ = observer; }
    SpeechObserver* observer() const override { return observer_; }

    // The utterance under way (or the last one), its words, and the word being spoken (-1
    // before the first).
    const std::string& utterance() const { return utterance_; }
    int wordCount() const { return static_cast<int>(words_); }
    int wordIndex() const { return word_; }
    // Every text handed to say(), in order.
    std::vector<std::string> said;

private:
    void setState(SpeechState state);
    // Schedules the next step of utterance `generation` `seconds` from now.
    void scheduleStep(double seconds);
    void step(std::uint64_t generation);
    double secondsPerWord() const { return 1 / (kWordsPerSecond * speed_); }

    MainQueue& queue_;
    Clock& clock_;
    SpeechObserver* observer_ = nullptr;
    std::string engine_, voice_;
    double speed_ = 1;
    SpeechState state_ = SpeechState::ready;
    std::string utterance_;
    std::size_t words_ = 0;
    int word_ = -1;
    // Scheduled steps cannot be cancelled: each names the utterance and the step it belongs
    // to, and does nothing once a later say(), pause() or stop() has passed it by.
    std::uint64_t generation_ = 0;
    double stepDue_ = 0;        // when the next word starts (or the utterance ends)
    double remainingOnPause_ = 0;
    std::shared_ptr<char> alive_ = std::make_shared<char>();  // steps still queued when it goes
};

}  // namespace platform::headless
