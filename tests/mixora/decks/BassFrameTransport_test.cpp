// Transport, attributes and the state rules of the deck engine, heard on an
// offline render: the rate a pitch gives, loads refused while playing or while
// another load runs, stop and pause edge cases, and settings that hold across
// a load.
#include "BassFrameRig.h"
#include "uBassFrame.h"
#include "uDeckDevice.h"
#include "uLog.h"

#include <QDir>
#include <QFile>
#include <QTimer>
#include <gtest/gtest.h>

using namespace AudioFixtures;
using MixHarness::frequency;
using MixHarness::rmsDb;

namespace {

// A 6 s, 441 Hz tone at half amplitude, kept under a fixture name; the tests below count on its
// 44.1 kHz base rate and its 6000 ms length.
QString tone441() {
    return wavFixture("deck-tone-441", [] { return tone(6.0, 441.0, 0.5); });
}
QString tone1000() {
    return wavFixture("deck-tone-1000", [] { return tone(6.0, 1000.0, 0.5); });
}

} // namespace

TEST(BassFrameTransport, PitchSetsTheRateOfA441kHzSong) {
    struct Case {
        double pitch;
        int rate;
    };
    // b + b * p / 100, plus 0.5 for a positive pitch, minus 0.5 otherwise,
    // rounded half up.
    const Case cases[] = {{0.0, 44100}, {50.0, 66151}, {-50.0, 22050}, {8.0, 47629}};
    DeckRig rig;
    TBassFrame frame(DeckIndex::Left, 25000000);
    ASSERT_TRUE(frame.Load(tone441(), QString()));
    frame.SetVolume(1.0);
    ASSERT_EQ(frame.GetBaseFrequency(), 44100);
    frame.Play();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pitch);
        // Worked: 8 % gives 44100 + 3528 + 0.5 = 47628.5, rounded half up to 47629; -50 % gives
        // 22050 - 0.5 = 22049.5, which rounds back up to 22050.
        EXPECT_EQ(TBassFrame::RateForPitch(44100, c.pitch), c.rate);
        frame.SetPitch(c.pitch);
        EXPECT_EQ(rig.engine->rate(frame.MainChannel()), c.rate);
        rig.renderMs(50); // past the change
        const int64_t from = rig.frames();
        rig.renderMs(500);
        // The render runs at 48 kHz, so a 441 Hz song played at rate r sounds at 441 * r / 44100;
        // at 66151 that is about 661.5 Hz.
        const double heard = frequency(rig.channel(0, from, rig.frames()), 48000);
        EXPECT_NEAR(heard, 441.0 * c.rate / 44100.0, 0.05);
    }
    // A slide applies to one change only.
    frame.SetPitchSlide(500);
    // The slide of 500 is used up by this change, so PitchSlide reads 0 after it.
    frame.SetPitch(0.0);
    EXPECT_EQ(frame.PitchSlide(), 0);
}

TEST(BassFrameTransport, ALoadWhilePlayingIsRefusedAndTheSongPlaysOnUndisturbed) {
    DeckRig rig;
    TBassFrame frame(DeckIndex::Left, 25000000);
    ASSERT_TRUE(frame.Load(tone441(), QString()));
    frame.SetVolume(1.0);
    ASSERT_TRUE(frame.Play());
    rig.renderMs(1000);
    // Kept to show that the refused load neither freed nor replaced the playing stream.
    const StreamHandle main = frame.MainChannel();

    EXPECT_FALSE(frame.Load(tone1000(), QString()));
    EXPECT_EQ(frame.GetState(), FrameState::Playing);
    EXPECT_EQ(frame.MainChannel(), main);
    EXPECT_EQ(frame.LoadRecord().FileName, tone441());
    const int64_t from = rig.frames();
    rig.renderMs(1000);
    // One second before the refused load and one after: the position reached 2000 ms, so playback
    // never halted.
    EXPECT_NEAR(frame.GetPosition(), 2000, 10);
    const std::vector<float> after = rig.channel(0, from, rig.frames());
    EXPECT_NEAR(frequency(after, 48000), 441.0, 0.05);
    // A 0.5 sine at 441 Hz moves at most 0.5 * 2π * 441 / 48000, about 0.029, per frame; a step
    // over 0.06 would mean a cut.
    EXPECT_LT(MixHarness::largestStep(after), 0.06f) << "no cut in the playing song";

    // A missing file is refused as well, with nothing changed.
    frame.Stop();
    // The deck is stopped, so only the missing file can be the reason for this refusal.
    EXPECT_FALSE(frame.Load(rig.folder.file("missing.mp3"), QString()));
    EXPECT_EQ(frame.MainChannel(), main);
    EXPECT_EQ(frame.GetState(), FrameState::Stopped);
}

TEST(BassFrameTransport, ALoadIsRefusedWhileAnotherLoadOfTheSameEngineRuns) {
    DeckRig rig;
    TBassFrame frame(DeckIndex::Left, 25000000);
    int inner = -1;
    bool loadingSeen = false;
    // Runs while the first load lets pending events run.
    QTimer::singleShot(0, [&] {
        // Runs inside the outer Load, so the deck must report both the loading flag and the
        // Loading state here.
        loadingSeen = frame.IsLoading() && frame.GetState() == FrameState::Loading;
        inner = frame.Load(tone1000(), QString()) ? 1 : 0;
    });
    // The outer load lets pending events run, which fires the single-shot timer above and tries
    // the nested load.
    ASSERT_TRUE(frame.Load(tone441(), QString()));
    EXPECT_EQ(inner, 0);
    EXPECT_TRUE(loadingSeen);
    EXPECT_FALSE(frame.IsLoading());
    EXPECT_EQ(frame.LoadRecord().FileName, tone441());
    frame.SetVolume(1.0);
    frame.Play();
    rig.renderMs(300);
    // The first 4800 frames (100 ms) are skipped before the frequency is measured.
    EXPECT_NEAR(frequency(rig.channel(0, 4800, rig.frames()), 48000), 441.0, 0.1);
}

TEST(BassFrameTransport, StopOnAnEmptyEngineAndPauseOnAStoppedSong) {
    DeckRig rig;
    TBassFrame frame(DeckIndex::Right, 25000000);
    // A deck that has never loaded is Empty; Play, Pause and Stop all refuse, and Stop leaves it
    // reporting Stopped.
    EXPECT_FALSE(frame.Play()) << "empty";
    EXPECT_FALSE(frame.Pause());
    EXPECT_FALSE(frame.Stop()) << "nothing to stop";
    EXPECT_EQ(frame.GetState(), FrameState::Stopped);
    EXPECT_FALSE(frame.Play()) << "stopped but nothing loaded";
    EXPECT_FALSE(frame.IsPlaying());

    ASSERT_TRUE(frame.Load(tone441(), QString()));
    frame.SetVolume(1.0);
    frame.SetPosition(1500);
    EXPECT_TRUE(frame.Pause());
    EXPECT_EQ(frame.GetState(), FrameState::Paused);
    EXPECT_FALSE(frame.IsPlaying());
    // A level of -1 is what a deck that isn't playing reports.
    EXPECT_EQ(frame.GetLevel(), -1);
    const int64_t from = rig.frames();
    rig.renderMs(200);
    EXPECT_EQ(frame.GetPosition(), 1500);
    EXPECT_LT(rmsDb(rig.channel(0, from, rig.frames())), -120.0) << "silent while paused";

    // Play starts at once from there.
    ASSERT_TRUE(frame.Play());
    const int64_t start = rig.frames();
    rig.renderMs(20);
    EXPECT_TRUE(frame.IsPlaying());
    EXPECT_GT(frame.GetLevel(), 16000);
    // 200 frames into the render there is already signal, so Play does not wait before it starts.
    EXPECT_GT(std::abs(rig.sink->at(start + 200, 0)), 0.0f);
    // Play started at 1500 ms and 20 ms were rendered.
    EXPECT_NEAR(frame.GetPosition(), 1520, 1);
    // Pause and play again: position kept.
    EXPECT_TRUE(frame.Pause());
    rig.renderMs(100);
    // Captured after 100 ms of pause, then checked again 100 ms later to show it doesn't drift.
    const int paused = frame.GetPosition();
    rig.renderMs(100);
    EXPECT_EQ(frame.GetPosition(), paused);
    EXPECT_TRUE(frame.Play());
    EXPECT_TRUE(frame.Stop());
    EXPECT_EQ(frame.GetState(), FrameState::Stopped);
}

TEST(BassFrameTransport, SettingsMadeBeforeALoadHoldAfterIt) {
    DeckRig rig;
    const QString path = tone441();
    // Heard: left and right channel levels and the tone's frequency.
    struct Heard {
        double left, right, hz;
    };
    auto listen = [&](TBassFrame& frame) {
        frame.SetPosition(1000);
        frame.Play();
        rig.renderMs(100);
        const int64_t from = rig.frames();
        rig.renderMs(400);
        frame.Stop();
        rig.renderMs(50);
        // 19200 frames is the 400 ms window at 48 kHz that was rendered after the 100 ms settling
        // time.
        return Heard{rmsDb(rig.channel(0, from, from + 19200)),
                     rmsDb(rig.channel(1, from, from + 19200)),
                     frequency(rig.channel(0, from, from + 19200), 48000)};
    };
    auto configure = [](TBassFrame& frame) {
        frame.SetVolume(0.5);
        frame.SetGain(1.5);
        frame.SetPitch(10.0);
        frame.SetPan(-100);
    };

    TBassFrame before(DeckIndex::Left, 25000000);
    configure(before);
    ASSERT_TRUE(before.Load(path, QString()));
    const Heard first = listen(before);
    // A second load keeps them too.
    ASSERT_TRUE(before.Load(path, QString()));
    const Heard second = listen(before);
    before.Unload();

    // The reference deck gets the same settings after its load, so any gap shows settings lost
    // across a load.
    TBassFrame after(DeckIndex::Right, 25000000);
    ASSERT_TRUE(after.Load(path, QString()));
    configure(after);
    const Heard reference = listen(after);

    for (const Heard& h : {first, second}) {
        EXPECT_NEAR(h.left, reference.left, 0.05);
        EXPECT_LT(h.right, -100.0) << "panned hard left";
        EXPECT_NEAR(h.hz, reference.hz, 0.05);
    }
    // 0.5 * sin at volume 0.5 and gain 1.5: 0.375 peak, -11.5 dB RMS.
    EXPECT_NEAR(reference.left, 20 * std::log10(0.375 / std::sqrt(2.0)), 0.1);
    // Pitch 10 % gives 44100 + 4410 + 0.5 = 48510.5, which rounds up to 48511.
    EXPECT_NEAR(reference.hz, 441.0 * 48511 / 44100, 0.05);
    EXPECT_LT(reference.right, -100.0);
    EXPECT_EQ(before.GetPan(), -100);
    EXPECT_DOUBLE_EQ(before.GetVolume(), 0.5);
    EXPECT_DOUBLE_EQ(before.GetGain(), 1.5);
    EXPECT_DOUBLE_EQ(before.GetPitch(), 10.0);
}

TEST(BassFrameTransport, OnlyTheDecksAndTheMeasuringDeckKeepAPeakFileName) {
    DeckRig rig;
    for (const int index : {DeckIndex::Left, DeckIndex::Measuring, DeckIndex::Jingle,
                            DeckIndex::FirstPad, DeckIndex::LastPad}) {
        SCOPED_TRACE(index);
        TBassFrame frame(index, 0);
        ASSERT_TRUE(frame.Load(tone441(), QStringLiteral("song.PEAK")));
        // The check depends on the deck index order: only indices below Jingle (the decks and
        // Measuring) keep the peak file name.
        EXPECT_EQ(frame.PeakFileName(), index < DeckIndex::Jingle ? "song.PEAK" : "");
        // The measuring deck is the only one in this list without a scan stream.
        EXPECT_EQ(frame.HasScanStream(), index != DeckIndex::Measuring);
        EXPECT_EQ(frame.Length(), 6000);
    }
}

TEST(BassFrameTransport, AFileThatIsNoSongIsLoggedAndLeavesTheEngineEmpty) {
    DeckRig rig;
    // 5000 bytes of 'x' that no decoder accepts, under an audio file's name.
    const QString junk = rig.folder.write("junk.mp3", QByteArray(5000, 'x'));
    TBassFrame frame(DeckIndex::Left, 25000000);
    EXPECT_FALSE(frame.Load(junk, QString()));
    EXPECT_EQ(frame.GetState(), FrameState::Empty);
    // A handle of 0 means no stream is left open after the refused load.
    EXPECT_EQ(frame.MainChannel(), 0u);
    EXPECT_FALSE(frame.IsLoading());
    QFile log(rig.folder.file("MP3Error.Log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("BassError : unsupported file format"));
}

TEST(BassFrameTransport, AnErrorLogThatCannotBeWrittenLeavesNoLoadFlagSet) {
    DeckRig rig;
    const QString junk = rig.folder.write("junk.mp3", QByteArray(5000, 'x'));
    // A directory named like the log file means the error log can't be written, so Load throws
    // ELogError.
    ASSERT_TRUE(QDir(rig.folder.path()).mkdir("MP3Error.Log"));
    TBassFrame frame(DeckIndex::Left, 25000000);
    EXPECT_THROW(frame.Load(junk, QString()), ELogError);
    // Even when Load leaves by the exception, the loading flag is cleared and the deck stays
    // Empty.
    EXPECT_FALSE(frame.IsLoading());
    EXPECT_EQ(frame.GetState(), FrameState::Empty);

    // With the directory gone, the next load must succeed, which shows that no leftover flag
    // blocks it.
    ASSERT_TRUE(QDir(rig.folder.path()).rmdir("MP3Error.Log"));
    EXPECT_TRUE(frame.Load(tone441(), QString())) << "the next load is not refused";
}

TEST(BassFrameTransport, WithoutADeviceALoadFailsWithTheInitErrorText) {
    // Only a TestFolder and no DeckRig: no output device is started, so the load fails and logs
    // the init error there.
    TestFolder folder;
    TBassFrame frame(DeckIndex::Jingle, 0);
    EXPECT_FALSE(frame.Load(tone441(), QString()));
    EXPECT_EQ(frame.GetState(), FrameState::Empty);
    QFile log(folder.file("MP3Error.Log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("BassError : BASS_Init has not been successfully called"));
}
