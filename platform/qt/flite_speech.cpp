#include "platform/qt/flite_speech.h"

#include <flite/flite.h>
#include <pulse/error.h>
#include <pulse/simple.h>

#include <QMetaObject>
#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <sstream>

extern "C" {
cst_voice* register_cmu_us_kal16(const char* voxdir);
cst_voice* register_cmu_us_slt(const char* voxdir);
cst_voice* register_cmu_us_rms(const char* voxdir);
cst_voice* register_cmu_us_awb(const char* voxdir);
void usenglish_init(cst_voice* v);
cst_lexicon* cmu_lex_init(void);
}

namespace lectio::qt {

namespace {

struct VoiceEntry {
    const char* name;
    cst_voice* (*registerVoice)(const char*);
};
// The English voices Debian's libflite1 ships, the first the default.
constexpr VoiceEntry kVoices[] = {
    {"kal16", register_cmu_us_kal16},
    {"slt", register_cmu_us_slt},
    {"rms", register_cmu_us_rms},
    {"awb", register_cmu_us_awb},
};

// Flite keeps global tables: it is set up once, and its voices are made on first use, whatever
// thread asks (the player; a test or the benchmark while the player is idle).
cst_voice* fliteVoice(const std::string& name) {
    static std::mutex mutex;
    static std::map<std::string, cst_voice*> made;
    std::lock_guard lock(mutex);
    static const bool initialised = [] {
        flite_init();
        flite_add_lang("eng", usenglish_init, cmu_lex_init);
        flite_add_lang("usenglish", usenglish_init, cmu_lex_init);
        return true;
    }();
    (void)initialised;
    if (auto it = made.find(name); it != made.end()) return it->second;
    for (const VoiceEntry& v : kVoices)
        if (name == v.name) return made[name] = v.registerVoice(nullptr);
    return nullptr;
}

using Utterance = std::unique_ptr<cst_utterance, void (*)(cst_utterance*)>;

Utterance synthesize(const std::string& text, cst_voice* voice, double speed) {
    // A longer stretch is a slower voice.
    feat_set_float(voice->features, "duration_stretch", static_cast<float>(1.0 / speed));
    return Utterance(flite_synth_text(text.c_str(), voice), delete_utterance);
}

// The start of each white-space separated word (Flite's token) in seconds: where the first
// sound of its first spoken word begins. A token Flite does not speak (a lone dash) starts
// where the one before it does.
std::vector<double> tokenStarts(cst_utterance* utterance) {
    std::vector<double> starts;
    cst_relation* tokens = utt_relation(utterance, "Token");
    for (cst_item* token = tokens ? relation_head(tokens) : nullptr; token; token = item_next(token)) {
        double start = starts.empty() ? 0.0 : starts.back();
        if (cst_item* word = item_daughter(token))
            start = ffeature_float(word, "R:SylStructure.daughter1.daughter1.R:Segment.p.end");
        starts.push_back(std::max(start, starts.empty() ? 0.0 : starts.back()));
    }
    return starts;
}

}  // namespace

FliteSpeech::FliteSpeech() = default;

FliteSpeech::~FliteSpeech() {
    if (!player_.joinable()) return;
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
        ++generation_;
        paused_ = false;
    }
    wake_.notify_all();
    player_.join();
}

bool FliteSpeech::setEngine(const std::string& engine) {
    if (engine != kEngineName) return false;
    if (!started_) {
        player_ = std::thread([this] { run(); });
        started_ = true;
    }
    return true;
}

std::vector<platform::SpeechVoice> FliteSpeech::voices() const {
    std::vector<platform::SpeechVoice> voices;
    if (!started_) return voices;
    for (const VoiceEntry& v : kVoices) voices.push_back({v.name, "en_US"});
    return voices;
}

bool FliteSpeech::setVoice(const std::string& name) {
    for (const VoiceEntry& v : kVoices)
        if (started_ && name == v.name) {
            voice_ = name;
            return true;
        }
    return false;
}

void FliteSpeech::say(const std::string& text) {
    if (!started_) return;
    {
        std::lock_guard lock(mutex_);
        jobs_.clear();
        jobs_.push_back({++generation_, text, voice_, speed_});
        paused_ = false;
    }
    wake_.notify_all();
}

void FliteSpeech::pause() {
    if (state_ != platform::SpeechState::speaking) return;
    paused_ = true;
    setState(platform::SpeechState::paused);
}

void FliteSpeech::resume() {
    if (state_ != platform::SpeechState::paused) return;
    {
        std::lock_guard lock(mutex_);
        paused_ = false;
    }
    wake_.notify_all();
    setState(platform::SpeechState::speaking);
}

void FliteSpeech::stop() {
    {
        std::lock_guard lock(mutex_);
        jobs_.clear();
        ++generation_;
        paused_ = false;
    }
    wake_.notify_all();
    if (state_ != platform::SpeechState::ready) setState(platform::SpeechState::ready);
}

void FliteSpeech::setState(platform::SpeechState state) {
    state_ = state;
    if (observer_) observer_->speechStateChanged(state);
}

void FliteSpeech::reported() {
    if (afterReport_) afterReport_();
}

void FliteSpeech::post(std::uint64_t generation, std::function<void()> report, bool repaint) {
    QMetaObject::invokeMethod(
        &context_,
        [this, generation, repaint, report = std::move(report)] {
            if (generation != generation_) return;  // stopped, or another text said since
            report();
            if (repaint) reported();
        },
        Qt::QueuedConnection);
}

FliteSpeech::Timing FliteSpeech::timingOf(const std::string& text, const std::string& voice, double speed) {
    cst_voice* v = fliteVoice(voice);
    if (!v) return {};
    Utterance utterance = synthesize(text, v, speed > 0 ? speed : 1);
    if (!utterance) return {};
    const cst_wave* wave = utt_wave(utterance.get());
    return {tokenStarts(utterance.get()), wave && wave->sample_rate ? double(wave->num_samples) / wave->sample_rate : 0};
}

// ---- The player thread ----

void FliteSpeech::run() {
    pa_simple* stream = nullptr;
    int streamRate = 0;
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return quit_ || !jobs_.empty(); });
            if (quit_) break;
            job = std::move(jobs_.back());
            jobs_.clear();
        }
        if (job.generation != generation_) continue;
        const std::uint64_t generation = job.generation;
        auto stale = [&] { return generation != generation_; };
        auto fail = [&](const std::string& message) {
            post(generation, [this, message] {
                setState(platform::SpeechState::error);
                if (observer_) observer_->speechFailed(message);
            });
        };

        cst_voice* voice = fliteVoice(job.voice);
        if (!voice) voice = fliteVoice(kVoices[0].name);
        Utterance utterance = synthesize(job.text, voice, job.speed);
        const cst_wave* wave = utterance ? utt_wave(utterance.get()) : nullptr;
        if (stale()) continue;
        if (!wave || wave->num_samples <= 0 || wave->sample_rate <= 0) {
            // Nothing to say (only punctuation): spoken at once.
            post(generation, [this] {
                setState(platform::SpeechState::speaking);
                setState(platform::SpeechState::ready);
                if (observer_) observer_->speechFinished();
            });
            continue;
        }
        const std::vector<double> starts = tokenStarts(utterance.get());

        if (stream && streamRate != wave->sample_rate) {
            pa_simple_free(stream);
            stream = nullptr;
        }
        if (!stream) {
            pa_sample_spec sampleFormat{PA_SAMPLE_S16NE, static_cast<uint32_t>(wave->sample_rate), 1};
            // A short buffer (bytes of 16-bit samples): a stop or a pause drops at most 80 ms, the
            // words are reported close to when they are heard, and the first sound goes out as
            // soon as 20 ms of it are there.
            const auto bytes = [&](double seconds) { return static_cast<uint32_t>(wave->sample_rate * 2 * seconds); };
            pa_buffer_attr attr{static_cast<uint32_t>(-1), bytes(0.08), bytes(0.02), static_cast<uint32_t>(-1),
                                static_cast<uint32_t>(-1)};
            int error = 0;
            stream = pa_simple_new(nullptr, "Lectio", PA_STREAM_PLAYBACK, nullptr, "Reading aloud", &sampleFormat, nullptr,
                                   &attr, &error);
            if (!stream) {
                fail(std::string("There is no sound output to read aloud with (") + pa_strerror(error) +
                     "). Start the sound server (PulseAudio or PipeWire) and try again.");
                continue;
            }
            streamRate = wave->sample_rate;
        }

        post(generation, [this] {
            if (state_ != platform::SpeechState::speaking) setState(platform::SpeechState::speaking);
        });
        const std::size_t total = static_cast<std::size_t>(wave->num_samples);
        const std::size_t chunk = static_cast<std::size_t>(wave->sample_rate) / 25;  // 40 ms
        // Flite opens every utterance with a fifth of a second of silence: the verse starts just
        // before its first word, so the reader hears it at once.
        const double lead = starts.empty() ? 0.0 : std::max(0.0, starts.front() - 0.03);
        std::size_t written = std::min(total, static_cast<std::size_t>(lead * wave->sample_rate));
        std::size_t nextWord = 0;
        bool failed = false;
        bool playingOut = false;
        std::chrono::steady_clock::time_point playedOutBy;
        auto played = [&] {
            int error = 0;
            pa_usec_t latency = pa_simple_get_latency(stream, &error);
            if (latency == static_cast<pa_usec_t>(-1)) latency = 0;  // not known: taken as heard
            const std::size_t queued = static_cast<std::size_t>(latency * static_cast<std::uint64_t>(streamRate) / 1000000);
            return written > queued ? written - queued : 0;
        };
        auto reportWords = [&](std::size_t position) {
            while (nextWord < starts.size() && starts[nextWord] * streamRate <= double(position)) {
                const int index = static_cast<int>(nextWord++);
                // Nothing on screen shows the word: no repaint follows it.
                post(generation, [this, index] {
                    if (observer_) observer_->speechWordStarted(index);
                }, false);
            }
        };
        while (!stale() && !failed) {
            if (paused_) {
                // What the server still holds is dropped and said again on resuming.
                written = played();
                int error = 0;
                pa_simple_flush(stream, &error);
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [&] { return !paused_ || stale(); });
                continue;
            }
            if (written >= total) {
                // All handed over: the server plays it out, the words reported as they come;
                // what a server that reports no latency is still said to hold is drained.
                const auto now = std::chrono::steady_clock::now();
                if (!playingOut) {
                    playingOut = true;
                    playedOutBy = now + std::chrono::milliseconds(500);
                }
                const std::size_t position = played();
                reportWords(position);
                if (position >= total || now > playedOutBy) {
                    int error = 0;
                    pa_simple_drain(stream, &error);
                    reportWords(total);
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                continue;
            }
            const std::size_t n = std::min(chunk, total - written);
            int error = 0;
            if (pa_simple_write(stream, wave->samples + written, n * sizeof(short), &error) < 0) {
                fail(std::string("The sound output failed while reading aloud (") + pa_strerror(error) + ").");
                failed = true;
                break;
            }
            written += n;
            reportWords(played());
        }
        if (failed) {
            pa_simple_free(stream);
            stream = nullptr;
            continue;
        }
        if (stale()) {
            int error = 0;
            pa_simple_flush(stream, &error);  // silent at once
            continue;
        }
        post(generation, [this] {
            ++generation_;  // nothing more of this utterance
            setState(platform::SpeechState::ready);
            if (observer_) observer_->speechFinished();
        });
    }
    if (stream) pa_simple_free(stream);
}

}  // namespace lectio::qt
