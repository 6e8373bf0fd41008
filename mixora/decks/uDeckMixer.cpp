/*
 * Drives the automatic mix between the left and right decks, and a jingle deck when one is set. A
 * deck's mix point reaches MixPoint, which picks a fade speed and type and calls StartTransition.
 * That starts the next deck and a clock timer whose FadeTick steps the crossfader towards one
 * side, or waits out the outgoing song for a hold. EndFade then stops the outgoing deck, reports
 * the song through FinishTransition and recentres the fader. LoadRecord puts songs on the deck
 * FreeDeck picks, Auto DJ places the outgoing deck's fade point from its break, and a silence
 * guard restarts playback. The callbacks set in Attach update the shared FLastStarted, FIncoming,
 * FOutgoing, FPendingNext and per-deck load counts.
 */
#include "uDeckMixer.h"

#include "AudioClock.h"
#include "uBassFrame.h"
#include "uLog.h"
#include "uMixoraInterface.h"
#include "uPlayerDeck.h"

#include <QFileInfo>
#include <QScopeGuard>
#include <algorithm>
#include <cmath>

namespace {

// A record whose MP3GUID is shorter than this is not loaded: LoadRecord shows "no more songs" on
// the free deck instead.
constexpr int kGuidLength = 38;

// floor(x + 0.5) rounds halves upwards: 2.5 gives 3 and -2.5 gives -2.
int roundHalfUp(double value) {
    return int(std::floor(value + 0.5));
}

// The BPM text may use a decimal comma, so "128,5" reads as 128.5. Text that does not parse gives
// 0, which the tempo functions below treat as no tempo.
double tempoOf(const TRecordStruct& record) {
    bool ok = false;
    const double bpm =
        QString(record.BPM).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    return ok ? bpm : 0.0;
}

// A null player, or one whose record's MP3GUID is "-1", counts as holding no song.
bool hasSong(IPlayer* player) {
    return player && player->GetRecord().MP3GUID != u"-1";
}

} // namespace

TDeckMixer::TDeckMixer(IPlayer& left, IPlayer& right, AudioClock& clock, const TMixerHost& host)
    : FLeft(left), FRight(right), FClock(clock), FHost(host),
      FFadeTimer(std::make_unique<ClockTimer>(clock)),
      FSilenceTimer(std::make_unique<ClockTimer>(clock)),
      FStartTimer(std::make_unique<ClockTimer>(clock)) {
    // Until ApplySettings runs, the curve uses heights 1 and 1. The fade and silence timers
    // repeat, while the start timer fires once per StartAutoMixerLater.
    FCurve = BuildFadeCurve(100, 100, 100, 100);
    FFadeTimer->setCallback([this] { FadeTick(); });
    FSilenceTimer->setCallback([this] { SilenceGuardTick(); });
    FStartTimer->setSingleShot(true);
    FStartTimer->setCallback([this] { StartAutoMixer(); });
}

TDeckMixer::~TDeckMixer() {
    FFadeTimer->stop();
    FSilenceTimer->stop();
    FStartTimer->stop();
}

void TDeckMixer::ApplySettings(const TMixerSettings& settings) {
    FSettings = settings;
    FCurve = BuildFadeCurve(settings.FadeBezier1X, settings.FadeBezier1Y, settings.FadeBezier2X,
                            settings.FadeBezier2Y);
    // The guard is only started when idle, because a restart would reset its period. Turning it
    // off clears the mark, so a later enable begins the two-tick silence check afresh.
    if (FSettings.NoInterrupt) {
        if (!FSilenceTimer->isActive())
            FSilenceTimer->start(kSilenceGuardMs);
    } else {
        FSilenceTimer->stop();
        FSilenceMark = false;
    }
    // The volumes follow the new curve at once.
    SetFaderPosition(FFader);
}

void TDeckMixer::Attach(PlayerDeck& deck) {
    deck.OnDeckPlay = [this](IPlayer* p) { DeckPlay(p); };
    deck.OnDeckPause = [this](IPlayer* p) { DeckPause(p); };
    deck.OnDeckStop = [this](IPlayer* p) { DeckStop(p); };
    deck.OnDeckCue = [this](IPlayer* p) { DeckCue(p); };
    deck.OnMixPoint = [this](IPlayer* p) { MixPoint(p); };
    deck.OnPrepareNext = [this](IPlayer* p) { DeckPrepareNext(p); };
    deck.OnAfterload = [this](IPlayer* p) { DeckAfterLoad(p); };
    // The wait list's loads follow the mixer's loading rules.
    deck.OnWaitListLoad = [this](PlayerDeck*, const TRecordStruct& record, const QString& reason) {
        // The load status is dropped here; the wait list only learns whether the load succeeded.
        int status = 0;
        return LoadRecord(record, reason, status);
    };
}

// Uses the host's logger when one is set, and the program's error log otherwise.
void TDeckMixer::LogLine(const QString& line) {
    if (FHost.LogError)
        FHost.LogError(line);
    else
        TryLogError(line);
}

bool TDeckMixer::FadeTimerActive() const {
    return FFadeTimer->isActive();
}

int TDeckMixer::FadeTimerInterval() const {
    return FFadeTimer->interval();
}

bool TDeckMixer::SilenceGuardActive() const {
    return FSilenceTimer->isActive();
}

// ---------------------------------------------------------------- fade curve and fader

TDeckMixer::TFadeCurve TDeckMixer::BuildFadeCurve(int x1, int y1, int x2, int y2) {
    Q_UNUSED(x1);
    Q_UNUSED(x2);
    // Only the curve's height is used; the parameter steps in 1/999 as it always did,
    // in single precision. Its last entry lies past t = 1, where the cubic leaves the box:
    // the table holds volumes, so it is kept within [0, 1].
    const float p1 = float(y1) / 100.0f;
    const float p2 = float(y2) / 100.0f;
    const float step = 1.0f / 999.0f;
    TFadeCurve curve{};
    float t = 0.0f;
    for (int i = 0; i < kCurveSize; ++i) {
        const float u = 1.0f - t;
        // With heights 1 and 1 this is 1 - t³: 1 at t = 0 and 0.875 at t = 0.5, so a volume of 1 -
        // 0.875 = 0.125 at the middle of the table.
        const float y = u * u * u * 1.0f + 3.0f * t * u * u * p1 + 3.0f * t * t * u * p2;
        curve[size_t(i)] = std::clamp(y, 0.0f, 1.0f);
        t += step;
    }
    return curve;
}

// The left side reads the table from the opposite end to the right side, with the index kept
// within 0..1000. A curve entry of 1 means silence.
double TDeckMixer::LeftVolume(int position) const {
    return 1.0 - FCurve[size_t(std::min(std::max(kFaderMax - position, 0), 1000))];
}

double TDeckMixer::RightVolume(int position) const {
    return 1.0 - FCurve[size_t(std::clamp(position, 0, 1000))];
}

// Decks without an engine are skipped. The host hears the clamped position, not the one asked for.
void TDeckMixer::SetFaderPosition(int position) {
    FFader = std::clamp(position, kFaderMin, kFaderMax);
    if (TBassFrame* engine = FLeft.GetEngine())
        engine->SetVolume(LeftVolume(FFader));
    if (TBassFrame* engine = FRight.GetEngine())
        engine->SetVolume(RightVolume(FFader));
    if (FHost.FaderMoved)
        FHost.FaderMoved(FFader);
}

// ---------------------------------------------------------------- choosing decks

bool TDeckMixer::IsPlaying(IPlayer* player) {
    if (!player)
        return false;
    TBassFrame* engine = player->GetEngine();
    return engine && engine->IsPlaying();
}

bool TDeckMixer::IsLoading(IPlayer* player) {
    if (!player)
        return false;
    // A PlayerDeck's own loading flag counts first; otherwise the engine's state decides.
    if (auto* deck = dynamic_cast<PlayerDeck*>(player); deck && deck->IsLoading())
        return true;
    TBassFrame* engine = player->GetEngine();
    return engine && engine->IsLoading();
}

bool TDeckMixer::IsPaused(IPlayer* player) {
    if (!player)
        return false;
    // For a PlayerDeck only a pause by the user counts, so an engine paused for another reason
    // does not.
    if (auto* deck = dynamic_cast<PlayerDeck*>(player))
        return deck->UserPaused();
    TBassFrame* engine = player->GetEngine();
    return engine && engine->GetState() == FrameState::Paused;
}

bool TDeckMixer::AtEnd(IPlayer* player) {
    TBassFrame* engine = player ? player->GetEngine() : nullptr;
    // An engine whose length is 0 is never at its end.
    return engine && engine->Length() > 0 && engine->GetPosition() >= engine->Length();
}

// Order of preference: the waiting next deck if it is idle, then the first of left and right that
// is not playing, then one whose position has reached its length. The outgoing deck is skipped
// throughout, and null comes back when both decks are busy.
IPlayer* TDeckMixer::FreeDeck(const IPlayer* outgoing) const {
    if (FPendingNext && FPendingNext != outgoing && !IsPlaying(FPendingNext) &&
        !IsLoading(FPendingNext))
        return FPendingNext;
    for (IPlayer* deck : {&FLeft, &FRight})
        if (deck != outgoing && !IsPlaying(deck))
            return deck;
    for (IPlayer* deck : {&FLeft, &FRight})
        if (deck != outgoing && AtEnd(deck))
            return deck;
    return nullptr;
}

// Example: both decks playing and left at its mix point: nothing is pending and nothing is free,
// so the last started deck is taken; if that is left, the choice flips to right.
IPlayer* TDeckMixer::NextDeck(const IPlayer* outgoing) const {
    IPlayer* next = FPendingNext;
    if (!next)
        next = FreeDeck(outgoing);
    if (!next)
        next = FLastStarted;
    // The deck whose mix point it is goes out; the other one comes in.
    if (next && next == outgoing)
        next = OtherDeck(next);
    return next;
}

// Anything other than the left deck, including the jingle deck or null, maps to the left deck.
IPlayer* TDeckMixer::OtherDeck(IPlayer* deck) const {
    if (deck == &FLeft)
        return &FRight;
    return &FLeft;
}

// ---------------------------------------------------------------- transitions

void TDeckMixer::SetTransitionRunning(bool running) {
    // Only a real change reaches the host, so nested starts do not pause background work twice.
    if (FTransitionRunning == running)
        return;
    FTransitionRunning = running;
    if (FHost.PauseBackgroundWork)
        FHost.PauseBackgroundWork(running);
    if (FHost.TransitionChanged)
        FHost.TransitionChanged(running);
}

void TDeckMixer::StartNext(IPlayer* deck) {
    // Started, never toggled: when the deck already plays (a second fade while one runs,
    // Auto DJ's second mix point) the song on air goes on.
    if (auto* player = dynamic_cast<PlayerDeck*>(deck))
        player->Play();
    else if (!IsPlaying(deck))
        deck->PlayPause();
}

// The armed flag is what FinishTransition checks before asking the host for a new song.
void TDeckMixer::StopAndArm(IPlayer* player) {
    if (!player)
        return;
    player->StopSong();
    player->SetArmed(true);
}

void TDeckMixer::MixPoint(IPlayer* sender) {
    // Ignored unless auto pilot is on. The sender is marked as mixed before anything else happens.
    if (!FSettings.AutoPilot || !sender)
        return;
    sender->SetMixDone(true);
    // When the jingle reaches its own mix point while it is coming in, the song deck faded out
    // under it is stopped now.
    if (FJingle && sender == FJingle && FIncoming == FJingle)
        StopAndArm(FOutgoing);
    FOutgoing = sender;

    int type = sender->GetFadeType();
    int speed = 0;
    // 0 cuts at kCutSpeed, 1 fades at the slow fade speed, 2 holds the song to its end, and 4 uses
    // the deck's own speed.
    switch (type) {
    case 0:
        speed = kCutSpeed;
        break;
    case 1:
        speed = FSettings.SlowFadeSpeed;
        break;
    case 2:
        speed = 0; // a plain hold
        break;
    case 4:
        speed = sender->GetFadeSpeed();
        break;
    default:
        // No fade type, or one the mixer does not know: the song is held to its end. (A
        // known-nothing type kept as it is would be read by the fade timer as a fade with
        // a step of 0, which cuts at once.)
        type = 2;
        speed = FSettings.SlowFadeSpeed;
        break;
    }
    StartTransition(speed, type, sender);

    // A break mix set by Auto DJ replans the sender. The fade timer just started is stopped and
    // the fade point moves to the break's fade or end. The mix mode goes back to 0, so the deck's
    // next mix point takes the plain path.
    switch (sender->GetMixMode()) {
    case 1: // break with fade: faded out from the break's fade point on
        FFadeTimer->stop();
        sender->SetFade(sender->GetBreakFade());
        sender->SetFadeType(4);
        // A break without an end fades at the slow speed; otherwise the speed is fitted so the
        // fade ends at the break's end.
        if (sender->GetBreakEnd() < 0)
            sender->SetFadeType(1);
        else
            sender->SetFadeSpeed(BreakFadeSpeed(sender->GetBreakFade(), sender->GetBreakEnd()));
        sender->SetMixMode(0);
        break;
    case 2: // break with cut: cut at the break's end
        FFadeTimer->stop();
        sender->SetFade(sender->GetBreakEnd());
        sender->SetFadeType(0);
        sender->SetMixMode(0);
        break;
    default:
        break;
    }
}

void TDeckMixer::FadeToNextPlayer() {
    // A manual slow fade with no outgoing deck given, so NextDeck decides from the free and
    // last-started decks.
    StartTransition(FSettings.SlowFadeSpeed, 1);
}

void TDeckMixer::StartTransition(int speed, int type) {
    StartTransition(speed, type, nullptr);
}

void TDeckMixer::StartTransition(int speed, int type, IPlayer* outgoing) {
    SetTransitionRunning(true);
    // True when this call is the hand-over after a jingle: a song deck is waiting in FPendingNext.
    const bool afterJingle = FJingle && FPendingNext;

    // The next song deck is kept in FPendingNext while the jingle plays first. A hold becomes a
    // slow fade, so the outgoing deck is faded under the jingle rather than left playing.
    if (FJingle && FSettings.JingleBetweenSongs && !afterJingle) {
        FPendingNext = NextDeck(outgoing);
        StartNext(FJingle);
        FIncoming = FJingle;
        if (type == 2) {
            type = 1;
            speed = FSettings.SlowFadeSpeed;
        }
        if (FOutgoing)
            FOutgoing->SetFadeType(type);
        // The outgoing deck fades towards the other side; without a target and step of its
        // own the ticks would go on with those of the last transition.
        FFadeSpeedNow = speed;
        if (FOutgoing == &FRight) {
            FFaderTarget = kFaderMin;
            FFaderStep = -speed;
        } else {
            FFaderTarget = kFaderMax;
            FFaderStep = speed;
        }
        FJingleMode = true;
        FTimerMode = -1;
        // PendingNext is kept for the hand-over when the jingle ends.
        FFadeTimer->start(kFadeTickMs);
        return;
    }

    // The waiting choice is used once and cleared, even when the chosen deck turns out not to be
    // ready.
    IPlayer* next = NextDeck(outgoing);
    FPendingNext = nullptr;
    TBassFrame* engine = next ? next->GetEngine() : nullptr;
    const bool ready = engine && !IsLoading(next) && engine->GetState() != FrameState::Empty &&
                       engine->GetState() != FrameState::Loading &&
                       engine->GetState() != FrameState::Scanning;
    // No deck, or a deck that is empty, loading or scanning: the transition is called off before
    // anything starts.
    if (!ready) {
        SetTransitionRunning(false);
        return;
    }
    // A deck without a song is not started, but it is still armed and becomes the incoming deck.
    if (hasSong(next))
        StartNext(next);
    next->SetArmed(true);
    next->SetLocked(false);
    FFadeSpeedNow = speed;
    FIncoming = next;
    // After a jingle hand-over, or while the jingle plays, the jingle is what EndFade stops and
    // whose fade type the ticks read.
    IPlayer* jingle = FJingle && (afterJingle || IsPlaying(FJingle)) ? FJingle : nullptr;
    // The fader moves towards the incoming deck's side: towards kFaderMin with a negative step for
    // the left deck, towards kFaderMax for the right.
    if (next == &FLeft) {
        FOutgoing = jingle ? jingle : &FRight;
        FFaderTarget = kFaderMin;
        FFaderStep = -speed;
    } else {
        FOutgoing = jingle ? jingle : &FLeft;
        FFaderTarget = kFaderMax;
        FFaderStep = speed;
    }
    FOutgoing->SetLocked(false);
    // Type 3 is stored on the outgoing deck as a hold.
    FOutgoing->SetFadeType(type == 3 ? 2 : type);
    FJingleMode = false;
    FTimerMode = -1;
    int interval = kFadeTickMs;
    // For a hold the one tick comes when the outgoing song is over. Example: length 200000,
    // position 185000 gives an interval of 15000, never less than kMinHoldMs.
    if (type == 2) {
        TBassFrame* out = FOutgoing->GetEngine();
        interval = kMinHoldMs;
        if (out && IsPlaying(FOutgoing))
            interval = std::max(out->Length() - out->GetPosition(), kMinHoldMs);
    }
    FFadeTimer->start(interval);
    // Both decks are unmuted at the start of every transition that gets this far.
    for (IPlayer* deck : {&FLeft, &FRight})
        if (auto* player = dynamic_cast<PlayerDeck*>(deck))
            player->SetMuted(false);
    if (FSettings.IPRemote && FHost.AnnounceNow)
        FHost.AnnounceNow(FIncoming);
}

void TDeckMixer::FadeTick() {
    // A tick that arrives while one is still running is dropped; the scope guard clears the flag
    // on every return.
    if (FInTick)
        return;
    FInTick = true;
    const auto restore = qScopeGuard([this] { FInTick = false; });
    // -1 means the outgoing deck's fade type is read on the first tick and then kept, so later
    // changes to that deck do not alter a running fade. With no outgoing deck the fade is a hold.
    if (FTimerMode < 0)
        FTimerMode = FOutgoing ? FOutgoing->GetFadeType() : 2;
    if (FTimerMode == 2) {
        EndFade(FJingleMode);
        return;
    }
    // The step stops exactly at the target: 10 short of the target with a step of 30 lands on it.
    // A step of 0 jumps straight to the target, which is a cut.
    int position = FFaderTarget;
    if (FFaderStep > 0)
        position = std::min(FFader + FFaderStep, FFaderTarget);
    else if (FFaderStep < 0)
        position = std::max(FFader + FFaderStep, FFaderTarget);
    SetFaderPosition(position);
    if (FFader == FFaderTarget)
        EndFade(FJingleMode);
}

void TDeckMixer::EndFade(bool jingleMode) {
    // The incoming side is put at full volume before the outgoing deck is stopped.
    SetFaderPosition(FFaderTarget);
    FFadeTimer->stop();
    {
        // The outgoing deck's stop event is ours: the song is finished just below, as an
        // automatic transition.
        FStoppingOutgoing = true;
        const auto restore = qScopeGuard([this] { FStoppingOutgoing = false; });
        StopAndArm(FOutgoing);
    }
    // At the end of a jingle no new song is requested; the centred fader then leaves the next
    // transition starting from the middle.
    FinishTransition(!jingleMode);
    SetFaderPosition(kFaderCentre);
    SetTransitionRunning(false);
}

// Counts the deck's loads (0 if never loaded). Together with the deck it identifies one loaded
// song.
int TDeckMixer::LoadSerial(IPlayer* deck) const {
    const auto it = FLoads.find(deck);
    return it == FLoads.end() ? 0 : it->second;
}

void TDeckMixer::FinishTransition(bool selectNext) {
    IPlayer* incoming = FIncoming;
    // The first call for a load reports SongPlayed and returns. Later calls for the same load fall
    // through to the new-song request, which needs selectNext and an armed free deck.
    if (hasSong(incoming)) {
        const int load = LoadSerial(incoming);
        // Once per song: the tick, the hold timer and the song's own end may each get here.
        if (FRecordedPlayer != incoming || FRecordedLoad != load) {
            FRecordedPlayer = incoming;
            FRecordedLoad = load;
            if (FHost.SongPlayed)
                FHost.SongPlayed(selectNext);
            return;
        }
    }
    if (!selectNext)
        return;
    IPlayer* free = FreeDeck();
    if (free && free->GetArmed() && FHost.SelectNewSong)
        FHost.SelectNewSong();
}

// ---------------------------------------------------------------- loading

bool TDeckMixer::LoadRecord(const TRecordStruct& record, const QString& reason, int& status) {
    status = 0;
    // A load that arrives while another runs fails with status 4; the scope guard clears the flag
    // on every return.
    if (FLoading) {
        LogLine(QStringLiteral("Already Loading"));
        status = 4;
        return false;
    }
    FLoading = true;
    const auto restore = qScopeGuard([this] { FLoading = false; });

    // The record is remembered as last loaded even if the load fails below. A missing file is only
    // logged and the load goes on.
    FLastLoaded.Assign(record);
    if (!QFileInfo(record.Filename).isFile())
        LogLine(reason + QStringLiteral(": File niet gevonden : ") + record.Filename);

    // With the jingle panel shown, a "Jingle" record goes to the host's jingle loader, and the
    // result is false when none is set.
    if (record.Genre == u"Jingle" && FHost.JinglePanelShown && FHost.JinglePanelShown())
        return FHost.LoadJingle && FHost.LoadJingle(record);

    IPlayer* free = FreeDeck();
    if (!free || free->GetLocked() || IsLoading(free)) {
        LogLine(QStringLiteral("Kan geen vrije speler vinden. [LoadRecord]"));
        return false;
    }
    if (record.MP3GUID.length() < kGuidLength) {
        free->ShowNoMoreSongs();
        return false;
    }
    free->SetLooping(false);
    free->StopSong();
    if (FSettings.IPRemote && FHost.AnnounceLoading)
        FHost.AnnounceLoading(free);
    const bool ok = free->LoadSong(record, status);
    IPlayer* other = OtherDeck(free);
    if (ok) {
        free->SetHighlight(true);
        other->SetHighlight(false);
        if (!FSettings.KeepCueFade && FHost.CueEditorFollow)
            FHost.CueEditorFollow(free);
        if (FSettings.IPRemote && FHost.AnnounceNext)
            FHost.AnnounceNext(free->GetRecord());
    }
    // The other deck is disarmed whether or not the load succeeded.
    other->SetArmed(false);
    return ok;
}

// ---------------------------------------------------------------- deck events

void TDeckMixer::DeckPlay(IPlayer* deck) {
    // Remembered as the fallback choice in NextDeck.
    FLastStarted = deck;
    if (FSettings.IPRemote && FHost.AnnounceStarted)
        FHost.AnnounceStarted(deck);
    if (FHost.ConsoleLights)
        FHost.ConsoleLights(deck);
}

void TDeckMixer::DeckPause(IPlayer* deck) {
    // Only a pause of the last started deck clears it.
    if (FLastStarted == deck)
        FLastStarted = nullptr;
    if (FHost.ConsoleLights)
        FHost.ConsoleLights(deck);
}

void TDeckMixer::DeckStop(IPlayer* deck) {
    FLastStarted = nullptr;
    if (FHost.ConsoleLights)
        FHost.ConsoleLights(deck);
    // A stop that EndFade did not cause counts as a hand-over to the other deck, reported once
    // through FinishTransition.
    if (FStoppingOutgoing)
        return;
    FIncoming = OtherDeck(deck);
    FinishTransition(false);
}

void TDeckMixer::DeckCue(IPlayer* deck) {
    if (FHost.ConsoleLights)
        FHost.ConsoleLights(deck);
    IPlayer* other = OtherDeck(deck);
    // Cueing a deck whose song is not the last one loaded, while the other deck plays, reports the
    // other deck's song as played.
    if (IsPlaying(other) && deck->GetRecord().MP3GUID != FLastLoaded.MP3GUID) {
        FIncoming = other;
        FinishTransition(false);
    }
}

void TDeckMixer::DeckPrepareNext(IPlayer* deck) {
    if (FSettings.AutoPilot && FSettings.DelayedAutoPilot && FHost.PrepareNext)
        FHost.PrepareNext(deck);
}

void TDeckMixer::DeckAfterLoad(IPlayer* deck) {
    // A deck not yet in the table starts at 0, so every load is a new song for FinishTransition.
    ++FLoads[deck];
    if (FAutoDJ)
        ApplyAutoDJ(deck);
}

// ---------------------------------------------------------------- silence guard and start

void TDeckMixer::SilenceGuardTick() {
    if (!FSettings.AutoPilot)
        return;
    for (IPlayer* player : {&FLeft, &FRight, FJingle})
        if (IsPlaying(player) || IsLoading(player))
            return;
    if (IsPaused(&FLeft) || IsPaused(&FRight))
        return;
    if (!FSilenceMark) {
        StartSilenceRestart();
        FSilenceMark = true;
        FSilenceTimer->start(kSilenceGuardMs);
    } else {
        FSilenceMark = false;
        StartTransition(0, 0);
    }
}

// With both decks stopped, FreeDeck returns the waiting deck if there is one, otherwise the left
// deck.
void TDeckMixer::StartSilenceRestart() {
    FLeft.StopSong();
    FRight.StopSong();
    // Both decks stand still: the free one takes the next song.
    if (IPlayer* free = FreeDeck())
        free->SetArmed(true);
    if (FHost.SelectNewSong)
        FHost.SelectNewSong();
}

void TDeckMixer::StartAutoMixerLater(int delayMs) {
    // Calling this again before it fires restarts the delay.
    FStartTimer->start(delayMs);
}

void TDeckMixer::StartAutoMixer() {
    // Runs only with auto pilot on and neither deck playing. It restarts the decks and cuts to the
    // next one at once, without waiting for the silence guard.
    if (!FSettings.AutoPilot || IsPlaying(&FLeft) || IsPlaying(&FRight))
        return;
    StartSilenceRestart();
    StartTransition(0, 0);
}

// ---------------------------------------------------------------- Auto DJ

double TDeckMixer::FittedTempo(int lengthMs, double bpm) {
    // Adjusts the tempo so a whole number of beats fits the length. Example: 15000 ms at 125 bpm
    // is 31.25 beats, rounded to 31, giving 60000 / 15000 × 31 = 124 bpm.
    if (lengthMs <= 0 || bpm <= 0.0)
        return 0.0;
    const double beat = 60000.0 / bpm;
    return 60000.0 / lengthMs * roundHalfUp(lengthMs / beat);
}

int TDeckMixer::BeatsIn(int lengthMs, double tempo) {
    if (tempo <= 0.0)
        return 0;
    // Example: 15000 ms at 124 bpm is 15000 / 483.87 = 31 beats.
    return roundHalfUp(lengthMs / (60000.0 / tempo));
}

int TDeckMixer::BreakOffset(double breakTempo, int breakBeats, int introBeats) {
    if (breakTempo <= 0.0 || breakBeats <= introBeats)
        return 0;
    // The break's beats beyond the intro, in ms. Example: a 32-beat break at 120 bpm with a
    // 16-beat intro gives 500 × 16 = 8000 ms.
    return roundHalfUp(60.0 / breakTempo * 1000.0 * (breakBeats - introBeats));
}

// Example: fade 60000 and end 65000 give 500 ticks, so a speed of 1000 / 500 = 2 per tick.
int TDeckMixer::BreakFadeSpeed(int breakFade, int breakEnd) {
    // A break of less than one tick (or a break end before its fade) would divide by zero
    // or give a negative speed: it is over in one tick.
    const double ticks = std::max((breakEnd - breakFade) / 10.0, 1.0);
    return std::max(int(std::nearbyint(1000.0 / ticks)), 1);
}

void TDeckMixer::ApplyAutoDJ(IPlayer* loaded) {
    if (!loaded)
        return;
    IPlayer* other = OtherDeck(loaded);
    const int breakStart = other->GetBreakStart();
    TBassFrame* otherEngine = other->GetEngine();
    // Auto DJ needs a break on the other deck still ahead of its position, and the loaded deck
    // must not be playing yet.
    if (breakStart < 0 || IsPlaying(loaded) || !otherEngine ||
        otherEngine->GetPosition() >= breakStart)
        return;

    const int breakFade = other->GetBreakFade();
    const int breakEnd = other->GetBreakEnd();
    // The break runs from its start to its fade, or to its end when there is no fade.
    const int length = (breakFade >= 0 ? breakFade : breakEnd) - breakStart;
    const double breakTempo = FittedTempo(length, tempoOf(other->GetRecord()));
    // If the loaded song cannot match the break's tempo, the other deck's fade point goes back to
    // its saved value.
    if (!loaded->Match(breakTempo, true)) {
        other->SetFade(other->GetRecord().SavedFade1);
        return;
    }
    loaded->SetCue(loaded->GetIntroStart());
    loaded->CueIfStopped();
    other->SetFadeTypeForEdit(2);

    int offset = 0;
    const int introStart = loaded->GetIntroStart();
    const int introEnd = loaded->GetIntroEnd();
    // The fade is moved later by the beats the break has beyond the loaded intro, so the break and
    // the intro end together. This needs AdjustMixPoint, a tempo for both songs, an intro, and a
    // break end or fade on the loaded song.
    if (FSettings.AdjustMixPoint && breakTempo > 0 && introStart >= 1 && introEnd >= 1 &&
        (loaded->GetBreakEnd() >= 1 || loaded->GetBreakFade() >= 1)) {
        const int introLength = introEnd - introStart;
        const double introTempo = FittedTempo(introLength, tempoOf(loaded->GetRecord()));
        if (introTempo > 0) {
            const int introBeats = BeatsIn(introLength, introTempo);
            const int breakLength = (breakEnd >= 1 ? breakEnd : breakFade) - breakStart;
            offset = BreakOffset(breakTempo, BeatsIn(breakLength, breakTempo), introBeats);
        }
    }
    other->SetFade(breakStart + offset);
    // MixPoint reads this mix mode: 1 fades from the break's fade point, 2 cuts at the break's
    // end.
    if (breakFade >= 0)
        other->SetMixMode(1);
    else if (breakEnd >= 0)
        other->SetMixMode(2);
}

void TDeckMixer::SetAutoDJ(bool on) {
    FAutoDJ = on;
    if (on) {
        ApplyAutoDJ(&FLeft);
        ApplyAutoDJ(&FRight);
        return;
    }
    // Switching Auto DJ off gives each deck back its saved fade point as a hold.
    for (IPlayer* deck : {&FLeft, &FRight}) {
        deck->SetFade(deck->GetRecord().SavedFade1);
        deck->SetFadeTypeForEdit(2);
    }
}
