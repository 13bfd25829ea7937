#pragma once
// Reading aloud on the desktop through Qt TextToSpeech: the engines installed as its plugins
// (Debian: qt6-speech-flite-plugin, the offline Flite engine, and qt6-speech-speechd-plugin,
// speech-dispatcher's voices while that service runs). Nothing is loaded until the reader
// first asks to hear something, so start-up never pays for it. The engine synthesizes and
// plays on threads of its own; the main thread only hears of its state.
//
// Qt 6.4 reports no word boundaries, only the state of the engine: an utterance has been
// spoken to its end when the engine, having begun it, is ready again without a stop().
#include <QElapsedTimer>
#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <memory>

#include "platform/speech.h"

class QTextToSpeech;

namespace lectio::qt {

class QtSpeech final : public platform::SpeechSynthesizer {
public:
    QtSpeech();
    ~QtSpeech() override;

    std::vector<std::string> engines() const override;
    std::string engine() const override { return engineName_; }
    bool setEngine(const std::string& engine) override;
    std::vector<platform::SpeechVoice> voices() const override;
    std::string voice() const override;
    bool setVoice(const std::string& name) override;
    void setSpeed(double speed) override;
    double speed() const override { return speed_; }
    void say(const std::string& text) override;
    void pause() override;
    void resume() override;
    void stop() override;
    platform::SpeechState state() const override;
    void setObserver(platform::SpeechObserver* observer) override { observer_ = observer; }
    platform::SpeechObserver* observer() const override { return observer_; }

    // Runs after every report to the observer (the window repaints: a border has moved).
    void setAfterReportHandler(std::function<void()> handler) { afterReport_ = std::move(handler); }

    // Qt's rate (-1 ... 1, 0 the voice's own pace) for a speed relative to that pace. The
    // engines map their rate to their own scales, so this is the nearest, not an exact, match.
    static double rateFor(double speed);

private:
    void stateChanged(int state);
    void sayNow(const std::string& text);

    std::unique_ptr<QTextToSpeech> tts_;
    std::string engineName_;
    double speed_ = 1;
    platform::SpeechObserver* observer_ = nullptr;
    std::function<void()> afterReport_;
    // Which state reports belong to the utterance of the last say(): the engine reports the
    // end of a stopped utterance after the next one has been handed over.
    bool begunSinceSay_ = false;
    bool stoppedSinceSay_ = false;
    // A stop the engine has not yet reported, and the text that waits for it.
    bool stopPending_ = false;
    std::optional<std::string> pendingText_;
    // The engine's first moments of an utterance, in which it must not be interrupted.
    static constexpr int kSynthesisGuardMs = 400;
    QElapsedTimer speakingSince_;
    bool deferredStop_ = false;
    int msUntilSafeToInterrupt() const;
};

}  // namespace lectio::qt
