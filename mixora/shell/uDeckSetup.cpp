/*
 * Reads the settings object key by key into the plain settings structures of the decks, the
 * selection, the wait list and the mixer, and builds each deck's output description from the
 * channel keys. SetUpDeckEngine then applies the settings and a TDeckOutput to a deck's engine in
 * a fixed order: pre-scan, forced speakers, device, buffer and monitor offsets before InitDevice,
 * and speakers and pan after it. The left and right decks differ only in their channel and pan
 * keys, and the measuring deck never forces speakers. MarkFileUnavailable is the one routine here
 * that writes to the library.
 */
#include "uDeckSetup.h"

#include "SqlDialect.h"
#include "uBassFrame.h"
#include "uDataUnit.h"
#include "uPlayListTree.h"
#include "uSettings.h"

DeckSettings DeckSettingsFrom(const TMixoraSettings& s) {
    DeckSettings deck;
    // Every boolean key is read through this helper, so each of the lines below names only its
    // key.
    auto flag = [&s](const char* key) { return s.Bool(QLatin1String(key)); };
    // The same AutoPilot key also feeds the selection and mixer settings, so all three follow one
    // stored switch.
    deck.AutoPilot = flag("AutoPilot");
    deck.ResetGain = flag("ResetGain");
    deck.ResetPitch = flag("ResetPitch");
    deck.ResetBreak = flag("ResetBreak");
    deck.ResetEQ = flag("ResetEQ");
    // The thresholds are taken as the stored integers, with no conversion or range check here.
    deck.AutoCueThreshold = s.Int(QStringLiteral("AutoCueThreshold"));
    deck.AutoFadeThreshold = s.Int(QStringLiteral("AutoFadeThreshold"));
    deck.StaticPeaks = flag("StaticPeaks");
    deck.UseSimpleAutoGain = flag("UseSimpleAutoGain");
    deck.SlowMachine = flag("SlowMachine");
    deck.ShowWaveForm = flag("ShowWaveForm");
    deck.PeaksAsWaveform = flag("PeaksAsWaveform");
    deck.ShowCDControls = flag("ShowCDControls");
    deck.ShowPitch = flag("ShowPitch");
    deck.ShowLoop = flag("ShowLoop");
    deck.ShowMonitor = flag("ShowMonitor");
    deck.ShowIcons = flag("ShowIcons");
    return deck;
}

TSelectionSettings SelectionSettingsFrom(const TMixoraSettings& s) {
    TSelectionSettings settings;
    settings.AutoPilot = s.Bool(QStringLiteral("AutoPilot"));
    // The key text has to match the settings file exactly; MixerSettingsFrom reads the same key,
    // so selection and mixer follow one stored value.
    settings.DelayedAutoPilot = s.Bool(QStringLiteral("DelayedAutoPiloy"));
    settings.DaysBetweenPlay = s.Int(QStringLiteral("DaysBetweenPlay"));
    settings.HoursBetweenPlay = s.Int(QStringLiteral("HoursBetweenPlay"));
    settings.DaysBetweenPlayWeaver = s.Int(QStringLiteral("DaysBetweenPlayWeaver"));
    settings.HoursBetweenPlayWeaver = s.Int(QStringLiteral("HoursBetweenPlayWeaver"));
    settings.ExcludeArtists = s.Int(QStringLiteral("ExcludeArtists"));
    settings.ExcludeTitles = s.Int(QStringLiteral("ExcludeTitles"));
    settings.AlwaysSQLActive = s.Bool(QStringLiteral("AlwaysSQLActive"));
    settings.AlwaysSQLString = s.Str(QStringLiteral("AlwaysSQLString"));
    settings.UsePlayformat = s.Bool(QStringLiteral("UsePlayformat"));
    settings.JingleConnector = s.Str(QStringLiteral("JingleConnector"));
    settings.IPRemote = s.Bool(QStringLiteral("IPRemote"));
    return settings;
}

TWaitListSettings WaitListSettingsFrom(const TMixoraSettings& s) {
    // Aggregate initialisation: the order of these three values has to match the member order of
    // TWaitListSettings.
    return {s.Bool(QStringLiteral("DeleteFromWaitList")),
            s.Bool(QStringLiteral("DeleteFromWaitListAfterPlay")),
            s.Bool(QStringLiteral("ExpertMode"))};
}

TMixerSettings MixerSettingsFrom(const TMixoraSettings& s) {
    TMixerSettings mixer;
    mixer.AutoPilot = s.Bool(QStringLiteral("AutoPilot"));
    mixer.SlowFadeSpeed = s.Int(QStringLiteral("SlowFadeSpeed"));
    mixer.FadeBezier1X = s.Int(QStringLiteral("FadeBezier1X"));
    mixer.FadeBezier1Y = s.Int(QStringLiteral("FadeBezier1Y"));
    mixer.FadeBezier2X = s.Int(QStringLiteral("FadeBezier2X"));
    mixer.FadeBezier2Y = s.Int(QStringLiteral("FadeBezier2Y"));
    mixer.AdjustMixPoint = s.Bool(QStringLiteral("AdjustMixPoint"));
    mixer.NoInterrupt = s.Bool(QStringLiteral("NoInterrupt"));
    mixer.DelayedAutoPilot = s.Bool(QStringLiteral("DelayedAutoPiloy"));
    mixer.IPRemote = s.Bool(QStringLiteral("IPRemote"));
    return mixer;
}

bool FindSelectionPlaylist(const TPlayListTree* tree, const QString& id, TSelectionPlaylist& list) {
    // A null tree is handled like an unknown ID: false comes back and list is left untouched.
    const TPlayListItem* item = tree ? tree->FindItem(id) : nullptr;
    if (!item)
        return false;
    list.Name = item->Name;
    // IsQuery is derived from the query text rather than copied, so an item with an empty query is
    // never a query list here.
    list.IsQuery = !item->Query.isEmpty();
    list.Query = item->Query;
    list.SkipPlaylist = item->SkipPlaylist;
    return true;
}

namespace {
bool speakersAssigned(const TMixoraSettings& s) {
    // The engine class decides from the three channel keys together whether speakers are assigned
    // at all.
    return TBassFrame::SpeakerAssignmentWanted(s.Int(QStringLiteral("LeftChannel")),
                                               s.Int(QStringLiteral("RightChannel")),
                                               s.Int(QStringLiteral("MonitorChannel")));
}

TDeckOutput deckOutput(const TMixoraSettings& s, const char* channel, const char* pan) {
    const bool assign = speakersAssigned(s);
    // Field order is forceSpeakers, assignSpeakers, main speaker, monitor speaker, pan. Both flags
    // follow the same assignment rule; for example with LeftChannel 2 the left deck gets main
    // speaker 2 and the MonitorChannel value as its monitor.
    return {assign, assign, s.Int(QLatin1String(channel)), s.Int(QStringLiteral("MonitorChannel")),
            pan};
}
} // namespace

TDeckOutput LeftDeckOutput(const TMixoraSettings& s) {
    return deckOutput(s, "LeftChannel", "LeftPan");
}

TDeckOutput RightDeckOutput(const TMixoraSettings& s) {
    return deckOutput(s, "RightChannel", "RightPan");
}

TDeckOutput MeasureDeckOutput(const TMixoraSettings& s) {
    // The measuring deck never forces speakers and has monitor speaker 0, but it assigns speakers
    // under the same rule as the other decks, on the samples channel.
    return {false, speakersAssigned(s), s.Int(QStringLiteral("SamplesChannel")), 0, "SamplesPan"};
}

void SetUpDeckEngine(PlayerDeck& deck, const TMixoraSettings& s, const TDeckOutput& out) {
    // The order matters: pre-scan, speaker forcing, device, buffer and monitor offsets are set
    // before InitDevice, while speakers and pan are applied afterwards to the initialised device.
    TBassFrame* engine = deck.GetEngine();
    engine->SetPreScan(s.Bool(QStringLiteral("UseSetPos")));
    engine->SetForceSpeakers(out.forceSpeakers);
    // Every deck reads LeftDevice, so all decks share one sound card.
    engine->SetDevice(s.Int(QStringLiteral("LeftDevice")));
    engine->SetBufferLength(s.Int(QStringLiteral("MinPlaybackBuf")));
    engine->SetMonitorStartOffsetMs(s.Int(QStringLiteral("MonitorStartOffsetMs")));
    engine->SetMonitorResyncOffsetMs(s.Int(QStringLiteral("MonitorResyncOffsetMs")));
    engine->InitDevice();
    // The speaker numbers are narrowed to uint8_t, so only values from 0 to 255 come through
    // unchanged.
    engine->SetMainSpeaker(uint8_t(out.mainSpeaker));
    engine->SetMonitorSpeaker(uint8_t(out.monitorSpeaker));
    engine->CheckSpeakers(out.assignSpeakers);
    // The pan key comes from the TDeckOutput, for example "RightPan" for the right deck, and its
    // integer is converted by PanForSetting.
    engine->SetPan(TBassFrame::PanForSetting(s.Int(QLatin1String(out.pan))));
}

void MarkFileUnavailable(TAdsPlayListDataSet& dataSet, const QString& fileName) {
    // The file name is quoted by the SQL dialect before it goes into the statement; only rows with
    // exactly this Filename get Available set to False.
    dataSet.ExecuteStatement(
        QStringLiteral("Update MP3 set Available = False where Filename = '%1'")
            .arg(SqlDialect::QuoteText(fileName)),
        true, true);
}
