// The headless speech engine's clock-exact speaking, what is said for a verse entry, and the
// reader's speech choices kept on the device.
#include <gtest/gtest.h>

#include "aloud/reading_bar.h"
#include "aloud/speech_choice.h"
#include "aloud/spoken_verse.h"
#include "platform/headless/headless_device.h"

namespace {

using platform::SpeechState;
using platform::headless::HeadlessSpeech;

TEST(SpokenText, IsTheVerseWithoutItsNumberAndBlanks) {
    const std::pair<const char*, const char*> cases[] = {
        {"16. For God so loved the world", "For God so loved the world"},
        {"  7.   Jesus wept.  ", "Jesus wept."},
        {"1.In the beginning", "In the beginning"},
        {"3 days later he rose", "3 days later he rose"},  // a number without a full stop is a word
        {"16.", ""},
        {"16.   ", ""},
        {"42", ""},
        {"", ""},
        {"   ", ""},
        {"No number at all.", "No number at all."},
    };
    // The entry is streamed in quotes so that a failing case shows its leading and trailing
    // blanks.
    for (const auto& [entry, said] : cases) EXPECT_EQ(aloud::spokenText(entry), said) << '"' << entry << '"';
}

// speedTitle drops trailing zeros, so a speed of 1 reads "1×" and not "1.00×", and 1.5 reads
// "1.5×".
TEST(SpeedTitle, IsTheShortestFormWithTheTimesSign) {
    EXPECT_EQ(aloud::speedTitle(0.75), "0.75×");
    EXPECT_EQ(aloud::speedTitle(1), "1×");
    EXPECT_EQ(aloud::speedTitle(1.25), "1.25×");
    EXPECT_EQ(aloud::speedTitle(1.5), "1.5×");
}

// Records what the engine reports, with the virtual time of each report.
struct Recorder : platform::SpeechObserver {
    // The recorder keeps a reference to the clock, so the clock must outlive it; in the fixture
    // the world, which owns the clock, is declared first.
    explicit Recorder(platform::Clock& clock) : clock(clock) {}
    // A state is recorded as its integer value, so every event is plain text that at() can match
    // exactly, such as "state 2" or "word 3".
    void speechStateChanged(SpeechState s) override { events.push_back({"state " + std::to_string(int(s)), clock.now()}); }
    void speechFinished() override { events.push_back({"finished", clock.now()}); }
    void speechWordStarted(int i) override { events.push_back({"word " + std::to_string(i), clock.now()}); }
    void speechFailed(const std::string& m) override { events.push_back({"failed " + m, clock.now()}); }
    platform::Clock& clock;
    std::vector<std::pair<std::string, double>> events;
};

class HeadlessEngine : public ::testing::Test {
protected:
    // The observer is attached before the engine is chosen so that no report is missed, and the
    // test stops at once if "flite" cannot be chosen. The start time is taken last because the
    // clock does not start at zero.
    void SetUp() override {
        speech.setObserver(&recorder);
        ASSERT_TRUE(speech.setEngine("flite"));
        start = world.clock.now();
    }
    // Gives the time of the first event with exactly this name, counted from start, or -1 when no
    // such event was recorded; later events with the same name are ignored.
    double at(const std::string& event) const {
        for (const auto& [name, time] : recorder.events)
            if (name == event) return time - start;
        return -1;
    }
    // Members are built in declaration order: the world comes first because the speech engine and
    // the recorder take its queue and its clock.
    platform::headless::World world;
    HeadlessSpeech speech{world.mainQueue, world.clock};
    Recorder recorder{world.clock};
    double start = 0;
};

TEST_F(HeadlessEngine, SpeaksAFixedNumberOfWordsPerVirtualSecondAtTheChosenSpeed) {
    struct Case {
        double speed, seconds;  // six words at 3 words a second, times the speed
    };
    // The expected length is six words divided by 3 times the speed: 6/3 = 2 s at speed 1, 6/4.5 ≈
    // 1.333 s at 1.5, and 6/2.25 ≈ 2.667 s at 0.75.
    for (const Case c : {Case{1, 2.0}, Case{1.5, 2.0 / 1.5}, Case{0.75, 2.0 / 0.75}}) {
        // The clock keeps running from one case to the next, so each pass clears the events and
        // takes a new start time.
        recorder.events.clear();
        start = world.clock.now();
        speech.setSpeed(c.speed);
        speech.say("one two three four five six");
        EXPECT_EQ(speech.state(), SpeechState::ready) << "an engine starts on a later turn of the main loop";
        // Running the queue until idle lets the engine start without moving the clock, so word 0
        // begins at the start time.
        world.runUntilIdle();
        EXPECT_EQ(speech.state(), SpeechState::speaking);
        EXPECT_EQ(speech.wordIndex(), 0);
        // One millisecond before the end, the last word (index 5) is still being said and no
        // finish has been reported; two milliseconds later the finish has come.
        world.advance(c.seconds - 0.001);
        EXPECT_EQ(speech.wordIndex(), 5) << c.speed;
        EXPECT_EQ(at("finished"), -1) << c.speed;
        world.advance(0.002);
        EXPECT_NEAR(at("finished"), c.seconds, 1e-6) << c.speed;  // the clock counts from 1970
        // Word i begins at i/(3×speed) seconds. For example, word 3 at speed 1.5 begins at 3/4.5 ≈
        // 0.667 s.
        EXPECT_NEAR(at("word 3"), 3 / (3 * c.speed), 1e-6) << c.speed;
        EXPECT_EQ(speech.state(), SpeechState::ready);
    }
}

// At 3 words a second, word 1 runs from 0.333 s to 0.667 s. Pausing at 0.5 s therefore leaves 1/6
// s of it still to say after the resume.
TEST_F(HeadlessEngine, PauseHoldsTheWordResumeGoesOnAndStopEndsWithoutFinishing) {
    speech.say("one two three four five six");
    world.advance(0.5);  // word 1 (0.333...) is under way
    speech.pause();
    EXPECT_EQ(speech.state(), SpeechState::paused);
    world.advance(10);
    EXPECT_EQ(speech.wordIndex(), 1) << "nothing is said while paused";
    speech.resume();
    // The ten paused seconds do not count: word 2 begins 1/6 s after the resume, so 1 ms short of
    // that the word is still 1, and 1 ms past it the word is 2.
    world.advance(1.0 / 6 - 0.001);  // the rest of word 1's third of a second
    EXPECT_EQ(speech.wordIndex(), 1);
    world.advance(0.002);
    EXPECT_EQ(speech.wordIndex(), 2);
    // Stopping returns the engine to ready without a finished report, and wordIndex keeps the last
    // word that was begun.
    speech.stop();
    world.advance(10);
    EXPECT_EQ(speech.state(), SpeechState::ready);
    EXPECT_EQ(at("finished"), -1);
    EXPECT_EQ(speech.wordIndex(), 2);
}

// Saying a second text while the first is under way yields a single finished report in total.
// `said` keeps both texts, in the order they were given.
TEST_F(HeadlessEngine, ASecondUtteranceReplacesTheFirst) {
    speech.say("one two three four five six");
    world.advance(0.5);
    speech.say("seven eight");
    world.advance(10);
    int finished = 0;
    for (const auto& e : recorder.events) finished += e.first == "finished";
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(speech.said, (std::vector<std::string>{"one two three four five six", "seven eight"}));
}

// `offered` maps each engine name to its voices, given as name and locale. An empty result from
// prepare means there is nothing to report. With nothing saved, "flite" is chosen even though
// "speechd" is listed first.
TEST(SpeechChoice, PreparesTheSavedEngineAndVoiceAndFallsBackToDefaults) {
    platform::headless::World world;
    HeadlessSpeech speech{world.mainQueue, world.clock};
    speech.offered = {{"speechd", {{"Deutsch", "de_DE"}, {"English (America)", "en_US"}}},
                      {"flite", {{"kal16", "en_US"}, {"slt", "en_US"}}}};
    platform::headless::MemoryUserDefaults defaults;
    aloud::SpeechChoice choice(defaults);

    // Nothing saved: the offline engine first, its default voice, speed 1.
    EXPECT_EQ(choice.prepare(speech), "");
    EXPECT_EQ(speech.engine(), "flite");
    EXPECT_EQ(speech.voice(), "kal16");
    EXPECT_EQ(speech.speed(), 1);

    // A saved engine and voice.
    choice.saveEngine("speechd");
    choice.saveVoice("English (America)");
    choice.saveSpeed(1.25);
    EXPECT_EQ(choice.prepare(speech), "");
    EXPECT_EQ(speech.engine(), "speechd");
    EXPECT_EQ(speech.voice(), "English (America)");
    EXPECT_EQ(speech.speed(), 1.25);

    // A saved engine that is gone: the offline one.
    choice.saveEngine("espeak-from-elsewhere");
    EXPECT_EQ(choice.prepare(speech), "");
    EXPECT_EQ(speech.engine(), "flite");
}

TEST(SpeechChoice, ASavedVoiceThatIsMissingGivesWayToTheDefaultVoice) {
    platform::headless::World world;
    platform::headless::MemoryUserDefaults defaults;
    // The same defaults serve every case below, so the saved voice is missing each time; only the
    // voices offered change.
    aloud::SpeechChoice choice(defaults);
    choice.saveVoice("a voice from another computer");
    struct Case {
        std::vector<platform::SpeechVoice> voices;
        std::string expected;
    };
    const Case cases[] = {
        {{{"kal16", "en_US"}, {"slt", "en_US"}}, "kal16"},                  // the engine's default
        {{{"Deutsch", "de_DE"}, {"English", "en_GB"}}, "English"},          // an English one instead
        {{{"Deutsch", "de_DE"}, {"Français", "fr_FR"}}, "Deutsch"},         // no English voice at all
    };
    for (const Case& c : cases) {
        HeadlessSpeech speech{world.mainQueue, world.clock};  // a new start of the application
        speech.offered = {{"flite", c.voices}};
        EXPECT_EQ(choice.prepare(speech), "");
        EXPECT_EQ(speech.voice(), c.expected);
    }
}

// A saved speed is read as 1 unless it is one of kSpeeds. This covers an empty value, one outside
// the list ("2"), one close to an offered speed but not in the list ("1.2"), text, a trailing "x",
// a negative value and "nan".
TEST(SpeechChoice, SpeedsOutsideTheOfferedOnesReadAsNormal) {
    platform::headless::MemoryUserDefaults defaults;
    aloud::SpeechChoice choice(defaults);
    for (const char* saved : {"", "2", "1.2", "fast", "1.5x", "-1", "nan"}) {
        // The raw text is written straight under the key, without going through saveSpeed.
        defaults.setString(aloud::SpeechChoice::kSpeedKey, saved);
        EXPECT_EQ(choice.speed(), 1) << saved;
    }
    // Every offered speed comes back exactly as it was saved.
    for (double speed : aloud::kSpeeds) {
        choice.saveSpeed(speed);
        EXPECT_EQ(choice.speed(), speed);
    }
}

// When nothing is offered, prepare returns a message instead of "", and the message names the
// libflite1 package; each check uses a fresh call to prepare. When "flite" is offered with no
// voices, the message speaks of "no voice" and still names the package.
TEST(SpeechChoice, NoEngineOrNoVoiceIsSaidAndNamesThePackage) {
    platform::headless::World world;
    HeadlessSpeech speech{world.mainQueue, world.clock};
    platform::headless::MemoryUserDefaults defaults;
    aloud::SpeechChoice choice(defaults);
    speech.offered.clear();
    EXPECT_NE(choice.prepare(speech).find("no speech engine"), std::string::npos);
    EXPECT_NE(choice.prepare(speech).find("libflite1"), std::string::npos);
    speech.offered = {{"flite", {}}};
    const std::string noVoice = choice.prepare(speech);
    EXPECT_NE(noVoice.find("no voice"), std::string::npos) << noVoice;
    EXPECT_NE(noVoice.find("libflite1"), std::string::npos) << noVoice;
}

}  // namespace
