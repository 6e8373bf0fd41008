// The audio layer as the rest of the program uses it: one engine per output
// device, holding songs as stream handles. Units here: positions in source
// frames (the song's own rate) or milliseconds, rates in Hz, volume 0..2,
// pan -100..100, slides in ms. Every call comes from the owner thread (the GUI
// thread), and timed-event handlers are called there too.
#pragma once

#include "AudioEvents.h"
#include "AudioSink.h"
#include "Equalizer.h"
#include "Mixer.h"
#include "Voice.h"

#include <QByteArray>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class AudioClock;
class AudioSource;
class ClockTimer;
struct JumpCache;

using StreamHandle = uint32_t; // 0: none, or a failure
using SyncHandle = uint32_t;   // 0: a failure

enum class StreamState { Stopped, Playing, Paused };

struct StreamOptions {
    bool tempo = false; // tempo changes that keep the pitch (setTempo)
    SpeakerPair speakers = SpeakerPair::Default;
};

struct StreamInfo {
    int baseRate = 0; // the song's own sample rate
    int channels = 0; // the song's own channel count
    int64_t lengthFrames = 0;
    QString formatName;
    int64_t bitRate = 0;
    bool tempo = false;
};

class AudioEngine {
public:
    struct Options {
        // For offline renders: rendering waits for the decoders instead of
        // playing silence when they are late, so a render comes out the same
        // every time.
        bool offline = false;
        // The clock that delivers timed events every few ms. Without one a
        // real-time engine uses a timer of its own and an offline engine
        // delivers only when deliverEvents() is called; a simulated clock
        // driven by the offline output delivers at exact frames.
        AudioClock* clock = nullptr;
    };

    // Which output frame a position or level refers to.
    enum class Clock {
        Heard,    // the frame leaving the speakers now (rendered minus the sink's latency)
        Rendered, // the next frame the mixer renders
    };

    static constexpr int kEqBands = Equalizer::kBands;

    explicit AudioEngine(std::unique_ptr<AudioSink> sink);
    AudioEngine(std::unique_ptr<AudioSink> sink, Options options);
    ~AudioEngine();
    AudioEngine(const AudioEngine&) = delete;
    AudioEngine& operator=(const AudioEngine&) = delete;

    // ---- The device.
    bool start(); // starts the sink with the mixer; false with lastError() on failure
    void stop();  // stops the sink; streams are kept
    bool isStarted() const { return m_started; }
    AudioSink& sink() { return *m_sink; }
    int outputRate() const { return m_mixer.outputRate(); }
    int speakers() const { return m_sink->channels(); }
    int latencyMs() const { return m_sink->latencyMs(); }
    QString lastError() const { return m_error; }
    // The mixer's frame clock, and the frame being heard now.
    int64_t framesRendered() const { return m_mixer.framesRendered(); }
    int64_t heardFrame() const;

    // ---- Streams. A new stream is stopped at its start.
    StreamHandle createFile(const QString& path, const StreamOptions& options = {},
                            QString* error = nullptr);
    StreamHandle createImage(QByteArray image, const QString& nameHint,
                             const StreamOptions& options = {}, QString* error = nullptr);
    StreamHandle createFromSource(std::unique_ptr<AudioSource> source,
                                  const StreamOptions& options = {});
    bool freeStream(StreamHandle stream); // also removes its syncs and links
    bool exists(StreamHandle stream) const;
    StreamInfo info(StreamHandle stream) const; // all zero for an unknown handle

    // Play resumes where the stream is (no restart); linked streams follow,
    // starting, pausing and stopping on the same output frame.
    bool play(StreamHandle stream);
    bool pause(StreamHandle stream); // false unless it was playing
    bool stop(StreamHandle stream);
    StreamState state(StreamHandle stream) const; // a stream that ran out is Stopped
    bool isPlaying(StreamHandle stream) const { return state(stream) == StreamState::Playing; }

    int64_t lengthFrames(StreamHandle stream) const;
    double lengthMs(StreamHandle stream) const;
    double position(StreamHandle stream, Clock clock = Clock::Heard) const; // source frames
    double positionMs(StreamHandle stream, Clock clock = Clock::Heard) const;
    // Seeks to a frame (clamped to the song). While playing, a short silence
    // may follow, never audio from before the seek.
    bool setPosition(StreamHandle stream, int64_t frame);
    bool setPositionMs(StreamHandle stream, double ms);
    // Waits (up to timeoutMs) until the audio at the stream's position is
    // decoded, so that a play right after a seek starts without a gap.
    bool preBuffer(StreamHandle stream, int timeoutMs = 200);
    int64_t msToFrames(StreamHandle stream, double ms) const; // rounded half up
    double framesToMs(StreamHandle stream, double frames) const;

    // ---- Attributes. A slide changes the value linearly over slideMs.
    bool setRate(StreamHandle stream, int hz, int slideMs = 0); // the song's rate is normal speed
    int rate(StreamHandle stream) const;
    bool setVolume(StreamHandle stream, double volume, int slideMs = 0); // 0..2
    double volume(StreamHandle stream) const;
    bool setPan(StreamHandle stream, int pan, int slideMs = 0); // -100 left .. 100 right
    int pan(StreamHandle stream) const;
    // Tempo in percent (-50..100) with the pitch kept; tempo streams only.
    bool setTempo(StreamHandle stream, double percent);
    double tempo(StreamHandle stream) const;
    // Playback speed against normal: tempo and rate together.
    double speedRatio(StreamHandle stream) const;
    // The gain effect: linear amplification of the left and right channels.
    bool setGain(StreamHandle stream, float left, float right);
    bool removeGain(StreamHandle stream) { return setGain(stream, 1.0f, 1.0f); }
    // The three equaliser bands (0..2); a band at 0 dB costs nothing.
    bool setEq(StreamHandle stream, int band, const EqBand& eq);
    EqBand eq(StreamHandle stream, int band) const;
    bool setSpeakers(StreamHandle stream, SpeakerPair pair);
    // Left-channel peak of the last 20 ms heard, after gain and equaliser but
    // before volume and pan, 0..32768; -1 unless playing.
    int level(StreamHandle stream) const;

    // ---- Linked streams: what happens to `stream` (play, pause, stop) happens
    // to `linked` as well, on the same frame. Links are one way.
    bool link(StreamHandle stream, StreamHandle linked);
    bool unlink(StreamHandle stream, StreamHandle linked);

    // ---- Timed events. Handlers run on the owner thread, at most once per
    // firing; after removeSync or freeStream nothing more is called, even for a
    // firing already on its way.
    //  Position: once, when `frame` is heard. End: once, when the end is heard
    //  (`frame` unused). MixTime: once, as soon as `frame` is rendered.
    SyncHandle setSync(StreamHandle stream, SyncKind kind, int64_t frame,
                       std::function<void()> handler);
    // A loop: at mixing time, when `endFrame` is reached, playback jumps back
    // to `startFrame` exactly (the frames before endFrame are followed by
    // startFrame), and the loop stays armed until removed. The loop's start is
    // decoded ahead so the jump needs no decoding. `handler`, when set, is
    // called after each jump. startFrame < endFrame <= length; looping a whole
    // song is setLoop(stream, 0, lengthFrames).
    //  `once`: the loop jumps back one time and then leaves by itself (its
    //  handle stays valid for removeSync). `replaces`: a loop of the stream that
    //  goes in the same step as this one comes, so the render sees either the
    //  old loop or the new one, never neither.
    SyncHandle setLoop(StreamHandle stream, int64_t startFrame, int64_t endFrame,
                       std::function<void()> handler = {}, bool once = false,
                       SyncHandle replaces = 0);
    bool removeSync(StreamHandle stream, SyncHandle sync);
    // Calls the handlers of the events that are due. The engine's poll (see
    // Options::clock) does this every 5 ms; an offline engine without a clock
    // leaves it to the caller, between render calls.
    int deliverEvents();
    // While a handler runs: the output frame (framesRendered() clock) its
    // event fired at, for handlers that must know exactly; -1 otherwise.
    int64_t eventFrame() const { return m_eventFrame; }

    // Statistics for logs and tests.
    int64_t underruns(StreamHandle stream) const;
    // The stream's decoder failed or stalled while playing, so its song ended
    // (or will end) early; the end event fires as usual.
    bool decodingFailed(StreamHandle stream) const;

private:
    struct SyncRecord {
        SyncKind kind = SyncKind::Position;
        std::function<void()> handler;
        std::unique_ptr<JumpCache> cache;
    };
    struct RetiredCache {
        uint64_t seq = 0;
        std::unique_ptr<JumpCache> cache;
    };
    // Members are declared so that the voice (and its feeder thread) goes
    // before the loop caches the feeder may be filling.
    struct Stream {
        StreamInfo info;
        StreamState state = StreamState::Stopped;
        uint32_t playSerial = 0;
        int rate = 0;
        double volume = 1.0;
        int pan = 0;
        double tempo = 0.0;
        float gainL = 1.0f, gainR = 1.0f;
        EqBand eq[kEqBands];
        SpeakerPair speakers = SpeakerPair::Default;
        std::vector<StreamHandle> links;
        std::map<SyncHandle, SyncRecord> syncs;
        std::vector<RetiredCache> retiredCaches;
        std::unique_ptr<Voice> voice;
    };
    struct RetiredVoice {
        uint64_t seq = 0;
        std::vector<std::unique_ptr<JumpCache>> caches;
        std::unique_ptr<Voice> voice;
    };

    Stream* find(StreamHandle stream);
    const Stream* find(StreamHandle stream) const;
    void refreshState(Stream& s) const;
    bool send(MixCommand command);
    void commit();
    // One command for a stream's voice, sent and committed at once.
    bool sendNow(Stream* s, MixCommand::Type type, double a = 0, double b = 0, int32_t i = 0);
    std::vector<StreamHandle> group(StreamHandle stream) const;
    // Stages the removal of a sync (its loop cache retired once the render has left it);
    // the caller commits.
    bool stageRemoveSync(Stream* s, SyncHandle sync);
    int slideFrames(int ms) const;
    void sweep();

    std::unique_ptr<AudioSink> m_sink;
    Options m_options;
    Mixer m_mixer;
    EventDispatcher m_dispatcher;
    QTimer m_timer;
    std::unique_ptr<ClockTimer> m_clockTimer;
    bool m_started = false;
    QString m_error;
    StreamHandle m_nextStream = 1;
    SyncHandle m_nextSync = 1;
    uint32_t m_nextSerial = 1;
    int64_t m_eventFrame = -1;
    std::map<StreamHandle, std::unique_ptr<Stream>> m_streams;
    std::vector<RetiredVoice> m_retired;
};
