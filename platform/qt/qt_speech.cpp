/*
 * Puts two speech back ends behind one synthesizer: the Flite engine held in flite_, and a
 * QTextToSpeech object that setEngine creates for any other engine name. Each call forwards to
 * flite_ when usesFlite() holds, and otherwise to tts_ if one exists. Speed, the observer and the
 * after-report handler are passed to both back ends. For Qt engines, the stateChanged and
 * errorOccurred signals become the observer's reports. Two flags, reset by say(), decide whether a
 * return to Ready counts as a finish and whether an error is reported.
 */
#include "platform/qt/qt_speech.h"

#include <QTextToSpeech>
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
    // Reached only for a state value outside the four cases handled above.
    return platform::SpeechState::error;
}
}  // namespace

QtSpeech::QtSpeech() = default;
QtSpeech::~QtSpeech() = default;

std::vector<std::string> QtSpeech::engines() const {
    // Flite always comes first, followed by whatever Qt engines are installed.
    std::vector<std::string> names{FliteSpeech::kEngineName};
    // Qt's own Flite plugin, where installed, is left out: the engine above is the same Flite.
    for (const QString& name : QTextToSpeech::availableEngines())
        if (name.toStdString() != FliteSpeech::kEngineName) names.push_back(name.toStdString());
    return names;
}

std::string QtSpeech::engine() const { return engineName_; }

bool QtSpeech::setEngine(const std::string& engine) {
    if (engine == FliteSpeech::kEngineName) {
        // Switching to Flite stops and destroys any Qt engine, so no two back ends can speak at
        // once.
        if (tts_) tts_->stop();
        tts_.reset();
        flite_.setEngine(engine);
        flite_.setSpeed(speed_);
        engineName_ = engine;
        return true;
    }
    const QString name = QString::fromStdString(engine);
    // An unknown name returns false and leaves the current engine and engineName_ untouched.
    if (!QTextToSpeech::availableEngines().contains(name)) return false;
    auto tts = std::make_unique<QTextToSpeech>(name);
    // An engine that cannot start (speech-dispatcher without its service) says so at once.
    if (tts->state() == QTextToSpeech::Error) return false;
    // The old back ends are stopped only once the new engine is known to start.
    flite_.stop();
    if (tts_) tts_->stop();
    tts_ = std::move(tts);
    engineName_ = engine;
    tts_->setRate(rateFor(speed_));
    // Using tts_.get() as the connection context removes these connections when the object is
    // replaced or reset.
    QObject::connect(tts_.get(), &QTextToSpeech::stateChanged, tts_.get(),
                     [this](QTextToSpeech::State state) { stateChanged(state); });
    QObject::connect(tts_.get(), &QTextToSpeech::errorOccurred, tts_.get(),
                     [this](QTextToSpeech::ErrorReason, const QString& message) {
                         // A stream cut off by a stop is no failure; only an engine left in
                         // its error state has failed.
                         if (observer_ && !stoppedSinceSay_ && tts_->state() == QTextToSpeech::Error)
                             observer_->speechFailed(message.toStdString());
                         if (afterReport_) afterReport_();
                     });
    return true;
}

std::vector<platform::SpeechVoice> QtSpeech::voices() const {
    if (usesFlite()) return flite_.voices();
    std::vector<platform::SpeechVoice> voices;
    if (!tts_) return voices;
    for (const QVoice& v : tts_->availableVoices())
        voices.push_back({v.name().toStdString(), v.locale().name().toStdString()});
    return voices;
}

std::string QtSpeech::voice() const {
    if (usesFlite()) return flite_.voice();
    return tts_ ? tts_->voice().name().toStdString() : std::string();
}

bool QtSpeech::setVoice(const std::string& name) {
    if (usesFlite()) return flite_.setVoice(name);
    if (!tts_) return false;
    for (const QVoice& v : tts_->availableVoices())
        if (v.name().toStdString() == name) {
            tts_->setVoice(v);
            return true;
        }
    return false;
}

// Qt's rate runs from -1 to 1, with 0 as normal. Speed 1 gives 0, 1.5 gives 0.5, 0.5 gives -0.5,
// and 2.5 is clamped to 1.
double QtSpeech::rateFor(double speed) { return std::clamp(speed - 1, -1.0, 1.0); }

void QtSpeech::setSpeed(double speed) {
    // A non-positive speed falls back to normal speed.
    speed_ = speed > 0 ? speed : 1;
    flite_.setSpeed(speed_);
    if (tts_) tts_->setRate(rateFor(speed_));
}

void QtSpeech::say(const std::string& text) {
    if (usesFlite()) return flite_.say(text);
    if (!tts_) return;
    // Both flags start fresh for each utterance, so an earlier stop cannot hide this one's finish.
    begunSinceSay_ = false;
    stoppedSinceSay_ = false;
    tts_->say(QString::fromStdString(text));
}

void QtSpeech::pause() {
    if (usesFlite()) return flite_.pause();
    if (tts_) tts_->pause();
}

void QtSpeech::resume() {
    if (usesFlite()) return flite_.resume();
    if (tts_) tts_->resume();
}

void QtSpeech::stop() {
    if (usesFlite()) return flite_.stop();
    // Set before the stop, so the Ready or error it causes is not reported as a finish or a
    // failure.
    stoppedSinceSay_ = true;
    if (tts_) tts_->stop();
}

platform::SpeechState QtSpeech::state() const {
    if (usesFlite()) return flite_.state();
    return tts_ ? fromQt(tts_->state()) : platform::SpeechState::ready;
}

void QtSpeech::setObserver(platform::SpeechObserver* observer) {
    observer_ = observer;
    flite_.setObserver(observer);
}

void QtSpeech::setAfterReportHandler(std::function<void()> handler) {
    // The handler is copied here before being moved into Flite, so both back ends hold it.
    afterReport_ = handler;
    flite_.setAfterReportHandler(std::move(handler));
}

void QtSpeech::stateChanged(int state) {
    const auto qtState = static_cast<QTextToSpeech::State>(state);
    if (qtState == QTextToSpeech::Speaking) begunSinceSay_ = true;
    // Example: say() followed by Speaking sets begunSinceSay_, and a later Ready then reports
    // speechFinished. A stop before that Ready, or a second Ready with no Speaking in between,
    // reports only the state change.
    const bool finished = qtState == QTextToSpeech::Ready && begunSinceSay_ && !stoppedSinceSay_;
    if (qtState == QTextToSpeech::Ready) begunSinceSay_ = false;
    // With no observer set, the state is not reported and the after-report handler does not run.
    if (!observer_) return;
    observer_->speechStateChanged(fromQt(qtState));
    if (finished && observer_) observer_->speechFinished();
    if (afterReport_) afterReport_();
}

}  // namespace lectio::qt
