#pragma once
// Speech synthesis on this computer: the engines it offers, their voices, and one utterance at
// a time spoken aloud. The desktop backend speaks through the system's engines (Qt
// TextToSpeech); the headless one speaks a fixed number of words per virtual second, so that
// a journey through a read-aloud passage is exact. Every call and every report is on the main
// thread.
#include <string>
#include <vector>

namespace platform {

enum class SpeechState { ready, speaking, paused, error };

struct SpeechVoice {
    std::string name;      // as the engine names it ("kal16", "English (America)+f2")
    std::string language;  // a locale name, "en_US"; empty when the engine does not say
    bool operator==(const SpeechVoice&) const = default;
};

// What an engine reports while it speaks.
class SpeechObserver {
public:
    virtual ~SpeechObserver() = default;
    virtual void speechStateChanged(SpeechState state) = 0;
    // The utterance handed to say() has been spoken to its end (not after stop()).
    virtual void speechFinished() = 0;
    // The engine starts word `index` (0-based) of the utterance; only engines that tell word
    // boundaries call it.
    virtual void speechWordStarted(int index) {}
    // The engine failed: `message` says why, for the reader.
    virtual void speechFailed(const std::string& message) = 0;
};

class SpeechSynthesizer {
public:
    virtual ~SpeechSynthesizer() = default;

    // The engines installed on this computer, in the system's order of preference.
    virtual std::vector<std::string> engines() const = 0;
    // The engine in use; empty until one has been started.
    virtual std::string engine() const = 0;
    // Starts speaking through `engine` (stopping any utterance of the one before); false when
    // it is not installed or cannot start (a speech service that is not running).
    virtual bool setEngine(const std::string& engine) = 0;

    // The voices of the engine in use, and the one speaking; empty without an engine.
    virtual std::vector<SpeechVoice> voices() const = 0;
    virtual std::string voice() const = 0;
    // False, and the voice unchanged, for a name the engine does not offer.
    virtual bool setVoice(const std::string& name) = 0;

    // Speed relative to the voice's own pace: 1 is normal, 1.5 half as fast again. Applies from
    // the next utterance on.
    virtual void setSpeed(double speed) = 0;
    virtual double speed() const = 0;

    // Speaks `text`, replacing any utterance under way; the observer hears of the state and of
    // the end. Nothing without an engine.
    virtual void say(const std::string& text) = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;
    // Silences the utterance at once; speechFinished() does not follow.
    virtual void stop() = 0;
    virtual SpeechState state() const = 0;

    // One observer at a time (the reading under way); nullptr removes it. It must outlive its
    // registration.
    virtual void setObserver(SpeechObserver* observer) = 0;
    virtual SpeechObserver* observer() const = 0;
};

}  // namespace platform
