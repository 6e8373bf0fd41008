// The device list and the choice of output for a device number, with the
// null output standing in when a card cannot be opened.
#include "AudioOutputs.h"
#include "NullSink.h"
#include "PortAudioSink.h"
#include "TempDir.h"

#include <QMap>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>

namespace {

// Cards that exist only in the test; each open is logged, and a card opens
// only up to the channel count it is told to accept.
class FakeBackend : public OutputBackend {
public:
    QList<AudioCard> list;
    QMap<int, int> accepts; // backend index -> most channels it opens (0: none)
    mutable QStringList log;

    QList<AudioCard> cards() const override { return list; }
    std::unique_ptr<AudioSink> openCard(const AudioCard& card, int channels, int,
                                        QString* error) override {
        log << QStringLiteral("%1:%2").arg(card.backendIndex).arg(channels);
        if (channels > accepts.value(card.backendIndex)) {
            *error = QStringLiteral("card %1 refused").arg(card.backendIndex);
            return {};
        }
        return std::make_unique<NullSink>(channels);
    }
};

struct CountingRenderer : AudioRenderer {
    std::atomic<int64_t> frames{0};
    void render(float* out, int n, int channels) override {
        std::fill_n(out, size_t(n) * channels, 0.0f);
        frames += n;
    }
};

} // namespace

TEST(OutputDevicesTest, RealListStartsWithNoSoundAndAnUnopenableCardFallsBack) {
    AudioOutputs outputs;
    const QStringList names = outputs.deviceDescriptions();
    ASSERT_FALSE(names.isEmpty());
    EXPECT_EQ(names.first(), "no sound");
    EXPECT_EQ(names.size(), outputs.cards().size() + 1);
    for (const QString& n : names)
        EXPECT_FALSE(n.isEmpty());

    OpenedOutput none = outputs.open(0, 2, 300);
    ASSERT_TRUE(none.sink);
    EXPECT_EQ(none.device, 0);
    EXPECT_FALSE(none.fellBack);
    EXPECT_TRUE(dynamic_cast<NullSink*>(none.sink.get()));

    // The default device number. Without a sound card (as on the build
    // machines) it falls back to the null output, which still plays.
    OpenedOutput first = outputs.open(1, 2, 300);
    ASSERT_TRUE(first.sink);
    if (outputs.cards().isEmpty()) {
        EXPECT_TRUE(first.fellBack);
        EXPECT_EQ(first.device, 0);
        EXPECT_TRUE(first.message.contains("no sound card")) << first.message.toStdString();
    }
    CountingRenderer renderer;
    ASSERT_TRUE(first.sink->start(&renderer)) << first.sink->lastError().toStdString();
    for (int i = 0; i < 200 && renderer.frames == 0; ++i)
        QThread::msleep(5);
    first.sink->stop();
    EXPECT_GT(renderer.frames.load(), 0);
    EXPECT_EQ(first.sink->sampleRate(), 48000);
}

TEST(OutputDevicesTest, DeviceNumbersAndFallbacks) {
    struct Case {
        const char* name;
        int device, channels;
        bool withCards;
        int wantDevice, wantChannels;
        bool wantFallBack;
        const char* wantOpens;
    };
    // Cards: 1 "Onboard" (backend 5, stereo only), 2 "Surround" (backend 9,
    // opens 6 channels), 3 "Broken" (backend 11, never opens).
    const Case cases[] = {
        {"no sound opens no card", 0, 2, true, 0, 2, false, ""},
        {"not chosen is the first card", -1, 2, true, 1, 2, false, "5:2"},
        {"other negatives are the first card", -7, 2, true, 1, 2, false, "5:2"},
        {"past the end is the first card", 4, 2, true, 1, 2, false, "5:2"},
        {"the last card", 2, 6, true, 2, 6, false, "9:6"},
        {"more channels than a card has: stereo", 1, 4, true, 1, 2, false, "5:4 5:2"},
        {"a card that fails: null output", 3, 4, true, 0, 4, true, "11:4 11:2"},
        {"no cards at all: null output", 1, 2, false, 0, 2, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto backend = std::make_shared<FakeBackend>();
        if (c.withCards) {
            backend->list = {{"Onboard", 2, 5}, {"Surround", 8, 9}, {"Broken", 2, 11}};
            backend->accepts = {{5, 2}, {9, 6}, {11, 0}};
        }
        AudioOutputs outputs(backend);
        EXPECT_EQ(outputs.deviceDescriptions(),
                  c.withCards ? QStringList({"no sound", "Onboard", "Surround", "Broken"})
                              : QStringList({"no sound"}));
        OpenedOutput out = outputs.open(c.device, c.channels, 300);
        ASSERT_TRUE(out.sink);
        EXPECT_EQ(out.device, c.wantDevice);
        EXPECT_EQ(out.sink->channels(), c.wantChannels);
        EXPECT_EQ(out.fellBack, c.wantFallBack);
        EXPECT_EQ(out.message.isEmpty(), !c.wantFallBack) << out.message.toStdString();
        EXPECT_EQ(backend->log.join(' '), c.wantOpens);
        if (c.wantFallBack && c.withCards) {
            EXPECT_TRUE(out.message.contains("refused")) << out.message.toStdString();
        }
    }
}

// ALSA's null plugin is a real PortAudio device on any machine: it takes
// whatever it is given at once (so the callback runs flat out, unpaced), but
// the whole path from the device list through the stream to the renderer is
// the one a sound card takes.
TEST(OutputDevicesTest, AlsaNullDevicePlaysThroughPortAudio) {
    TestFolder dir;
    const QString conf = dir.write("asound.conf", "pcm.!default { type null }\n"
                                                  "pcm.second { type null }\n");
    const QByteArray old = qgetenv("ALSA_CONFIG_PATH");
    qputenv("ALSA_CONFIG_PATH", conf.toLocal8Bit());
    {
        AudioOutputs outputs;
        EXPECT_EQ(outputs.deviceDescriptions(), QStringList({"no sound", "default", "second"}));

        OpenedOutput out = outputs.open(1, 6, 250);
        ASSERT_TRUE(out.sink) << out.message.toStdString();
        EXPECT_FALSE(out.fellBack) << out.message.toStdString();
        EXPECT_EQ(out.device, 1);
        ASSERT_TRUE(dynamic_cast<PortAudioSink*>(out.sink.get()));
        EXPECT_EQ(out.sink->channels(), 6);
        EXPECT_EQ(out.sink->sampleRate(), 48000);
        EXPECT_GE(out.sink->latencyMs(), 1);

        struct ShapeRenderer : AudioRenderer {
            std::atomic<int64_t> frames{0};
            std::atomic<int> wrongChannels{0};
            void render(float* o, int n, int channels) override {
                if (channels != 6)
                    ++wrongChannels;
                std::fill_n(o, size_t(n) * channels, 0.0f);
                frames += n;
            }
        } renderer;
        ASSERT_TRUE(out.sink->start(&renderer)) << out.sink->lastError().toStdString();
        EXPECT_TRUE(out.sink->isRunning());
        for (int i = 0; i < 400 && renderer.frames < 48000; ++i)
            QThread::msleep(5);
        out.sink->stop();
        EXPECT_FALSE(out.sink->isRunning());
        EXPECT_GE(renderer.frames.load(), 48000);
        EXPECT_EQ(out.sink->framesRendered(), renderer.frames.load());
        EXPECT_EQ(renderer.wrongChannels.load(), 0);
    }
    if (old.isEmpty())
        qunsetenv("ALSA_CONFIG_PATH");
    else
        qputenv("ALSA_CONFIG_PATH", old);
}
