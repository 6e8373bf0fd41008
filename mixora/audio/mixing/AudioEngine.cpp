/*
 * Drives playback from the calling thread: each stream owns a Voice that the Mixer renders through
 * the sink, and every change to a voice travels as a MixCommand that is staged, then made visible
 * to the render by commit(). While the sink is not running, commit() applies the queue directly,
 * so the same calls work stopped or offline. Voices and loop caches that the render may still read
 * are kept in retired lists tagged with the sequence of the command that released them, and
 * sweep() frees them once the mixer has applied that sequence. Render events such as sync hits are
 * polled every few milliseconds and handed to their handlers at the heard frame, and linked
 * streams make up groups that play, pause and stop together.
 */
#include "AudioEngine.h"

#include "AudioClock.h"
#include "AudioSource.h"
#include "VoiceFeeder.h"

#include <QDebug>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>

namespace {

// Poll interval shared by the QTimer and the ClockTimer that deliver render events.
constexpr int kEventPollMs = 5;
// Window of the peak behind level(): at 48000 Hz it spans 20 * 48000 / 1000 = 960 output frames.
constexpr int kLevelWindowMs = 20;
// How much of a loop's start is decoded ahead: enough to cover the feeder
// seeking and refilling the ring behind it.
constexpr double kJumpCacheSeconds = 2.0;

} // namespace

AudioEngine::AudioEngine(std::unique_ptr<AudioSink> sink)
    : AudioEngine(std::move(sink), Options{}) {}

// A sink reporting no rate still gets a working mixer at 48000 Hz.
AudioEngine::AudioEngine(std::unique_ptr<AudioSink> sink, Options options)
    : m_sink(std::move(sink)), m_options(options),
      m_mixer(m_sink->sampleRate() > 0 ? m_sink->sampleRate() : 48000),
      m_dispatcher(m_mixer.events()) {
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(kEventPollMs);
    // The timer is the connection's context object, so the slot cannot run after m_timer is gone.
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { deliverEvents(); });
    // With a clock in the options, events are delivered on that clock's time instead; start()
    // picks which of the two timers runs.
    if (m_options.clock)
        m_clockTimer = std::make_unique<ClockTimer>(*m_options.clock, [this] { deliverEvents(); });
}

AudioEngine::~AudioEngine() {
    // Stopping first leaves no render thread reading the voices destroyed below.
    stop();
    // No render runs any more: everything can go, voices before the caches
    // their feeders might be filling.
    m_streams.clear();
    m_retired.clear();
}

bool AudioEngine::start() {
    if (m_started)
        return true;
    // Once started, the sink pulls rendered audio from the mixer; on failure its error is kept for
    // the caller and nothing is marked started.
    if (!m_sink->start(&m_mixer)) {
        m_error = m_sink->lastError();
        qWarning().noquote() << "Audio output could not start:" << m_error;
        return false;
    }
    m_started = true;
    m_error.clear();
    // An offline engine without a clock starts neither timer.
    if (m_clockTimer)
        m_clockTimer->start(kEventPollMs);
    else if (!m_options.offline)
        m_timer.start();
    return true;
}

void AudioEngine::stop() {
    m_timer.stop();
    if (m_clockTimer)
        m_clockTimer->stop();
    if (m_sink->isRunning())
        m_sink->stop();
    m_started = false;
    // With the render stopped, commands still queued are applied here, and sweep() can then free
    // what they released.
    m_mixer.applyWhileStopped();
    sweep();
}

int64_t AudioEngine::heardFrame() const {
    // Frames rendered minus the sink's latency: 40 ms at 48000 Hz takes 1920 frames off, so early
    // on the result can be negative.
    return m_mixer.framesRendered() - int64_t(m_sink->latencyMs()) * outputRate() / 1000;
}

// ---------------------------------------------------------------- commands

bool AudioEngine::send(MixCommand command) {
    // Staging alone is not visible to the render; callers commit afterwards.
    if (m_mixer.stage(command))
        return true;
    // The queue is full. Without a running render the commands can be applied
    // here; otherwise the render thread empties it within a buffer or two.
    m_mixer.commit();
    if (!m_sink->isRunning()) {
        m_mixer.applyWhileStopped();
        return m_mixer.stage(command);
    }
    // Retries every half millisecond, about a thousand times, before giving up after 500 ms.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    while (std::chrono::steady_clock::now() < giveUp) {
        QThread::usleep(500);
        if (m_mixer.stage(command))
            return true;
    }
    qWarning() << "Audio command queue full; a command was dropped";
    return false;
}

// Every state-changing call ends here, so retired voices and caches are swept after each batch.
void AudioEngine::commit() {
    m_mixer.commit();
    if (!m_sink->isRunning())
        m_mixer.applyWhileStopped();
    sweep();
}

// One command carrying the parameters a, b and i, committed at once; the commit runs even when the
// send failed, and the result is the send's.
bool AudioEngine::sendNow(Stream* s, MixCommand::Type type, double a, double b, int32_t i) {
    MixCommand c;
    c.type = type;
    c.voice = s->voice.get();
    c.a = a;
    c.b = b;
    c.i = i;
    const bool ok = send(c);
    commit();
    return ok;
}

int AudioEngine::slideFrames(int ms) const {
    // Rounded to the nearest output frame: 250 ms at 44100 Hz gives 11025; zero or less gives 0.
    return ms <= 0 ? 0 : int(std::lround(double(ms) * outputRate() / 1000.0));
}

// Frees what the render thread can no longer reach: voices once their removal
// was applied, loop caches once also no longer being read.
void AudioEngine::sweep() {
    const uint64_t applied = m_mixer.applied();
    // Dropping a RetiredVoice destroys its voice and any caches it carries.
    m_retired.erase(std::remove_if(m_retired.begin(), m_retired.end(),
                                   [&](const RetiredVoice& r) { return r.seq <= applied; }),
                    m_retired.end());
    for (auto& [handle, s] : m_streams) {
        auto& caches = s->retiredCaches;
        for (auto it = caches.begin(); it != caches.end();) {
            // A cache also waits while the voice is still reading from it, and the feeder is told
            // to forget it before it is destroyed.
            if (it->seq <= applied && s->voice->cacheInUse() != it->cache.get()) {
                s->voice->feeder().forget(it->cache.get());
                it = caches.erase(it);
            } else {
                ++it;
            }
        }
    }
}

AudioEngine::Stream* AudioEngine::find(StreamHandle stream) {
    auto it = m_streams.find(stream);
    return it == m_streams.end() ? nullptr : it->second.get();
}

const AudioEngine::Stream* AudioEngine::find(StreamHandle stream) const {
    auto it = m_streams.find(stream);
    return it == m_streams.end() ? nullptr : it->second.get();
}

// A playing stream that ran into its end is stopped.
void AudioEngine::refreshState(Stream& s) const {
    // Each play gets a new serial, so an end reached during an earlier play does not stop the
    // current one.
    if (s.state == StreamState::Playing && s.voice->endedSerial() == s.playSerial)
        s.state = StreamState::Stopped;
}

// ---------------------------------------------------------------- streams

StreamHandle AudioEngine::createFile(const QString& path, const StreamOptions& options,
                                     QString* error) {
    QString why;
    std::unique_ptr<AudioSource> source = openAudioFile(path, &why);
    if (!source) {
        if (error)
            *error = why;
        // Handle 0 is never given to a stream and means failure everywhere.
        return 0;
    }
    return createFromSource(std::move(source), options);
}

StreamHandle AudioEngine::createImage(QByteArray image, const QString& nameHint,
                                      const StreamOptions& options, QString* error) {
    QString why;
    std::unique_ptr<AudioSource> source = openAudioImage(std::move(image), nameHint, &why);
    if (!source) {
        if (error)
            *error = why;
        return 0;
    }
    return createFromSource(std::move(source), options);
}

StreamHandle AudioEngine::createFromSource(std::unique_ptr<AudioSource> source,
                                           const StreamOptions& options) {
    if (!source || source->sampleRate() <= 0)
        return 0;
    // Retired voices count too, since the mixer may still hold them.
    if (m_streams.size() + m_retired.size() >= size_t(Mixer::kMaxVoices)) {
        qWarning() << "Too many audio streams open";
        return 0;
    }
    try {
        auto s = std::make_unique<Stream>();
        // The handle is taken before anything can fail, so a failed attempt still uses up a
        // number.
        const StreamHandle handle = m_nextStream++;
        s->info.baseRate = source->sampleRate();
        s->info.channels = source->channels();
        s->info.lengthFrames = source->lengthFrames();
        s->info.formatName = source->formatName();
        s->info.bitRate = source->bitRate();
        s->info.tempo = options.tempo;
        // The playback rate starts at the source's own rate, which speedRatio() compares against.
        s->rate = s->info.baseRate;
        s->speakers = options.speakers;

        Voice::Config config;
        config.stream = handle;
        config.outputRate = outputRate();
        config.tempo = options.tempo;
        config.offline = m_options.offline;
        config.speakers = options.speakers;
        s->voice = std::make_unique<Voice>(std::move(source), config);

        MixCommand c;
        c.type = MixCommand::Type::Add;
        c.voice = s->voice.get();
        // When the Add cannot be staged, the voice is destroyed with s, having never reached the
        // render.
        if (!send(c))
            return 0;
        commit();
        // The stream is recorded only after its Add was committed.
        m_streams.emplace(handle, std::move(s));
        return handle;
    } catch (const std::exception& e) {
        qWarning() << "Audio stream could not be made:" << e.what();
        return 0;
    }
}

bool AudioEngine::freeStream(StreamHandle stream) {
    auto it = m_streams.find(stream);
    if (it == m_streams.end())
        return false;
    Stream& s = *it->second;
    MixCommand c;
    c.type = MixCommand::Type::Remove;
    c.voice = s.voice.get();
    send(c);
    RetiredVoice r;
    // The Remove's sequence; the voice lives on in m_retired until the mixer has applied it.
    r.seq = m_mixer.lastStaged();
    r.voice = std::move(s.voice);
    // Every loop cache of the stream, current or already retired, is freed together with its
    // voice.
    for (auto& [id, sync] : s.syncs)
        if (sync.cache)
            r.caches.push_back(std::move(sync.cache));
    for (auto& old : s.retiredCaches)
        r.caches.push_back(std::move(old.cache));
    m_retired.push_back(std::move(r));
    m_streams.erase(it);
    // No other stream keeps a link to the freed handle.
    for (auto& [handle, other] : m_streams)
        other->links.erase(std::remove(other->links.begin(), other->links.end(), stream),
                           other->links.end());
    commit();
    return true;
}

bool AudioEngine::exists(StreamHandle stream) const {
    return find(stream) != nullptr;
}

StreamInfo AudioEngine::info(StreamHandle stream) const {
    const Stream* s = find(stream);
    return s ? s->info : StreamInfo{};
}

// ---------------------------------------------------------------- transport

std::vector<StreamHandle> AudioEngine::group(StreamHandle stream) const {
    // Follows links transitively, each stream once: if A links B and B links C, A's group is A, B,
    // C, while C's group is only C.
    std::vector<StreamHandle> result{stream};
    for (size_t i = 0; i < result.size(); ++i) {
        const Stream* s = find(result[i]);
        if (!s)
            continue;
        for (StreamHandle linked : s->links)
            if (std::find(result.begin(), result.end(), linked) == result.end())
                result.push_back(linked);
    }
    return result;
}

bool AudioEngine::play(StreamHandle stream) {
    if (!find(stream))
        return false;
    for (StreamHandle h : group(stream)) {
        Stream* s = find(h);
        if (!s)
            continue;
        // A stream that reached its end counts as stopped here, so it can be played again.
        refreshState(*s);
        if (s->state == StreamState::Playing)
            continue;
        MixCommand c;
        c.type = MixCommand::Type::Play;
        c.voice = s->voice.get();
        c.u = m_nextSerial++;
        // A command that could not be staged leaves that stream's state and serial unchanged.
        if (!send(c))
            continue;
        s->playSerial = c.u;
        s->state = StreamState::Playing;
    }
    // One commit for the whole group, so every member's Play reaches the render together.
    commit();
    return true;
}

bool AudioEngine::pause(StreamHandle stream) {
    Stream* first = find(stream);
    if (!first)
        return false;
    refreshState(*first);
    // A group is paused only from a stream that is itself playing; members not playing are left as
    // they are.
    if (first->state != StreamState::Playing)
        return false;
    for (StreamHandle h : group(stream)) {
        Stream* s = find(h);
        if (!s)
            continue;
        refreshState(*s);
        if (s->state != StreamState::Playing)
            continue;
        MixCommand c;
        c.type = MixCommand::Type::Pause;
        c.voice = s->voice.get();
        send(c);
        s->state = StreamState::Paused;
    }
    commit();
    return true;
}

bool AudioEngine::stop(StreamHandle stream) {
    if (!find(stream))
        return false;
    for (StreamHandle h : group(stream)) {
        Stream* s = find(h);
        if (!s)
            continue;
        MixCommand c;
        c.type = MixCommand::Type::Stop;
        c.voice = s->voice.get();
        send(c);
        // The state becomes Stopped even when the command could not be staged.
        s->state = StreamState::Stopped;
    }
    commit();
    return true;
}

StreamState AudioEngine::state(StreamHandle stream) const {
    const Stream* s = find(stream);
    if (!s)
        return StreamState::Stopped;
    // Same check as refreshState(), without changing the stream, since this method is const.
    if (s->state == StreamState::Playing && s->voice->endedSerial() == s->playSerial)
        return StreamState::Stopped;
    return s->state;
}

// ---------------------------------------------------------------- positions

int64_t AudioEngine::lengthFrames(StreamHandle stream) const {
    const Stream* s = find(stream);
    return s ? s->info.lengthFrames : 0;
}

double AudioEngine::lengthMs(StreamHandle stream) const {
    return framesToMs(stream, double(lengthFrames(stream)));
}

double AudioEngine::position(StreamHandle stream, Clock clock) const {
    const Stream* s = find(stream);
    if (!s)
        return 0.0;
    // The voice maps an output frame to a frame of its source; the heard clock lags the rendered
    // one by the sink's latency.
    const int64_t frame = clock == Clock::Heard ? heardFrame() : m_mixer.framesRendered();
    return std::clamp(s->voice->positionAt(frame), 0.0, double(s->info.lengthFrames));
}

double AudioEngine::positionMs(StreamHandle stream, Clock clock) const {
    return framesToMs(stream, position(stream, clock));
}

bool AudioEngine::setPosition(StreamHandle stream, int64_t frame) {
    Stream* s = find(stream);
    if (!s)
        return false;
    // The seek goes straight to the voice, not through the command queue.
    s->voice->seek(std::clamp<int64_t>(frame, 0, s->info.lengthFrames));
    return true;
}

bool AudioEngine::preBuffer(StreamHandle stream, int timeoutMs) {
    Stream* s = find(stream);
    if (!s)
        return false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // Waits for the feeder's first fill, checking every half millisecond; a timeout returns false,
    // even one of zero when the feeder is not primed yet.
    while (!s->voice->feeder().primed()) {
        if (std::chrono::steady_clock::now() >= until)
            return false;
        QThread::usleep(500);
    }
    return true;
}

bool AudioEngine::setPositionMs(StreamHandle stream, double ms) {
    return setPosition(stream, msToFrames(stream, ms));
}

int64_t AudioEngine::msToFrames(StreamHandle stream, double ms) const {
    const Stream* s = find(stream);
    // Uses the source's own rate and rounds half up: 12.345 ms at 44100 Hz is 544.41 frames, so
    // 544.
    return s ? int64_t(std::floor(ms * s->info.baseRate / 1000.0 + 0.5)) : 0;
}

double AudioEngine::framesToMs(StreamHandle stream, double frames) const {
    const Stream* s = find(stream);
    return s && s->info.baseRate > 0 ? frames * 1000.0 / s->info.baseRate : 0.0;
}

// ---------------------------------------------------------------- attributes

bool AudioEngine::setRate(StreamHandle stream, int hz, int slideMs) {
    Stream* s = find(stream);
    if (!s || hz <= 0)
        return false;
    // The rate is stored even if the command is then dropped.
    s->rate = hz;
    return sendNow(s, MixCommand::Type::Rate, hz, 0, slideFrames(slideMs));
}

int AudioEngine::rate(StreamHandle stream) const {
    const Stream* s = find(stream);
    return s ? s->rate : 0;
}

bool AudioEngine::setVolume(StreamHandle stream, double volume, int slideMs) {
    Stream* s = find(stream);
    if (!s)
        return false;
    // Kept within 0 to 2 before it is stored and sent.
    s->volume = std::clamp(volume, 0.0, 2.0);
    return sendNow(s, MixCommand::Type::Volume, s->volume, 0, slideFrames(slideMs));
}

double AudioEngine::volume(StreamHandle stream) const {
    const Stream* s = find(stream);
    return s ? s->volume : 0.0;
}

bool AudioEngine::setPan(StreamHandle stream, int pan, int slideMs) {
    Stream* s = find(stream);
    if (!s)
        return false;
    s->pan = std::clamp(pan, -100, 100);
    // Sent as -1 to 1: a pan of -50 goes out as -0.5.
    return sendNow(s, MixCommand::Type::Pan, s->pan / 100.0, 0, slideFrames(slideMs));
}

int AudioEngine::pan(StreamHandle stream) const {
    const Stream* s = find(stream);
    return s ? s->pan : 0;
}

bool AudioEngine::setTempo(StreamHandle stream, double percent) {
    Stream* s = find(stream);
    // Only streams opened with tempo enabled can change tempo.
    if (!s || !s->info.tempo)
        return false;
    s->tempo = std::clamp(percent, -50.0, 100.0);
    // A percent of -50 sends a ratio of 0.5, one of 100 a ratio of 2.0.
    return sendNow(s, MixCommand::Type::Tempo, 1.0 + s->tempo / 100.0);
}

double AudioEngine::tempo(StreamHandle stream) const {
    const Stream* s = find(stream);
    return s ? s->tempo : 0.0;
}

double AudioEngine::speedRatio(StreamHandle stream) const {
    const Stream* s = find(stream);
    if (!s || s->info.baseRate <= 0)
        return 0.0;
    // Tempo and rate multiply: tempo 10 with rate 48000 on a 44100 Hz song gives 1.1 * 48000 /
    // 44100, about 1.197.
    return (1.0 + s->tempo / 100.0) * s->rate / s->info.baseRate;
}

bool AudioEngine::setGain(StreamHandle stream, float left, float right) {
    Stream* s = find(stream);
    // Non-finite gains are refused; finite ones are sent as they are, with no range limit.
    if (!s || !std::isfinite(left) || !std::isfinite(right))
        return false;
    s->gainL = left;
    s->gainR = right;
    return sendNow(s, MixCommand::Type::Gain, left, right);
}

bool AudioEngine::setEq(StreamHandle stream, int band, const EqBand& eq) {
    Stream* s = find(stream);
    if (!s || band < 0 || band >= kEqBands || !std::isfinite(eq.centreHz) ||
        !std::isfinite(eq.bandwidth) || !std::isfinite(eq.gainDb))
        return false;
    // Band settings are stored before the send, so eq() reports them even if the command was
    // dropped.
    s->eq[band] = eq;
    MixCommand c;
    c.type = MixCommand::Type::Eq;
    c.voice = s->voice.get();
    c.i = band;
    c.eq = eq;
    const bool ok = send(c);
    commit();
    return ok;
}

EqBand AudioEngine::eq(StreamHandle stream, int band) const {
    const Stream* s = find(stream);
    if (!s || band < 0 || band >= kEqBands)
        return EqBand{};
    return s->eq[band];
}

bool AudioEngine::setSpeakers(StreamHandle stream, SpeakerPair pair) {
    Stream* s = find(stream);
    if (!s)
        return false;
    s->speakers = pair;
    return sendNow(s, MixCommand::Type::Speakers, 0, 0, int(pair));
}

int AudioEngine::level(StreamHandle stream) const {
    const Stream* s = find(stream);
    // -1 marks a stream that is not playing, including one that has just run into its end.
    if (!s || state(stream) != StreamState::Playing)
        return -1;
    const float peak = s->voice->peakAt(heardFrame(), kLevelWindowMs * outputRate() / 1000);
    // The peak is capped at full scale, so the level runs from 0 to 32768.
    return int(std::lround(std::min(1.0f, peak) * 32768.0f));
}

int64_t AudioEngine::underruns(StreamHandle stream) const {
    const Stream* s = find(stream);
    return s ? s->voice->underruns() : 0;
}

bool AudioEngine::decodingFailed(StreamHandle stream) const {
    const Stream* s = find(stream);
    // Either a voice that stalled or a feeder that failed counts as a failure of decoding.
    return s && (s->voice->stalls() > 0 || s->voice->feeder().failed());
}

// ---------------------------------------------------------------- links

bool AudioEngine::link(StreamHandle stream, StreamHandle linked) {
    Stream* s = find(stream);
    // Links go one way; linking a stream to itself or to an unknown handle is refused.
    if (!s || !find(linked) || stream == linked)
        return false;
    // Linking twice keeps a single entry and still returns true.
    if (std::find(s->links.begin(), s->links.end(), linked) == s->links.end())
        s->links.push_back(linked);
    return true;
}

bool AudioEngine::unlink(StreamHandle stream, StreamHandle linked) {
    Stream* s = find(stream);
    if (!s)
        return false;
    auto it = std::find(s->links.begin(), s->links.end(), linked);
    if (it == s->links.end())
        return false;
    s->links.erase(it);
    return true;
}

// ---------------------------------------------------------------- syncs

SyncHandle AudioEngine::setSync(StreamHandle stream, SyncKind kind, int64_t frame,
                                std::function<void()> handler) {
    Stream* s = find(stream);
    // Loops are set only through setLoop(); the cap on syncs counts loops as well.
    if (!s || kind == SyncKind::Loop || int(s->syncs.size()) >= Voice::kMaxSyncs)
        return 0;
    const SyncHandle id = m_nextSync++;
    MixCommand c;
    c.type = MixCommand::Type::AddSync;
    c.voice = s->voice.get();
    c.sync.id = id;
    c.sync.kind = kind;
    // A negative frame fires at the song's start.
    c.sync.frame = std::max<int64_t>(frame, 0);
    if (!send(c))
        return 0;
    SyncRecord record;
    record.kind = kind;
    record.handler = std::move(handler);
    s->syncs.emplace(id, std::move(record));
    commit();
    return id;
}

SyncHandle AudioEngine::setLoop(StreamHandle stream, int64_t startFrame, int64_t endFrame,
                                std::function<void()> handler, bool once, SyncHandle replaces) {
    Stream* s = find(stream);
    // A loop must be non-empty and end no later than the song.
    if (!s || startFrame < 0 || endFrame <= startFrame || endFrame > s->info.lengthFrames)
        return 0;
    // Only an existing sync of this stream can be replaced, and its slot then counts as free.
    const bool replacing = replaces != 0 && s->syncs.count(replaces) != 0;
    if (int(s->syncs.size()) - (replacing ? 1 : 0) >= Voice::kMaxSyncs)
        return 0;
    const SyncHandle id = m_nextSync++;
    // At most two seconds of the loop's start are cached: 88200 frames at 44100 Hz, or the whole
    // loop if it is shorter.
    const int64_t cached = std::min<int64_t>(
        endFrame - startFrame, int64_t(std::ceil(kJumpCacheSeconds * s->info.baseRate)));
    auto cache = std::make_unique<JumpCache>(startFrame, cached);
    // The feeder fills the cache ahead, so the jump back to startFrame can be served from it.
    s->voice->feeder().prepare(cache.get());

    MixCommand c;
    c.type = MixCommand::Type::AddSync;
    c.voice = s->voice.get();
    c.sync.id = id;
    c.sync.kind = SyncKind::Loop;
    c.sync.frame = endFrame;
    c.sync.jumpTo = startFrame;
    c.sync.cache = cache.get();
    // Without a handler the render need not report each pass of the loop.
    c.sync.report = bool(handler);
    c.sync.once = once;
    // The old loop's removal is staged first: the voice has room for the new one, and both
    // changes become visible to the render together at the commit.
    if (replacing)
        stageRemoveSync(s, replaces);
    // On failure the new cache is forgotten and destroyed, while the commit still makes a staged
    // removal of the old loop take effect.
    if (!send(c)) {
        s->voice->feeder().forget(cache.get());
        commit();
        return 0;
    }
    SyncRecord record;
    record.kind = SyncKind::Loop;
    record.handler = std::move(handler);
    record.cache = std::move(cache);
    s->syncs.emplace(id, std::move(record));
    commit();
    return id;
}

bool AudioEngine::removeSync(StreamHandle stream, SyncHandle sync) {
    Stream* s = find(stream);
    if (!s || !stageRemoveSync(s, sync))
        return false;
    commit();
    return true;
}

// Stages without committing, so setLoop() can pair this removal with the new loop in one commit.
bool AudioEngine::stageRemoveSync(Stream* s, SyncHandle sync) {
    auto it = s->syncs.find(sync);
    if (it == s->syncs.end())
        return false;
    MixCommand c;
    c.type = MixCommand::Type::RemoveSync;
    c.voice = s->voice.get();
    c.u = sync;
    // The record is dropped even if the command was not staged; a cache is retired under the last
    // staged sequence.
    send(c);
    if (it->second.cache) {
        RetiredCache r;
        r.seq = m_mixer.lastStaged();
        r.cache = std::move(it->second.cache);
        s->retiredCaches.push_back(std::move(r));
    }
    s->syncs.erase(it);
    return true;
}

int AudioEngine::deliverEvents() {
    // Sweeping first frees what the render let go of since the last poll.
    sweep();
    return m_dispatcher.deliverDue(heardFrame(), [this](const RenderEvent& e) {
        // The generation check: the stream and the sync must still exist.
        Stream* s = find(e.stream);
        if (!s)
            return;
        auto it = s->syncs.find(e.sync);
        if (it == s->syncs.end())
            return;
        // A copy, since the handler may remove its own sync and so erase this record.
        std::function<void()> handler = it->second.handler;
        if (it->second.kind != SyncKind::Loop)
            s->syncs.erase(it); // fired once; the render thread dropped it already
        if (!handler)
            return;
        // The event's frame is saved and restored around each handler, so a nested delivery does
        // not leave its own frame behind.
        const int64_t outer = m_eventFrame; // handlers may nest event loops
        m_eventFrame = e.frame;
        // Handlers run inside the timer's slot, so nothing thrown may leave it.
        try {
            handler();
        } catch (const std::exception& ex) {
            qWarning() << "Audio event handler failed:" << ex.what();
        } catch (...) {
            qWarning() << "Audio event handler failed";
        }
        m_eventFrame = outer;
    });
}
