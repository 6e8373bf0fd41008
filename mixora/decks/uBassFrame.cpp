#include "uBassFrame.h"

#include "AudioSource.h"
#include "uBassErrors.h"
#include "uDeckDevice.h"
#include "uDeckScan.h"
#include "uDialogs.h"
#include "uLog.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>

namespace {

constexpr int kWarningMs = 10000;    // the warning comes this long before the mix point
constexpr int kEndMarginMs = 16;     // a mix point at or past the end fires this long before it
constexpr int kNextPeakSkipMs = 200; // the next peak is looked for this long after the time asked
constexpr int kNextPeakThreshold = 15000;

AudioEngine* device() {
    return DeckDevice::engine();
}

// Lets the GUI's pending events run while a long operation works.
void letEventsRun() {
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

int roundHalfUp(double value) {
    return int(std::floor(value + 0.5));
}

// The engine's volume scale has whole hundredths, as the decks' volume always had.
double hundredths(double volume) {
    return std::floor(volume * 100.0 + 0.5) / 100.0;
}

SpeakerPair pairOf(uint8_t code) {
    if (!DeckDevice::speakerAssignment())
        return SpeakerPair::Default;
    switch (code) {
    case 1:
        return SpeakerPair::Front;
    case 2:
        return SpeakerPair::Rear;
    case 3:
        return SpeakerPair::CentreLfe;
    default:
        return SpeakerPair::Default;
    }
}

} // namespace

// Marks the scan reader as in use and the engine as scanning, and restores
// the state it had before when the search ends (unless the song was unloaded
// meanwhile). Holds its own reference to the reader.
struct TBassFrame::ScanGuard {
    TBassFrame& frame;
    std::shared_ptr<ScanReader> reader;
    const uint8_t saved;
    const uint64_t serial;
    const bool scanning;
    const bool peaksHeld; // the peak step shares the reader
    ScanGuard(TBassFrame& f, bool setScanning)
        : frame(f), reader(f.FScan), saved(f.FState), serial(f.FLoadSerial), scanning(setScanning),
          peaksHeld(f.FPeaks.isHeld()) {
        frame.FPeaks.hold(true);
        frame.FScanRunning = true;
        if (scanning)
            frame.FState = FrameState::Scanning;
    }
    ~ScanGuard() {
        if (scanning && frame.FState == FrameState::Scanning)
            frame.FState = saved;
        frame.FScanRunning = false;
        frame.FPeaks.hold(peaksHeld);
    }
    bool songGone() const { return frame.FLoadSerial != serial; }
};

TBassFrame::TBassFrame(int index, int64_t maxImageSize) : FIndex(index) {
    FLoadRecord.MaxImageSize = std::max<int64_t>(maxImageSize, 0);
    FOutputRate = AudioOutputs::kSampleRate;
    DeckRow& row = DeckDevice::row(FIndex);
    row.endSync = row.mixSync = row.warningSync = 0;
    row.playing = false;
    row.loading = false;
}

TBassFrame::~TBassFrame() {
    DeckDevice::row(FIndex).playing = false;
    Unload();
}

StreamHandle TBassFrame::MainChannel() const {
    return DeckDevice::row(FIndex).main;
}

StreamHandle TBassFrame::MonitorStream() const {
    return DeckDevice::row(FIndex).monitor;
}

StreamHandle TBassFrame::PreviewStream() const {
    return DeckDevice::row(FIndex).preview;
}

int64_t TBassFrame::MsToFrames(int64_t ms) const {
    return msToFrames(ms, FBaseRate);
}

int64_t TBassFrame::OffsetFrames(int ms) const {
    return int64_t(std::llround(double(ms) * FBaseRate / 1000.0));
}

// ---------------------------------------------------------------- device

int TBassFrame::GetLatency() const {
    return DeckDevice::latencyMs();
}

void TBassFrame::CheckSpeakers(bool assignmentWanted) {
    if (!assignmentWanted || DeckDevice::speakers() == 2) {
        FMainSpeaker = 0;
        FMonitorSpeaker = 0;
    }
}

void TBassFrame::SetBufferLength(int ms) {
    DeckDevice::setBufferMs(ms);
}

bool TBassFrame::SetDevice(int device) {
    FDevice = device;
    return true;
}

bool TBassFrame::InitDevice() {
    if (DeckDevice::isInitialised())
        return true;
    QString why;
    if (DeckDevice::initialise(FDevice, FForceSpeakers, &why))
        return true;
    // The owner ends the program: without an output nothing can play.
    LogError(QStringLiteral("Can't initialize device : %1").arg(why));
    UserDialogs().ChooseButton(QStringLiteral("Error"), QStringLiteral("Can't initialize device"),
                               {QStringLiteral("OK")}, 0);
    return false;
}

bool TBassFrame::SpeakerAssignmentWanted(int leftChannel, int rightChannel, int monitorChannel) {
    if (leftChannel != rightChannel)
        return true;
    return monitorChannel != leftChannel && monitorChannel != 0;
}

int TBassFrame::PanForSetting(int choice) {
    switch (choice) {
    case 1:
        return -100;
    case 2:
        return 100;
    default:
        return 0;
    }
}

// ---------------------------------------------------------------- attributes

void TBassFrame::SetVolume(double volume) {
    if (volume == FVolume)
        return;
    FVolume = volume;
    if (AudioEngine* e = device(); e && MainChannel())
        e->setVolume(MainChannel(), hundredths(volume));
}

void TBassFrame::SetMonitorVolume(double volume) {
    if (volume == FMonitorVolume)
        return;
    AudioEngine* e = device();
    if (!e || !MonitorStream())
        return; // without a monitor stream the value is not kept
    FMonitorVolume = volume;
    e->setVolume(MonitorStream(), hundredths(volume));
}

void TBassFrame::SetGain(double gain) {
    if (gain == FGain)
        return;
    FGain = gain;
    AudioEngine* e = device();
    if (!e)
        return;
    for (StreamHandle h : {MainChannel(), MonitorStream()})
        if (h)
            e->setGain(h, float(gain), float(gain));
}

void TBassFrame::SetPan(int pan) {
    if (pan == FPan)
        return;
    FPan = pan;
    if (AudioEngine* e = device(); e && MainChannel())
        e->setPan(MainChannel(), pan);
}

int TBassFrame::RateForPitch(int baseRate, double pitch) {
    const double rate = baseRate + baseRate * pitch / 100.0 + (pitch > 0 ? 0.5 : -0.5);
    return roundHalfUp(rate);
}

void TBassFrame::SetPitch(double percent) {
    FPitch = percent;
    ApplyPitch();
}

// The monitor follows every change of the main channel's speed (rate and
// tempo alike), so the two never drift apart.
void TBassFrame::ApplyPitch() {
    AudioEngine* e = device();
    const StreamHandle main = MainChannel();
    if (!e || !main)
        return;
    const StreamHandle monitor = MonitorStream();
    // A song opened before tempo mode was switched on has no tempo changer: it keeps
    // following the pitch by its rate until the next load opens it in tempo mode.
    if (FTempoMode && e->info(main).tempo) {
        e->setTempo(main, FPitch);
        if (monitor) {
            e->setTempo(monitor, FPitch);
            e->setRate(monitor, FBaseRate);
        }
    } else {
        const int rate = RateForPitch(FBaseRate, FPitch);
        e->setRate(main, rate, FPitchSlide);
        if (monitor)
            e->setRate(monitor, rate, FPitchSlide);
    }
    FPitchSlide = 0;
}

void TBassFrame::SetTempoMode(bool on) {
    TAudioFrame::SetTempoMode(on);
    AudioEngine* e = device();
    const StreamHandle main = MainChannel();
    if (!e || !main)
        return;
    if (!e->info(main).tempo) {
        ApplyPitch();
        return;
    }
    e->setRate(main, FBaseRate, FPitchSlide);
    e->setTempo(main, 0.0);
    if (const StreamHandle monitor = MonitorStream()) {
        e->setRate(monitor, FBaseRate, FPitchSlide);
        e->setTempo(monitor, 0.0);
    }
    ApplyPitch();
}

void TBassFrame::SetFrequency(int hz) {
    AudioEngine* e = device();
    if (!e)
        return;
    for (StreamHandle h : {MainChannel(), MonitorStream()})
        if (h)
            e->setRate(h, hz);
}

uint8_t TBassFrame::GetChannels() const {
    return uint8_t(DeckDevice::row(FIndex).channels);
}

int TBassFrame::GetLevel() const {
    AudioEngine* e = device();
    const StreamHandle main = MainChannel();
    if (!e || !main || !e->isPlaying(main))
        return -1;
    return e->level(main);
}

// ---------------------------------------------------------------- positions

int TBassFrame::GetPosition() const {
    AudioEngine* e = device();
    const StreamHandle main = MainChannel();
    return e && main ? roundHalfUp(e->positionMs(main)) : 0;
}

void TBassFrame::SetPosition(int ms) {
    AudioEngine* e = device();
    const StreamHandle main = MainChannel();
    if (!e || !main)
        return;
    const int64_t frame = MsToFrames(ms);
    const bool playing = DeckDevice::row(FIndex).playing;
    // Right after a load the song already waits where the load put it: seeking there again
    // would throw away what the decoder has read ahead, and wait for it anew.
    const bool parked = frame == std::exchange(FParkedFrame, -1) && !playing;
    if (!parked) {
        if (!e->setPosition(main, frame))
            return;
        if (const StreamHandle monitor = MonitorStream())
            e->setPosition(monitor, frame + OffsetFrames(FMonitorStartOffsetMs));
    }
    if (!playing)
        e->preBuffer(main);
}

void TBassFrame::ResyncMonitor() {
    AudioEngine* e = device();
    const StreamHandle main = MainChannel();
    const StreamHandle monitor = MonitorStream();
    if (!e || !main || !monitor)
        return;
    // The frame the main channel renders next, so both continue together.
    const int64_t at = int64_t(std::llround(e->position(main, AudioEngine::Clock::Rendered)));
    e->setPosition(monitor, at + OffsetFrames(FMonitorResyncOffsetMs));
}

int TBassFrame::GetPreviewPosition() const {
    AudioEngine* e = device();
    const StreamHandle preview = PreviewStream();
    return e && preview ? roundHalfUp(e->positionMs(preview)) : 0;
}

void TBassFrame::SetPreviewPosition(int ms) {
    AudioEngine* e = device();
    const StreamHandle preview = PreviewStream();
    if (e && preview)
        e->setPosition(preview, MsToFrames(ms));
}

// ---------------------------------------------------------------- transport

bool TBassFrame::Play() {
    AudioEngine* e = device();
    if (FState == FrameState::Playing)
        return true;
    if (FState != FrameState::Stopped && FState != FrameState::Paused)
        return false;
    if (!e || !e->play(MainChannel()))
        return false;
    FParkedFrame = -1;
    FState = FrameState::Playing;
    DeckDevice::row(FIndex).playing = true;
    return true;
}

bool TBassFrame::Pause() {
    if (FState == FrameState::Empty || FState == FrameState::Loading)
        return false;
    if (FState == FrameState::Stopped)
        Play();
    if (FState != FrameState::Playing)
        return false;
    AudioEngine* e = device();
    const StreamHandle main = MainChannel();
    const bool paused = e && e->pause(main);
    if (e)
        e->preBuffer(main);
    if (paused) {
        FState = FrameState::Paused;
        DeckDevice::row(FIndex).playing = false;
    }
    return paused;
}

bool TBassFrame::Stop() {
    DeckDevice::row(FIndex).playing = false;
    AudioEngine* e = device();
    const bool stopped = e && e->stop(MainChannel());
    FState = FrameState::Stopped;
    return stopped;
}

bool TBassFrame::IsPlaying() const {
    AudioEngine* e = device();
    return DeckDevice::row(FIndex).playing && e && e->isPlaying(MainChannel());
}

bool TBassFrame::IsLoading() const {
    return DeckDevice::row(FIndex).loading || FLoadRunning;
}

bool TBassFrame::PreviewPlay() {
    AudioEngine* e = device();
    const StreamHandle preview = PreviewStream();
    if (!e || !preview)
        return false;
    bool ok = false;
    if (FPreviewState == PreviewState::Ready) {
        // Auditioning loops: past the end it starts again at the top.
        e->setLoop(preview, 0, e->lengthFrames(preview));
        ok = e->play(preview);
    } else if (FPreviewState == PreviewState::Paused) {
        ok = e->play(preview);
    } else {
        return FPreviewState == PreviewState::Playing;
    }
    if (ok)
        FPreviewState = PreviewState::Playing;
    return ok;
}

bool TBassFrame::PreviewPause() {
    AudioEngine* e = device();
    const StreamHandle preview = PreviewStream();
    if (!e || !preview)
        return false;
    if (FPreviewState == PreviewState::Ready)
        PreviewPlay();
    if (FPreviewState != PreviewState::Playing)
        return false;
    const bool ok = e->pause(preview);
    if (ok)
        FPreviewState = PreviewState::Paused;
    return ok;
}

// ---------------------------------------------------------------- load

StreamOptions TBassFrame::MainOptions() const {
    StreamOptions o;
    o.tempo = FTempoMode;
    o.speakers = pairOf(FMainSpeaker);
    return o;
}

StreamOptions TBassFrame::MonitorOptions() const {
    StreamOptions o;
    o.tempo = FTempoMode; // the monitor keeps pace with a tempo-changed main channel
    o.speakers = pairOf(FMonitorSpeaker);
    return o;
}

// Opens one more stream of the loaded song on the device, from the
// in-memory image when there is one. `code` says why it failed.
StreamHandle TBassFrame::OpenStream(const StreamOptions& options, int* code) {
    AudioEngine* e = device();
    if (!e) {
        *code = 8; // no device
        return 0;
    }
    QString why;
    std::unique_ptr<AudioSource> source =
        FLoadRecord.Image.isEmpty() ? openAudioFile(FLoadRecord.FileName, &why)
                                    : openAudioImage(FLoadRecord.Image, FLoadRecord.FileName, &why);
    if (!source) {
        QFile probe(FLoadRecord.FileName);
        *code = FLoadRecord.Image.isEmpty() && !probe.open(QIODevice::ReadOnly)
                    ? BassErrors::kFileOpen
                    : BassErrors::kFormat;
        return 0;
    }
    const StreamHandle h = e->createFromSource(std::move(source), options);
    if (!h)
        *code = BassErrors::kNoChannel;
    return h;
}

std::shared_ptr<ScanReader> TBassFrame::OpenScan() const {
    return FLoadRecord.Image.isEmpty()
               ? ScanReader::open(FLoadRecord.FileName)
               : ScanReader::openImage(FLoadRecord.Image, FLoadRecord.FileName);
}

bool TBassFrame::Load(const QString& fileName, const QString& peakFileName) {
    const int startMs = std::exchange(FLoadStartMs, 0);
    // A second load while one runs (it lets events run, so a click or a
    // remote command can ask for one) would free the streams under it; so
    // would a load while a search reads the scan reader.
    if (FState == FrameState::Playing || FBusy || FLoadRunning || FScanRunning ||
        DeckDevice::row(FIndex).playing || !QFileInfo(fileName).isFile())
        return false;

    FLoadRunning = true;
    DeckRow& row = DeckDevice::row(FIndex);
    row.loading = true;
    bool ok = false;
    // Restored on every way out, also when the error log cannot be written and its
    // exception leaves the load: a flag left set would refuse every later load.
    const auto restore = qScopeGuard([&] {
        if (!ok)
            Unload();
        FBusy = false;
        row.loading = false;
        FLoadRunning = false;
    });
    const double volume = FVolume;
    const double monitorVolume = FMonitorVolume;
    const double pitch = double(float(FPitch));

    Unload();
    row.loading = true;
    FState = FrameState::Loading;
    FLoadRecord.FileName = fileName;
    FLoadRecord.LengthInBytes = -1;
    FLoadRecord.Flags = MainOptions();

    try {
        letEventsRun();
        QFile file(fileName);
        if (file.size() <= FLoadRecord.MaxImageSize && file.open(QIODevice::ReadOnly))
            FLoadRecord.Image = file.readAll();
        letEventsRun();

        int code = BassErrors::kUnknown;
        const StreamHandle main = OpenStream(FLoadRecord.Flags, &code);
        if (!main) {
            LogError(BassErrors::LoadErrorText(code));
        } else {
            FLoadRecord.Raw = main;
            row.main = main;
            row.published = main;
            if (FIndex != DeckIndex::Measuring) {
                FScan = OpenScan();
                row.scan = FScan != nullptr;
            }
            AudioEngine* e = device();
            const StreamInfo info = e->info(main);
            FLengthInBytes = info.lengthFrames * 2 * int64_t(sizeof(float));
            FLoadRecord.LengthInBytes = FLengthInBytes;
            FLength = int(framesToMs(info.lengthFrames, info.baseRate));
            FBaseRate = info.baseRate;
            row.channels = info.channels;
            // Put before the decoder has read far, the start costs no more than one at 0.
            FParkedFrame = std::clamp<int64_t>(MsToFrames(startMs), 0, info.lengthFrames);
            if (FParkedFrame > 0)
                e->setPosition(main, FParkedFrame);

            FAutoCue = -1;
            FAutoFade = -1;
            FVolume = -1.0;
            FPitch = -1.0;
            SetVolume(volume);
            SetPitch(pitch);

            if (FIndex < DeckIndex::Jingle) {
                FPeakFileName = peakFileName;
                if (!peakFileName.isEmpty())
                    FPeaks.start(fileName, peakFileName, FScan, FStaticPeaks);
            }

            OpenMonitorAndPreview(monitorVolume);

            const double gain = FGain;
            SetGain(1.0);
            SetGain(gain);
            // The new channel starts centred: the stored pan is put on it
            // even though it did not change.
            e->setPan(main, FPan);

            FState = FrameState::Stopped;
            ok = true;
        }
    } catch (const ELogError&) {
        throw; // the log itself failed: logging that again would fail too
    } catch (const std::exception& ex) {
        LogError(QStringLiteral("TBassFrame.Load geeft error. %1 : %2").arg(fileName, ex.what()));
    } catch (...) {
        LogError(QStringLiteral("TBassFrame.Load geeft error. %1").arg(fileName));
    }
    return ok;
}

void TBassFrame::OpenMonitorAndPreview(double monitorVolume) {
    AudioEngine* e = device();
    DeckRow& row = DeckDevice::row(FIndex);
    const StreamHandle main = row.main;
    auto report = [](int code) {
        const QString text = BassErrors::StreamErrorText(code);
        if (!text.isEmpty())
            ShowMessageBox(text);
    };
    int code = BassErrors::kUnknown;
    StreamOptions previewOptions = FLoadRecord.Flags;
    if (FMonitorSpeaker != 0) {
        previewOptions = MonitorOptions();
        previewOptions.tempo = false;
        row.monitor = OpenStream(MonitorOptions(), &code);
        if (!row.monitor) {
            report(code);
        } else {
            FMonitorVolume = -1.0;
            SetMonitorVolume(monitorVolume);
            e->setPosition(row.monitor, std::max<int64_t>(FParkedFrame, 0) +
                                            OffsetFrames(FMonitorStartOffsetMs));
            e->link(main, row.monitor);
            // The pitch was put on the main channel before the monitor existed.
            ApplyPitch();
        }
    }
    row.preview = OpenStream(previewOptions, &code);
    if (row.preview)
        FPreviewState = PreviewState::Ready;
    else
        report(code);
}

bool TBassFrame::Unload() {
    try {
        ClearSyncs();
        AudioEngine* e = device();
        DeckRow& row = DeckDevice::row(FIndex);
        if (e) {
            if (row.monitor) {
                e->stop(row.monitor);
                e->unlink(row.main, row.monitor);
                e->freeStream(row.monitor);
            }
            if (row.preview) {
                e->stop(row.preview);
                e->freeStream(row.preview);
            }
            if (row.main) {
                e->stop(row.main);
                e->freeStream(row.main);
            }
        }
        FPeaks.stop();
        FScan.reset();
        ++FLoadSerial;
        // Freeing the streams took their loops along.
        FLoopSync = FMonitorLoopSync = 0;
        FLoopMain = FLoopMonitor = 0;
        row.main = row.monitor = row.preview = 0;
        row.scan = false;
        row.playing = false;
        row.loading = false;
        FLoadRecord.Raw = 0;
        FLoadRecord.Image = QByteArray();
        FParkedFrame = -1;
    } catch (...) {
        // Unloading goes on whatever failed: the song is gone either way.
    }
    FState = FrameState::Empty;
    FPreviewState = PreviewState::None;
    FLength = 0;
    FLengthInBytes = 0;
    FLoadRecord.LengthInBytes = 0;
    return false;
}

// ---------------------------------------------------------------- timed events

bool TBassFrame::SetMixPoint(int ms) {
    try {
        ClearSyncs();
        AudioEngine* e = device();
        const StreamHandle main = MainChannel();
        if (!e || !main)
            return false;
        DeckRow& row = DeckDevice::row(FIndex);
        bool ok = true;
        if (ms > 0) {
            // Scheduled one latency early: the other deck started then is
            // heard exactly at the fade point. Positions are the song's own
            // frames in tempo mode too, so no tempo correction is needed.
            const int s = ms - GetLatency();
            row.syncPositionMs = s;
            const int at = s < FLength - kEndMarginMs ? s : FLength - kEndMarginMs;
            row.mixSync = e->setSync(main, SyncKind::Position, MsToFrames(std::max(at, 0)), [this] {
                if (OnMixPoint)
                    OnMixPoint(this);
            });
            ok = ok && row.mixSync != 0;
            if (s - kWarningMs > 0) {
                row.warningSync =
                    e->setSync(main, SyncKind::Position, MsToFrames(s - kWarningMs), [this] {
                        if (OnMixWarning)
                            OnMixWarning(this);
                    });
                ok = ok && row.warningSync != 0;
            }
        }
        row.endSync = e->setSync(main, SyncKind::End, 0, [this, e, main] {
            // A song whose decoder failed or stalled ends where it stopped;
            // the mixer moves on as at any end, and the log says why.
            if (e->decodingFailed(main))
                TryLogError(QStringLiteral("TBassFrame.EndOfSong geeft error. %1 : the song "
                                           "stopped decoding at %2 ms")
                                .arg(FLoadRecord.FileName)
                                .arg(GetPosition()));
            if (OnEndOfSong)
                OnEndOfSong(this);
            else
                Stop();
        });
        return ok && row.endSync != 0;
    } catch (...) {
        return false;
    }
}

bool TBassFrame::ClearSyncs() {
    DeckRow& row = DeckDevice::row(FIndex);
    AudioEngine* e = device();
    for (SyncHandle* h : {&row.endSync, &row.mixSync, &row.warningSync}) {
        if (*h != 0 && e)
            e->removeSync(row.main, *h);
        *h = 0;
    }
    return true;
}

// ---------------------------------------------------------------- beat loop

bool TBassFrame::SetLoop(int startMs, int endMs, bool once, std::function<void()> onJump) {
    AudioEngine* e = device();
    const StreamHandle main = MainChannel();
    if (!e || !main || startMs < 0 || endMs <= startMs)
        return false;
    if (FLoopMain != main) // the song changed: its loop went with it
        FLoopSync = FMonitorLoopSync = 0;
    const int64_t start = MsToFrames(startMs);
    const int64_t end = std::min(MsToFrames(endMs), e->lengthFrames(main));
    if (end <= start)
        return false;
    const SyncHandle loop = e->setLoop(main, start, end, std::move(onJump), once, FLoopSync);
    if (!loop)
        return false;
    FLoopSync = loop;
    FLoopMain = main;
    const StreamHandle monitor = MonitorStream();
    if (FLoopMonitor != monitor)
        FMonitorLoopSync = 0;
    if (monitor) {
        FMonitorLoopSync = e->setLoop(monitor, start, end, {}, once, FMonitorLoopSync);
        FLoopMonitor = monitor;
    }
    return true;
}

void TBassFrame::ClearLoop() {
    if (AudioEngine* e = device()) {
        if (FLoopSync && FLoopMain == MainChannel())
            e->removeSync(FLoopMain, FLoopSync);
        if (FMonitorLoopSync && FLoopMonitor == MonitorStream())
            e->removeSync(FLoopMonitor, FMonitorLoopSync);
    }
    FLoopSync = FMonitorLoopSync = 0;
    FLoopMain = FLoopMonitor = 0;
}

// ---------------------------------------------------------------- scanning

void TBassFrame::AutoSearch(int cueThreshold, int fadeThreshold, int* cueMs, int* fadeMs) {
    if (!FScan || FScanRunning)
        return;
    ScanGuard guard(*this, true);
    ScanReader& reader = *guard.reader;
    const int rate = reader.sampleRate();
    int cue = -1;
    int fade = -1;
    if (cueThreshold > 0) {
        const int64_t before = DeckScan::SamplesBeforeLoud(reader, 0, cueThreshold, letEventsRun);
        cue = int(DeckScan::SamplesToMs(std::max<int64_t>(before, 0), rate));
    }
    if (fadeThreshold > 0 && !guard.songGone())
        fade = int(DeckScan::SamplesToMs(
            DeckScan::SamplesThroughLastLoud(reader, fadeThreshold, letEventsRun), rate));
    if (guard.songGone())
        return; // the results belong to a song no longer loaded
    if (cueMs)
        *cueMs = cue;
    if (fadeMs)
        *fadeMs = fade;
}

int TBassFrame::GetAutoCue(int threshold) {
    if (FAutoCue < 0) {
        int cue = -1;
        AutoSearch(threshold, 0, &cue, nullptr);
        if (cue < 0)
            return 0; // nothing to search (no scan reader): not cached
        FAutoCue = cue;
    }
    return FAutoCue;
}

int TBassFrame::GetAutoFade(int threshold) {
    if (FAutoFade < 0) {
        int fade = -1;
        AutoSearch(0, threshold, nullptr, &fade);
        if (fade < 0)
            return 0;
        if (fade >= FLength)
            fade = FLength > 0 ? FLength - 1 : 1;
        if (fade == 0)
            fade = 1;
        FAutoFade = fade;
    }
    return FAutoFade;
}

int TBassFrame::FindNextPeak(int ms) {
    if (!FScan || FScanRunning)
        return 0;
    ScanGuard guard(*this, true);
    const int rate = guard.reader->sampleRate();
    const int t = ms + kNextPeakSkipMs;
    const int64_t before = DeckScan::SamplesBeforeLoud(*guard.reader, msToFrames(t, rate),
                                                       kNextPeakThreshold, letEventsRun);
    return t + int(DeckScan::SamplesToMs(std::max<int64_t>(before, 0), rate));
}

bool TBassFrame::ReadSamples(int ms, int byteCount, void* buffer, int* bytesRead) {
    if (bytesRead)
        *bytesRead = 0;
    if (!FScan || FScanRunning || !buffer || byteCount <= 0)
        return true;
    ScanGuard guard(*this, false);
    ScanReader& reader = *guard.reader;
    reader.seekFrame(msToFrames(ms, reader.sampleRate()));
    constexpr int kFrameBytes = 2 * int(sizeof(int16_t));
    const int64_t wanted = byteCount / kFrameBytes;
    auto* out = static_cast<int16_t*>(buffer);
    int64_t done = 0;
    while (done < wanted) {
        const int64_t got = reader.read(out + done * 2, wanted - done);
        letEventsRun();
        if (got <= 0)
            break;
        done += got;
    }
    if (bytesRead)
        *bytesRead = int(done * kFrameBytes);
    return true;
}
