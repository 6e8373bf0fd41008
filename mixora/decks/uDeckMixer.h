// The mixer of the two decks without widgets: the crossfader and its fade curve, the
// automatic hand-over at each song's mix point (cut, fade, hold, break fade), finishing a
// transition and loading the next song onto the freed deck, "Fade to next player", the
// silence guard and Auto DJ. The main window and the headless playout both own one and
// answer its host; every timer runs on the audio clock, so an offline render is exact.
#pragma once

#include "uRecordStruct.h"

#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

class AudioClock;
class ClockTimer;
class IPlayer;
class PlayerDeck;

// The settings the mixer follows; the owner fills them in each time it applies the settings.
struct TMixerSettings {
    bool AutoPilot = true;  // "AutoPilot"
    int SlowFadeSpeed = 5;  // "SlowFadeSpeed" (section "Output")
    int FadeBezier1X = 100; // the fade curve's two control points in a 100 x 100 box
    int FadeBezier1Y = 100; // (the owner drops stored values of another
    int FadeBezier2X = 100; // "FadeBezierVersion" and hands the defaults)
    int FadeBezier2Y = 100;
    bool AdjustMixPoint = true; // "AdjustMixPoint": Auto DJ starts the intro beats into the break
    bool NoInterrupt = false;   // "NoInterrupt": the silence guard
    bool DelayedAutoPilot = false;   // "DelayedAutoPiloy"
    bool IPRemote = false;           // the TCP remote server runs: announcements are made
    bool JingleBetweenSongs = false; // the jingle player plays between songs
    bool KeepCueFade = false;        // "Keep cue / fade": the cue editor does not follow loads
};

// What the mixer needs of its owner. Every function may be left empty.
struct TMixerHost {
    // A transition to the song on the incoming deck completed: record it as played (last
    // played, popularity, recent lists, wait list) and, when selectNext, select and load the
    // next song onto the free deck when that is armed. The owner's selection answers
    // CurrentDeck with the mixer's Incoming.
    std::function<void(bool selectNext)> SongPlayed;
    // Select and load the next song (Autopilot after a transition, the silence guard).
    std::function<void()> SelectNewSong;
    // "DelayedAutoPiloy": the playing deck is 30 s before its mix point.
    std::function<void(IPlayer* deck)> PrepareNext;
    // The error log (default: the program's error log).
    std::function<void(const QString& line)> LogError;
    // Long loops on the main thread (the import, the batch commands) wait while this is set.
    std::function<void(bool paused)> PauseBackgroundWork;
    // The TCP remote server's hand-over points (only with "IPRemote"): the song now on air,
    // the song loaded next, a load starting.
    std::function<void(IPlayer* deck)> AnnounceNow;
    std::function<void(const TRecordStruct& record)> AnnounceNext;
    std::function<void(IPlayer* deck)> AnnounceLoading;
    // A deck started playing (by a transition, Play or the remote): the server announces
    // its song when it has not done so yet.
    std::function<void(IPlayer* deck)> AnnounceStarted;
    // The selection is searching for the next song.
    std::function<void()> AnnounceSearching;
    // The station identification panel is shown: jingles go to the jingle player.
    std::function<bool()> JinglePanelShown;
    // A jingle for the jingle player; true when it took it.
    std::function<bool(const TRecordStruct& record)> LoadJingle;
    // The cue editor shows the deck that was loaded last.
    std::function<void(IPlayer* deck)> CueEditorFollow;
    // The DJ console's lights follow the decks.
    std::function<void(IPlayer* deck)> ConsoleLights;
    // The crossfader moved (the view follows), and a transition started or ended (the decks'
    // peak timers are held meanwhile).
    std::function<void(int position)> FaderMoved;
    std::function<void(bool running)> TransitionChanged;
};

class TDeckMixer {
public:
    static constexpr int kFaderMin = 0;
    static constexpr int kFaderCentre = 1000;
    static constexpr int kFaderMax = 2000;
    static constexpr int kCurveSize = 1001;
    static constexpr int kFadeTickMs = 10;
    static constexpr int kSilenceGuardMs = 3000;
    static constexpr int kCutSpeed = 1000;
    static constexpr int kMinHoldMs = 100;
    static constexpr int kLoadTries = 3;
    using TFadeCurve = std::array<float, kCurveSize>;

    // The mixer over the left and right deck; its timers run on clock.
    TDeckMixer(IPlayer& left, IPlayer& right, AudioClock& clock, const TMixerHost& host = {});
    ~TDeckMixer();
    TDeckMixer(const TDeckMixer&) = delete;
    TDeckMixer& operator=(const TDeckMixer&) = delete;

    TMixerHost& Host() { return FHost; }
    // Rebuilds the fade curve and (re)starts or stops the silence guard.
    void ApplySettings(const TMixerSettings& settings);
    const TMixerSettings& Settings() const { return FSettings; }
    // The jingle player's slot (null until it exists).
    void SetJinglePlayer(IPlayer* jingle) { FJingle = jingle; }
    IPlayer* JinglePlayer() const { return FJingle; }

    // Hooks a deck's events up to the mixer (play, pause, stop, cue, mix point, prepare next,
    // after load). The owner hears the same events through the host.
    void Attach(PlayerDeck& deck);

    // ---- The mixer state.
    IPlayer* Incoming() const { return FIncoming; }
    IPlayer* Outgoing() const { return FOutgoing; }
    IPlayer* PendingNext() const { return FPendingNext; }
    IPlayer* LastStarted() const { return FLastStarted; }
    int FaderTarget() const { return FFaderTarget; }
    int FaderStep() const { return FFaderStep; }
    int FadeSpeedNow() const { return FFadeSpeedNow; }
    bool TransitionRunning() const { return FTransitionRunning; }
    bool FadeTimerActive() const;
    int FadeTimerInterval() const;
    IPlayer* LeftDeck() const { return &FLeft; }
    IPlayer* RightDeck() const { return &FRight; }

    // ---- The fade curve: entry i is the Bezier's y at t = i / 999, clamped to [0, 1].
    static TFadeCurve BuildFadeCurve(int x1, int y1, int x2, int y2);
    const TFadeCurve& FadeCurve() const { return FCurve; }

    // ---- The crossfader (tbFader), 0..2000, centre 1000: sets both decks' volumes.
    int FaderPosition() const { return FFader; }
    void SetFaderPosition(int position);
    void Centre() { SetFaderPosition(kFaderCentre); }
    // The volumes a fader position gives the left and the right deck.
    double LeftVolume(int position) const;
    double RightVolume(int position) const;

    // ---- Transitions.
    // A deck (or the jingle player) reached its mix point (OnMixPoint).
    void MixPoint(IPlayer* sender);
    // Starts a transition to the next deck with fade speed `speed` and fade type `type`.
    void StartTransition(int speed, int type);
    // "Fade to next player".
    void FadeToNextPlayer();
    // One tick of the fade timer.
    void FadeTick();
    // The song on the incoming deck is on air; selectNext: load the next one.
    void FinishTransition(bool selectNext);

    // ---- Loading. Loads record onto the free deck (or a jingle onto the jingle player) with
    // a load reason; status 2: the file could not be played, 4: the deck is busy.
    bool LoadRecord(const TRecordStruct& record, const QString& reason, int& status);
    const TRecordStruct& LastLoaded() const { return FLastLoaded; }
    bool Loading() const { return FLoading; }

    // ---- Choosing decks. `outgoing`: the deck that raised the mix point; it goes out in the
    // transition and is never the one that comes in, even when it stopped at its song's end.
    IPlayer* FreeDeck(const IPlayer* outgoing = nullptr) const;
    IPlayer* NextDeck(const IPlayer* outgoing = nullptr) const;
    IPlayer* OtherDeck(IPlayer* deck) const;
    // Whether a player plays, loads, is paused by the user, or is at the end of its song.
    static bool IsPlaying(IPlayer* player);
    static bool IsLoading(IPlayer* player);
    static bool IsPaused(IPlayer* player);
    static bool AtEnd(IPlayer* player);

    // ---- The deck events.
    void DeckPlay(IPlayer* deck);
    void DeckPause(IPlayer* deck);
    void DeckStop(IPlayer* deck);
    void DeckCue(IPlayer* deck);
    void DeckPrepareNext(IPlayer* deck);
    void DeckAfterLoad(IPlayer* deck);

    // ---- The silence guard ("NoInterrupt"), every 3 s.
    void SilenceGuardTick();
    bool SilenceGuardActive() const;
    // Starts playing from silence: a song is selected and loaded onto the free deck and a
    // transition of speed 0 and type 0 puts it on air. Later: after delayMs on the clock.
    void StartAutoMixer();
    void StartAutoMixerLater(int delayMs);

    // ---- Auto DJ.
    bool AutoDJ() const { return FAutoDJ; }
    void SetAutoDJ(bool on);
    // The steps after a load of `loaded` with the other deck playing.
    void ApplyAutoDJ(IPlayer* loaded);
    // The other song's tempo fitted to a stretch of `lengthMs`: 60000 / a x round(a / (60000
    // / bpm)), 0 when the stretch or the tempo is not positive.
    static double FittedTempo(int lengthMs, double bpm);
    // Beats in a stretch at a tempo: round(lengthMs / (60000 / tempo)), halves up.
    static int BeatsIn(int lengthMs, double tempo);
    // The offset into the break: round(60 / B x 1000 x (K - I)) ms when K > I, else 0.
    static int BreakOffset(double breakTempo, int breakBeats, int introBeats);
    // The break fade's speed for a break from breakFade to breakEnd: 1000 / ((end - fade) /
    // 10), halves to even, at least 1; a break of no length counts as one tick.
    static int BreakFadeSpeed(int breakFade, int breakEnd);

private:
    void StartTransition(int speed, int type, IPlayer* outgoing);
    void SetTransitionRunning(bool running);
    void StartSilenceRestart();
    void StartNext(IPlayer* deck);
    void StopAndArm(IPlayer* player);
    void EndFade(bool jingleMode);
    void LogLine(const QString& line);
    int LoadSerial(IPlayer* deck) const;

    IPlayer& FLeft;
    IPlayer& FRight;
    IPlayer* FJingle = nullptr;
    AudioClock& FClock;
    TMixerHost FHost;
    TMixerSettings FSettings;
    TFadeCurve FCurve{};
    std::unique_ptr<ClockTimer> FFadeTimer;
    std::unique_ptr<ClockTimer> FSilenceTimer;
    std::unique_ptr<ClockTimer> FStartTimer;

    IPlayer* FIncoming = nullptr;
    IPlayer* FOutgoing = nullptr;
    IPlayer* FPendingNext = nullptr;
    IPlayer* FLastStarted = nullptr;
    int FFaderTarget = kFaderCentre;
    int FFaderStep = 0;
    int FFadeSpeedNow = 0;
    bool FTransitionRunning = false;
    int FFader = kFaderCentre;

    // The fade timer: -1 until its first tick reads the outgoing deck's fade type.
    int FTimerMode = -1;
    bool FJingleMode = false;
    bool FInTick = false;
    bool FStoppingOutgoing = false;
    bool FLoading = false;
    bool FSilenceMark = false;
    bool FAutoDJ = false;
    TRecordStruct FLastLoaded;
    // Loads per player, and the load whose song was last recorded as played: a song is
    // finished once, whichever of the tick, the hold timer or its end comes first.
    std::map<const IPlayer*, int> FLoads;
    const IPlayer* FRecordedPlayer = nullptr;
    int FRecordedLoad = -1;
};
