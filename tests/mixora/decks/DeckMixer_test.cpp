// The mixer's arithmetic and rules: the fade curve and crossfader, the Auto DJ numbers, the
// break fade speed, loading onto the free deck and the deck choice.
#include "DeckMixerRig.h"

#include "FakePlayer.h"
#include "uBassFrame.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

TEST(DeckMixerCurve, DefaultCurveIsOneMinusTCubedKeptWithinZeroAndOne) {
    const TDeckMixer::TFadeCurve curve = TDeckMixer::BuildFadeCurve(100, 100, 100, 100);
    for (int i : {0, 1, 250, 500, 998, 999})
        EXPECT_NEAR(curve[size_t(i)], 1.0 - std::pow(i / 999.0, 3), 1e-4) << i;
    // Past t = 1 the cubic drops below 0: the entry is clamped.
    EXPECT_EQ(curve[1000], 0.0f);
    for (float v : curve) {
        EXPECT_GE(v, 0.0f);
        EXPECT_LE(v, 1.0f);
    }
    // Another shape: control points at the top of the box make the curve a straight fall of
    // (1 - t)^3 ... + 0, and the x coordinates do not matter.
    const TDeckMixer::TFadeCurve low = TDeckMixer::BuildFadeCurve(10, 0, 90, 0);
    EXPECT_EQ(low, TDeckMixer::BuildFadeCurve(50, 0, 50, 0));
    EXPECT_NEAR(low[500], std::pow(1.0 - 500 / 999.0, 3), 1e-4);
}

TEST(DeckMixerCurve, FaderSetsBothDecksVolumesAndCentreGivesBothFullLevel) {
    MixerRig r;
    struct Case {
        int fader;
        double left, right;
    };
    const auto v = [](int i) { return std::pow(std::min(i, 1000) / 999.0, 3); };
    for (const Case& c : {Case{1000, 1.0, 1.0}, Case{2000, 0.0, 1.0}, Case{0, 1.0, 0.0},
                          Case{1500, v(500), 1.0}, Case{400, 1.0, v(400)}}) {
        r.mixer.SetFaderPosition(c.fader);
        EXPECT_NEAR(r.mixer.LeftVolume(c.fader), std::min(c.left, 1.0), 1e-4) << c.fader;
        EXPECT_NEAR(r.mixer.RightVolume(c.fader), std::min(c.right, 1.0), 1e-4) << c.fader;
        EXPECT_NEAR(r.left.GetEngine()->GetVolume(), std::min(c.left, 1.0), 1e-4);
        EXPECT_NEAR(r.right.GetEngine()->GetVolume(), std::min(c.right, 1.0), 1e-4);
    }
    r.mixer.Centre();
    EXPECT_EQ(r.mixer.FaderPosition(), 1000);
    r.mixer.SetFaderPosition(2500);
    EXPECT_EQ(r.mixer.FaderPosition(), 2000);
}

// B = 60000 / a x round(a / (60000 / BPM)); I and K the beats of the intro and the break;
// d = round(60 / B x 1000 x (K - I)); all rounding halves up.
TEST(DeckMixerAutoDj, ArithmeticTable) {
    struct Case {
        int a;      // break length
        double bpm; // the playing song's tempo
        double B;   // its tempo fitted to the break
        int p;      // break length for the beat count
        int L;      // intro length of the loaded song
        double introBpm;
        int I, K, d;
    };
    const Case cases[] = {
        {8000, 120, 120.0, 8000, 4000, 120, 8, 16, 4000},
        {7900, 120, 60000.0 / 7900 * 16, 7900, 4000, 126, 8, 16, 3950},
        {1250, 120, 144.0, 1250, 1250, 120, 3, 3, 0},    // 2.5 beats: halves up to 3
        {1250, 120, 144.0, 1700, 420, 144, 1, 4, 1250},  // 4.08 break beats, 1 intro beat
        {2500, 120, 120.0, 3000, 1000, 120, 2, 6, 2000}, // the rendered case
        {4000, 120, 120.0, 4000, 4000, 120, 8, 8, 0},    // K = I: no offset
        {4000, 120, 120.0, 2000, 4000, 120, 8, 4, 0},    // K < I: no offset
        {0, 120, 0.0, 0, 4000, 120, 8, 0, 0},            // no break
        {-500, 120, 0.0, 0, 4000, 120, 8, 0, 0},
        {4000, 0, 0.0, 4000, 4000, 120, 8, 0, 0}, // no tempo
    };
    for (const Case& c : cases) {
        const double B = TDeckMixer::FittedTempo(c.a, c.bpm);
        EXPECT_NEAR(B, c.B, 1e-9) << "a " << c.a;
        const double T = TDeckMixer::FittedTempo(c.L, c.introBpm);
        EXPECT_EQ(TDeckMixer::BeatsIn(c.L, T), c.I) << "L " << c.L;
        EXPECT_EQ(TDeckMixer::BeatsIn(c.p, B), c.K) << "p " << c.p;
        EXPECT_EQ(TDeckMixer::BreakOffset(B, TDeckMixer::BeatsIn(c.p, B), c.I), c.d)
            << "a " << c.a << " p " << c.p;
    }
    // 60 / 144 x 1000 = 416.67 ms per beat.
    EXPECT_EQ(TDeckMixer::BreakOffset(144.0, 2, 1), 417);
}

TEST(DeckMixerAutoDj, BreakFadeSpeedRoundsHalvesToEvenAndSurvivesAnEmptyBreak) {
    struct Case {
        int fade, end, speed;
    };
    for (const Case& c : {Case{3000, 4000, 10}, Case{0, 80000, 1}, Case{0, 400000, 1},
                          Case{0, 8000, 1}, // 1000 / 800 = 1.25
                          Case{0, 4000, 2}, // 1000 / 400 = 2.5: to even
                          Case{0, 2857, 4}, // 3.5: to even
                          Case{5000, 5000, 1000}, Case{5000, 4000, 1000}, Case{5000, 5005, 1000}})
        EXPECT_EQ(TDeckMixer::BreakFadeSpeed(c.fade, c.end), c.speed) << c.fade << ".." << c.end;
}

TEST(DeckMixerAutoDj, FailedMatchRestoresTheSavedFadeAndSwitchingOffRestoresBoth) {
    MixerRig r;
    const auto playing = MixerRig::song(440, 1, 0, 5500, 1);
    playing->BreakStart = 1000;
    playing->BreakFade = 3500;
    playing->BPM = QStringLiteral("120");
    ASSERT_TRUE(r.loadOn(r.left, *playing));
    r.left.SetFade(2500); // moved since the load
    r.left.Play();
    // A plain deck cannot match yet: the fade point returns to the record's saved one.
    PlayerDeck plain(1, r.rig.clock);
    TDeckMixer mixer(r.left, plain, r.rig.clock);
    ASSERT_TRUE(plain.LoadSong(*MixerRig::song(660, 2, 0, 5000, 1), *std::make_unique<int>()));
    mixer.SetAutoDJ(true);
    EXPECT_EQ(r.left.GetFade(), 5500);
    EXPECT_EQ(r.left.GetMixMode(), 0);

    r.left.SetFade(2500);
    r.left.SetFadeTypeForEdit(1);
    mixer.SetAutoDJ(false);
    EXPECT_EQ(r.left.GetFade(), 5500);
    EXPECT_EQ(r.left.GetFadeTypeForEdit(), 2);
    r.left.StopSong();
}

TEST(DeckMixerLoad, FreeDeckRules) {
    MixerRig r;
    ASSERT_TRUE(r.loadOn(r.left, *MixerRig::song(440, 1, 0, 5000, 1)));
    ASSERT_TRUE(r.loadOn(r.right, *MixerRig::song(660, 2, 0, 5000, 1)));
    EXPECT_EQ(r.mixer.FreeDeck(), &r.left);
    // The deck whose mix point it is never comes in, though it stands still.
    EXPECT_EQ(r.mixer.FreeDeck(&r.left), &r.right);
    EXPECT_EQ(r.mixer.NextDeck(&r.left), &r.right);
    r.left.Play();
    EXPECT_EQ(r.mixer.FreeDeck(), &r.right);
    EXPECT_EQ(r.mixer.NextDeck(), &r.right);
    r.right.Play();
    EXPECT_EQ(r.mixer.FreeDeck(), nullptr);
    EXPECT_EQ(r.mixer.NextDeck(), &r.right); // the deck started last
    EXPECT_EQ(r.mixer.NextDeck(&r.left), &r.right);
    EXPECT_EQ(r.mixer.NextDeck(&r.right), &r.left); // ... unless it is the one going out
    EXPECT_EQ(r.mixer.OtherDeck(&r.left), &r.right);
    EXPECT_EQ(r.mixer.OtherDeck(&r.right), &r.left);
    FakePlayer jingle;
    EXPECT_EQ(r.mixer.OtherDeck(&jingle), &r.left);

    // Both play, neither at its end: nothing is loaded.
    int status = 0;
    EXPECT_FALSE(
        r.mixer.LoadRecord(*MixerRig::song(440, 3, 0, 5000, 1), QStringLiteral("X"), status));
    EXPECT_EQ(r.log, QStringList{"Kan geen vrije speler vinden. [LoadRecord]"});
    EXPECT_EQ(r.left.GetRecord().MP3GUID, songGuid(1));
    EXPECT_EQ(r.right.GetRecord().MP3GUID, songGuid(2));
    r.left.StopSong();
    r.right.StopSong();
}

TEST(DeckMixerLoad, LoadsOntoTheFreeDeckAndRefusesWhatCannotPlay) {
    MixerRig r;
    QStringList followed;
    r.mixer.Host().CueEditorFollow = [&](IPlayer* deck) {
        followed << QString::number(deck->GetIndex());
        // A load asked for while one runs is refused.
        int inner = 0;
        EXPECT_FALSE(r.mixer.LoadRecord(*MixerRig::song(660, 9, 0, 5000, 1),
                                        QStringLiteral("Inner"), inner));
        EXPECT_EQ(inner, 4);
    };
    int status = 0;
    ASSERT_TRUE(
        r.mixer.LoadRecord(*MixerRig::song(440, 1, 0, 5000, 1), QStringLiteral("A"), status));
    EXPECT_EQ(r.left.GetRecord().MP3GUID, songGuid(1));
    EXPECT_TRUE(r.left.Highlight());
    EXPECT_FALSE(r.right.Highlight());
    EXPECT_EQ(followed, QStringList{"0"});
    EXPECT_EQ(r.log, QStringList{"Already Loading"});
    r.log.clear();

    r.left.Play();
    const auto missing = MixerRig::song(440, 2, 0, 5000, 1);
    missing->Filename = r.rig.folder.path() + QStringLiteral("/gone.mp3");
    EXPECT_FALSE(r.mixer.LoadRecord(*missing, QStringLiteral("SelectNewSong"), status));
    EXPECT_EQ(status, 2);
    ASSERT_FALSE(r.log.isEmpty());
    EXPECT_EQ(r.log[0], QStringLiteral("SelectNewSong: File niet gevonden : ") + missing->Filename);
    EXPECT_TRUE(r.left.IsPlaying()); // the song on air is left alone

    // "No song" identities are not loaded: the deck says there are no more songs.
    const auto none = MixerRig::song(440, 3, 0, 5000, 1);
    none->MP3GUID = QStringLiteral("-2");
    EXPECT_FALSE(r.mixer.LoadRecord(*none, QStringLiteral("SelectNewSong"), status));
    EXPECT_EQ(r.right.ArtistLine(), QStringLiteral("No more playable records available"));
    r.left.StopSong();
}

TEST(DeckMixerTransition, ManualFadeWhileBothPlayNeverPausesTheSongOnAir) {
    MixerRig r;
    ASSERT_TRUE(r.loadOn(r.left, *MixerRig::song(440, 1, 0, 5000, 1)));
    ASSERT_TRUE(r.loadOn(r.right, *MixerRig::song(660, 2, 0, 5000, 1)));
    r.left.Play();
    r.mixer.FadeToNextPlayer(); // F8: the right deck comes in
    EXPECT_EQ(r.mixer.Incoming(), &r.right);
    EXPECT_EQ(r.mixer.FaderStep(), 5);
    EXPECT_EQ(r.mixer.FaderTarget(), 2000);
    r.rig.renderMs(100);
    ASSERT_TRUE(r.left.IsPlaying());
    ASSERT_TRUE(r.right.IsPlaying());
    // Pressed again during the fade: both decks play, the right one started last and stays
    // on air.
    r.mixer.FadeToNextPlayer();
    EXPECT_TRUE(r.right.IsPlaying());
    EXPECT_FALSE(r.right.UserPaused());
    r.rig.renderMs(2100);
    EXPECT_TRUE(r.right.IsPlaying());
    EXPECT_FALSE(r.left.IsPlaying());
    EXPECT_EQ(r.mixer.FaderPosition(), 1000);
    EXPECT_EQ(r.played.size(), 1);
    r.right.StopSong();
}

TEST(DeckMixerTransition, JingleBetweenSongsFadesTheOutgoingDeckWithItsOwnTargetAndStep) {
    TMixerSettings settings;
    settings.JingleBetweenSongs = true;
    MixerRig r(settings);
    FakePlayer jingle;
    ASSERT_TRUE(r.loadOn(r.left, *MixerRig::song(440, 1, 0, 5000, 1)));
    ASSERT_TRUE(r.loadOn(r.right, *MixerRig::song(660, 2, 0, 5000, 1)));
    // A transition to the left deck leaves a target of 0 and a step of -5 behind.
    r.right.Play();
    r.mixer.FadeToNextPlayer();
    EXPECT_EQ(r.mixer.FaderTarget(), 0);
    EXPECT_EQ(r.mixer.FaderStep(), -5);
    r.rig.renderMs(2100);
    ASSERT_TRUE(r.left.IsPlaying());

    r.mixer.SetJinglePlayer(&jingle);
    r.mixer.MixPoint(&r.left);
    EXPECT_EQ(r.mixer.Incoming(), &jingle);
    EXPECT_EQ(r.mixer.PendingNext(), &r.right);
    EXPECT_EQ(r.mixer.FaderTarget(), 2000);
    EXPECT_EQ(r.mixer.FaderStep(), 5);
    r.rig.renderMs(2100);
    EXPECT_FALSE(r.left.IsPlaying());
    EXPECT_EQ(r.mixer.FaderPosition(), 1000);
    // The jingle's own mix point hands over to the deck kept for it.
    r.mixer.MixPoint(&jingle);
    EXPECT_EQ(r.mixer.Incoming(), &r.right);
    EXPECT_EQ(r.mixer.Outgoing(), &jingle);
    EXPECT_TRUE(r.right.IsPlaying());
    EXPECT_EQ(r.mixer.PendingNext(), nullptr);
    r.right.StopSong();
}

} // namespace
