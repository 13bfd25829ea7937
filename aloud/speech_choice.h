#pragma once
// The reader's engine, voice and speed for reading aloud, and getting an engine ready with
// them. They are kept in this device's user defaults, not in the user record: the engines and
// voices installed differ from one computer to the next (a voice saved on one is missing on
// another), and a speed suits the voice it was chosen for.
#include <array>
#include <string>

#include "platform/device.h"
#include "platform/speech.h"

namespace aloud {

inline constexpr std::array<double, 4> kSpeeds{0.75, 1, 1.25, 1.5};

// The Debian packages named to a reader whose computer cannot read aloud.
inline constexpr const char* kEnginePackage = "libflite1";

class SpeechChoice {
public:
    explicit SpeechChoice(platform::UserDefaults& defaults) : defaults_(defaults) {}

    // Puts `speech` on the saved engine (else the offline Flite engine, else the first that
    // starts) and the saved voice (else the engine's default when it is English, else its first
    // English voice), at the saved speed. Returns "" when it can speak, else what the reader is told.
    std::string prepare(platform::SpeechSynthesizer& speech);

    std::string engine() const;
    std::string voice() const;
    // One of kSpeeds; anything else saved reads as 1.
    double speed() const;
    void saveEngine(const std::string& engine);
    void saveVoice(const std::string& voice);
    void saveSpeed(double speed);

    static constexpr const char* kEngineKey = "ReadAloudEngine";
    static constexpr const char* kVoiceKey = "ReadAloudVoice";
    static constexpr const char* kSpeedKey = "ReadAloudSpeed";

    static std::string noEngineMessage();
    static std::string noVoiceMessage(const std::string& engine);

private:
    platform::UserDefaults& defaults_;
};

}  // namespace aloud
