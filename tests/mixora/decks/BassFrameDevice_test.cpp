// Device set-up of the deck engines: one output for all of them, speaker pairs
// when the device has them (forced when asked), a failed forced
// re-initialisation reported instead of marked ready, and the owner's helpers.
#include "NullSink.h"
#include "ScriptedDialogs.h"
#include "TempDir.h"
#include "uBassFrame.h"
#include "uDeckDevice.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

// One card in the test; it opens with up to `accepts` channels, and only
// `opens` times (a card that goes away after its first use).
class OneCard : public OutputBackend {
public:
    int accepts = 2;
    int opens = 100;
    mutable QStringList log;

    QList<AudioCard> cards() const override { return {{QStringLiteral("Test card"), 6, 7}}; }
    std::unique_ptr<AudioSink> openCard(const AudioCard&, int channels, int,
                                        QString* error) override {
        log << QString::number(channels);
        if (opens <= 0 || channels > accepts) {
            *error = QStringLiteral("refused");
            return {};
        }
        --opens;
        return std::make_unique<NullSink>(channels);
    }
};

struct DeviceFixture {
    TestFolder folder;
    std::shared_ptr<OneCard> card = std::make_shared<OneCard>();
    DeviceFixture() { DeckDevice::setBackend(card); }
    ~DeviceFixture() {
        DeckDevice::release();
        DeckDevice::setBackend(nullptr);
    }
};

} // namespace

TEST(BassFrameDevice, ForcedSpeakersOpenTheCardWithItsPairsOnceForAllEngines) {
    struct Case {
        const char* label;
        bool force;
        int accepts;
        int speakers;
        QStringList opened;
    };
    const Case cases[] = {
        {"plain", false, 6, 2, {"2"}},
        {"forced", true, 6, 6, {"2", "6"}},
        // Refusing six channels, the card plays its front pair: still ready.
        {"forced, card of two", true, 2, 2, {"2", "6", "2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        DeviceFixture fx;
        fx.card->accepts = c.accepts;
        TBassFrame left(DeckIndex::Left, 0);
        left.SetForceSpeakers(c.force);
        left.SetDevice(-1); // not chosen: the first card
        left.SetBufferLength(1);
        EXPECT_EQ(DeckDevice::bufferMs(), DeckDevice::kUpdatePeriodMs);
        ASSERT_TRUE(left.InitDevice());
        EXPECT_EQ(DeckDevice::speakers(), c.speakers);
        EXPECT_EQ(fx.card->log, c.opened);

        // Another engine finds the device ready and plays on it.
        TBassFrame right(DeckIndex::Right, 0);
        right.SetDevice(5);
        ASSERT_TRUE(right.InitDevice());
        EXPECT_EQ(fx.card->log, c.opened);
        right.SetMainSpeaker(2);
        right.SetMonitorSpeaker(1);
        right.CheckSpeakers(true);
        EXPECT_EQ(right.MainSpeaker(), c.speakers > 2 ? 2 : 0);
        right.CheckSpeakers(false);
        EXPECT_EQ(right.MainSpeaker(), 0);
        EXPECT_EQ(right.MonitorSpeaker(), 0);
    }
}

TEST(BassFrameDevice, AFailedForcedReinitialisationIsReportedAndNotMarkedReady) {
    DeviceFixture fx;
    fx.card->accepts = 6;
    fx.card->opens = 1; // gone after the first, plain opening
    ScriptedDialogs dialogs;
    dialogs.answer(0);
    TBassFrame left(DeckIndex::Left, 0);
    left.SetForceSpeakers(true);
    left.SetDevice(1);
    EXPECT_FALSE(left.InitDevice());
    EXPECT_FALSE(DeckDevice::isInitialised());
    EXPECT_EQ(dialogs.shown, QStringList{"choice: Error: Can't initialize device"});
    QFile log(fx.folder.file("MP3Error.Log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("Can't initialize device"));
}

TEST(BassFrameDevice, OwnerSettingsHelpers) {
    // Speaker pairs are wanted when the decks differ, or when they agree and
    // the monitor has a pair of its own.
    EXPECT_TRUE(TBassFrame::SpeakerAssignmentWanted(1, 2, 0));
    EXPECT_FALSE(TBassFrame::SpeakerAssignmentWanted(1, 1, 0));
    EXPECT_FALSE(TBassFrame::SpeakerAssignmentWanted(1, 1, 1));
    EXPECT_TRUE(TBassFrame::SpeakerAssignmentWanted(1, 1, 2));
    EXPECT_EQ(TBassFrame::PanForSetting(0), 0);
    EXPECT_EQ(TBassFrame::PanForSetting(1), -100);
    EXPECT_EQ(TBassFrame::PanForSetting(2), 100);
}
