/*
 * Builds one static table of every settings key, with its section, name, type, default, which load
 * reads it and whether Save writes it, and keeps a vector of current values parallel to that table
 * in each TMixoraSettings. Lookups go through a hash of lowercased key names built once from the
 * table, so names are case-insensitive and a table position is also the position in FValues. Load
 * and Save walk the table in order. For each entry they decide whether the current routine handles
 * it, map the placeholder output section onto the real one, and let ReadKey or WriteKey convert by
 * type. The window keys, AlbumPath and the fade curve keys get special steps in Load.
 * Creation-time keys and the kPowerGold section have their own readers.
 */
#include "uSettings.h"

#include "IniFile.h"
#include "uLog.h"
#include "uRemoteNetworks.h"

#include <QHash>
#include <algorithm>

// This value is only a marker inside the table. SectionOf swaps it, for each entry carrying it,
// for whatever OutputSectionName returns, so these entries land in "Output" or in "Output" plus
// the card name.
const QString TMixoraSettings::OutputDeviceSection = QStringLiteral("Output*");

namespace {
using T = TSettingType;
using L = TSettingLoad;

const QString kInterface = QStringLiteral("Interface");
const QString kPlayers = QStringLiteral("Players");
const QString kDatabase = QStringLiteral("Database");
const QString kOutput = QStringLiteral("Output");
const QString kPowerGold = QStringLiteral("POWERGOLD");

// Plain entries default to being read by the full load and written by Save. The key is taken as
// Latin-1 text.
void add(std::vector<TSettingDef>& t, const QString& section, const char* key, T type,
         const QVariant& def, L load = L::Full, bool saved = true) {
    t.push_back({section, QString::fromLatin1(key), type, def, load, saved});
}

// The order of pushes is the index order of FValues and the order Load reads in. Keys must also
// differ when lowercased: keyIndex keeps only the last index for names that collide.
std::vector<TSettingDef> buildTable() {
    std::vector<TSettingDef> t;
    const QString& I = kInterface;
    // Read by the full load but never written by Save, because saved is false.
    add(t, I, "ShowStressButton", T::Bool, false, L::Full, false);
    add(t, I, "ShowNextCue", T::Bool, false);
    add(t, I, "ShowWaveForm", T::Bool, false);
    add(t, I, "StaticPeaks", T::Bool, false);
    add(t, I, "PeaksAsWaveform", T::Bool, true);
    add(t, I, "ShowIcons", T::Bool, false);
    add(t, I, "ShowCueEditor", T::Bool, false);
    add(t, I, "Language", T::Bool, false);
    add(t, I, "DarkColors", T::Bool, false);
    add(t, I, "CheckVersion", T::Bool, true);
    add(t, I, "ShowPitch", T::Bool, true);
    add(t, I, "ShowLoop", T::Bool, false);
    add(t, I, "ShowMonitor", T::Bool, false);
    add(t, I, "ShowHints", T::Bool, true);
    add(t, I, "ShowFader", T::Bool, true);
    add(t, I, "BigFont", T::Bool, false);
    add(t, I, "BoldFont", T::Bool, false);
    add(t, I, "SlowMachine", T::Bool, false);
    add(t, I, "ShowCDControls", T::Bool, true);
    add(t, I, "NoBorder", T::Bool, false);
    add(t, I, "ExpertMode", T::Bool, false);
    // The two wider modes change only through the first-run questions or by editing the file.
    add(t, I, "DestructiveMode", T::Bool, false, L::Full, false);
    add(t, I, "AdminMode", T::Bool, false, L::Full, false);
    add(t, I, "MouseWheelLines", T::Int, 1);

    // Each role carries a light and a dark default; the two loops below turn one role into two
    // keys, e.g. "Background" into LightBackground and DarkBackground.
    struct ColourDefault {
        const char* role;
        TColor light;
        TColor dark;
    };
    const ColourDefault colours[] = {
        {"Background", clBtnFace, 0x00400000},
        {"Edits", clSilver, clNavy},
        {"Text", clBlue, clLime},
        {"ButGradStart", 0x0094554A, 0x0094554A},
        {"ButGradEnd", 0x00DE998B, 0x00DE998B},
        {"WaveColor", clBlue, clYellow},
        {"WaveCursorColor", clRed, clRed},
        {"WaveCueColor", clLime, clLime},
        {"WaveFadeColor", clLime, clLime},
        {"WaveBackgroundColor", clSilver, clNavy},
    };
    // All ten light keys come before all ten dark keys. colourSet reads them back by the same
    // prefix-plus-role names, so a role added here also needs a line there and a field in
    // TColorSet.
    for (const auto& c : colours)
        t.push_back({I, QStringLiteral("Light") + QLatin1String(c.role), T::Color,
                     QVariant::fromValue<uint>(c.light), L::Full, true});
    for (const auto& c : colours)
        t.push_back({I, QStringLiteral("Dark") + QLatin1String(c.role), T::Color,
                     QVariant::fromValue<uint>(c.dark), L::Full, true});

    // Defaults of the window keys come from the design geometry (see the constructor).
    add(t, I, "WinLeft", T::Int, 0);
    add(t, I, "WinTop", T::Int, 0);
    add(t, I, "WinWidth", T::Int, 0);
    add(t, I, "WinHeight", T::Int, 0);

    // A comma-separated list of column names shared by several views. Every column key is Partial,
    // so both loads read it.
    const QString standard = QStringLiteral("Artist,Title,Genre,BPM,LastPlayed");
    add(t, I, "ArtistColumns", T::Str, standard, L::Partial);
    add(t, I, "TitleColumns", T::Str, standard, L::Partial);
    add(t, I, "YearColumns", T::Str, QStringLiteral("Artist,Title,Genre,BPM,Year,LastPlayed"),
        L::Partial);
    add(t, I, "GenreColumns", T::Str, standard, L::Partial);
    add(t, I, "BPMColumns", T::Str, standard, L::Partial);
    add(t, I, "LastPlayedColumns", T::Str, standard, L::Partial);
    add(t, I, "AlbumColumns", T::Str, QStringLiteral("Album,Track,Artist,Title"), L::Partial);
    add(t, I, "FilenameColumns", T::Str, QStringLiteral("Filename,Artist,Title"), L::Partial);
    add(t, I, "OrdeColumns", T::Str, standard, L::Partial);
    add(t, I, "ImportDateColumns", T::Str, QStringLiteral("ImportDate,Artist,Title,Genre,BPM"),
        L::Partial);
    add(t, I, "BitRateColumns", T::Str, QStringLiteral("Artist,Title,Genre,BPM,LastPlayed,BitRate"),
        L::Partial);
    add(t, I, "DurationColumns", T::Str,
        QStringLiteral("Artist,Title,Genre,BPM,LastPlayed,Duration"), L::Partial);
    add(t, I, "PopularityColumns", T::Str,
        QStringLiteral("Artist,Title,Genre,BPM,LastPlayed,Popularity"), L::Partial);

    const QString& P = kPlayers;
    // As a Creation key it is skipped by Load, since that key is neither Partial nor Full, and by
    // Save, since it is unsaved; only LoadCreation reads it.
    add(t, P, "UseSetPos", T::Bool, true, L::Creation, false);
    add(t, P, "AdjustMixPoint", T::Bool, true);
    add(t, P, "NoClip", T::Bool, false);
    add(t, P, "MP3GainVolume", T::Int, 93);
    add(t, P, "ShortBreak", T::Int, 100);
    add(t, P, "LongBreak", T::Int, 400);
    add(t, P, "UseIdPlayer", T::Bool, false);
    add(t, P, "UseSimpleAutoGain", T::Bool, false);
    add(t, P, "ResetGain", T::Bool, true);
    add(t, P, "ResetPitch", T::Bool, true);
    add(t, P, "ResetBreak", T::Bool, true);
    add(t, P, "ResetEQ", T::Bool, true);
    add(t, P, "UseHotCues", T::Bool, false);
    add(t, P, "NoInterrupt", T::Bool, false);
    add(t, P, "AutoPilot", T::Bool, true);
    add(t, P, "DelayedAutoPiloy", T::Bool, false);
    add(t, P, "UpdateBPM", T::Bool, false);
    add(t, P, "AutoCueThreshold", T::Int, 500);
    add(t, P, "AutoFadeThreshold", T::Int, 10000);
    add(t, P, "DaysBetweenPlay", T::Int, 7);
    add(t, P, "HoursBetweenPlay", T::Int, 0);
    add(t, P, "DaysBetweenPlayWeaver", T::Int, 0);
    add(t, P, "HoursBetweenPlayWeaver", T::Int, 1);
    add(t, P, "DeleteFromWaitList", T::Bool, true);
    add(t, P, "DeleteFromWaitListAfterPlay", T::Bool, false);
    // Partial keys pass Load's test whether or not the load is partial.
    add(t, P, "MaxMemBufferSize", T::Int, 25000000, L::Partial);
    add(t, P, "MinPlaybackBuf", T::Int, 300, L::Partial);
    add(t, P, "ThreadedLoad", T::Bool, true, L::Partial);
    add(t, P, "ThreadedQueries", T::Bool, true, L::Partial);

    const QString& D = kDatabase;
    // External and unsaved: neither Load nor Save touches these, so FValues holds the default
    // unless SetValue changes it.
    add(t, D, "DatabaseVersion", T::Int, 0, L::External, false);
    add(t, D, "CheckMP3DriverLetter", T::Bool, true);
    add(t, D, "LastDriveLetter", T::Str, QString(), L::External, false);
    add(t, D, "AlwaysMarkForDelete", T::Bool, true);
    add(t, D, "BasePath", T::Str, QStringLiteral("MP3"));
    add(t, D, "AlbumPath", T::Str, QString()); // defaults to BasePath as read (see Load)
    add(t, D, "VAPath", T::Str, QStringLiteral("Verzamel"));
    add(t, D, "AutoImportDir", T::Str, QString());
    add(t, D, "RenameTemplate", T::Str, QString());
    add(t, D, "ExcludeArtists", T::Int, 0);
    add(t, D, "ExcludeTitles", T::Int, 0);
    add(t, D, "AlwaysSQLActive", T::Bool, false);
    add(t, D, "AlwaysSQLString", T::Str, QString());
    add(t, D, "UsePlayformat", T::Bool, true);
    add(t, D, "DirectSave", T::Bool, false);

    add(t, QStringLiteral("Playlist"), "ActivePlayList", T::Str, QStringLiteral("997"));

    const QString controllers = QStringLiteral("Controllers");
    // Eight on/off switches, all in the Controllers section and all off by default.
    for (const char* key : {"DJConsole", "USBController", "USBPitch", "USBJoyPitch", "IPRemote",
                            "IRRemote", "PitchAsVol", "DisableCrossFader"})
        add(t, controllers, key, T::Bool, false);
    // The remote server's port (1000 needs privileges on Linux), the networks that may connect
    // and how many clients at once.
    add(t, controllers, "IPRemotePort", T::Int, 1000);
    add(t, controllers, "IPRemoteAllow", T::Str, RemoteNetworks::DefaultList);
    add(t, controllers, "IPRemoteMaxClients", T::Int, 64);

    const QString& O = kOutput;
    add(t, O, "SlowFadeSpeed", T::Int, 5);
    add(t, O, "FadeBezierVersion", T::Int, 0, L::External, false); // Save writes 1
    // All four default to 100. When Load deletes them from an old-layout file, the read loop falls
    // back to these 100s.
    for (const char* key : {"FadeBezier1X", "FadeBezier1Y", "FadeBezier2X", "FadeBezier2Y"})
        add(t, O, key, T::Int, 100);
    // The older offset keys are still read by both loads and saved, alongside the Ms keys below.
    add(t, O, "MonitorStartOffset", T::Int, 10000, L::Partial);
    add(t, O, "MonitorResyncOffset", T::Int, 13000, L::Partial);
    // What the deck engines use: the monitor's lead over the main channel in milliseconds at
    // start and after a resync. Both play from one mixer, so 0 keeps them together.
    add(t, O, "MonitorStartOffsetMs", T::Int, 0, L::Partial);
    add(t, O, "MonitorResyncOffsetMs", T::Int, 0, L::Partial);
    // Partial but unsaved. Load writes true into the file only when the key is missing, and
    // OutputSectionName reads it from the file, not from FValues.
    add(t, O, "UseMutipleSoundCardConfigs", T::Bool, true, L::Partial, false);

    const QString& OD = TMixoraSettings::OutputDeviceSection;
    // Three keys per player make twelve entries, e.g. LeftDevice=1, LeftChannel=1, LeftPan=0. All
    // carry the placeholder section, so they follow the sound card.
    for (const char* player : {"Left", "Right", "Samples", "Monitor"}) {
        const QString p = QLatin1String(player);
        t.push_back({OD, p + QStringLiteral("Device"), T::Int, 1, L::Partial, true});
        t.push_back({OD, p + QStringLiteral("Channel"), T::Int, 1, L::Partial, true});
        t.push_back({OD, p + QStringLiteral("Pan"), T::Int, 0, L::Partial, true});
    }

    // This section string differs from kPowerGold, so these two Full, saved keys are passed by
    // LoadPowerGold and WritePowerGoldDefaults, which compare sections exactly.
    add(t, QStringLiteral("PowerGold"), "UseDaletLink", T::Bool, false);
    add(t, QStringLiteral("PowerGold"), "FindAlternativesInLocalDB", T::Bool, false);

    const QString& PG = kPowerGold;
    // Every kPowerGold entry is Creation and unsaved. Load and Save skip them,
    // WritePowerGoldDefaults seeds them into a file lacking the section, and LoadPowerGold reads
    // them.
    add(t, PG, "REMOTE_DB", T::Str, QStringLiteral("DALET51"), L::Creation, false);
    add(t, PG, "REMOTE_QUERY", T::Str,
        QStringLiteral("SELECT * FROM titles_references r, Titles t, Soundfiles s where "
                       "r.reference_id = 2 and r.reference_text = '$PGID' and t.Title_id = "
                       "r.Title_Id and s.Soundfile_id = t.Soundfile_id"),
        L::Creation, false);
    add(t, PG, "REMOTE_POWERGOLD_ID_FIELD", T::Str, QStringLiteral("reference_text"), L::Creation,
        false);
    add(t, PG, "REMOTE_FILENAME_FIELD", T::Str, QStringLiteral("soundfile_name"), L::Creation,
        false);
    add(t, PG, "REMOTE_ARTIST", T::Str, QStringLiteral("interpret"), L::Creation, false);
    add(t, PG, "REMOTE_TITLE", T::Str, QStringLiteral("title"), L::Creation, false);
    add(t, PG, "REMOTE_USER", T::Str, QString(), L::Creation, false);
    add(t, PG, "REMOTE_PASSWORD", T::Str, QString(), L::Creation, false);
    add(t, PG, "DALET_STORE", T::Str, QStringLiteral("L:\\"), L::Creation, false);
    // Read but never written: empty unless the user adds them.
    add(t, PG, "REMOTE_FADE", T::Str, QString(), L::Creation, false);
    add(t, PG, "REMOTE_DURATION", T::Str, QString(), L::Creation, false);

    // Empty means the program folder; the program reads it and never writes it.
    add(t, QStringLiteral("DIRS"), "DATABASE", T::Str, QString(), L::Creation, false);
    add(t, QStringLiteral("JingleConnector"), "JingleConnector", T::Str, QString(), L::External,
        false);
    add(t, QStringLiteral("Version"), "WhatsNew", T::Str, QStringLiteral("0"), L::External, false);
    // The web site that serves the version file and that the splash screen links to. There
    // is no default: without one the version check does nothing.
    add(t, QStringLiteral("Version"), "WebSite", T::Str, QString(), L::Full, false);
    return t;
}

// Built on first use from Definitions(), mapping each lowercased key to its table position. The
// function-local static is initialised once, even with concurrent first calls.
const QHash<QString, int>& keyIndex() {
    static const QHash<QString, int> index = [] {
        QHash<QString, int> h;
        const auto& defs = TMixoraSettings::Definitions();
        for (int i = 0; i < int(defs.size()); ++i)
            h.insert(defs[i].Key.toLower(), i);
        return h;
    }();
    return index;
}

// Coerces a value to the key's type, so FValues holds the same kinds ReadKey stores. E.g. the
// string "3" for an Int key stores 3, while "abc" stores 0, since toInt returns 0 on failure.
// Colours are kept as uint.
QVariant converted(TSettingType type, const QVariant& value) {
    switch (type) {
    case TSettingType::Bool:
        return value.toBool();
    case TSettingType::Int:
        return value.toInt();
    case TSettingType::Str:
        return value.toString();
    case TSettingType::Color:
        return QVariant::fromValue<uint>(value.toUInt());
    }
    return value;
}

// The same four names the table's fade loop adds; Load deletes them from the file when their
// layout is old.
const char* const kFadeCurveKeys[] = {"FadeBezier1X", "FadeBezier1Y", "FadeBezier2X",
                                      "FadeBezier2Y"};
} // namespace

// One table shared by all instances, built on the first call.
const std::vector<TSettingDef>& TMixoraSettings::Definitions() {
    static const std::vector<TSettingDef> table = buildTable();
    return table;
}

// Unlike IndexOf, an unknown key here yields null without logging.
const TSettingDef* TMixoraSettings::Find(const QString& key) {
    const auto it = keyIndex().constFind(key.toLower());
    return it == keyIndex().constEnd() ? nullptr : &Definitions()[*it];
}

// Fills FValues with the table defaults in table order, then overwrites the four window keys,
// whose table defaults are 0. With the default argument they become 0, 0, 1024 and 720.
TMixoraSettings::TMixoraSettings(const QRect& designGeometry) : FDesign(designGeometry) {
    for (const TSettingDef& def : Definitions())
        FValues.push_back(def.Default);
    SetWindowGeometry(designGeometry);
}

// Callers must check for -1, which comes only after the unknown key has been logged.
int TMixoraSettings::IndexOf(const QString& key) const {
    const auto it = keyIndex().constFind(key.toLower());
    if (it == keyIndex().constEnd()) {
        LogError(QStringLiteral("Settings : unknown key ") + key);
        return -1;
    }
    return *it;
}

// An unknown key gives an invalid QVariant, so Bool reads false, Int 0 and Str empty.
QVariant TMixoraSettings::Value(const QString& key) const {
    const int i = IndexOf(key);
    return i < 0 ? QVariant() : FValues[i];
}

bool TMixoraSettings::SetValue(const QString& key, const QVariant& value) {
    const int i = IndexOf(key);
    if (i < 0)
        return false;
    FValues[i] = converted(Definitions()[i].Type, value);
    return true;
}

QRect TMixoraSettings::WindowGeometry() const {
    return QRect(Int(QStringLiteral("WinLeft")), Int(QStringLiteral("WinTop")),
                 Int(QStringLiteral("WinWidth")), Int(QStringLiteral("WinHeight")));
}

// E.g. QRect(10, 20, 800, 600) stores WinLeft 10, WinTop 20, WinWidth 800 and WinHeight 600.
// SetValue converts each to int.
void TMixoraSettings::SetWindowGeometry(const QRect& geometry) {
    SetValue(QStringLiteral("WinLeft"), geometry.left());
    SetValue(QStringLiteral("WinTop"), geometry.top());
    SetValue(QStringLiteral("WinWidth"), geometry.width());
    SetValue(QStringLiteral("WinHeight"), geometry.height());
}

namespace {
// Reads the ten roles under one prefix, e.g. "Dark" plus "Text" gives DarkText. The names must
// match those buildTable made, or the lookup logs and yields colour 0.
TColorSet colourSet(const TMixoraSettings& s, const QString& prefix) {
    auto c = [&](const char* role) { return s.Color(prefix + QLatin1String(role)); };
    TColorSet set;
    set.Background = c("Background");
    set.Edits = c("Edits");
    set.Text = c("Text");
    set.ButGradStart = c("ButGradStart");
    set.ButGradEnd = c("ButGradEnd");
    set.WaveColor = c("WaveColor");
    set.WaveCursorColor = c("WaveCursorColor");
    set.WaveCueColor = c("WaveCueColor");
    set.WaveFadeColor = c("WaveFadeColor");
    set.WaveBackgroundColor = c("WaveBackgroundColor");
    return set;
}
} // namespace

TColorSet TMixoraSettings::LightColors() const {
    return colourSet(*this, QStringLiteral("Light"));
}

TColorSet TMixoraSettings::DarkColors() const {
    return colourSet(*this, QStringLiteral("Dark"));
}

// Chooses by the stored DarkColors switch; the current values of both sets stay in FValues either
// way.
TColorSet TMixoraSettings::ActiveColors() const {
    return Bool(QStringLiteral("DarkColors")) ? DarkColors() : LightColors();
}

// The switch comes from the file, default true. Device "Card A" gives "OutputCard A", with no
// separator; with the switch off, every card shares "Output".
QString TMixoraSettings::OutputSectionName(const IniFile& ini, const QString& outputDevice) {
    const bool perCard = ini.ReadBool(kOutput, QStringLiteral("UseMutipleSoundCardConfigs"), true);
    return perCard ? kOutput + outputDevice : kOutput;
}

// Only entries marked with the placeholder are redirected; all others keep their own section.
QString TMixoraSettings::SectionOf(int index, const QString& outputSection) const {
    const QString& section = Definitions()[index].Section;
    return section == OutputDeviceSection ? outputSection : section;
}

// The current value is the fallback for a key missing from the file. Callers reset it first, to
// the default or for AlbumPath to BasePath, so a missing key yields that value.
void TMixoraSettings::ReadKey(const IniFile& ini, int index, const QString& section) {
    const TSettingDef& def = Definitions()[index];
    const QVariant& fallback = FValues[index];
    switch (def.Type) {
    case TSettingType::Bool:
        FValues[index] = ini.ReadBool(section, def.Key, fallback.toBool());
        break;
    case TSettingType::Int:
        FValues[index] = ini.ReadInteger(section, def.Key, fallback.toInt());
        break;
    case TSettingType::Str:
        FValues[index] = ini.ReadString(section, def.Key, fallback.toString());
        break;
    case TSettingType::Color:
        FValues[index] =
            QVariant::fromValue<uint>(ini.ReadColor(section, def.Key, fallback.toUInt()));
        break;
    }
}

// Writes through the typed IniFile writer matching the table type, with colours going through
// WriteColor.
void TMixoraSettings::WriteKey(IniFile& ini, int index, const QString& section) const {
    const TSettingDef& def = Definitions()[index];
    const QVariant& v = FValues[index];
    switch (def.Type) {
    case TSettingType::Bool:
        ini.WriteBool(section, def.Key, v.toBool());
        break;
    case TSettingType::Int:
        ini.WriteInteger(section, def.Key, v.toInt());
        break;
    case TSettingType::Str:
        ini.WriteString(section, def.Key, v.toString());
        break;
    case TSettingType::Color:
        ini.WriteColor(section, def.Key, v.toUInt());
        break;
    }
}

// Steps run in this order: the full load drops old fade keys, both loads ensure the sound-card
// switch exists, the output section is chosen, the wanted keys are read, and the full load then
// sets the window geometry. A partial load reads Partial keys; a full load reads Partial and Full
// keys; neither reads Creation or External keys.
void TMixoraSettings::Load(IniFile& ini, bool partial, const QString& outputDevice) {
    const auto& defs = Definitions();
    if (!partial) {
        // The control points were once stored in another layout; values of that layout would
        // bend the fade curve wrongly, so they give way to the defaults.
        if (ini.ReadInteger(kOutput, QStringLiteral("FadeBezierVersion"), 0) != 1) {
            // Deleting rather than overwriting lets the read loop below fall back to the table's
            // 100s. Save stamps version 1, so the next full load keeps them.
            for (const char* key : kFadeCurveKeys)
                ini.DeleteKey(kOutput, QLatin1String(key));
        }
    }
    // This write comes before the section name is chosen. It stores true, the same value
    // OutputSectionName assumes for a missing key.
    if (!ini.ValueExists(kOutput, QStringLiteral("UseMutipleSoundCardConfigs")))
        ini.WriteBool(kOutput, QStringLiteral("UseMutipleSoundCardConfigs"), true);
    const QString outputSection = OutputSectionName(ini, outputDevice);

    for (int i = 0; i < int(defs.size()); ++i) {
        const TSettingDef& def = defs[i];
        const bool wanted =
            def.Load == TSettingLoad::Partial || (!partial && def.Load == TSettingLoad::Full);
        if (!wanted)
            continue;
        // Every read starts from the table's default, so a key removed from the file since the
        // last load reads as its default rather than as the value it had.
        FValues[i] = def.Default;
        if (def.Key == QLatin1String("WinLeft") || def.Key == QLatin1String("WinTop") ||
            def.Key == QLatin1String("WinWidth") || def.Key == QLatin1String("WinHeight")) {
            continue; // below, with the design geometry as default
        }
        // E.g. with BasePath=Music in the file and no AlbumPath, AlbumPath reads as "Music".
        if (def.Key == QLatin1String("AlbumPath"))
            FValues[i] = Str(QStringLiteral("BasePath")); // BasePath comes earlier in the table
        ReadKey(ini, i, SectionOf(i, outputSection));
    }

    if (!partial) {
        const QString I = kInterface;
        const int left = ini.ReadInteger(I, QStringLiteral("WinLeft"), FDesign.left());
        // A title bar pushed above the screen could not be grabbed to move the window back.
        const int top = std::max(ini.ReadInteger(I, QStringLiteral("WinTop"), FDesign.top()), -3);
        // Without a stored width the window comes up one pixel wider than designed, which
        // makes it lay itself out once.
        const int width = ini.ValueExists(I, QStringLiteral("WinWidth"))
                              ? ini.ReadInteger(I, QStringLiteral("WinWidth"), FDesign.width())
                              : FDesign.width() + 1;
        // With the clamp above, a stored WinTop of -40 becomes -3 and 120 stays 120. With no
        // stored width and a design width of 1024, the window gets 1025. The four values then
        // replace the window keys in FValues.
        const int height = ini.ReadInteger(I, QStringLiteral("WinHeight"), FDesign.height());
        SetWindowGeometry(QRect(left, top, width, height));
    }
}

// Only entries marked saved are written, in table order; device keys go to the same section Load
// reads them from. The version stamp is written apart from the table, where that key is unsaved.
void TMixoraSettings::Save(IniFile& ini, const QString& outputDevice) const {
    const auto& defs = Definitions();
    const QString outputSection = OutputSectionName(ini, outputDevice);
    for (int i = 0; i < int(defs.size()); ++i) {
        if (defs[i].Saved)
            WriteKey(ini, i, SectionOf(i, outputSection));
    }
    ini.WriteInteger(kOutput, QStringLiteral("FadeBezierVersion"), 1);
}

// Writes only the four window keys from FValues into the Interface section.
void TMixoraSettings::SaveWindowPosition(IniFile& ini) const {
    for (const char* key : {"WinLeft", "WinTop", "WinWidth", "WinHeight"})
        ini.WriteInteger(kInterface, QLatin1String(key), Int(QLatin1String(key)));
}

// Each key is reset to its default before reading, so a key absent from the file reads as its
// default. UseSetPos comes from Players and DATABASE from DIRS.
void TMixoraSettings::LoadCreation(const IniFile& ini) {
    const int useSetPos = IndexOf(QStringLiteral("UseSetPos"));
    FValues[useSetPos] = Definitions()[useSetPos].Default;
    ReadKey(ini, useSetPos, kPlayers);
    const int database = IndexOf(QStringLiteral("DATABASE"));
    FValues[database] = Definitions()[database].Default;
    ReadKey(ini, database, QStringLiteral("DIRS"));
}

void TMixoraSettings::WritePowerGoldDefaults(IniFile& ini) {
    // A section that exists at all, even partly filled, is left untouched.
    if (ini.SectionExists(kPowerGold))
        return;
    for (const TSettingDef& def : Definitions()) {
        if (def.Section != kPowerGold)
            continue;
        // These two stay absent, so LoadPowerGold reads them as empty.
        if (def.Key == QLatin1String("REMOTE_FADE") || def.Key == QLatin1String("REMOTE_DURATION"))
            continue;
        ini.WriteString(kPowerGold, def.Key, def.Default.toString());
    }
}

// Resets each kPowerGold key to its default, then reads it, so missing keys come back as defaults.
void TMixoraSettings::LoadPowerGold(const IniFile& ini) {
    const auto& defs = Definitions();
    for (int i = 0; i < int(defs.size()); ++i) {
        if (defs[i].Section != kPowerGold)
            continue;
        FValues[i] = defs[i].Default;
        ReadKey(ini, i, kPowerGold);
    }
}

// Only the values are compared; two objects with different design geometries but equal values are
// equal.
bool TMixoraSettings::operator==(const TMixoraSettings& other) const {
    return FValues == other.FValues;
}
