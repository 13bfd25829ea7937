// The desktop's speech engine: Qt TextToSpeech with the offline Flite engine, playing into the
// null sink of a private sound server (tools/audio/with_null_audio.sh starts it for this test).
// Real time: an utterance of a few words takes a second or two.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>

#include "platform/qt/qt_speech.h"

namespace {

using platform::SpeechState;

struct Recorder : platform::SpeechObserver {
    void speechStateChanged(SpeechState s) override { states.push_back(s); }
    void speechFinished() override { ++finished; }
    void speechFailed(const std::string& m) override { failures.push_back(m); }
    std::vector<SpeechState> states;
    int finished = 0;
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

class QtSpeechTest : public ::testing::Test {
protected:
    void SetUp() override {
        speech.setObserver(&recorder);
        ASSERT_TRUE(speech.setEngine("flite")) << "the Flite plugin (qt6-speech-flite-plugin) is installed";
    }
    lectio::qt::QtSpeech speech;
    Recorder recorder;
};

TEST_F(QtSpeechTest, TheOfflineEngineIsInstalledWithEnglishVoices) {
    const auto engines = speech.engines();
    EXPECT_NE(std::find(engines.begin(), engines.end(), "flite"), engines.end());
    const auto voices = speech.voices();
    ASSERT_FALSE(voices.empty());
    EXPECT_TRUE(std::any_of(voices.begin(), voices.end(), [](const auto& v) { return v.language.rfind("en", 0) == 0; }));
    EXPECT_FALSE(speech.voice().empty());
    EXPECT_TRUE(speech.setVoice(voices.back().name));
    EXPECT_EQ(speech.voice(), voices.back().name);
    EXPECT_FALSE(speech.setVoice("no such voice"));
    EXPECT_FALSE(speech.setEngine("no-such-engine"));
    EXPECT_EQ(speech.engine(), "flite");
}

TEST_F(QtSpeechTest, AnUtteranceIsSpokenToItsEndAndReportedOnce) {
    speech.say("Jesus wept.");
    ASSERT_TRUE(runUntil([&] { return recorder.finished > 0 || !recorder.failures.empty(); }, 20));
    EXPECT_TRUE(recorder.failures.empty()) << recorder.failures.front();
    EXPECT_EQ(recorder.finished, 1);
    ASSERT_GE(recorder.states.size(), 2u);
    EXPECT_NE(std::find(recorder.states.begin(), recorder.states.end(), SpeechState::speaking), recorder.states.end());
    EXPECT_EQ(recorder.states.back(), SpeechState::ready);
    runUntil([] { return false; }, 0.3);
    EXPECT_EQ(recorder.finished, 1);
}

TEST_F(QtSpeechTest, AStoppedUtteranceIsNotReportedAsSpokenAndTheNextOneIs) {
    speech.say("For God so loved the world, that he gave his one and only Son.");
    ASSERT_TRUE(runUntil([&] { return speech.state() == SpeechState::speaking; }, 20));
    speech.stop();  // at once, while the engine still synthesizes: it must not crash
    speech.say("Jesus wept.");
    ASSERT_TRUE(runUntil([&] { return recorder.finished > 0; }, 20));
    runUntil([] { return false; }, 0.5);
    EXPECT_EQ(recorder.finished, 1) << "only the second utterance came to its end";
}

TEST_F(QtSpeechTest, PauseAndResumeHoldAndGoOn) {
    speech.say("In the beginning, God created the heavens and the earth.");
    ASSERT_TRUE(runUntil([&] { return speech.state() == SpeechState::speaking; }, 20));
    speech.pause();
    ASSERT_TRUE(runUntil([&] { return speech.state() == SpeechState::paused; }, 5));
    runUntil([] { return false; }, 0.5);
    EXPECT_EQ(recorder.finished, 0);
    speech.resume();
    ASSERT_TRUE(runUntil([&] { return recorder.finished > 0 || !recorder.failures.empty(); }, 20));
    EXPECT_TRUE(recorder.failures.empty()) << recorder.failures.front();
    EXPECT_EQ(recorder.finished, 1);
}

TEST_F(QtSpeechTest, AStopWhileSpeakingIsNoFailure) {
    speech.say("For God so loved the world, that he gave his one and only Son.");
    ASSERT_TRUE(runUntil([&] { return speech.state() == SpeechState::speaking; }, 20));
    runUntil([] { return false; }, 0.8);
    speech.stop();
    runUntil([] { return false; }, 1.5);
    EXPECT_TRUE(recorder.failures.empty()) << recorder.failures.front();
    EXPECT_EQ(recorder.finished, 0);
    EXPECT_EQ(speech.state(), SpeechState::ready);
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
