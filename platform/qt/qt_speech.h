#pragma once
// Reading aloud on the desktop: the offline Flite engine (flite_speech.h), always there, and the
// engines Qt TextToSpeech offers besides it (Debian: qt6-speech-speechd-plugin,
// speech-dispatcher's voices while that service runs). Nothing is loaded until the reader
// first asks to hear something, so start-up never pays for it. The engines synthesize and
// play on threads of their own; the main thread only hears of their state.
//
// Qt 6.4 reports no word boundaries, only the state of its engine: an utterance of a Qt
// engine has been spoken to its end when the engine, having begun it, is ready again without
// a stop(). Flite tells every word.
#include <functional>
#include <memory>
#include <string>

#include "platform/qt/flite_speech.h"
#include "platform/speech.h"

class QTextToSpeech;

namespace lectio::qt {

class QtSpeech final : public platform::SpeechSynthesizer {
public:
    QtSpeech();
    ~QtSpeech() override;

    std::vector<std::string> engines() const override;
    std::string engine() const override;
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
    void setObserver(platform::SpeechObserver* observer) override;
    platform::SpeechObserver* observer() const override { return observer_; }

    // Runs after every report to the observer (the window repaints: a border has moved).
    void setAfterReportHandler(std::function<void()> handler);

    // Qt's rate (-1 ... 1, 0 the voice's own pace) for a speed relative to that pace. The
    // engines map their rate to their own scales, so this is the nearest, not an exact, match.
    static double rateFor(double speed);

private:
    bool usesFlite() const { return engineName_ == FliteSpeech::kEngineName; }
    void stateChanged(int state);

    FliteSpeech flite_;
    std::unique_ptr<QTextToSpeech> tts_;
    std::string engineName_;
    double speed_ = 1;
    platform::SpeechObserver* observer_ = nullptr;
    std::function<void()> afterReport_;
    // Which state reports of a Qt engine belong to the utterance of the last say(): an engine
    // may report the end of a stopped utterance after the next one has been handed over.
    bool begunSinceSay_ = false;
    bool stoppedSinceSay_ = false;
};

}  // namespace lectio::qt
