// The settings model against real settings files: defaults, the full and partial loads and
// their special rules, the save, and keys nobody knows surviving every write.
#include "IniFile.h"
#include "TempDir.h"
#include "uSettings.h"

#include <QSet>
#include <gtest/gtest.h>

namespace {
// The design geometry every model in this file is built with; the window defaults come from it, so
// WinLeft reads 10 and WinHeight 600, and a file without WinWidth gives 800 + 1 = 801.
const QRect kDesign(10, 20, 800, 600);

// Loads a file written from `text` into a fresh model and returns it with the file left as the
// load wrote it back.
TMixoraSettings loaded(const TestFolder& dir, const QByteArray& text, bool partial,
                       const QString& device = {}) {
    // The text replaces any earlier mixora.ini in the folder, so each call starts from exactly the
    // bytes given.
    dir.write(QStringLiteral("mixora.ini"), text);
    IniFile ini(dir.file(QStringLiteral("mixora.ini")));
    TMixoraSettings s(kDesign);
    // `partial` picks the narrower load; `device` names the sound card whose own section, "Output"
    // plus the name, is read, as "Speakers" reads [OutputSpeakers] further down.
    s.Load(ini, partial, device);
    // UpdateFile writes back whatever the load changed, such as UseMutipleSoundCardConfigs added
    // or the fade keys removed, so callers that reopen the file see those changes.
    EXPECT_TRUE(ini.UpdateFile()) << ini.errorString().toStdString();
    return s;
}
} // namespace

// A model that is constructed but never loaded holds each key's default; the sample covers
// booleans, numbers, colours, strings and the window keys taken from kDesign.
TEST(SettingsModel, DefaultsFollowTheKeyTable) {
    const TMixoraSettings s(kDesign);
    struct Case {
        const char* key;
        QVariant expected;
    };
    // Colours are expected as unsigned values, so each one is wrapped with fromValue<uint> rather
    // than given as a plain int.
    const Case cases[] = {
        {"CheckVersion", true},
        {"Language", false},
        {"MouseWheelLines", 1},
        {"LightBackground", QVariant::fromValue<uint>(clBtnFace)},
        {"DarkBackground", QVariant::fromValue<uint>(0x00400000)},
        {"DarkWaveColor", QVariant::fromValue<uint>(clYellow)},
        {"YearColumns", QStringLiteral("Artist,Title,Genre,BPM,Year,LastPlayed")},
        {"MP3GainVolume", 93},
        {"MaxMemBufferSize", 25000000},
        {"HoursBetweenPlayWeaver", 1},
        {"DelayedAutoPiloy", false},
        {"VAPath", QStringLiteral("Verzamel")},
        {"ActivePlayList", QStringLiteral("997")},
        {"FadeBezier2Y", 100},
        {"MonitorResyncOffset", 13000},
        {"UseMutipleSoundCardConfigs", true},
        {"LeftDevice", 1},
        {"MonitorPan", 0},
        {"DALET_STORE", QStringLiteral("L:\\")},
        {"WinLeft", 10},
        {"WinHeight", 600},
        {"WebSite", QString()},
        {"WhatsNew", QStringLiteral("0")},
    };
    // Each failure prints its key, so the failing row can be found without counting cases.
    for (const Case& c : cases)
        EXPECT_EQ(s.Value(QLatin1String(c.key)), c.expected) << c.key;
    // Keys are found without regard to case, and each name appears once in the table.
    EXPECT_EQ(s.Value(QStringLiteral("mp3gainvolume")), QVariant(93));
    // Names are lowercased before the duplicate check, so two definitions that differ only in case
    // count as one name, matching the case-blind lookup above.
    QSet<QString> names;
    for (const TSettingDef& def : TMixoraSettings::Definitions()) {
        EXPECT_FALSE(names.contains(def.Key.toLower())) << def.Key.toStdString();
        names.insert(def.Key.toLower());
    }
}

// The file sets six keys, but only ArtistColumns, MinPlaybackBuf and MonitorStartOffset are taken;
// ShowHints=0, ShortBreak=50 and SlowFadeSpeed=9 keep their defaults of true, 100 and 5.
TEST(SettingsModel, PartialLoadReadsOnlyWhatTheDecksAreBuiltWith) {
    TestFolder dir;
    const TMixoraSettings s = loaded(dir,
                                     "[Interface]\nArtistColumns=Artist,Title\nShowHints=0\n"
                                     "[Players]\nMinPlaybackBuf=500\nShortBreak=50\n"
                                     "[Output]\nMonitorStartOffset=1234\nSlowFadeSpeed=9\n",
                                     true);
    EXPECT_EQ(s.Str(QStringLiteral("ArtistColumns")), QStringLiteral("Artist,Title"));
    EXPECT_EQ(s.Int(QStringLiteral("MinPlaybackBuf")), 500);
    EXPECT_EQ(s.Int(QStringLiteral("MonitorStartOffset")), 1234);
    EXPECT_TRUE(s.Bool(QStringLiteral("ShowHints")));
    EXPECT_EQ(s.Int(QStringLiteral("ShortBreak")), 100);
    EXPECT_EQ(s.Int(QStringLiteral("SlowFadeSpeed")), 5);
    // Both loads record that one output configuration is kept per sound card.
    IniFile after(dir.file(QStringLiteral("mixora.ini")));
    // The file had no UseMutipleSoundCardConfigs key, yet after the partial load it holds "1".
    EXPECT_EQ(
        after.ReadString(QStringLiteral("Output"), QStringLiteral("UseMutipleSoundCardConfigs")),
        QStringLiteral("1"));
}

// Colours are read both by name (clAqua) and as a "$" hex string, and bad numbers fall back to the
// default instead of failing the load.
TEST(SettingsModel, FullLoadReadsEveryKindOfValue) {
    TestFolder dir;
    const TMixoraSettings s =
        loaded(dir,
               "[Interface]\nShowHints=0\nDarkText=clAqua\n"
               "LightEdits=$00123456\nMouseWheelLines=3\n"
               "[Players]\nShortBreak=50\nDaysBetweenPlay=zeven\n"
               "[Database]\nBasePath=Muziek\nRenameTemplate=%ARTIST - %TITLE\n"
               "[Controllers]\nIPRemote=1\n[PowerGold]\nUseDaletLink=1\n",
               false);
    EXPECT_FALSE(s.Bool(QStringLiteral("ShowHints")));
    EXPECT_EQ(s.Color(QStringLiteral("DarkText")), clAqua);
    EXPECT_EQ(s.Color(QStringLiteral("LightEdits")), 0x00123456u);
    EXPECT_EQ(s.Int(QStringLiteral("MouseWheelLines")), 3);
    EXPECT_EQ(s.Int(QStringLiteral("ShortBreak")), 50);
    // "zeven" is not a number, so DaysBetweenPlay keeps its default of 7.
    EXPECT_EQ(s.Int(QStringLiteral("DaysBetweenPlay")), 7) << "a non-number reads as the default";
    EXPECT_EQ(s.Str(QStringLiteral("RenameTemplate")), QStringLiteral("%ARTIST - %TITLE"));
    EXPECT_TRUE(s.Bool(QStringLiteral("IPRemote")));
    EXPECT_TRUE(s.Bool(QStringLiteral("UseDaletLink")));
    // AlbumPath follows the BasePath just read when the file has none.
    EXPECT_EQ(s.Str(QStringLiteral("AlbumPath")), QStringLiteral("Muziek"));
}

// After a second load, values from the first load do not linger: the first file sets AlbumPath to
// "Albums", the second file has neither key, and both keys go back to "MP3".
TEST(SettingsModel, AKeyRemovedFromTheFileReadsAsItsDefaultAgain) {
    TestFolder dir;
    TMixoraSettings s = loaded(dir, "[Database]\nBasePath=Muziek\nAlbumPath=Albums\n", false);
    ASSERT_EQ(s.Str(QStringLiteral("AlbumPath")), QStringLiteral("Albums"));
    dir.write(QStringLiteral("mixora.ini"), "[Database]\n");
    IniFile ini(dir.file(QStringLiteral("mixora.ini")));
    // The same model is loaded again, not a fresh one, so any value that survives here would have
    // to come from the first load.
    s.Load(ini, false, {});
    EXPECT_EQ(s.Str(QStringLiteral("BasePath")), QStringLiteral("MP3"));
    EXPECT_EQ(s.Str(QStringLiteral("AlbumPath")), QStringLiteral("MP3"));
}

// Only FadeBezierVersion=1 keeps the stored control points; a missing version, 0 or 2 sets all
// four points back to 100 and removes them from the file.
TEST(SettingsModel, FadeCurveKeysOfAnOlderLayoutGiveWayToTheDefaults) {
    struct Case {
        const char* versionLine;
        int expected1X;
    };
    const Case cases[] = {
        {"", 100},                      // version absent, control points present
        {"FadeBezierVersion=0\n", 100}, // an older layout
        {"FadeBezierVersion=2\n", 100},
        {"FadeBezierVersion=1\n", 30}, // the current layout is kept
    };
    for (const Case& c : cases) {
        TestFolder dir;
        const QByteArray text =
            QByteArray("[Output]\n") + c.versionLine +
            "FadeBezier1X=30\nFadeBezier1Y=40\nFadeBezier2X=50\nFadeBezier2Y=60\n";
        const TMixoraSettings s = loaded(dir, text, false);
        EXPECT_EQ(s.Int(QStringLiteral("FadeBezier1X")), c.expected1X) << c.versionLine;
        // An expected 1X of 100 marks a reset case; then the other three points must read 100 too,
        // and FadeBezier1X must be gone from the written file.
        const bool reset = c.expected1X == 100;
        for (const char* key : {"FadeBezier1Y", "FadeBezier2X", "FadeBezier2Y"})
            EXPECT_EQ(s.Int(QLatin1String(key)) == 100, reset) << c.versionLine << key;
        IniFile after(dir.file(QStringLiteral("mixora.ini")));
        EXPECT_EQ(after.ValueExists(QStringLiteral("Output"), QStringLiteral("FadeBezier1X")),
                  !reset)
            << c.versionLine;
    }
    // A partial load leaves the curve alone.
    TestFolder dir;
    // The same unversioned key that a full load removes stays in the file after a partial load.
    loaded(dir, "[Output]\nFadeBezier1X=30\n", true);
    IniFile after(dir.file(QStringLiteral("mixora.ini")));
    EXPECT_TRUE(after.ValueExists(QStringLiteral("Output"), QStringLiteral("FadeBezier1X")));
}

// Keys missing from the file fall back to kDesign's place, except the width, which becomes 801. A
// WinTop below -3 is raised to -3: -40 gives -3, while -3, -2 and 300 stay as they are.
TEST(SettingsModel, WindowPlaceFromTheFile) {
    struct Case {
        const char* text;
        QRect expected;
    };
    const Case cases[] = {
        // No WinWidth: one pixel wider than designed.
        {"[Interface]\nWinLeft=5\nWinTop=6\nWinHeight=500\n", QRect(5, 6, 801, 500)},
        {"", QRect(10, 20, 801, 600)},
        {"[Interface]\nWinWidth=900\n", QRect(10, 20, 900, 600)},
        // A title bar above the screen comes back to -3; anything lower stays.
        {"[Interface]\nWinTop=-40\nWinWidth=800\n", QRect(10, -3, 800, 600)},
        {"[Interface]\nWinTop=-3\nWinWidth=800\n", QRect(10, -3, 800, 600)},
        {"[Interface]\nWinTop=-2\nWinWidth=800\n", QRect(10, -2, 800, 600)},
        {"[Interface]\nWinTop=300\nWinWidth=800\n", QRect(10, 300, 800, 600)},
    };
    for (const Case& c : cases) {
        TestFolder dir;
        EXPECT_EQ(loaded(dir, c.text, false).WindowGeometry(), c.expected) << c.text;
    }
}

TEST(SettingsModel, OutputKeysLiveInASectionPerSoundCard) {
    // %1 becomes the case's UseMutipleSoundCardConfigs line inside the first [Output] section; a
    // second [Output] header later adds LeftDevice=7.
    const QByteArray text = "[Output]\n%1"
                            "[OutputSpeakers]\nLeftDevice=3\nRightPan=2\n"
                            "[Output]\nLeftDevice=7\n";
    struct Case {
        const char* multiple;
        int leftDevice;
        int rightPan;
    };
    // Absent or 1, the card's own section is read (LeftDevice 3, RightPan 2); with 0 the plain
    // Output value 7 is used, and RightPan keeps its default of 0.
    const Case cases[] = {
        {"", 3, 2}, // absent: written as true
        {"UseMutipleSoundCardConfigs=1\n", 3, 2},
        {"UseMutipleSoundCardConfigs=0\n", 7, 0},
    };
    for (const Case& c : cases) {
        TestFolder dir;
        const TMixoraSettings s =
            loaded(dir, QString::fromLatin1(text).arg(QLatin1String(c.multiple)).toUtf8(), true,
                   QStringLiteral("Speakers"));
        EXPECT_EQ(s.Int(QStringLiteral("LeftDevice")), c.leftDevice) << c.multiple;
        EXPECT_EQ(s.Int(QStringLiteral("RightPan")), c.rightPan) << c.multiple;
        // SamplesChannel appears in neither section, so each case reads its default of 1.
        EXPECT_EQ(s.Int(QStringLiteral("SamplesChannel")), 1) << c.multiple;
    }
}

// Save writes the model as the dialog holds it, with exceptions: AdminMode keeps the file's "0"
// although it was set true, and DestructiveMode is not written at all, while ExpertMode is written
// as "1".
TEST(SettingsModel, SaveWritesWhatTheDialogHoldsButNotTheWiderModes) {
    TestFolder dir;
    TMixoraSettings s = loaded(dir, "[Interface]\nAdminMode=0\n[Output]\nFadeBezier1X=30\n", false,
                               QStringLiteral("Card"));
    s.SetValue(QStringLiteral("AdminMode"), true);
    s.SetValue(QStringLiteral("DestructiveMode"), true);
    s.SetValue(QStringLiteral("ExpertMode"), true);
    s.SetValue(QStringLiteral("FadeBezier2X"), 77);
    s.SetValue(QStringLiteral("DarkEdits"), QVariant::fromValue<uint>(0x00ABCDEF));
    s.SetValue(QStringLiteral("LeftChannel"), 4);
    s.SetValue(QStringLiteral("REMOTE_DB"), QStringLiteral("other"));
    // The geometry set here is what Save writes: a height of 4 lands as WinHeight=4.
    s.SetWindowGeometry(QRect(1, 2, 3, 4));

    IniFile ini(dir.file(QStringLiteral("mixora.ini")));
    s.Save(ini, QStringLiteral("Card"));
    const QString I = QStringLiteral("Interface");
    EXPECT_EQ(ini.ReadString(I, QStringLiteral("AdminMode")), QStringLiteral("0"));
    EXPECT_FALSE(ini.ValueExists(I, QStringLiteral("DestructiveMode")));
    EXPECT_EQ(ini.ReadString(I, QStringLiteral("ExpertMode")), QStringLiteral("1"));
    // Colours are saved as "$" and eight hex digits, and a colour with a named constant as its
    // default is written by that name, as LightText's clBlue shows.
    EXPECT_EQ(ini.ReadString(I, QStringLiteral("DarkEdits")), QStringLiteral("$00ABCDEF"));
    EXPECT_EQ(ini.ReadString(I, QStringLiteral("LightText")), QStringLiteral("clBlue"));
    EXPECT_EQ(ini.ReadString(I, QStringLiteral("WinHeight")), QStringLiteral("4"));
    EXPECT_EQ(ini.ReadString(I, QStringLiteral("BPMColumns")),
              QStringLiteral("Artist,Title,Genre,BPM,LastPlayed"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Output"), QStringLiteral("FadeBezierVersion")),
              QStringLiteral("1"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Output"), QStringLiteral("FadeBezier2X")),
              QStringLiteral("77"));
    // With device "Card", per-card output keys go to [OutputCard], and nothing is put under plain
    // [Output].
    EXPECT_EQ(ini.ReadString(QStringLiteral("OutputCard"), QStringLiteral("LeftChannel")),
              QStringLiteral("4"));
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("Output"), QStringLiteral("LeftChannel")));
    // Keys other routines own are left to them.
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("POWERGOLD"), QStringLiteral("REMOTE_DB")));
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("Players"), QStringLiteral("UseSetPos")));
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("Database"), QStringLiteral("DatabaseVersion")));

    // What was saved loads back as the same settings (apart from the two modes left out).
    TMixoraSettings back(kDesign);
    // The reload reads from the ini object Save just filled; nothing is flushed to disk first.
    back.Load(ini, false, QStringLiteral("Card"));
    // Putting back the three values Save leaves out should make the reloaded model equal the saved
    // one key for key.
    back.SetValue(QStringLiteral("AdminMode"), true);
    back.SetValue(QStringLiteral("DestructiveMode"), true);
    back.SetValue(QStringLiteral("REMOTE_DB"), QStringLiteral("other"));
    EXPECT_TRUE(back == s);
}

// A hand-written comment line, an unknown key in a known section, and the [Playformat] and unknown
// sections must all come through four writes unchanged.
TEST(SettingsModel, UnknownKeysSurviveEveryWrite) {
    TestFolder dir;
    const QByteArray original = "; kept by hand\n[Interface]\nMyOwnKey=keep me\nShowHints=1\n"
                                "[Playformat]\nRock=1,2,3\n[Somebody]\nElse=x\n";
    TMixoraSettings s = loaded(dir, original, true);
    // Each check reopens the file from disk, so it sees only what the last UpdateFile wrote.
    auto check = [&](const char* after) {
        IniFile ini(dir.file(QStringLiteral("mixora.ini")));
        EXPECT_EQ(ini.ReadString(QStringLiteral("Interface"), QStringLiteral("MyOwnKey")),
                  QStringLiteral("keep me"))
            << after;
        EXPECT_EQ(ini.ReadString(QStringLiteral("Playformat"), QStringLiteral("Rock")),
                  QStringLiteral("1,2,3"))
            << after;
        EXPECT_EQ(ini.ReadString(QStringLiteral("Somebody"), QStringLiteral("Else")),
                  QStringLiteral("x"))
            << after;
        EXPECT_TRUE(dir.read(QStringLiteral("mixora.ini")).startsWith("; kept by hand\n")) << after;
    };
    // The partial load inside `loaded` already wrote the file back.
    check("partial load");
    {
        IniFile ini(dir.file(QStringLiteral("mixora.ini")));
        s.Load(ini, false, {});
        ASSERT_TRUE(ini.UpdateFile());
    }
    check("full load");
    {
        IniFile ini(dir.file(QStringLiteral("mixora.ini")));
        s.Save(ini, {});
        ASSERT_TRUE(ini.UpdateFile());
    }
    check("save");
    {
        IniFile ini(dir.file(QStringLiteral("mixora.ini")));
        // These two writers go into one UpdateFile, so a key lost by either one fails the last
        // check.
        s.SaveWindowPosition(ini);
        TMixoraSettings::WritePowerGoldDefaults(ini);
        ASSERT_TRUE(ini.UpdateFile());
    }
    check("window position and external-scheduler defaults");
}

// WritePowerGoldDefaults fills the section only when it is missing: an empty ini gets REMOTE_DB
// "DALET51" and REMOTE_PASSWORD, while REMOTE_FADE and REMOTE_DURATION are never written.
TEST(SettingsModel, ExternalSchedulerDefaultsOnlyWhenTheSectionIsMissing) {
    {
        IniFile ini;
        TMixoraSettings::WritePowerGoldDefaults(ini);
        EXPECT_EQ(ini.ReadString(QStringLiteral("POWERGOLD"), QStringLiteral("REMOTE_DB")),
                  QStringLiteral("DALET51"));
        EXPECT_TRUE(
            ini.ValueExists(QStringLiteral("POWERGOLD"), QStringLiteral("REMOTE_PASSWORD")));
        // Read but never written.
        EXPECT_FALSE(ini.ValueExists(QStringLiteral("POWERGOLD"), QStringLiteral("REMOTE_FADE")));
        EXPECT_FALSE(
            ini.ValueExists(QStringLiteral("POWERGOLD"), QStringLiteral("REMOTE_DURATION")));
    }
    {
        // The booleans' section is the same section under another spelling.
        IniFile ini;
        // [PowerGold] counts as POWERGOLD, so the defaults writer sees the section as present and
        // adds nothing to it.
        ini.loadFromData("[PowerGold]\nUseDaletLink=1\nREMOTE_FADE=Fade\n");
        TMixoraSettings::WritePowerGoldDefaults(ini);
        EXPECT_FALSE(ini.ValueExists(QStringLiteral("POWERGOLD"), QStringLiteral("REMOTE_DB")));
        TMixoraSettings s;
        // LoadPowerGold falls back to the default for REMOTE_DB, which is missing from the
        // section, and reads REMOTE_FADE from the file.
        s.LoadPowerGold(ini);
        EXPECT_EQ(s.Str(QStringLiteral("REMOTE_DB")), QStringLiteral("DALET51"));
        EXPECT_EQ(s.Str(QStringLiteral("REMOTE_FADE")), QStringLiteral("Fade"));
    }
}

TEST(SettingsModel, UnknownKeyNamesAreRefused) {
    TestFolder dir;
    TMixoraSettings s;
    // SetValue returns false for a name that is not in the table, and Value returns an invalid
    // QVariant for it.
    EXPECT_FALSE(s.SetValue(QStringLiteral("NoSuchKey"), 1));
    EXPECT_FALSE(s.Value(QStringLiteral("NoSuchKey")).isValid());
    // Values are kept in the key's own type whatever they were given as.
    EXPECT_TRUE(s.SetValue(QStringLiteral("ShortBreak"), QStringLiteral("250")));
    EXPECT_EQ(s.Value(QStringLiteral("ShortBreak")), QVariant(250));
}
