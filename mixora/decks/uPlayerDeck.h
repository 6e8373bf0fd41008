// The player deck without its widgets: one song on one deck engine with its cue sets, the
// mix point, transport, the time display and level meter as data, the peaks and auto gain,
// volume, mute, monitor and lock. The view (TfrmPlayer) shows its state and forwards the
// clicks; the main window and the mixer hear from it through the On... events.
#pragma once

#include "uDeckBrake.h"
#include "uDeckEq.h"
#include "uDeckPitch.h"
#include "uMixoraInterface.h"
#include "uRecordStruct.h"
#include "uTapCounter.h"
#include "uWaitList.h"

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <vector>

class AudioClock;
class ClockTimer;
class TBassFrame;
class TPeakFile;
class TBPMCounter;

// The settings both decks follow, with their defaults; the main window fills them in from
// the settings file whenever it applies the settings.
struct DeckSettings {
    bool AutoPilot = true; // the end of the song counts as the mix point
    bool ResetGain = true; // resets at every load
    bool ResetPitch = true;
    bool ResetBreak = true;
    bool ResetEQ = true;
    int AutoCueThreshold = 500;
    int AutoFadeThreshold = 10000;
    bool StaticPeaks = false;       // save computed peaks to the peak file
    bool UseSimpleAutoGain = false; // volume knob from the loudest peak
    bool SlowMachine = false;       // display every 100 ms, tenths instead of hundredths
    bool ShowWaveForm = false;      // waveform instead of the position bar
    bool PeaksAsWaveform = true;
    bool ShowCDControls = true; // picture controls instead of buttons
    bool ShowPitch = true;
    bool ShowLoop = false;
    bool ShowMonitor = false;
    bool ShowIcons = false;
    int ShortBreak = DeckBrake::kDefaultShort; // the brake's rate steps: base rate / this
    int LongBreak = DeckBrake::kDefaultLong;
    int MinPlaybackBuf = 300; // ms: a loop end closer than this is not moved any more
};

// The light of a Cue button from the change marks of its cue and fade.
enum class CueMarkLight { None, Green, Yellow, Red };

using TPlayerEvent = std::function<void(IPlayer* sender)>;

class PlayerDeck : public QObject, public IPlayer, public IWaitListDeck {
    Q_OBJECT
public:
    static constexpr int kVolumeKnobMax = 2000;
    static constexpr int kVolumeKnobNormal = 1000;
    static constexpr int kPrepareNextMs = 30000; // OnPrepareNext this long before the fade
    static constexpr int kLevelDecay = 250;      // the meter falls at most this much per update
    static constexpr int kPeakStepMs = 10;
    static constexpr int kEqBands = DeckEq::kBands;
    // The tempo match's limits: from the menu (the other deck's tempo) and from the mixer.
    static constexpr double kMatchLimitMenu = 16.0;
    static constexpr double kMatchLimitMixer = 4.0;
    static constexpr int kMatchSteps = 200;

    // index: 0 left, 1 right, 2 the hidden measuring deck. The deck's timers (peaks, jog
    // decay) run on clock. maxImageSize: "MaxMemBufferSize".
    PlayerDeck(int index, AudioClock& clock, int64_t maxImageSize = 25000000,
               QObject* parent = nullptr);
    ~PlayerDeck() override;

    // ---- Events (raised only when assigned; all on the GUI thread).
    TPlayerEvent OnDeckPlay;
    TPlayerEvent OnDeckPause;
    TPlayerEvent OnDeckStop;
    TPlayerEvent OnDeckCue;
    TPlayerEvent OnMixPoint;
    TPlayerEvent OnPrepareNext;
    TPlayerEvent OnCueChanged;
    TPlayerEvent OnLoopChanged;
    TPlayerEvent OnPeaksReady;
    TPlayerEvent OnAfterload;
    TPlayerEvent OnBPMChanged;
    std::function<void(IPlayer* sender, const TRecordStruct& record)> OnEditInfo;
    // A song (by identity) dragged over or dropped on the deck; without OnDragOver the
    // drop is refused.
    std::function<bool(IPlayer* sender, const QString& mp3Guid)> OnDragOver;
    std::function<void(IPlayer* sender, const QString& mp3Guid)> OnDragDrop;
    // A statement for the database: text, silent, log. True when it ran.
    std::function<bool(const QString& sql, bool silent, bool log)> OnExecSQL;
    // How the wait list's loads reach the deck (the mixer's loading rules); without it the
    // wait list loads straight onto the deck.
    std::function<bool(PlayerDeck* deck, const TRecordStruct& record, const QString& reason)>
        OnWaitListLoad;

    void ApplySettings(const DeckSettings& settings);
    const DeckSettings& Settings() const { return m_settings; }
    // The other deck (tempo match).
    void SetOtherDeck(IPlayer* other) { m_other = other; }
    IPlayer* OtherDeck() const { return m_other; }

    // ---- IPlayer
    TBassFrame* GetEngine() override;
    bool GetLocked() const override { return m_locked; }
    void SetLocked(bool locked) override;
    TRecordStruct& GetRecord() override { return m_record; }
    void SetRecord(const TRecordStruct& record) override;
    bool GetArmed() const override { return m_armed; }
    void SetArmed(bool armed) override { m_armed = armed; }
    int GetIndex() const override { return m_index; }
    void SetIndex(int index) override { m_index = index; }
    int GetCue() const override;
    void SetCue(int ms) override;
    int GetFadeSpeed() const override { return m_fadeSpeed; }
    void SetFadeSpeed(int speed) override { m_fadeSpeed = speed; }
    int GetFade() const override;
    void SetFade(int ms) override;
    int GetFadeTypeForEdit() const override;
    void SetFadeTypeForEdit(int type) override;
    int GetCueSet() const override { return m_cueSet; }
    void SetCueSet(int set) override;
    int GetFadeType() const override;
    void SetFadeType(int type) override;
    void CueIfStopped() override;
    int GetCue1() const override { return m_record.Cue1; }
    int GetCue2() const override;
    int GetFade1() const override { return m_record.Fade1; }
    int GetFade2() const override;
    int GetFadeType1() const override { return m_record.FadeType1; }
    int GetFadeType2() const override { return m_record.FadeType2; }
    bool LoadSong(const TRecordStruct& record, int& status) override;
    bool GetCue1Mark() const override { return m_marks[Cue1Mark]; }
    bool GetCue2Mark() const override { return m_marks[Cue2Mark]; }
    bool GetFade1Mark() const override { return m_marks[Fade1Mark]; }
    bool GetFade2Mark() const override { return m_marks[Fade2Mark]; }
    void SetCue1Mark(bool mark) override { setMark(Cue1Mark, mark); }
    void SetCue2Mark(bool mark) override { setMark(Cue2Mark, mark); }
    void SetFade1Mark(bool mark) override { setMark(Fade1Mark, mark); }
    void SetFade2Mark(bool mark) override { setMark(Fade2Mark, mark); }
    void ClearMarks() override;
    bool GetQuiet() const override { return m_quiet; }
    int GetBreakEnd() const override { return m_breakEnd; }
    int GetBreakFade() const override { return m_breakFade; }
    int GetBreakStart() const override { return m_breakStart; }
    int GetIntroEnd() const override { return m_introEnd; }
    int GetIntroStart() const override { return m_introStart; }
    double GetLoopBeats() const override { return m_loopBeats; }
    void SetQuiet(bool quiet) override { m_quiet = quiet; }
    void SetHighlight(bool highlight) override;
    void PlayPause() override;
    void StopSong() override;
    void ShowSearching() override;
    void ShowNoMoreSongs() override;
    bool GetMixDone() const override { return m_mixDone; }
    int GetLoopEnd() const override { return m_loopEnd; }
    bool GetLooping() const override { return m_looping; }
    QString GetLoopName() const override { return m_loopName; }
    int GetLoopStart() const override { return m_loopStart; }
    int GetMixMode() const override { return m_mixMode; }
    // The menu's Match (tempo 0: the other deck's BPM, limit 16 %) or the mixer's (a given
    // tempo, limit 4 %); useIntro fits this song's tempo to its intro.
    bool Match(double tempo = 0.0, bool useIntro = false) override;
    void SetBreakEnd(int ms) override;
    void SetBreakFade(int ms) override;
    void SetBreakStart(int ms) override;
    void SetIntroEnd(int ms) override;
    void SetIntroStart(int ms) override;
    // The loop's length in beats: with a BPM the loop end follows; looping goes on.
    void SetLoopBeats(double beats) override;
    void SetMixDone(bool done) override { m_mixDone = done; }
    void SetLoopEnd(int ms) override;
    void SetLooping(bool looping) override;
    void SetLoopName(const QString& name) override { m_loopName = name; }
    void SetLoopStart(int ms) override;
    void SetMixMode(int mode) override { m_mixMode = mode; }
    int GetBrakeMode() const override { return m_brake->GetMode(); }
    bool GetBraking() const override { return m_brake->Running(); }
    double GetPitchFraction() const override { return m_pitch.Fraction(); }

    // ---- IWaitListDeck
    bool Armed() const override { return m_armed; }
    const TRecordStruct& CurrentSong() const override { return m_record; }
    bool LoadSong(const TRecordStruct& record, const QString& reason) override;

    // ---- Transport and cue.
    void Play();
    // A pause by the user (the brake, when armed, pauses the song instead).
    void Pause();
    // Back to the cue of the selected set; also computes and stores a missing cue or fade.
    void GoToCue();
    // The Cue button: pressed (left: a stopped deck starts from its cue, a playing one returns
    // to it; right: primed at the cue), and released (a deck the press started goes on
    // playing when released over the Play button, else it pauses back at the cue).
    void CueButtonDown(bool rightButton);
    void CueButtonUp(bool overPlayButton);
    // Whether a release of the Cue button counts as over the Play button: the release point
    // and the Play button's rectangle, both in the Cue button's coordinates.
    static bool IsOverPlayButton(const QPoint& release, const QRect& playButton);
    bool IsPlaying() const;
    bool UserPaused() const { return m_paused; }
    bool IsLoading() const { return m_loading; }
    // The fade point the deck arms itself with (the song's length after a load).
    int CurrentFade() const { return m_currentFade; }

    // ---- The display update, called by the notify timer (every 20 ms, 100 ms on a slow
    // machine) with the engine's position and length; the first form reads them itself.
    void UpdateDisplay();
    void UpdateDisplay(int position, int length);

    // ---- Other controls.
    int VolumeKnob() const { return m_volumeKnob; }
    void SetVolumeKnob(int position); // 0..2000; engine gain = position / 1000
    bool Muted() const { return m_muted; }
    void ToggleMute();
    void SetMuted(bool muted); // the mixer puts both decks' mute off when a transition starts
    bool MonitorOn() const { return m_monitor; }
    void ToggleMonitor(bool fromConsole = false);
    void ToggleLock() { SetLocked(!m_locked); }
    // The position bar: seeks while the mouse button is held and moved.
    void BeginPositionDrag() { m_dragging = true; }
    void DragPositionTo(int ms);
    void EndPositionDrag() { m_dragging = false; }
    bool DragOver(const QString& mp3Guid);
    void DragDrop(const QString& mp3Guid);
    // The song texts double-clicked: OnEditInfo with the record.
    void EditInfo();
    // Context menu.
    bool Unload(); // only when not playing
    bool DeletePeakFile();
    bool Remain() const { return m_remain; }
    void ToggleRemain();
    void LoadRecordedInfo();
    // The hidden reload mark: the peaks are computed again.
    void ReloadWaveform();
    bool ReloadMarkVisible() const { return m_reloadMark; }

    // ---- The equaliser's three bands (125, 1000, 8000 Hz) as knob values in tenths of a
    // dB (-150..150). Always on the song now loaded; kept for the next load unless "ResetEQ".
    int EqGain(int band) const;
    void SetEqGain(int band, int knob);
    // "R": the three knobs to 0 and the kills off.
    void ResetEq();
    // "Kill Bass", "Kill Mid", "Kill High": the band to -15 dB; again: the knob as it was.
    void ToggleKill(int band);
    bool EqKilled(int band) const { return m_eq.Killed(band); }
    // "S": the knobs spring back to 0 when the mouse lets go of one.
    bool EqSpring() const { return m_eq.Spring(); }
    void ToggleEqSpring();
    void EqKnobReleased();
    // "XC": the knob panel shown or hidden.
    bool EqPanelVisible() const { return m_eqPanel; }
    void ToggleEqPanel();
    // The DJ console's band value (0..255).
    void SetConsoleEq(int band, int value);

    // ---- Pitch. The slider runs -800 (+8 %) .. 800 (-8 %).
    int PitchSlider() const { return m_pitch.Slider(); }
    void SetPitchSlider(int position);
    // "+" (faster) and "-": one step with the left button, ten with the right.
    void PitchStep(bool faster, bool rightButton);
    // The bend buttons while held, and their release.
    void BendDown(bool faster, bool rightButton);
    void BendUp();
    // The "Bend" knob (-200..200).
    void SetBendKnob(int position);
    int BendOffset() const { return m_pitch.BendOffset(); }
    // "0": slider and bend to 0; a right click while playing glides there.
    void ResetPitch(bool rightButton);
    // The DJ console: its pitch fader (0..255, 128 the middle), the second offset (cleared
    // by a stop) and the jog wheel (a movement of `units`).
    void SetConsolePitch(int faderValue);
    void SetSecondOffset(int offset);
    void Jog(int units);
    int JogOffset() const { return m_pitch.JogOffset(); }
    // "Master tune": pitch changes the tempo and keeps the key; the loop buttons rest.
    bool MasterTune() const { return m_masterTune; }
    void SetMasterTune(bool on);
    QString PitchText() const { return m_pitch.PitchText(); }

    // ---- Brake: none → short → long → none.
    void CycleBrake();
    void SetBrakeMode(int mode);
    BrakeLight BrakeColour() const { return m_brake->Light(); }
    const DeckBrake& Brake() const { return *m_brake; }

    // ---- Beat loops: "8/16" (right button 16), "<<", ">>" and "E".
    void LoopStartButton(bool rightButton);
    void LoopHalf();
    void LoopDouble();
    void ExitLoop();
    bool LoopButtonsEnabled() const { return !m_masterTune; }
    // Jumps the engine made back to the loop's start, for the display and tests.
    int LoopPasses() const { return m_loopPasses; }

    // ---- BPM. The tap counter ("Manual BPM Count"): start, a space bar press, Enter (the
    // tempo becomes the song's BPM) and Escape or leaving the field.
    void StartTapCount();
    void TapBeat();
    void TapEnter();
    void TapCancel();
    const TapCounter& Taps() const { return m_tap; }
    // A new BPM text for the song ("/ 2", "* 2", a count): stored in the record,
    // OnBPMChanged raised, the pitch display redone.
    void SetBpm(const QString& text);
    void HalveBpm();
    void DoubleBpm();
    // "Automatic BPM Count" and the double-click on the BPM text, through `counter` (kept,
    // not owned; the deck counts nothing without one).
    void SetBpmCounter(TBPMCounter* counter) { m_bpmCounter = counter; }
    void AutomaticBpmCount();
    bool BpmCounting() const { return m_bpmCounting; }

    // ---- What the view shows.
    QString ArtistLine() const { return m_artistLine; }
    QString TitleText() const { return m_titleText; }
    QString YearText() const { return m_yearText; }
    QString QualityText() const { return m_qualityText; }
    QString DurationText() const { return m_durationText; }
    QString BpmText() const { return m_bpmText; }
    QString TimeText() const { return m_timeText; }
    int Level() const { return m_level; }              // 0..32768
    double LevelFraction() const;                      // level / 32767
    int DisplayPosition() const { return m_position; } // the position bar's ms
    int WaveCursor() const { return m_cursor; }        // the waveform's cursor
    int PositionMaximum() const { return m_positionMax; }
    QString PlayCaption() const { return m_playCaption; }
    QString CueCaption() const { return m_cueCaption; }
    bool Highlight() const { return m_highlight; }
    // A Cue button (set 1 or 2): its mark light, its underline (its cue exists, for set 2
    // also whenever set 2 is selected) and whether it is the selected set.
    CueMarkLight CueLight(int set) const;
    bool CueUnderline(int set) const;
    // The cue buttons' captions at a deck width: "Cue 1"/"Cue 2" above 334 pixels, "C1"/"C2"
    // above 297, otherwise none.
    static QString CueLabel(int set, int deckWidth);
    // The waveform: the peaks (null while none), the song's rate and the wave's gain.
    std::shared_ptr<const TPeakFile> Peaks() const;
    int WaveRate() const { return m_waveRate; }
    double WaveGain() const { return m_volumeKnob / 1000.0; }
    bool PeaksReady() const { return m_peaksReady; }
    bool PeakTimerActive() const;
    // While a transition runs the peak computation waits, so the fade ticks get the time.
    void HoldPeaks(bool held) { m_peaksHeld = held; }
    bool PeaksHeld() const { return m_peaksHeld; }
    // The pitch as a percentage (the engine's), for the pitch controls.
    double PitchPercent() const;

signals:
    // The song texts changed (a load, a busy or error text).
    void TextsChanged();
    // The time, level and position changed (each display update).
    void DisplayUpdated();
    // Buttons, lights, lock, mute, monitor, volume knob.
    void ControlsChanged();
    // The peaks or markers changed: redraw the waveform.
    void WaveformChanged();
    // A load began (true) or ended (false): the view shows the busy cursor meanwhile.
    void LoadingChanged(bool loading);

private:
    enum Mark { Cue1Mark, Cue2Mark, Fade1Mark, Fade2Mark };

    void setMark(Mark mark, bool on);
    void clearTexts(const QString& artistLine);
    void showRecord();
    void installMixPoint();
    void cueLogic(bool allowStart);
    void applyPitch();
    void applyEq();
    void applyVolumeKnob();
    bool brakeRunning() const { return m_brake->Running(); }
    void applyPitch(int slideMs);
    void refreshPitchTexts();
    QString tempoText() const;
    void pauseNow();
    void onBrakeStopped();
    void onJogQuiet();
    void jogCue(int units);
    void placeLoop();
    void onLoopJump();
    void loopChanged();
    void clearLoopState();
    void onEngineMixPoint();
    void onEngineEndOfSong();
    bool eventIsStale() const;
    void peakTick();
    void onPeaksDone(bool ok);
    void peaksReady();
    void applyAutoGain(const TPeakFile& peaks);
    void startPeakTimer();
    void stopPeakTimer();
    bool runSql(const QString& sql);
    QString peakFileName() const;
    // The cue of a cue set: Cue2 for set 2 when it has one, else Cue1.
    int cueOf(int set) const;
    QString formatTime(int ms) const;
    void raise(const TPlayerEvent& event);

    int m_index;
    AudioClock& m_clock;
    std::unique_ptr<TBassFrame> m_engine;
    std::unique_ptr<ClockTimer> m_peakTimer;
    std::unique_ptr<ClockTimer> m_jogTimer;
    std::unique_ptr<DeckBrake> m_brake;
    DeckSettings m_settings;
    IPlayer* m_other = nullptr;
    TRecordStruct m_record;

    int m_cueSet = 1;
    int m_currentFade = 0;
    bool m_armed = false;
    bool m_mixDone = false;
    bool m_locked = false;
    bool m_quiet = false;
    int m_fadeSpeed = -1;
    int m_mixMode = 0;
    std::array<bool, 4> m_marks{};
    bool m_remain = true;
    bool m_paused = false; // paused by the user
    bool m_loading = false;
    bool m_updating = false;
    bool m_inMixPoint = false;
    bool m_dragging = false;
    bool m_highlight = false;
    bool m_reloadMark = false;
    bool m_peaksReady = false;
    bool m_peaksHeld = false;
    bool m_muted = false;
    bool m_monitor = false;
    int m_volumeKnob = kVolumeKnobNormal;
    // The song the engine's timed events were installed for (its main channel).
    uint32_t m_syncChannel = 0;

    int m_breakStart = -1;
    int m_breakFade = -1;
    int m_breakEnd = -1;
    int m_introStart = -1;
    int m_introEnd = -1;
    int m_loopStart = -1;
    int m_loopEnd = -1;
    QString m_loopName;
    double m_loopBeats = 0.0;
    bool m_looping = false;
    // A new loop end that lay behind the position: it takes over at the loop's next jump.
    bool m_loopEndPending = false;
    int m_loopPasses = 0;

    DeckPitch m_pitch;
    bool m_masterTune = false;
    int m_cueBrake = 0; // the brake as it was before the Cue button was pressed
    bool m_cueHeld = false;
    DeckEq m_eq;
    bool m_eqPanel = true;
    TapCounter m_tap;
    TBPMCounter* m_bpmCounter = nullptr;
    bool m_bpmCounting = false;

    QString m_artistLine;
    QString m_titleText;
    QString m_yearText;
    QString m_qualityText;
    QString m_durationText;
    QString m_bpmText;
    QString m_timeText;
    QString m_playCaption;
    QString m_cueCaption;
    int m_level = 0;
    int m_position = 0;
    int m_cursor = 0;
    int m_positionMax = 0;
    int m_waveRate = 0;
};

// The main window's notify timer on the audio clock: every 20 ms (100 ms on a slow machine)
// each deck's display is brought up to date.
class DeckNotifyTimer {
public:
    explicit DeckNotifyTimer(AudioClock& clock);
    ~DeckNotifyTimer();
    void addDeck(PlayerDeck* deck);
    void setSlowMachine(bool slow);
    void start();
    void stop();
    bool isActive() const;
    int interval() const;

private:
    std::unique_ptr<ClockTimer> m_timer;
    std::vector<PlayerDeck*> m_decks;
    bool m_slow = false;
};
