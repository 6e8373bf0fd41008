// The deck engine on Mixora's audio layer: one song held as a main channel
// (heard), a scan reader (decode only: cue and fade search, peaks, waveform
// samples), an optional monitor stream (the same audio on the monitor speaker
// pair) and a preview stream for the cue editor. Lives on the GUI thread.
#pragma once

#include "AudioEngine.h"
#include "ScanReader.h"
#include "uAudioFrame.h"
#include "uPeakLoader.h"

#include <QByteArray>
#include <QString>
#include <algorithm>
#include <memory>

// The Index of each player; it selects the engine's row in the shared table.
namespace DeckIndex {
constexpr int Left = 0;
constexpr int Right = 1;
constexpr int Measuring = 2; // loads only to measure: no scan reader
constexpr int Jingle = 4;
constexpr int FirstPad = 48; // the sample pads, by the character code of "0".."9"
constexpr int LastPad = 57;
} // namespace DeckIndex

// What the last load opened.
struct TLoadFileStruct {
    QString FileName;
    StreamHandle Raw = 0;
    StreamOptions Flags;
    QByteArray Image; // the whole file, when it fits; empty otherwise
    int64_t MaxImageSize = 0;
    int64_t LengthInBytes = -1;
};

class TBassFrame : public TAudioFrame {
public:
    // `maxImageSize`: songs up to this many bytes are read into memory
    // ("MaxMemBufferSize" for the decks and the jingle player, 0 otherwise).
    TBassFrame(int index, int64_t maxImageSize);
    ~TBassFrame() override;
    TBassFrame(const TBassFrame&) = delete;
    TBassFrame& operator=(const TBassFrame&) = delete;

    int Index() const { return FIndex; }

    // ---- Set-up by the owner.
    void SetPreScan(bool on) { FPreScan = on; } // "UseSetPos"; exact seeking is always on here
    bool PreScan() const { return FPreScan; }
    void SetForceSpeakers(bool on) { FForceSpeakers = on; }
    bool ForceSpeakers() const { return FForceSpeakers; }
    void SetWindowHandle(quintptr handle) { FWindowHandle = handle; }
    quintptr WindowHandle() const { return FWindowHandle; }
    int Device() const { return FDevice; }
    // How far ahead of the main channel the monitor plays after a seek and
    // after ResyncMonitor, in ms of the song (0: sample for sample the same).
    void SetMonitorStartOffsetMs(int ms) { FMonitorStartOffsetMs = ms; }
    int MonitorStartOffsetMs() const { return FMonitorStartOffsetMs; }
    void SetMonitorResyncOffsetMs(int ms) { FMonitorResyncOffsetMs = ms; }
    int MonitorResyncOffsetMs() const { return FMonitorResyncOffsetMs; }

    // The peaks of the loaded song (read from its peak file or computed by
    // the 10 ms step); "StaticPeaks" writes computed peaks to the file.
    PeakLoader& GetPeakFile() { return FPeaks; }
    void SetStaticPeaks(bool on) { FStaticPeaks = on; }

    // Where the next Load puts the song, in ms (0 again after every load). A deck that knows
    // its cue before the load has the song decoded from there at once, so that going to the
    // cue right after the load needs no second seek.
    void SetLoadStart(int ms) { FLoadStartMs = std::max(ms, 0); }

    // Set while the peak file is being read; a load is refused meanwhile.
    void SetBusy(bool busy) { FBusy = busy; }
    bool IsBusy() const { return FBusy; }

    uint8_t GetPreviewState() const { return FPreviewState; }
    const TLoadFileStruct& LoadRecord() const { return FLoadRecord; }
    // The main channel and monitor stream on DeckDevice::engine() (0: none).
    StreamHandle MainChannel() const;
    StreamHandle MonitorStream() const;
    StreamHandle PreviewStream() const;
    bool HasScanStream() const { return FScan != nullptr; }

    // Puts the monitor stream at the main channel's position plus the monitor
    // resync offset.
    void ResyncMonitor();

    // Outside tempo mode: the rate a pitch gives a song of `baseRate` Hz.
    static int RateForPitch(int baseRate, double pitch);
    // Speaker assignment is wanted when the decks' speaker pairs differ, or
    // when they are the same and the monitor has a pair of its own.
    static bool SpeakerAssignmentWanted(int leftChannel, int rightChannel, int monitorChannel);
    // A pan setting ("Stereo, Left, Right") as a pan: 0, -100, 100.
    static int PanForSetting(int choice);

    // ---- TAudioFrame
    void SetTempoMode(bool on) override;
    int GetLatency() const override;
    void CheckSpeakers(bool assignmentWanted) override;
    void SetBufferLength(int ms) override;
    bool InitDevice() override;
    bool SetDevice(int device) override;
    int GetPan() const override { return FPan; }
    void SetPan(int pan) override;
    int GetAutoCue(int threshold) override;
    int GetAutoFade(int threshold) override;
    uint8_t GetState() const override { return FState; }
    void SetState(uint8_t state) override { FState = state; }
    void SetFrequency(int hz) override;
    int GetBaseFrequency() const override { return FBaseRate; }
    uint8_t GetChannels() const override;
    double GetGain() const override { return FGain; }
    void SetGain(double gain) override;
    double GetVolume() const override { return FVolume; }
    void SetVolume(double volume) override;
    double GetMonitorVolume() const override { return FMonitorVolume; }
    void SetMonitorVolume(double volume) override;
    double GetPitch() const override { return FPitch; }
    void SetPitch(double percent) override;
    int GetPosition() const override;
    void SetPosition(int ms) override;
    bool Play() override;
    bool Pause() override;
    bool Stop() override;
    int GetPreviewPosition() const override;
    void SetPreviewPosition(int ms) override;
    bool PreviewPlay() override;
    bool PreviewPause() override;
    bool Load(const QString& fileName, const QString& peakFileName) override;
    bool Unload() override;
    bool ReadSamples(int ms, int byteCount, void* buffer, int* bytesRead = nullptr) override;
    int GetLevel() const override;
    bool IsPlaying() const override;
    bool IsLoading() const override;
    bool SetMixPoint(int ms) override;
    bool ClearSyncs() override;
    int FindNextPeak(int ms) override;

    // ---- A beat loop on the main channel (and the monitor stream): at mixing time the
    // audio before `endMs` is followed by `startMs`, sample for sample. The loop lives in
    // the voice until ClearLoop, so nothing on this thread can race its jump; placing a new
    // one replaces the old in the same step. `once`: one jump back, then the song plays on.
    // `onJump` (optional) hears of each jump on this thread. False when the song has no
    // such span.
    bool SetLoop(int startMs, int endMs, bool once, std::function<void()> onJump = {});
    void ClearLoop();
    bool HasLoop() const { return FLoopSync != 0; }

private:
    struct ScanGuard;
    bool LoadStreams();
    StreamOptions MainOptions() const;
    StreamOptions MonitorOptions() const;
    StreamHandle OpenStream(const StreamOptions& options, int* code);
    std::shared_ptr<ScanReader> OpenScan() const;
    void ApplyPitch();
    void OpenMonitorAndPreview(double monitorVolume);
    int64_t MsToFrames(int64_t ms) const;
    int64_t OffsetFrames(int ms) const;
    // The automatic search: cue and/or fade half (threshold 0 skips one).
    void AutoSearch(int cueThreshold, int fadeThreshold, int* cueMs, int* fadeMs);

    const int FIndex;
    int FPan = 0;
    uint8_t FPreviewState = PreviewState::None;
    TLoadFileStruct FLoadRecord;
    bool FForceSpeakers = false;
    int FDevice = -1;
    bool FPreScan = false;
    quintptr FWindowHandle = 0;
    bool FBusy = false;
    bool FLoadRunning = false; // a Load is under way (also while it lets events run)
    bool FScanRunning = false; // a search or sample read is using the scan reader
    int FAutoFade = -1;
    int FAutoCue = -1;
    double FPitch = 0.0;
    int FBaseRate = 0;
    double FVolume = 0.0;
    double FMonitorVolume = 0.0;
    double FGain = 1.0;
    uint8_t FState = FrameState::Empty;
    int FMonitorStartOffsetMs = 0;
    int FMonitorResyncOffsetMs = 0;
    // Shared with a running search, which an unload (asked for by an event
    // the search lets run) must not pull away from under it.
    std::shared_ptr<ScanReader> FScan;
    uint64_t FLoadSerial = 0; // counts unloads: a search sees whether its song went
    int FLoadStartMs = 0;
    // The frame the last Load put the main channel at; -1 once anything moved it since.
    int64_t FParkedFrame = -1;
    PeakLoader FPeaks;
    bool FStaticPeaks = false;
    // The beat loop's syncs and the streams they were placed on.
    SyncHandle FLoopSync = 0;
    SyncHandle FMonitorLoopSync = 0;
    StreamHandle FLoopMain = 0;
    StreamHandle FLoopMonitor = 0;
};
