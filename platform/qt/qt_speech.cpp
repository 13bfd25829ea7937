#include "platform/qt/qt_speech.h"

#include <QTextToSpeech>
#include <QTimer>
#include <QVoice>
#include <algorithm>

namespace lectio::qt {

namespace {
platform::SpeechState fromQt(QTextToSpeech::State state) {
    switch (state) {
        case QTextToSpeech::Ready: return platform::SpeechState::ready;
        case QTextToSpeech::Speaking: return platform::SpeechState::speaking;
        case QTextToSpeech::Paused: return platform::SpeechState::paused;
        case QTextToSpeech::Error: return platform::SpeechState::error;
    }
    return platform::SpeechState::error;
}
}  // namespace

QtSpeech::QtSpeech() = default;
QtSpeech::~QtSpeech() = default;

std::vector<std::string> QtSpeech::engines() const {
    std::vector<std::string> names;
    for (const QString& name : QTextToSpeech::availableEngines()) names.push_back(name.toStdString());
    return names;
}

bool QtSpeech::setEngine(const std::string& engine) {
    const QString name = QString::fromStdString(engine);
    if (!QTextToSpeech::availableEngines().contains(name)) return false;
    auto tts = std::make_unique<QTextToSpeech>(name);
    // An engine that cannot start (speech-dispatcher without its service) says so at once.
    if (tts->state() == QTextToSpeech::Error) return false;
    if (tts_) tts_->stop();
    stopPending_ = false;
    deferredStop_ = false;
    pendingText_.reset();
    tts_ = std::move(tts);
    engineName_ = engine;
    tts_->setRate(rateFor(speed_));
    QObject::connect(tts_.get(), &QTextToSpeech::stateChanged, tts_.get(),
                     [this](QTextToSpeech::State state) { stateChanged(state); });
    QObject::connect(tts_.get(), &QTextToSpeech::errorOccurred, tts_.get(),
                     [this](QTextToSpeech::ErrorReason, const QString& message) {
                         // Flite also reports a stream that was cut off by a stop, or that
                         // ended with its utterance, and stays usable: only an engine that is
                         // left in its error state has failed.
                         if (observer_ && !stoppedSinceSay_ && tts_->state() == QTextToSpeech::Error)
                             observer_->speechFailed(message.toStdString());
                         if (afterReport_) afterReport_();
                     });
    return true;
}

std::vector<platform::SpeechVoice> QtSpeech::voices() const {
    std::vector<platform::SpeechVoice> voices;
    if (!tts_) return voices;
    for (const QVoice& v : tts_->availableVoices())
        voices.push_back({v.name().toStdString(), v.locale().name().toStdString()});
    return voices;
}

std::string QtSpeech::voice() const { return tts_ ? tts_->voice().name().toStdString() : std::string(); }

bool QtSpeech::setVoice(const std::string& name) {
    if (!tts_) return false;
    for (const QVoice& v : tts_->availableVoices())
        if (v.name().toStdString() == name) {
            tts_->setVoice(v);
            return true;
        }
    return false;
}

double QtSpeech::rateFor(double speed) { return std::clamp(speed - 1, -1.0, 1.0); }

void QtSpeech::setSpeed(double speed) {
    speed_ = speed > 0 ? speed : 1;
    if (tts_) tts_->setRate(rateFor(speed_));
}

void QtSpeech::say(const std::string& text) {
    if (!tts_) return;
    // Qt 6.4's Flite engine crashes when it is handed a new text while it still winds down a
    // stopped one (its audio output goes twice): the text waits for the engine to be ready.
    if (tts_->state() == QTextToSpeech::Speaking || tts_->state() == QTextToSpeech::Paused || stopPending_) {
        pendingText_ = text;
        if (!stopPending_) stop();
        return;
    }
    sayNow(text);
}

void QtSpeech::sayNow(const std::string& text) {
    begunSinceSay_ = false;
    stoppedSinceSay_ = false;
    pendingText_.reset();
    tts_->say(QString::fromStdString(text));
}

int QtSpeech::msUntilSafeToInterrupt() const {
    if (!tts_ || tts_->state() != QTextToSpeech::Speaking || !speakingSince_.isValid()) return 0;
    return std::max<int>(0, kSynthesisGuardMs - static_cast<int>(speakingSince_.elapsed()));
}

void QtSpeech::pause() {
    if (!tts_) return;
    if (const int wait = msUntilSafeToInterrupt()) {
        QTimer::singleShot(wait, tts_.get(), [this] {
            if (!stoppedSinceSay_ && tts_->state() == QTextToSpeech::Speaking) tts_->pause();
        });
        return;
    }
    tts_->pause();
}

void QtSpeech::resume() {
    if (tts_) tts_->resume();
}

void QtSpeech::stop() {
    stoppedSinceSay_ = true;
    pendingText_.reset();
    if (!tts_) return;
    if (tts_->state() == QTextToSpeech::Speaking || tts_->state() == QTextToSpeech::Paused) stopPending_ = true;
    // Qt 6.4's Flite engine crashes when stopped while it still synthesizes the start of an
    // utterance (its worker thread and the stop both let go of the audio output): a stop in the
    // first moments of speaking waits for them to pass. Nothing is reported as spoken meanwhile.
    if (const int wait = msUntilSafeToInterrupt()) {
        if (!deferredStop_) {
            deferredStop_ = true;
            QTimer::singleShot(wait, tts_.get(), [this] {
                deferredStop_ = false;
                if (stopPending_) tts_->stop();
            });
        }
        return;
    }
    tts_->stop();
}

platform::SpeechState QtSpeech::state() const { return tts_ ? fromQt(tts_->state()) : platform::SpeechState::ready; }

void QtSpeech::stateChanged(int state) {
    const auto qtState = static_cast<QTextToSpeech::State>(state);
    if (qtState != QTextToSpeech::Speaking && qtState != QTextToSpeech::Paused && stopPending_) {
        stopPending_ = false;
        if (pendingText_) {
            // Handed over from the event loop, not from inside the engine's own report.
            QTimer::singleShot(0, tts_.get(), [this, text = *pendingText_] {
                // The engine has reported the stop: its state may lag behind that report.
                if (pendingText_ && *pendingText_ == text) sayNow(text);
            });
        }
    }
    if (qtState == QTextToSpeech::Speaking && !begunSinceSay_) speakingSince_.start();
    if (qtState == QTextToSpeech::Speaking) begunSinceSay_ = true;
    const bool finished = qtState == QTextToSpeech::Ready && begunSinceSay_ && !stoppedSinceSay_;
    if (qtState == QTextToSpeech::Ready) begunSinceSay_ = false;
    if (!observer_) return;
    observer_->speechStateChanged(fromQt(qtState));
    if (finished && observer_) observer_->speechFinished();
    if (afterReport_) afterReport_();
}

}  // namespace lectio::qt
