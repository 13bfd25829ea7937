// The desktop's speech: the offline Flite engine playing into the null sink of a private sound
// server (tools/audio/with_null_audio.sh starts it for this test), and the engines around it.
// Real time: an utterance of a few words takes a second or two.
#include <QCoreApplication>
#include <algorithm>
#include <QElapsedTimer>
#include <QThread>
#include <atomic>
#include <cstdlib>
#include <gtest/gtest.h>
#include <thread>

#include "platform/qt/qt_speech.h"

namespace {

using platform::SpeechState;

struct Recorder : platform::SpeechObserver {
    void speechStateChanged(SpeechState s) override { states.push_back(s); }
    void speechFinished() override {
        ++finished;
        wordsAtFinish = static_cast<int>(words.size());
    }
    void speechWordStarted(int index) override { words.push_back(index); }
    void speechFailed(const std::string& m) override { failures.push_back(m); }
    std::vector<SpeechState> states;
    std::vector<int> words;
    int finished = 0;
    int wordsAtFinish = -1;
    std::vector<std::string> failures;
};

// Runs the event loop until `done` or `seconds` pass.
bool runUntil(const std::function<bool()>& done, double seconds) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > seconds * 1000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}
void runFor(double seconds) { runUntil([] { return false; }, seconds); }

std::vector<int> upTo(int n) {
    std::vector<int> v(n);
    for (int i = 0; i < n; ++i) v[i] = i;
    return v;
}

// Keeps every core busy while it lives, as a loaded machine is.
class Load {
public:
    Load() {
        for (unsigned i = 0; i < std::max(2u, std::thread::hardware_concurrency()); ++i)
            threads_.emplace_back([this] {
                unsigned long x = 0;
                while (!done_) x = x * 3 + 1;
                sink_ = x;
            });
    }
    ~Load() {
        done_ = true;
        for (auto& t : threads_) t.join();
    }

private:
    std::atomic<bool> done_{false};
    std::atomic<unsigned long> sink_{0};  // keeps the work from being optimised away
    std::vector<std::thread> threads_;
};

const char* const kLong =
    "For God so loved the world, that he gave his one and only Son, that whoever believes in him "
    "should not perish, but have eternal life.";  // 26 words, about seven seconds at 1x

class FliteTest : public ::testing::Test {
protected:
    void SetUp() override {
        speech.setObserver(&recorder);
        ASSERT_TRUE(speech.setEngine("flite"));
    }
    lectio::qt::QtSpeech speech;
    Recorder recorder;
};

TEST_F(FliteTest, TheOfflineEngineComesFirstWithEnglishVoices) {
    const auto engines = speech.engines();
    ASSERT_FALSE(engines.empty());
    EXPECT_EQ(engines.front(), "flite");
    EXPECT_EQ(std::count(engines.begin(), engines.end(), "flite"), 1) << "Qt's own Flite plugin is not offered twice";
    const auto voices = speech.voices();
    ASSERT_GE(voices.size(), 2u);
    EXPECT_TRUE(std::all_of(voices.begin(), voices.end(), [](const auto& v) { return v.language == "en_US"; }));
    EXPECT_EQ(speech.voice(), "kal16");
    EXPECT_TRUE(speech.setVoice("slt"));
    EXPECT_EQ(speech.voice(), "slt");
    EXPECT_FALSE(speech.setVoice("no such voice"));
    EXPECT_EQ(speech.voice(), "slt");
    EXPECT_FALSE(speech.setEngine("no-such-engine"));
    EXPECT_EQ(speech.engine(), "flite");
}

TEST(FliteTiming, EveryWordStartsInOrderWithinTheUtteranceAndASlowerSpeedTakesLonger) {
    using lectio::qt::FliteSpeech;
    const auto normal = FliteSpeech::timingOf(kLong, "kal16", 1);
    ASSERT_EQ(normal.wordStarts.size(), 26u) << "one start per word as written";
    EXPECT_GT(normal.seconds, 4);
    EXPECT_TRUE(std::is_sorted(normal.wordStarts.begin(), normal.wordStarts.end()));
    EXPECT_LT(normal.wordStarts.front(), 0.5);
    EXPECT_LT(normal.wordStarts.back(), normal.seconds);
    EXPECT_GT(normal.wordStarts[13], normal.wordStarts[12]) << "words are told apart";
    const auto slow = FliteSpeech::timingOf(kLong, "kal16", 0.75);
    const auto fast = FliteSpeech::timingOf(kLong, "kal16", 1.5);
    EXPECT_GT(slow.seconds, normal.seconds * 1.2);
    EXPECT_LT(fast.seconds, normal.seconds * 0.8);
    // A number is one written word though Flite says several.
    EXPECT_EQ(FliteSpeech::timingOf("In 1000 years", "slt", 1).wordStarts.size(), 3u);
    EXPECT_TRUE(FliteSpeech::timingOf("Jesus wept.", "no such voice", 1).wordStarts.empty());
}

TEST_F(FliteTest, AnUtteranceIsSpokenToItsEndWordByWordAndReportedOnce) {
    speech.say("Jesus wept.");
    ASSERT_TRUE(runUntil([&] { return recorder.finished > 0 || !recorder.failures.empty(); }, 20));
    EXPECT_TRUE(recorder.failures.empty()) << recorder.failures.front();
    EXPECT_EQ(recorder.words, upTo(2));
    EXPECT_EQ(recorder.states, (std::vector<SpeechState>{SpeechState::speaking, SpeechState::ready}));
    runFor(0.3);
    EXPECT_EQ(recorder.finished, 1);
}

// Longer than the sound server's buffer many times over: the player waits for the server
// instead of losing what does not fit.
TEST_F(FliteTest, ALongVerseIsSpokenWholeEvenOnABusyMachine) {
    speech.setSpeed(1.5);
    Load load;
    QElapsedTimer timer;
    timer.start();
    speech.say(kLong);
    ASSERT_TRUE(runUntil([&] { return recorder.finished > 0 || !recorder.failures.empty(); }, 30));
    EXPECT_TRUE(recorder.failures.empty()) << recorder.failures.front();
    EXPECT_EQ(recorder.words, upTo(26)) << "every word, in order, once";
    EXPECT_EQ(recorder.wordsAtFinish, 26);
    const double seconds = lectio::qt::FliteSpeech::timingOf(kLong, "kal16", 1.5).seconds;
    EXPECT_GE(timer.elapsed() / 1000.0, seconds * 0.9) << "played in real time, not cut short";
}

// A stop at any moment, from before the engine begins to well into the verse, with the next
// verse handed over at once: the stopped one is never reported as spoken, the next one is,
// exactly once, and nothing fails.
TEST_F(FliteTest, AStopAtAnyMomentThenTheNextVerseReportsOnlyTheNextOne) {
    for (int delayMs : {0, 1, 5, 20, 60, 150, 400, 800}) {
        SCOPED_TRACE(delayMs);
        recorder = {};
        speech.say("In the beginning, God created the heavens and the earth.");
        runFor(delayMs / 1000.0);
        speech.stop();
        EXPECT_EQ(speech.state(), SpeechState::ready) << "silent at once";
        speech.say("Jesus wept.");
        ASSERT_TRUE(runUntil([&] { return recorder.finished > 0 || !recorder.failures.empty(); }, 20));
        runFor(0.2);
        EXPECT_TRUE(recorder.failures.empty()) << recorder.failures.front();
        EXPECT_EQ(recorder.finished, 1) << "only the second utterance came to its end";
        EXPECT_EQ(recorder.wordsAtFinish, static_cast<int>(recorder.words.size()));
        // The words after the stop are the second utterance's two, whatever the first said.
        ASSERT_GE(recorder.words.size(), 2u);
        EXPECT_EQ(std::vector<int>(recorder.words.end() - 2, recorder.words.end()), upTo(2));
    }
}

TEST_F(FliteTest, AStopWhileSpeakingOnABusyMachineIsSilentAndNoFailure) {
    Load load;
    speech.say(kLong);
    ASSERT_TRUE(runUntil([&] { return speech.state() == SpeechState::speaking; }, 20));
    ASSERT_TRUE(runUntil([&] { return recorder.words.size() >= 3; }, 20));
    speech.stop();
    const std::size_t words = recorder.words.size();
    runFor(1.5);
    EXPECT_TRUE(recorder.failures.empty()) << recorder.failures.front();
    EXPECT_EQ(recorder.finished, 0);
    EXPECT_EQ(recorder.words.size(), words) << "no word is reported after the stop";
    EXPECT_EQ(speech.state(), SpeechState::ready);
    EXPECT_EQ(recorder.states.back(), SpeechState::ready);
}

TEST_F(FliteTest, PauseHoldsTheVerseAndResumeGoesOnWhereItStopped) {
    speech.say("In the beginning, God created the heavens and the earth.");
    ASSERT_TRUE(runUntil([&] { return recorder.words.size() >= 3; }, 20));
    speech.pause();
    EXPECT_EQ(speech.state(), SpeechState::paused);
    runFor(1.0);  // a word reported as the pause came may still be on its way
    const std::size_t words = recorder.words.size();
    runFor(1.5);
    EXPECT_EQ(recorder.words.size(), words) << "nothing is said while paused";
    EXPECT_EQ(recorder.finished, 0);
    speech.resume();
    EXPECT_EQ(speech.state(), SpeechState::speaking);
    ASSERT_TRUE(runUntil([&] { return recorder.finished > 0 || !recorder.failures.empty(); }, 20));
    EXPECT_TRUE(recorder.failures.empty()) << recorder.failures.front();
    EXPECT_EQ(recorder.words, upTo(10)) << "each word once: the verse goes on, it does not start again";
}

TEST(FliteWithoutSound, NoSoundServerIsAFailureThatSaysSo) {
    const char* server = std::getenv("PULSE_SERVER");
    const std::string saved = server ? server : "";
    setenv("PULSE_SERVER", "unix:/nonexistent/lectio-no-sound", 1);
    Recorder recorder;
    {
        lectio::qt::FliteSpeech speech;
        speech.setObserver(&recorder);
        ASSERT_TRUE(speech.setEngine("flite"));
        speech.say("Jesus wept.");
        EXPECT_TRUE(runUntil([&] { return !recorder.failures.empty(); }, 20));
        EXPECT_EQ(speech.state(), SpeechState::error);
    }
    if (server) setenv("PULSE_SERVER", saved.c_str(), 1); else unsetenv("PULSE_SERVER");
    ASSERT_EQ(recorder.failures.size(), 1u);
    EXPECT_NE(recorder.failures[0].find("no sound output"), std::string::npos) << recorder.failures[0];
    EXPECT_EQ(recorder.finished, 0);
}

TEST(QtSpeechRate, SpeedsMapIntoQtsRate) {
    EXPECT_EQ(lectio::qt::QtSpeech::rateFor(1), 0);
    EXPECT_EQ(lectio::qt::QtSpeech::rateFor(1.5), 0.5);
    EXPECT_EQ(lectio::qt::QtSpeech::rateFor(0.75), -0.25);
    EXPECT_EQ(lectio::qt::QtSpeech::rateFor(5), 1);
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
