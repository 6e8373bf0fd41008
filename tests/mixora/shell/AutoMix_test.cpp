// The automatic DJ from end to end: a library of twelve short songs made at test time (varied
// cue and fade points and fade types, a missing file, a damaged file), the main window in
// automatic mode rendering offline on a simulated audio clock for the length of all songs.
#include "AudioClock.h"
#include "AudioFixtures.h"
#include "MixHarness.h"
#include "ProgramRandom.h"
#include "ScriptedDialogs.h"
#include "TempDir.h"
#include "Version.h"
#include "WaitFor.h"
#include "fmMain.h"
#include "fmPlayer.h"
#include "uBassFrame.h"
#include "uDataUnit.h"
#include "uDeckDevice.h"
#include "uDeckMixer.h"
#include "uMainSettings.h"
#include "uPlayerDeck.h"
#include "uSelection.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QPushButton>
#include <QSlider>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <map>

using namespace AudioFixtures;

namespace {

QString Guid(int n) {
    return QStringLiteral("{%1-0000-0000-0000-00000000A0D1}").arg(n, 8, 10, QLatin1Char('0'));
}

struct Song {
    double hz;
    int cue, fade, fadeType; // -1: not set
    int ms;                  // length
};
// Songs 1 to 10 play; 11's file is missing and 12's is damaged.
const Song kSongs[] = {
    {300, 0, 4000, 1, 6000},   {350, 200, 3500, 0, 6000}, {400, 500, 4500, 2, 6000},
    {450, 0, 3000, -1, 5000},  {500, 300, 4000, 1, 6500}, {550, 0, -1, 1, 6000},
    {600, -1, 4200, 1, 6000},  {650, 100, 3800, 0, 5500}, {700, 0, 4100, 2, 6000},
    {750, 400, 4400, 1, 7000}, {800, 0, 4000, 1, 6000},   {850, 0, 4000, 1, 6000},
};
constexpr int kPlayable = 10;

QString songFile(int n) {
    const Song& s = kSongs[n - 1];
    QString error;
    const QString file = cachedFixture(
        QStringLiteral("automix-%1").arg(n), Encoding::Wav,
        [&] { return tone(s.ms / 1000.0, s.hz, 0.4, 48000); }, &error);
    EXPECT_FALSE(file.isEmpty()) << error.toStdString();
    return file;
}

class AutoMixTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The output: rendered into memory as fast as the machine goes, with the window's
        // timers on the render's clock.
        auto sink = std::make_unique<MixHarness::MemorySink>(2, 0, 240);
        memory = sink.get();
        AudioEngine::Options options;
        options.offline = true;
        options.clock = &clock;
        auto engine = std::make_unique<AudioEngine>(std::move(sink), options);
        engine->start();
        DeckDevice::install(std::move(engine));
        TfrmMain::SetAudioClock(&clock);
        ProgramRandom().seed(20261214);
    }
    void TearDown() override {
        frm.reset(); // releases the output
        TfrmMain::SetAudioClock(nullptr);
    }

    void renderMs(int64_t ms) {
        memory->render(ms * 48, [this] { clock.advanceTo(memory->frames()); });
    }

    QString field(const QString& guid, const char* name) {
        return frm->DataSet()->GetFieldValues(
            QStringLiteral("SELECT %1 FROM MP3 WHERE MP3GUID = '%2'")
                .arg(QLatin1String(name), guid),
            QLatin1String(name));
    }

    TestFolder dir;
    ScriptedDialogs dialogs;
    AudioClock clock{AudioClock::Mode::Simulated, 48000};
    MixHarness::MemorySink* memory = nullptr;
    std::unique_ptr<TfrmMain> frm;
};

TEST_F(AutoMixTest, TwelveSongsPlayOnceEachInAnOrderTheRulesAllow) {
    dir.write(QStringLiteral("mixora.ini"),
              "[Interface]\nLanguage=1\nDarkColors=1\nCheckVersion=0\n"
              "[Version]\nWhatsNew=" MIXORA_VERSION "\n"
              "[Output]\nLeftDevice=0\nRightDevice=0\nSlowFadeSpeed=5\n"
              "[Players]\nAutoPilot=1\nDaysBetweenPlay=7\nHoursBetweenPlay=0\n"
              "[Database]\nExcludeArtists=2\nExcludeTitles=0\n");
    frm = std::make_unique<TfrmMain>(dir.file(QStringLiteral("mixora.ini")));
    const QString damaged = dir.file(QStringLiteral("damaged.mp3"));
    {
        QFile file(damaged);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(seededBytes(40000, 7));
    }
    std::map<QString, int> number;
    for (int n = 1; n <= 12; ++n) {
        const Song& s = kSongs[n - 1];
        const QString path = n == 11   ? dir.file(QStringLiteral("missing.mp3"))
                             : n == 12 ? damaged
                                       : songFile(n);
        number[Guid(n)] = n;
        ASSERT_TRUE(frm->ExecuteSQL(
            QStringLiteral(
                "Insert Into MP3 (MP3GUID, Filename, Artist, Title, Genre, Year, BPM, Bitrate, "
                "Encoder, Available, Deleted, Cue1, Fade1, FadeType1, Cue2, Fade2, Duration, "
                "LastPLayed) VALUES ('%1', '%2', 'Artist %3', 'Title %3', 'Pop', '2020', '120', "
                "'1411', 'WAV', True, False, %4, %5, %6, -1, -1, -1, '2001/01/01 00:00:00.000')")
                .arg(Guid(n), path)
                .arg(n)
                .arg(s.cue)
                .arg(s.fade)
                .arg(s.fadeType),
            false, true));
    }
    QStringList order;
    TDeckMixer* mixer = frm->Mixer();
    ASSERT_NE(mixer, nullptr);
    const auto recordPlayed = mixer->Host().SongPlayed;
    mixer->Host().SongPlayed = [&](bool selectNext) {
        order << mixer->Incoming()->GetRecord().MP3GUID;
        recordPlayed(selectNext);
    };
    frm->show();
    frm->activateWindow();
    ASSERT_TRUE(WaitFor([this] { return frm->FirstActivationDone(); }));

    // Automatic mode starts by itself when the left deck is empty; with a song cued there,
    // "Fade to next player" starts it.
    PlayerDeck& left = frm->frmLeft()->Deck();
    PlayerDeck& right = frm->frmRight()->Deck();
    if (IsMP3GUID(left.CurrentSong().MP3GUID))
        frm->btnFadeNext()->click();
    const int64_t startFrame = memory->frames();
    int totalMs = 0;
    for (const Song& s : kSongs)
        totalMs += s.ms;
    for (int64_t ms = 0; ms < totalMs + 3000; ms += 100)
        renderMs(100);

    // Every playable song once, in an order the replay interval and the artist exclusion
    // allow: no song twice, no artist of the two before it.
    ASSERT_EQ(order.size(), kPlayable) << order.join(QLatin1Char(' ')).toStdString();
    for (int i = 0; i < order.size(); ++i) {
        EXPECT_EQ(order.count(order[i]), 1) << order[i].toStdString();
        ASSERT_TRUE(number.count(order[i]));
        EXPECT_LE(number[order[i]], kPlayable) << "a broken song played";
        for (int back = 1; back <= 2 && i - back >= 0; ++back)
            EXPECT_NE(field(order[i], "Artist"), field(order[i - back], "Artist"));
    }
    // Played songs have their time; the missing and the damaged song are marked and not.
    for (int n = 1; n <= 12; ++n) {
        const QString played = field(Guid(n), "LastPLayed");
        if (n <= kPlayable)
            EXPECT_FALSE(played.startsWith(QStringLiteral("2001"))) << n;
        else
            EXPECT_TRUE(played.startsWith(QStringLiteral("2001"))) << n;
    }
    EXPECT_EQ(field(Guid(11), "Available").toLower(), QStringLiteral("false"));
    EXPECT_EQ(field(Guid(12), "Available").toLower(), QStringLiteral("false"));

    // No silence longer than a few ms from the first song's start to the last song's end.
    const std::vector<float>& out = memory->output();
    const int64_t frames = int64_t(out.size()) / 2;
    int64_t first = startFrame, last = frames - 1;
    while (first < frames && std::abs(out[size_t(first * 2)]) < 1e-4f)
        ++first;
    while (last > first && std::abs(out[size_t(last * 2)]) < 1e-4f)
        --last;
    ASSERT_LT(first, last);
    int64_t longest = 0, run = 0;
    for (int64_t f = first; f <= last; ++f) {
        const float a = std::max(std::abs(out[size_t(f * 2)]), std::abs(out[size_t(f * 2 + 1)]));
        run = a < 1e-4f ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    // A tone passes zero for a sample now and then; a gap between songs would be far longer.
    EXPECT_LT(longest, 48 * 20) << "silence of " << longest / 48 << " ms";
    EXPECT_FALSE(left.IsPlaying());
    EXPECT_FALSE(right.IsPlaying());
    EXPECT_EQ(frm->tbFader()->value(), 1000);
}

} // namespace

namespace {

// The crossfader on the window: moving it sets the decks' volumes through the mixer, "Centre"
// brings it back, and the fade curve follows the settings when they are applied.
TEST_F(AutoMixTest, TheCrossfaderDrivesTheMixerAndItsCurveFollowsTheSettings) {
    dir.write(QStringLiteral("mixora.ini"),
              "[Interface]\nLanguage=1\nDarkColors=1\nCheckVersion=0\nExpertMode=1\n"
              "[Version]\nWhatsNew=" MIXORA_VERSION "\n"
              "[Output]\nLeftDevice=0\nRightDevice=0\n[Players]\nAutoPilot=0\n");
    frm = std::make_unique<TfrmMain>(dir.file(QStringLiteral("mixora.ini")));
    frm->show();
    frm->activateWindow();
    ASSERT_TRUE(WaitFor([this] { return frm->FirstActivationDone(); }));
    TDeckMixer* mixer = frm->Mixer();
    QSlider* fader = frm->tbFader();
    ASSERT_EQ(fader->objectName(), QStringLiteral("tbFader"));
    EXPECT_EQ(fader->minimum(), 0);
    EXPECT_EQ(fader->maximum(), 2000);
    EXPECT_EQ(fader->value(), 1000);
    EXPECT_TRUE(frm->cbAutoDJ()->isVisible()); // expert mode

    fader->setValue(1500);
    EXPECT_EQ(mixer->FaderPosition(), 1500);
    const double quiet = std::pow(500.0 / 999.0, 3);
    EXPECT_NEAR(frm->frmLeft()->Deck().GetEngine()->GetVolume(), quiet, 1e-4);
    EXPECT_NEAR(frm->frmRight()->Deck().GetEngine()->GetVolume(), 1.0, 1e-4);
    QAction* centre = fader->findChild<QAction*>(QStringLiteral("mniCentre"));
    ASSERT_NE(centre, nullptr);
    EXPECT_EQ(centre->text(), QStringLiteral("Centre"));
    centre->trigger();
    EXPECT_EQ(fader->value(), 1000);
    EXPECT_EQ(mixer->FaderPosition(), 1000);

    // Another curve: control points at the top of the box (stored with the curve's version).
    TMixoraSettings& s = frm->MainSettings().Settings();
    for (const char* key : {"FadeBezier1Y", "FadeBezier2Y"})
        s.SetValue(QLatin1String(key), 0);
    frm->UpdateSettings();
    EXPECT_NEAR(mixer->FadeCurve()[500], std::pow(1.0 - 500 / 999.0, 3), 1e-4);
    fader->setValue(1500);
    EXPECT_NEAR(frm->frmLeft()->Deck().GetEngine()->GetVolume(),
                1.0 - std::pow(1.0 - 500 / 999.0, 3), 0.006);
}

} // namespace
