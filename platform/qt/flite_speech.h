#pragma once
// The offline engine: Flite (Debian: libflite1) synthesizes a verse on a thread of its own and
// plays it into the sound server (PulseAudio, or PipeWire's server for its clients) through a
// blocking stream on that thread, so the main thread only hears of what happened.
//
// Flite is used directly rather than through Qt TextToSpeech's plugin, whose 6.4 release loses
// an utterance longer than a few seconds when its sound buffer fills ("Audio streaming error")
// and crashes when stopped while its stream opens. Here each command is a flag the player reads
// between short writes: a stop silences the stream at once (what the server holds is dropped),
// and nothing is ever torn down under the player's feet. The utterance's own timing gives the
// start of every word, reported as the player passes it.
#include <QObject>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/speech.h"

namespace lectio::qt {

class FliteSpeech final : public platform::SpeechSynthesizer {
public:
    FliteSpeech();
    ~FliteSpeech() override;
    FliteSpeech(const FliteSpeech&) = delete;
    FliteSpeech& operator=(const FliteSpeech&) = delete;

    static constexpr const char* kEngineName = "flite";

    std::vector<std::string> engines() const override { return {kEngineName}; }
    std::string engine() const override { return started_ ? kEngineName : ""; }
    bool setEngine(const std::string& engine) override;
    std::vector<platform::SpeechVoice> voices() const override;
    std::string voice() const override { return started_ ? voice_ : ""; }
    bool setVoice(const std::string& name) override;
    void setSpeed(double speed) override { speed_ = speed > 0 ? speed : 1; }
    double speed() const override { return speed_; }
    void say(const std::string& text) override;
    void pause() override;
    void resume() override;
    void stop() override;
    platform::SpeechState state() const override { return state_; }
    void setObserver(platform::SpeechObserver* observer) override { observer_ = observer; }
    platform::SpeechObserver* observer() const override { return observer_; }

    // Runs after every report to the observer but a word's (the window repaints: a border has
    // moved, the bar changed).
    void setAfterReportHandler(std::function<void()> handler) { afterReport_ = std::move(handler); }

    // Where each word of `text` (split at white space) starts, in seconds into the utterance
    // Flite makes of it with `voice` at `speed`, and how long it lasts; for tests and the
    // benchmark. Empty for an unknown voice. Runs Flite on the calling thread: not while the
    // engine speaks.
    struct Timing {
        std::vector<double> wordStarts;
        double seconds = 0;
    };
    static Timing timingOf(const std::string& text, const std::string& voice, double speed);

private:
    // What the player thread is asked to do; `generation` names the utterance it is for.
    struct Job {
        std::uint64_t generation = 0;
        std::string text;
        std::string voice;
        double speed = 1;
    };
    void run();
    void play(const Job& job);
    // Hands `report` to the main thread, where it runs unless a later say() or stop() made its
    // utterance stale; `repaint`: the after-report handler follows.
    void post(std::uint64_t generation, std::function<void()> report, bool repaint = true);
    void setState(platform::SpeechState state);
    void reported();

    // Main thread.
    bool started_ = false;
    std::string voice_ = "kal16";
    double speed_ = 1;
    platform::SpeechState state_ = platform::SpeechState::ready;
    platform::SpeechObserver* observer_ = nullptr;
    std::function<void()> afterReport_;
    QObject context_;  // posts to the main thread go with it

    // Shared with the player thread.
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    std::atomic<std::uint64_t> generation_{0};  // the utterance that counts; a bump cancels
    std::atomic<bool> paused_{false};
    bool quit_ = false;
    std::thread player_;
};

}  // namespace lectio::qt
