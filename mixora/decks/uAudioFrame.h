// The deck engine as every player sees it: one song's audio with transport,
// volume, gain, pan, pitch, positions, the automatic cue and fade search and
// the three timed events that drive the automatic mix. TBassFrame is the one
// implementation.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>

class TAudioFrame;

// An engine event: called on the GUI thread with the engine that raised it.
using TFrameEvent = std::function<void(TAudioFrame* sender)>;

// Engine states (GetState).
namespace FrameState {
constexpr uint8_t Empty = 0;
constexpr uint8_t Loading = 1;
constexpr uint8_t Playing = 2;
constexpr uint8_t Paused = 3;
constexpr uint8_t Stopped = 4; // loaded and ready
constexpr uint8_t Scanning = 6;
} // namespace FrameState

// Preview states (the cue editor's audition stream).
namespace PreviewState {
constexpr uint8_t None = 0;
constexpr uint8_t Playing = 2;
constexpr uint8_t Paused = 3;
constexpr uint8_t Ready = 4; // opened, never played
} // namespace PreviewState

class TAudioFrame {
public:
    virtual ~TAudioFrame() = default;

    // Raised when playback reaches the mix point, ten seconds before it, and
    // at the end of the song (when unassigned the engine stops itself).
    TFrameEvent OnMixPoint;
    TFrameEvent OnMixWarning;
    TFrameEvent OnEndOfSong;

    // Speaker pair codes: 0 none (default output), 1 front, 2 rear, 3 centre
    // and LFE, 4 surround (played as 0).
    uint8_t MonitorSpeaker() const { return FMonitorSpeaker; }
    void SetMonitorSpeaker(uint8_t code) { FMonitorSpeaker = code; }
    uint8_t MainSpeaker() const { return FMainSpeaker; }
    void SetMainSpeaker(uint8_t code) { FMainSpeaker = code; }

    int Length() const { return FLength; } // ms, 0 when empty
    int64_t LengthInBytes() const { return FLengthInBytes; }
    // The next pitch change slides over this many ms; reset after every change.
    int PitchSlide() const { return FPitchSlide; }
    void SetPitchSlide(int ms) { FPitchSlide = ms; }
    QString PeakFileName() const { return FPeakFileName; }
    int OutputRate() const { return FOutputRate; }
    bool TempoMode() const { return FTempoMode; }

    virtual void SetTempoMode(bool on);
    virtual int GetLatency() const = 0;
    virtual void CheckSpeakers(bool assignmentWanted) = 0;
    virtual void SetBufferLength(int ms) = 0;
    virtual bool InitDevice() = 0;
    virtual bool SetDevice(int device) = 0;
    virtual int GetPan() const = 0;
    virtual void SetPan(int pan) = 0;
    virtual int GetAutoCue(int threshold) = 0;
    virtual int GetAutoFade(int threshold) = 0;
    virtual uint8_t GetState() const = 0;
    virtual void SetState(uint8_t state) = 0;
    virtual void SetFrequency(int hz) = 0;
    virtual int GetBaseFrequency() const = 0;
    virtual uint8_t GetChannels() const = 0;
    virtual double GetGain() const = 0;
    virtual void SetGain(double gain) = 0;
    virtual double GetVolume() const = 0;
    virtual void SetVolume(double volume) = 0;
    virtual double GetMonitorVolume() const = 0;
    virtual void SetMonitorVolume(double volume) = 0;
    virtual double GetPitch() const = 0;
    virtual void SetPitch(double percent) = 0;
    virtual int GetPosition() const = 0;
    virtual void SetPosition(int ms) = 0;
    virtual bool Play() = 0;
    virtual bool Pause() = 0;
    virtual bool Stop() = 0;
    virtual int GetPreviewPosition() const = 0;
    virtual void SetPreviewPosition(int ms) = 0;
    virtual bool PreviewPlay() = 0;
    virtual bool PreviewPause() = 0;
    virtual bool Load(const QString& fileName, const QString& peakFileName) = 0;
    virtual bool Unload() = 0;
    // Decoded 16-bit stereo samples from `ms` on; `bytesRead` (when given)
    // tells how many bytes were filled, fewer at the end of the song.
    virtual bool ReadSamples(int ms, int byteCount, void* buffer, int* bytesRead = nullptr) = 0;
    virtual int GetLevel() const = 0;
    virtual bool IsPlaying() const = 0;
    virtual bool IsLoading() const = 0;
    virtual bool SetMixPoint(int ms) = 0;
    virtual bool ClearSyncs() = 0;
    virtual int FindNextPeak(int ms) = 0;

protected:
    uint8_t FMonitorSpeaker = 0;
    uint8_t FMainSpeaker = 0;
    int FLength = 0;
    int FPitchSlide = 0;
    int64_t FLengthInBytes = 0;
    QString FPeakFileName;
    int FOutputRate = 0;
    bool FTempoMode = false;
};
