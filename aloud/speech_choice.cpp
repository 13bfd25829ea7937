#include "aloud/speech_choice.h"

#include <algorithm>
#include <cmath>
#include <charconv>
#include <vector>

namespace aloud {

namespace {

bool startEngine(platform::SpeechSynthesizer& speech, const std::string& engine) {
    return !engine.empty() && (speech.engine() == engine || speech.setEngine(engine));
}

bool isEnglish(const platform::SpeechVoice& voice) { return voice.language.rfind("en", 0) == 0; }

}  // namespace

std::string SpeechChoice::noEngineMessage() {
    return std::string("This computer has no speech engine to read aloud with. Install the Debian package ") +
           kEnginePackage + ".";
}

std::string SpeechChoice::noVoiceMessage(const std::string& engine) {
    return "The speech engine \"" + engine + "\" has no voice to read aloud with. Install the Debian package " +
           kEnginePackage + ", whose engine brings its own voices.";
}

std::string SpeechChoice::prepare(platform::SpeechSynthesizer& speech) {
    const std::vector<std::string> engines = speech.engines();
    // The saved engine, then the offline one that needs no service, then the rest in order.
    std::vector<std::string> order{engine(), "flite"};
    order.insert(order.end(), engines.begin(), engines.end());
    bool started = false;
    for (const std::string& candidate : order)
        if (std::find(engines.begin(), engines.end(), candidate) != engines.end() && startEngine(speech, candidate)) {
            started = true;
            break;
        }
    if (!started) return noEngineMessage();

    const std::vector<platform::SpeechVoice> voices = speech.voices();
    if (voices.empty()) return noVoiceMessage(speech.engine());
    // A saved voice this engine lacks (another computer's, or one removed) gives way to the
    // engine's default voice; the text is English, so a default in another language gives
    // way to the engine's first English voice.
    const std::string saved = voice();
    if (saved.empty() || !speech.setVoice(saved)) {
        auto current = std::find_if(voices.begin(), voices.end(),
                                    [&](const platform::SpeechVoice& v) { return v.name == speech.voice(); });
        if (current == voices.end() || !isEnglish(*current)) {
            auto english = std::find_if(voices.begin(), voices.end(), isEnglish);
            if (english != voices.end())
                speech.setVoice(english->name);
            else if (current == voices.end())
                speech.setVoice(voices.front().name);
        }
    }
    speech.setSpeed(speed());
    return {};
}

std::string SpeechChoice::engine() const { return defaults_.stringForKey(kEngineKey).value_or(""); }
std::string SpeechChoice::voice() const { return defaults_.stringForKey(kVoiceKey).value_or(""); }

double SpeechChoice::speed() const {
    // from_chars: the same text in every locale (the desktop sets the user's).
    const std::string saved = defaults_.stringForKey(kSpeedKey).value_or("");
    double value = 0;
    const auto [end, error] = std::from_chars(saved.data(), saved.data() + saved.size(), value);
    if (saved.empty() || error != std::errc() || end != saved.data() + saved.size()) return 1;
    for (double s : kSpeeds)
        if (std::fabs(s - value) < 1e-9) return s;
    return 1;
}

void SpeechChoice::saveEngine(const std::string& engine) { defaults_.setString(kEngineKey, engine); }
void SpeechChoice::saveVoice(const std::string& voice) { defaults_.setString(kVoiceKey, voice); }

void SpeechChoice::saveSpeed(double speed) {
    for (double s : kSpeeds)
        if (std::fabs(s - speed) < 1e-9) {
            char text[32];
            const auto result = std::to_chars(text, text + sizeof text, s);
            defaults_.setString(kSpeedKey, std::string(text, result.ptr));
        }
}

}  // namespace aloud
