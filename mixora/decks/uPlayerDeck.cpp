#include "uPlayerDeck.h"

#include "AudioClock.h"
#include "AudioEngine.h"
#include "DurationText.h"
#include "MixorTools.h"
#include "uBassFrame.h"
#include "uCountBPM.h"
#include "uDeckDevice.h"
#include "uDeckLoop.h"
#include "uLog.h"
#include "uMessages.h"
#include "uPeak.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QScopeGuard>
#include <algorithm>
#include <cmath>
#include <exception>

namespace {

QString stateName(uint8_t state) {
    switch (state) {
    case FrameState::Empty:
        return QStringLiteral("Empty");
    case FrameState::Loading:
        return QStringLiteral("Loading");
    case FrameState::Playing:
        return QStringLiteral("Playing");
    case FrameState::Paused:
        return QStringLiteral("Paused");
    case FrameState::Stopped:
        return QStringLiteral("Stopped");
    case FrameState::Scanning:
        return QStringLiteral("Scanning");
    default:
        return QString::number(state);
    }
}

QString boolText(bool value) {
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

QString exceptionText(const std::exception& e) {
    return QString::fromLocal8Bit(e.what());
}

} // namespace

PlayerDeck::PlayerDeck(int index, AudioClock& clock, int64_t maxImageSize, QObject* parent)
    : QObject(parent), m_index(index), m_clock(clock),
      m_engine(std::make_unique<TBassFrame>(index, maxImageSize)),
      m_peakTimer(std::make_unique<ClockTimer>(clock)),
      m_jogTimer(std::make_unique<ClockTimer>(clock)), m_brake(std::make_unique<DeckBrake>(clock)) {
    // The deck is heard at full volume; the crossfader and mute work on top of that.
    m_engine->SetVolume(1.0);
    m_engine->OnMixPoint = [this](TAudioFrame*) { onEngineMixPoint(); };
    m_engine->OnEndOfSong = [this](TAudioFrame*) { onEngineEndOfSong(); };
    PeakLoader& loader = m_engine->GetPeakFile();
    // The peaks are stepped by the deck's own timer on the audio clock, and only while the
    // waveform or the auto gain wants them.
    loader.setOwnTimer(false);
    connect(&loader, &PeakLoader::peaksChanged, this, &PlayerDeck::WaveformChanged);
    connect(&loader, &PeakLoader::peaksDone, this, &PlayerDeck::onPeaksDone);
    m_peakTimer->setCallback([this] { peakTick(); });
    // The jog offset goes back to 0 once the wheel rests for longer than 249 ms.
    m_jogTimer->setSingleShot(true);
    m_jogTimer->setCallback([this] { onJogQuiet(); });
    m_brake->OnRate = [this](int hz) { m_engine->SetFrequency(hz); };
    m_brake->OnStopped = [this] { onBrakeStopped(); };
    m_playCaption = QStringLiteral("Play");
    m_cueCaption = QStringLiteral("Cue");
    m_timeText = formatTime(0);
}

PlayerDeck::~PlayerDeck() {
    m_peakTimer->stop();
    m_jogTimer->stop();
    m_brake->Stop();
    // The engine's events must not reach a deck that is going.
    m_engine->OnMixPoint = nullptr;
    m_engine->OnEndOfSong = nullptr;
    m_engine->GetPeakFile().disconnect(this);
}

void PlayerDeck::ApplySettings(const DeckSettings& settings) {
    m_settings = settings;
    m_brake->SetLengths(m_settings.ShortBreak, m_settings.LongBreak);
    if (!m_settings.ShowWaveForm && !m_settings.UseSimpleAutoGain)
        stopPeakTimer();
    emit ControlsChanged();
}

TBassFrame* PlayerDeck::GetEngine() {
    return m_engine.get();
}

void PlayerDeck::raise(const TPlayerEvent& event) {
    if (event)
        event(this);
}

bool PlayerDeck::runSql(const QString& sql) {
    return OnExecSQL ? OnExecSQL(sql, true, true) : false;
}

QString PlayerDeck::peakFileName() const {
    // The identity becomes part of a path: only a real song identity names a peak file.
    return IsMP3GUID(m_record.MP3GUID) ? PeakFileNameFor(m_record.MP3GUID) : QString();
}

// ---------------------------------------------------------------- record and cue sets

void PlayerDeck::SetRecord(const TRecordStruct& record) {
    m_record.Assign(record);
}

void PlayerDeck::SetLocked(bool locked) {
    m_locked = locked;
    emit ControlsChanged();
}

int PlayerDeck::cueOf(int set) const {
    if (set == 2 && m_record.Cue2 != -1)
        return m_record.Cue2;
    return m_record.Cue1;
}

int PlayerDeck::GetCue() const {
    return cueOf(m_cueSet);
}

int PlayerDeck::GetFade() const {
    if (m_cueSet == 2 && m_record.Fade2 >= 0)
        return m_record.Fade2;
    return m_record.Fade1;
}

int PlayerDeck::GetCue2() const {
    return m_record.Cue2 == m_record.Cue1 ? -1 : m_record.Cue2;
}

int PlayerDeck::GetFade2() const {
    return m_record.Fade2 == m_record.Fade1 ? -1 : m_record.Fade2;
}

void PlayerDeck::SetCue(int ms) {
    if (m_cueSet == 1) {
        // A cue at 0 on a song without a cue stays "not set": 0 is where it starts anyway.
        m_record.Cue1 = ms < 0 || (ms == 0 && m_record.Cue1 < 0) ? -1 : ms;
        setMark(Cue1Mark, true);
    } else {
        m_record.Cue2 = ms;
        setMark(Cue2Mark, true);
    }
    emit WaveformChanged();
}

void PlayerDeck::SetFade(int ms) {
    if (m_cueSet == 1) {
        m_record.Fade1 = ms == 0 && m_record.Fade1 < 0 ? -1 : ms;
        setMark(Fade1Mark, true);
    } else {
        m_record.Fade2 = ms;
        setMark(Fade2Mark, true);
    }
    // Set before the mix point goes in: a fade of 0 or less is replaced there by the
    // automatic one, which then is the fade the deck arms itself with.
    m_currentFade = ms;
    installMixPoint();
    emit WaveformChanged();
}

int PlayerDeck::GetFadeTypeForEdit() const {
    const int type = m_cueSet == 2 ? m_record.FadeType2 : m_record.FadeType1;
    return type == -1 ? 3 : type;
}

void PlayerDeck::SetFadeTypeForEdit(int type) {
    SetFadeType(type == 3 ? -1 : type);
}

int PlayerDeck::GetFadeType() const {
    const int type = m_cueSet == 2 ? m_record.FadeType2 : m_record.FadeType1;
    return type == 3 ? 1 : type;
}

void PlayerDeck::SetFadeType(int type) {
    if (m_cueSet == 2)
        m_record.FadeType2 = type;
    else
        m_record.FadeType1 = type;
}

void PlayerDeck::SetCueSet(int set) {
    m_cueSet = set == 2 ? 2 : 1;
    emit ControlsChanged();
    if (!IsPlaying())
        GoToCue();
    if (!m_quiet)
        raise(OnCueChanged);
    if (GetFade() > 0)
        m_currentFade = GetFade();
    emit WaveformChanged();
}

void PlayerDeck::CueIfStopped() {
    if (!IsPlaying())
        GoToCue();
}

void PlayerDeck::setMark(Mark mark, bool on) {
    m_marks[size_t(mark)] = on;
    emit ControlsChanged();
}

void PlayerDeck::ClearMarks() {
    m_marks.fill(false);
    emit ControlsChanged();
}

CueMarkLight PlayerDeck::CueLight(int set) const {
    const bool cue = set == 2 ? m_marks[Cue2Mark] : m_marks[Cue1Mark];
    const bool fade = set == 2 ? m_marks[Fade2Mark] : m_marks[Fade1Mark];
    if (cue && fade)
        return CueMarkLight::Red;
    if (cue)
        return CueMarkLight::Green;
    if (fade)
        return CueMarkLight::Yellow;
    return CueMarkLight::None;
}

bool PlayerDeck::CueUnderline(int set) const {
    if (set == 2)
        return GetCue2() >= 0 || m_cueSet == 2;
    return m_record.Cue1 >= 0;
}

QString PlayerDeck::CueLabel(int set, int deckWidth) {
    if (deckWidth > 334)
        return set == 2 ? QStringLiteral("Cue 2") : QStringLiteral("Cue 1");
    if (deckWidth > 297)
        return set == 2 ? QStringLiteral("C2") : QStringLiteral("C1");
    return QString();
}

void PlayerDeck::SetBreakEnd(int ms) {
    m_breakEnd = m_record.BreakEnd = ms;
    emit WaveformChanged();
}

void PlayerDeck::SetBreakFade(int ms) {
    m_breakFade = m_record.BreakFade = ms;
    emit WaveformChanged();
}

void PlayerDeck::SetBreakStart(int ms) {
    m_breakStart = m_record.BreakStart = ms;
    emit WaveformChanged();
}

void PlayerDeck::SetIntroEnd(int ms) {
    m_introEnd = m_record.IntroEnd = ms;
    emit WaveformChanged();
}

void PlayerDeck::SetIntroStart(int ms) {
    m_introStart = m_record.IntroStart = ms;
    emit WaveformChanged();
}

// ---------------------------------------------------------------- loops

void PlayerDeck::SetLooping(bool looping) {
    // A loop needs both ends, the start before the end.
    if (looping && !(m_loopStart >= 0 && m_loopStart < m_loopEnd))
        return;
    if (looping == m_looping)
        return;
    m_looping = looping;
    m_loopEndPending = false;
    if (m_looping)
        placeLoop();
    else
        m_engine->ClearLoop();
    loopChanged();
}

void PlayerDeck::SetLoopBeats(double beats) {
    if (!(beats > 0) || !std::isfinite(beats))
        return;
    m_loopBeats = beats;
    const double bpm = ParseBpm(m_record.BPM);
    if (bpm > 0 && m_loopStart >= 0) {
        m_loopEnd = LoopEndFor(m_loopStart, beats, bpm);
        if (m_looping) {
            // An end still ahead is moved now; one the song has passed (or is about to)
            // takes over when the loop jumps back next.
            if (m_engine->GetPosition() < m_loopEnd - m_settings.MinPlaybackBuf) {
                m_loopEndPending = false;
                placeLoop();
            } else {
                m_loopEndPending = true;
            }
        }
    }
    if (m_looping)
        loopChanged();
    else
        SetLooping(true);
}

void PlayerDeck::SetLoopStart(int ms) {
    m_loopStart = ms;
    if (m_looping && m_loopStart >= 0 && m_loopStart < m_loopEnd)
        placeLoop();
    else if (m_looping)
        SetLooping(false);
    emit WaveformChanged();
}

void PlayerDeck::SetLoopEnd(int ms) {
    m_loopEnd = ms;
    SetLoopStart(m_loopStart);
}

void PlayerDeck::LoopStartButton(bool rightButton) {
    if (!LoopButtonsEnabled() || m_engine->Length() < 1)
        return;
    if (!m_looping)
        m_loopStart = m_engine->GetPosition();
    SetLoopBeats(rightButton ? 16.0 : 8.0);
}

void PlayerDeck::LoopHalf() {
    if (LoopButtonsEnabled() && m_loopBeats > 0)
        SetLoopBeats(m_loopBeats / 2.0);
}

void PlayerDeck::LoopDouble() {
    if (LoopButtonsEnabled() && m_loopBeats > 0)
        SetLoopBeats(m_loopBeats * 2.0);
}

void PlayerDeck::ExitLoop() {
    if (m_looping) {
        SetLooping(false);
        return;
    }
    m_engine->ClearLoop();
    m_loopName.clear();
    emit ControlsChanged();
}

void PlayerDeck::placeLoop() {
    // The loop stays in the voice and jumps there, sample-exact; what comes back here is
    // only the news of a jump. With "Master tune" it jumps back one time and no more.
    const QPointer<PlayerDeck> self(this);
    if (!m_engine->SetLoop(m_loopStart, m_loopEnd, m_masterTune, [self] {
            if (self)
                self->onLoopJump();
        }))
        LogError(QStringLiteral("Loop %1 - %2 kan niet geplaatst worden. Player %3")
                     .arg(m_loopStart)
                     .arg(m_loopEnd)
                     .arg(m_index));
}

void PlayerDeck::onLoopJump() {
    // Runs on this thread after the jump; "E" may have come in between, and then there is
    // nothing to do: the voice let go of the loop when "E" was pressed.
    if (!m_looping)
        return;
    ++m_loopPasses;
    if (m_loopEndPending) {
        m_loopEndPending = false;
        placeLoop();
    }
}

void PlayerDeck::loopChanged() {
    m_loopName = LoopText(m_looping, m_loopBeats);
    raise(OnLoopChanged);
    emit ControlsChanged();
    emit WaveformChanged();
}

void PlayerDeck::clearLoopState() {
    m_loopName.clear();
    m_loopStart = m_loopEnd = -1;
    m_loopBeats = 0.0;
    m_looping = false;
    m_loopEndPending = false;
    m_loopPasses = 0;
}

// ---------------------------------------------------------------- tempo match

bool PlayerDeck::Match(double tempo, bool useIntro) {
    double p = ParseBpm(m_record.BPM);
    if (useIntro && m_introEnd != m_introStart)
        p = IntroFittedBpm(p, m_introStart, m_introEnd);
    const double q = tempo > 0 ? tempo : (m_other ? ParseBpm(m_other->GetRecord().BPM) : 0.0);
    if (!(p > 0) || !(q > 0))
        return false;
    const double limit = tempo > 0 ? kMatchLimitMixer : kMatchLimitMenu;
    const double otherFraction = m_other ? m_other->GetPitchFraction() : 0.0;
    m_pitch.Reset();
    int slider = 0;
    if (!MatchSlider(p, q * (1.0 + otherFraction), limit, &slider)) {
        applyPitch();
        return false;
    }
    m_pitch.SetSlider(slider);
    // Fine tuning: single steps until both tempos read the same to two decimals, never
    // turning back once past.
    const int target = RoundHalfUpInt(q * (1.0 + otherFraction) * 100.0);
    int direction = 0;
    for (int i = 0; i < kMatchSteps; ++i) {
        const int ours = RoundHalfUpInt(p * (1.0 + m_pitch.Fraction()) * 100.0);
        if (ours == target)
            break;
        const int step = ours > target ? 1 : -1; // a higher slider is slower
        if (direction != 0 && step != direction)
            break;
        const int next = m_pitch.Slider() + step;
        if (next < DeckPitch::kSliderMin || next > DeckPitch::kSliderMax)
            break;
        m_pitch.SetSlider(next);
        direction = step;
    }
    applyPitch();
    emit ControlsChanged();
    return true;
}

void PlayerDeck::SetHighlight(bool highlight) {
    m_highlight = highlight;
    emit ControlsChanged();
}

// ---------------------------------------------------------------- texts

void PlayerDeck::clearTexts(const QString& artistLine) {
    m_artistLine = artistLine;
    m_titleText.clear();
    m_yearText.clear();
    m_qualityText.clear();
    m_durationText.clear();
    m_bpmText.clear();
    emit TextsChanged();
}

void PlayerDeck::showRecord() {
    m_artistLine = m_record.Artist;
    m_titleText = m_record.Title;
    m_yearText = m_record.Year;
    m_qualityText = m_record.Bitrate + QStringLiteral(" (") + m_record.Encoder +
                    QStringLiteral(")   ") + m_record.Genre;
    m_durationText = ::DurationText(m_record.Duration);
    m_bpmText = tempoText();
    m_positionMax = std::max(m_record.Duration, 0);
    emit TextsChanged();
}

void PlayerDeck::ShowSearching() {
    m_artistLine = Msg(u"STR_SEARCHING");
    emit TextsChanged();
}

void PlayerDeck::ShowNoMoreSongs() {
    m_artistLine = Msg(u"STR_NoMoreRecords");
    m_record.MP3GUID = QLatin1String(NoSongGUID);
    emit TextsChanged();
}

// ---------------------------------------------------------------- loading

bool PlayerDeck::LoadSong(const TRecordStruct& record, int& status) {
    status = 0;
    if (m_loading || m_engine->IsPlaying() || m_engine->IsLoading() ||
        m_engine->GetState() == FrameState::Playing) {
        status = 4;
        try {
            LogError(
                QStringLiteral("Kan niet laden. Playermode : %1. IsPlaying : %2. Player %3 : %4")
                    .arg(stateName(m_engine->GetState()), boolText(m_engine->IsPlaying()))
                    .arg(m_index)
                    .arg(record.Filename));
        } catch (const std::exception& e) {
            TryLogError(QStringLiteral("Kan niet laden. Error : %1. Player %2 : %3")
                            .arg(exceptionText(e))
                            .arg(m_index)
                            .arg(record.Filename));
        }
        return false;
    }

    bool ok = false;
    {
        m_loading = true;
        emit LoadingChanged(true);
        const auto restore = qScopeGuard([this] {
            m_loading = false;
            m_quiet = false;
            emit LoadingChanged(false);
        });
        m_fadeSpeed = -1;
        m_mixMode = 0;
        m_mixDone = false;
        m_paused = false;
        stopPeakTimer();
        clearTexts(Msg(u"STR_BUSY_LOADING"));
        clearLoopState();
        m_breakStart = m_breakFade = m_breakEnd = m_introStart = m_introEnd = -1;
        m_pitch.ClearJog();
        m_jogTimer->stop();
        m_tap.Stop();
        m_engine->ClearSyncs();
        m_syncChannel = 0;

        m_record.Assign(record);
        m_record.PlayerID = m_index;

        if (m_settings.ResetGain)
            SetVolumeKnob(kVolumeKnobNormal);
        if (m_settings.ResetPitch)
            m_pitch.SetSlider(0);
        if (m_settings.ResetBreak)
            m_brake->SetMode(DeckBrake::None);

        m_quiet = true;
        m_peaksReady = false;
        m_engine->SetStaticPeaks(m_settings.StaticPeaks);
        const QString fileName = m_record.Filename;
        // The song goes to its cue right after the load (an unknown cue: to the start first):
        // it is loaded there.
        m_engine->SetLoadStart(std::max(cueOf(m_record.CueSet == 2 ? 2 : 1), 0));
        const bool loaded = m_engine->Load(fileName, peakFileName());
        if (!loaded) {
            // The engine writes why it could not decode a file it opened; a file that is
            // not there at all it passes over in silence.
            if (!QFileInfo(fileName).isFile())
                LogError(Msg(u"STR_ERROR_LOADING",
                             {fileName, Msg(u"STR_ERROR_FILE_NOT_FOUND", {fileName})}));
            m_record.Clear();
            m_record.PlayerID = m_index;
            clearTexts(QStringLiteral("Error loading file"));
        }

        if (m_engine->Length() < 1) {
            status = 2;
        } else {
            const int length = m_engine->Length();
            m_currentFade = length;
            m_armed = false;
            m_reloadMark = false;
            m_waveRate = m_engine->GetBaseFrequency();
            // A peak file being read makes the peaks ready when it is in; otherwise they are
            // computed while the waveform or the auto gain wants them.
            const bool fromFile = m_engine->GetPeakFile().isBusy();
            if (!fromFile && (m_settings.ShowWaveForm || m_settings.UseSimpleAutoGain))
                startPeakTimer();
            m_artistLine = Msg(u"STR_CUEING");
            emit TextsChanged();

            SetCueSet(m_record.CueSet);

            m_breakStart = m_record.BreakStart;
            m_breakFade = m_record.BreakFade;
            m_breakEnd = m_record.BreakEnd;
            m_introEnd = m_record.IntroEnd;
            m_introStart = m_record.IntroStart;
            emit WaveformChanged();

            m_quiet = false;
            cueLogic(false);
            ClearMarks();

            if (m_record.Duration == -1) {
                m_record.Duration = length;
                runSql(QStringLiteral("Update MP3 set Duration = %1 where MP3GUID = '%2'")
                           .arg(length)
                           .arg(QuoteSQL(m_record.MP3GUID)));
            }
            showRecord();

            if (m_settings.ResetEQ)
                m_eq.Reset();
            applyEq();
            applyPitch();
            // The monitor stream is new: it takes the monitor switch as it stands.
            m_engine->SetMonitorVolume(m_monitor ? 1.0 : 0.0);
            // Peaks that were complete before the load was over count as ready now.
            if (m_peaksReady)
                peaksReady();
            ok = true;
        }
    }
    emit ControlsChanged();
    emit DisplayUpdated();

    if (OnAfterload) {
        try {
            OnAfterload(this);
        } catch (const std::exception& e) {
            TryLogError(QStringLiteral("OnAfterload geeft fout : %1").arg(exceptionText(e)));
        } catch (...) {
            TryLogError(QStringLiteral("OnAfterload geeft fout : unknown error"));
        }
    }
    return ok;
}

bool PlayerDeck::LoadSong(const TRecordStruct& record, const QString& reason) {
    if (OnWaitListLoad)
        return OnWaitListLoad(this, record, reason);
    int status = 0;
    return LoadSong(record, status);
}

bool PlayerDeck::Unload() {
    if (IsPlaying())
        return false;
    m_engine->Stop();
    stopPeakTimer();
    m_engine->Unload();
    m_syncChannel = 0;
    m_paused = false;
    m_armed = false;
    clearLoopState();
    m_record.Clear();
    clearTexts(QString());
    m_level = 0;
    m_position = 0;
    m_positionMax = 0;
    m_peaksReady = false;
    m_timeText = formatTime(0);
    m_playCaption = QStringLiteral("Play");
    emit DisplayUpdated();
    emit ControlsChanged();
    emit WaveformChanged();
    return true;
}

// ---------------------------------------------------------------- cue and mix point

void PlayerDeck::GoToCue() {
    m_mixDone = false;
    if (GetCue() < 0) {
        m_engine->SetPosition(0);
        if (m_record.Cue1 == -1) {
            m_record.Cue1 = m_engine->GetAutoCue(m_settings.AutoCueThreshold);
            runSql(QStringLiteral("Update MP3 set Cue1 = %1 where MP3GUID = '%2'")
                       .arg(m_record.Cue1)
                       .arg(QuoteSQL(m_record.MP3GUID)));
        }
        SetCue(m_record.Cue1);
        m_engine->SetPosition(std::max(GetCue(), 0));
        // Already saved: no change to show.
        setMark(m_cueSet == 2 ? Cue2Mark : Cue1Mark, false);
    } else {
        m_engine->SetPosition(GetCue());
    }
    if (GetFade() < 0) {
        if (m_record.Fade1 == -1) {
            m_record.Fade1 = m_engine->GetAutoFade(m_settings.AutoFadeThreshold);
            runSql(QStringLiteral("Update MP3 set Fade1 = %1 where MP3GUID = '%2'")
                       .arg(m_record.Fade1)
                       .arg(QuoteSQL(m_record.MP3GUID)));
        }
        SetFade(m_record.Fade1);
        setMark(m_cueSet == 2 ? Fade2Mark : Fade1Mark, false);
    }
    m_paused = false;
    m_playCaption = QStringLiteral("Play");
    emit ControlsChanged();
    raise(OnDeckCue);
    installMixPoint();
}

void PlayerDeck::installMixPoint() {
    if (!m_engine->MainChannel())
        return;
    int fade = GetFade();
    if (fade <= 0 && !m_inMixPoint) {
        m_inMixPoint = true;
        const auto restore = qScopeGuard([this] { m_inMixPoint = false; });
        const int automatic = m_engine->GetAutoFade(m_settings.AutoFadeThreshold);
        if (automatic > 0) {
            SetFade(automatic); // installs the mix point with it
            return;
        }
    }
    // Nothing to search (a song without a scan reader): the mix point is the song's end.
    if (fade <= 0)
        fade = m_engine->Length();
    m_engine->SetMixPoint(fade);
    m_syncChannel = m_engine->MainChannel();
}

bool PlayerDeck::eventIsStale() const {
    // The audio layer drops the events of a song once it is unloaded; this covers what is
    // left: an event that arrives while the next song loads, or for a song whose events were
    // taken away.
    const StreamHandle main = m_engine->MainChannel();
    return m_loading || main == 0 || main != m_syncChannel;
}

void PlayerDeck::onEngineMixPoint() {
    if (eventIsStale())
        return;
    raise(OnMixPoint);
}

void PlayerDeck::onEngineEndOfSong() {
    if (eventIsStale())
        return;
    if (m_settings.AutoPilot && !m_mixDone) {
        raise(OnMixPoint);
        return;
    }
    m_engine->Stop();
    GoToCue();
}

// ---------------------------------------------------------------- transport

bool PlayerDeck::IsPlaying() const {
    return m_engine->IsPlaying();
}

void PlayerDeck::Play() {
    m_pitch.ClearJog();
    m_jogTimer->stop();
    if (IsPlaying() && !brakeRunning())
        return;
    // Play stops a running brake: the song goes on at its own pitch.
    m_brake->Stop();
    applyPitch();
    // A deck with nothing to play does not tell the mixer it started.
    if (!m_engine->Play())
        return;
    m_position = m_engine->GetPosition();
    raise(OnDeckPlay);
    if (IsPlaying()) {
        m_playCaption = QStringLiteral("Pause");
        m_cueCaption = QStringLiteral("Cue");
    }
    emit ControlsChanged();
}

void PlayerDeck::Pause() {
    // With the brake armed the song slows down first; the brake's end pauses it.
    if (m_brake->Armed() && IsPlaying()) {
        if (brakeRunning())
            return;
        const int base = m_engine->GetBaseFrequency();
        m_brake->Start(int(base * (1.0 + m_pitch.Fraction())), base);
        m_playCaption = QStringLiteral("Play");
        emit ControlsChanged();
        return;
    }
    pauseNow();
}

void PlayerDeck::onBrakeStopped() {
    m_engine->Pause();
    applyPitch();
    m_paused = true;
    m_mixDone = false;
    m_playCaption = QStringLiteral("Play");
    emit ControlsChanged();
    raise(OnDeckPause);
}

void PlayerDeck::pauseNow() {
    m_engine->Pause();
    m_paused = true;
    m_mixDone = false;
    raise(OnDeckPause);
    m_playCaption = QStringLiteral("Play");
    emit ControlsChanged();
}

void PlayerDeck::StopSong() {
    m_pitch.SetSecondOffset(0);
    if (brakeRunning()) {
        m_brake->Stop();
        applyPitch();
    }
    m_engine->Stop();
    m_paused = false;
    raise(OnDeckStop);
    m_playCaption = QStringLiteral("Play");
    emit ControlsChanged();
}

void PlayerDeck::PlayPause() {
    if (IsPlaying() && !brakeRunning())
        Pause();
    else
        Play();
}

void PlayerDeck::cueLogic(bool allowStart) {
    if (IsPlaying() || m_paused) {
        m_engine->Pause();
        GoToCue();
    } else if (allowStart) {
        Play();
    }
}

void PlayerDeck::CueButtonDown(bool rightButton) {
    if (rightButton) {
        // Primed at the cue: stopped, then paused, so that a play starts without delay.
        m_engine->Stop();
        m_engine->Pause();
        GoToCue();
        return;
    }
    // The Cue button works with the brake disarmed while it is held.
    m_cueBrake = m_brake->GetMode();
    SetBrakeMode(DeckBrake::None);
    m_cueHeld = true;
    cueLogic(true);
}

void PlayerDeck::CueButtonUp(bool overPlayButton) {
    if (!m_cueHeld)
        return;
    m_cueHeld = false;
    if (IsPlaying() && !overPlayButton) {
        m_engine->Pause();
        GoToCue();
    }
    m_brake->SetMode(m_cueBrake);
    emit ControlsChanged();
}

bool PlayerDeck::IsOverPlayButton(const QPoint& release, const QRect& playButton) {
    return playButton.contains(release);
}

// ---------------------------------------------------------------- display

QString PlayerDeck::formatTime(int ms) const {
    ms = std::max(ms, 0);
    const int minutes = ms / 60000;
    const int seconds = ms / 1000 % 60;
    if (m_settings.SlowMachine)
        return QStringLiteral("%1:%2:%3")
            .arg(minutes, 2, 10, QLatin1Char('0'))
            .arg(seconds, 2, 10, QLatin1Char('0'))
            .arg(ms % 1000 / 100);
    return QStringLiteral("%1:%2:%3")
        .arg(minutes, 2, 10, QLatin1Char('0'))
        .arg(seconds, 2, 10, QLatin1Char('0'))
        .arg(ms % 1000 / 10, 2, 10, QLatin1Char('0'));
}

void PlayerDeck::UpdateDisplay() {
    UpdateDisplay(m_engine->GetPosition(), m_engine->Length());
}

void PlayerDeck::UpdateDisplay(int position, int length) {
    if (m_updating)
        return;
    m_updating = true;
    const auto restore = qScopeGuard([this] { m_updating = false; });
    try {
        const bool playing = IsPlaying();
        if (m_settings.AutoPilot && playing && m_armed &&
            m_currentFade - position <= kPrepareNextMs) {
            m_armed = false;
            raise(OnPrepareNext);
        }
        m_timeText = formatTime(m_remain ? length - position : position);
        m_cursor = position;
        if (!m_dragging && std::abs(m_position - position) > 1)
            m_position = position;
        // The meter only shows the level. A level below 0 (the song just ran out) is read
        // as silence: the song's end event, not the meter, ends a song.
        if (playing) {
            const int level = std::max(m_engine->GetLevel(), 0);
            m_level = level < m_level ? std::max(level, m_level - kLevelDecay) : level;
        } else {
            m_level = std::max(m_level - kLevelDecay, 0);
        }
        emit DisplayUpdated();
    } catch (...) {
        // The next tick tries again.
    }
}

double PlayerDeck::LevelFraction() const {
    return std::min(double(m_level) / 32767.0, 1.0);
}

// ---------------------------------------------------------------- peaks and auto gain

std::shared_ptr<const TPeakFile> PlayerDeck::Peaks() const {
    return m_engine->GetPeakFile().peaks();
}

bool PlayerDeck::PeakTimerActive() const {
    return m_peakTimer->isActive();
}

void PlayerDeck::startPeakTimer() {
    m_peakTimer->start(kPeakStepMs);
}

void PlayerDeck::stopPeakTimer() {
    m_peakTimer->stop();
}

void PlayerDeck::peakTick() {
    PeakLoader& loader = m_engine->GetPeakFile();
    if (m_peaksHeld || loader.isHeld() || loader.isBusy())
        return; // a transition runs, a search has the reader, or the file is still being read
    if (!loader.isComputing()) {
        stopPeakTimer();
        return;
    }
    if (loader.step() && m_settings.UseSimpleAutoGain && !IsPlaying())
        if (const auto peaks = loader.peaks())
            applyAutoGain(*peaks);
}

void PlayerDeck::onPeaksDone(bool ok) {
    stopPeakTimer();
    if (ok && !m_loading)
        peaksReady();
    else if (ok)
        m_peaksReady = true; // complete while the load still runs: ready at its end
}

void PlayerDeck::peaksReady() {
    m_peaksReady = true;
    if (m_settings.UseSimpleAutoGain && !IsPlaying())
        if (const auto peaks = Peaks())
            applyAutoGain(*peaks);
    raise(OnPeaksReady);
    emit WaveformChanged();
}

void PlayerDeck::applyAutoGain(const TPeakFile& peaks) {
    int loudest = 0;
    for (const TPeakItem& item : peaks.Peaks())
        loudest = std::max({loudest, int(item.Max), -int(item.Min)});
    if (loudest <= 0)
        return;
    SetVolumeKnob(kVolumeKnobNormal + RoundHalfUpInt((32767.0 - loudest) / loudest * 1000.0));
}

void PlayerDeck::ReloadWaveform() {
    m_reloadMark = false;
    startPeakTimer();
    emit ControlsChanged();
}

bool PlayerDeck::DeletePeakFile() {
    const QString path = peakFileName();
    return !path.isEmpty() && QFile::remove(path);
}

// ---------------------------------------------------------------- other controls

void PlayerDeck::SetVolumeKnob(int position) {
    m_volumeKnob = std::clamp(position, 0, kVolumeKnobMax);
    m_engine->SetGain(m_volumeKnob / 1000.0);
    emit ControlsChanged();
    emit WaveformChanged();
}

void PlayerDeck::ToggleMute() {
    SetMuted(!m_muted);
}

void PlayerDeck::SetMuted(bool muted) {
    m_muted = muted;
    m_engine->SetVolume(m_muted ? 0.0 : 1.0);
    emit ControlsChanged();
}

void PlayerDeck::ToggleMonitor(bool fromConsole) {
    m_monitor = !m_monitor;
    m_engine->SetMonitorVolume(m_monitor ? 1.0 : 0.0);
    if (fromConsole)
        m_engine->ResyncMonitor();
    emit ControlsChanged();
}

void PlayerDeck::DragPositionTo(int ms) {
    if (!m_dragging)
        return;
    m_engine->SetPosition(ms);
    m_position = ms;
    emit DisplayUpdated();
}

bool PlayerDeck::DragOver(const QString& mp3Guid) {
    return OnDragOver ? OnDragOver(this, mp3Guid) : false;
}

void PlayerDeck::DragDrop(const QString& mp3Guid) {
    if (OnDragDrop)
        OnDragDrop(this, mp3Guid);
}

void PlayerDeck::EditInfo() {
    m_record.PlayerID = m_index;
    if (OnEditInfo)
        OnEditInfo(this, m_record);
}

void PlayerDeck::ToggleRemain() {
    m_remain = !m_remain;
    UpdateDisplay();
}

void PlayerDeck::LoadRecordedInfo() {
    SetFade(m_record.SavedFade1);
    SetFadeTypeForEdit(2);
}

// ---------------------------------------------------------------- pitch

double PlayerDeck::PitchPercent() const {
    return m_pitch.EnginePercent();
}

void PlayerDeck::applyPitch() {
    applyPitch(0);
}

void PlayerDeck::applyPitch(int slideMs) {
    // A running brake owns the rate; its end puts the pitch back.
    if (!brakeRunning()) {
        m_engine->SetPitchSlide(slideMs);
        m_engine->SetPitch(m_pitch.EnginePercent());
    }
    refreshPitchTexts();
}

QString PlayerDeck::tempoText() const {
    const double bpm = ParseBpm(m_record.BPM);
    return bpm > 0 ? DeckPitch::TempoText(bpm, m_pitch.Fraction()) : m_record.GetBPM();
}

void PlayerDeck::refreshPitchTexts() {
    const QString bpm = m_engine->Length() > 0 ? tempoText() : m_bpmText;
    if (bpm != m_bpmText) {
        m_bpmText = bpm;
        emit TextsChanged();
    }
    emit ControlsChanged();
}

void PlayerDeck::SetPitchSlider(int position) {
    m_pitch.SetSlider(position);
    applyPitch();
}

void PlayerDeck::PitchStep(bool faster, bool rightButton) {
    m_pitch.Step(faster, rightButton);
    applyPitch();
}

void PlayerDeck::BendDown(bool faster, bool rightButton) {
    m_pitch.Bend(faster, rightButton);
    applyPitch();
}

void PlayerDeck::BendUp() {
    m_pitch.ReleaseBend();
    applyPitch();
}

void PlayerDeck::SetBendKnob(int position) {
    m_pitch.SetBendKnob(position);
    applyPitch();
}

void PlayerDeck::ResetPitch(bool rightButton) {
    // The glide back takes as long as the pitch is far from 0: 8 % in 64 s.
    const int slide = rightButton && IsPlaying() ? m_pitch.GlideMs() : 0;
    m_pitch.Reset();
    applyPitch(slide);
}

void PlayerDeck::SetConsolePitch(int faderValue) {
    m_pitch.SetConsoleFader(faderValue);
    applyPitch();
}

void PlayerDeck::SetSecondOffset(int offset) {
    m_pitch.SetSecondOffset(offset);
    applyPitch();
}

void PlayerDeck::Jog(int units) {
    if (units == 0)
        return;
    if (!IsPlaying()) {
        jogCue(units);
        return;
    }
    m_pitch.Jog(units, m_clock.nowMs());
    applyPitch(DeckPitch::kJogSlideMs);
    m_jogTimer->start(DeckPitch::kJogQuietMs + 1);
}

void PlayerDeck::onJogQuiet() {
    m_pitch.ClearJog();
    applyPitch(DeckPitch::kJogSlideMs);
}

void PlayerDeck::jogCue(int units) {
    if (m_engine->Length() < 1)
        return;
    // A song the user paused has its cue where it stands now, then moved by the wheel.
    const int from = m_paused ? m_engine->GetPosition() : std::max(GetCue(), 0);
    SetCue(std::clamp(from + units, 0, m_engine->Length()));
    if (!m_quiet)
        raise(OnCueChanged);
    // The cue set chosen again takes the deck to the new cue; its own OnCueChanged would be
    // the same news twice.
    const bool quiet = m_quiet;
    m_quiet = true;
    const auto restore = qScopeGuard([this, quiet] { m_quiet = quiet; });
    SetCueSet(m_cueSet);
}

void PlayerDeck::SetMasterTune(bool on) {
    m_masterTune = on;
    m_engine->SetTempoMode(on);
    applyPitch();
    // A loop running now keeps going or stops re-arming with the new mode.
    if (m_looping)
        placeLoop();
}

// ---------------------------------------------------------------- brake

void PlayerDeck::CycleBrake() {
    SetBrakeMode((m_brake->GetMode() + 1) % 3);
}

void PlayerDeck::SetBrakeMode(int mode) {
    m_brake->SetMode(mode);
    if (!m_brake->Armed() && brakeRunning()) {
        m_brake->Stop();
        applyPitch();
        if (IsPlaying())
            m_playCaption = QStringLiteral("Pause");
    }
    emit ControlsChanged();
}

// ---------------------------------------------------------------- BPM

void PlayerDeck::StartTapCount() {
    m_tap.Start();
    emit ControlsChanged();
}

void PlayerDeck::TapBeat() {
    m_tap.Tap(m_clock.nowMs());
    emit ControlsChanged();
}

void PlayerDeck::TapEnter() {
    // Only a counted tempo is copied: the countdown's digits are no tempo.
    const bool copy = m_tap.Active() && m_tap.HasTempo();
    const QString text = m_tap.Text();
    m_tap.Stop();
    if (copy)
        SetBpm(text);
    emit ControlsChanged();
}

void PlayerDeck::TapCancel() {
    m_tap.Stop();
    emit ControlsChanged();
}

void PlayerDeck::SetBpm(const QString& text) {
    m_record.BPM = text;
    raise(OnBPMChanged);
    applyPitch();
}

void PlayerDeck::HalveBpm() {
    const double bpm = ParseBpm(m_record.BPM);
    if (bpm > 0)
        SetBpm(TidyBpmText(FormatBpm(bpm / 2.0)));
}

void PlayerDeck::DoubleBpm() {
    const double bpm = ParseBpm(m_record.BPM);
    if (bpm > 0)
        SetBpm(TidyBpmText(FormatBpm(bpm * 2.0)));
}

void PlayerDeck::AutomaticBpmCount() {
    if (!m_bpmCounter || m_bpmCounting || m_engine->Length() < 1)
        return;
    m_bpmCounting = true;
    emit TextsChanged();
    const QPointer<PlayerDeck> self(this);
    const QString guid = m_record.MP3GUID;
    const QString file = m_record.Filename;
    m_bpmCounter->CountBPM(file, false, false, [self, guid, file](const QString& text) {
        if (!self)
            return;
        self->m_bpmCounting = false;
        // A count that ends after another song came keeps its result to itself, and a count
        // that found nothing ("0", "0.00") leaves the stored tempo alone.
        if (IsBpmResult(text) && self->m_record.MP3GUID == guid && self->m_record.Filename == file)
            self->SetBpm(text);
        emit self->TextsChanged();
    });
}

// ---------------------------------------------------------------- equaliser

int PlayerDeck::EqGain(int band) const {
    return m_eq.Knob(band);
}

void PlayerDeck::SetEqGain(int band, int knob) {
    if (!m_eq.SetKnob(band, knob))
        return;
    applyEq();
    emit ControlsChanged();
}

void PlayerDeck::ResetEq() {
    m_eq.Reset();
    applyEq();
    emit ControlsChanged();
}

void PlayerDeck::ToggleKill(int band) {
    m_eq.ToggleKill(band);
    applyEq();
    emit ControlsChanged();
}

void PlayerDeck::ToggleEqSpring() {
    m_eq.SetSpring(!m_eq.Spring());
    emit ControlsChanged();
}

void PlayerDeck::EqKnobReleased() {
    if (m_eq.KnobReleased()) {
        applyEq();
        emit ControlsChanged();
    }
}

void PlayerDeck::ToggleEqPanel() {
    m_eqPanel = !m_eqPanel;
    emit ControlsChanged();
}

void PlayerDeck::SetConsoleEq(int band, int value) {
    SetEqGain(band, DeckEq::ConsoleKnob(value));
}

void PlayerDeck::applyEq() {
    // Always the channel of the song loaded now, read from the engine at each change: a
    // handle kept from an earlier song would be a freed stream.
    AudioEngine* engine = DeckDevice::engine();
    const StreamHandle main = m_engine->MainChannel();
    if (!engine || !main)
        return;
    for (int band = 0; band < kEqBands; ++band) {
        EqBand eq;
        eq.centreHz = DeckEq::kCentres[band];
        eq.bandwidth = DeckEq::kBandwidth;
        eq.gainDb = m_eq.GainDb(band);
        engine->setEq(main, band, eq);
    }
}

// ---------------------------------------------------------------- notify timer

DeckNotifyTimer::DeckNotifyTimer(AudioClock& clock)
    : m_timer(std::make_unique<ClockTimer>(clock, [this] {
          for (PlayerDeck* deck : m_decks)
              deck->UpdateDisplay();
      })) {}

DeckNotifyTimer::~DeckNotifyTimer() = default;

void DeckNotifyTimer::addDeck(PlayerDeck* deck) {
    m_decks.push_back(deck);
}

void DeckNotifyTimer::setSlowMachine(bool slow) {
    m_slow = slow;
    if (m_timer->isActive())
        m_timer->start(interval());
}

int DeckNotifyTimer::interval() const {
    return m_slow ? 100 : 20;
}

void DeckNotifyTimer::start() {
    m_timer->start(interval());
}

void DeckNotifyTimer::stop() {
    m_timer->stop();
}

bool DeckNotifyTimer::isActive() const {
    return m_timer->isActive();
}
