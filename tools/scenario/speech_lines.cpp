/*
 * Carries out the scenario language's read-aloud lines on a headless device and prints what is
 * being read. Configuration lines change the device directly: `audio-service` sets the
 * environment's audio address, and `speech engine`/`speech engines none` edit the simulated
 * speech's offered engines. Playback lines find the ReadAloud attached to the reading screen on
 * top, call it, then run the world until idle. printSpeech reads the same attachment and the
 * simulated speech to report the state, the reference, and the word position when both are
 * speaking the same text.
 */
#include "tools/scenario/speech_lines.h"

#include <algorithm>
#include <ostream>

#include "aloud/read_aloud.h"
#include "platform/value.h"
#include "platform/window.h"
#include "scripture/catalogue.h"

namespace scenario {

namespace {

// Null when the top screen is not a BibleViewController or its attachment is not a ReadAloud, so
// commands and printing treat both cases as nothing to read.
aloud::ReadAloud* readAloudOnTop(platform::headless::Device& device) {
    auto* screen = dynamic_cast<reading::BibleViewController*>(device.window().topScreen());
    return screen ? dynamic_cast<aloud::ReadAloud*>(screen->attachment()) : nullptr;
}

const char* stateName(aloud::PassageReading::State state) {
    switch (state) {
        case aloud::PassageReading::State::idle: return "idle";
        case aloud::PassageReading::State::reading: return "reading";
        case aloud::PassageReading::State::paused: return "paused";
    }
    return "?";
}

}  // namespace

bool runSpeechLine(platform::headless::Device& device, const std::vector<std::string>& words, std::string& error) {
    // `words[0]` is read without a size check, so the caller must pass a non-empty line.
    if (words[0] == "audio-service") {
        // As the services configuration's "audioBaseAddress" names it ("none": no service).
        if (words.size() != 2) {
            error = "audio-service needs an address, or none";
            return false;
        }
        // "none" becomes an empty address; anything else is stored as given.
        device.env().linkBaseAddresses.audio = words[1] == "none" ? "" : words[1];
        return true;
    }
    const std::string what = words.size() > 1 ? words[1] : "";
    platform::headless::HeadlessSpeech& speech = device.speech;
    // A later line with a name already offered replaces that engine wholesale: "speech engine A v1
    // v2" then "speech engine A v3" leaves A with only v3.
    if (what == "engine" && words.size() >= 3) {
        // The simulated computer offers this engine with these voices (all English).
        platform::headless::HeadlessSpeech::Engine engine{words[2], {}};
        for (std::size_t i = 3; i < words.size(); ++i) engine.voices.push_back({words[i], "en_US"});
        auto& offered = speech.offered;
        auto same = std::find_if(offered.begin(), offered.end(), [&](const auto& e) { return e.name == engine.name; });
        if (same != offered.end())
            *same = std::move(engine);
        else
            offered.push_back(std::move(engine));
        return true;
    }
    if (what == "engines" && words.size() == 3 && words[2] == "none") {
        // Speaking is stopped before the offers are cleared.
        speech.stop();
        speech.offered.clear();
        return true;
    }
    // Only a two-word playback command gets past here; a bare "speech engine" with no name also
    // falls to this usage error.
    if (words.size() != 2 || (what != "start" && what != "pause" && what != "resume" && what != "stop")) {
        error = "speech start|pause|resume|stop, speech engine NAME [VOICE...] or speech engines none";
        return false;
    }
    aloud::ReadAloud* aloud = readAloudOnTop(device);
    if (!aloud) {
        error = "no reading screen on top to read aloud";
        return false;
    }
    if (what == "start")
        aloud->readAloud();  // the Audio sheet's "Read Aloud"
    else if (what == "pause")
        aloud->pause();
    else if (what == "resume")
        aloud->resume();
    else
        aloud->stop();
    // Lets the work the command queued finish, so the next line or print sees the settled state.
    device.world().runUntilIdle();
    return true;
}

void printSpeech(platform::headless::Device& device, std::ostream& out) {
    aloud::ReadAloud* aloud = readAloudOnTop(device);
    const aloud::PassageReading* reading = aloud ? aloud->reading() : nullptr;
    // No screen, no reading and an idle reading all print the same "speech: idle".
    if (!reading || reading->state() == aloud::PassageReading::State::idle) {
        out << "speech: idle\n";
        return;
    }
    const platform::headless::HeadlessSpeech& speech = device.speech;
    out << "speech: " << stateName(reading->state()) << " "
        << scripture::referenceTitle(aloud->book(), aloud->chapter(), reading->verse());
    // Progress is shown only when the simulated utterance is exactly the reading's text; wordIndex
    // is zero-based, so index 3 of 21 prints "word 4/21".
    if (speech.utterance() == reading->text())
        out << " word " << speech.wordIndex() + 1 << "/" << speech.wordCount();
    out << " " << platform::Value(reading->text()).dump() << "\n";
}

}  // namespace scenario
