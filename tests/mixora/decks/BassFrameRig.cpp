/*
 * Builds the deck tests' shared output: an offline engine rendering into a memory sink, installed
 * as the deck device until the rig is destroyed, plus cached WAV fixtures.
 */
#include "BassFrameRig.h"

#include "uDeckDevice.h"

#include <gtest/gtest.h>

DeckRig::DeckRig(int channels, int latencyMs) {
    auto owned = std::make_unique<MixHarness::MemorySink>(channels, latencyMs, 480);
    // The raw pointer is taken before the sink moves into the engine, which then owns it.
    sink = owned.get();
    AudioEngine::Options options;
    options.offline = true;
    auto e = std::make_unique<AudioEngine>(std::move(owned), options);
    e->start();
    engine = e.get();
    DeckDevice::install(std::move(e));
}

DeckRig::~DeckRig() {
    DeckDevice::release();
}

void DeckRig::renderFrames(int64_t n) {
    // Events are delivered on the calling thread after each rendered block.
    sink->render(n, [this] { engine->deliverEvents(); });
}

std::vector<float> DeckRig::channel(int which, int64_t from, int64_t to) const {
    return MixHarness::channel(sink->output(), sink->channels(), which, from, to);
}

QString wavFixture(const QString& name, const std::function<AudioFixtures::PcmSignal()>& make) {
    QString error;
    const QString path =
        AudioFixtures::cachedFixture(name, AudioFixtures::Encoding::Wav, make, &error);
    // A failed fixture fails the test but still returns its empty path.
    EXPECT_FALSE(path.isEmpty()) << error.toStdString();
    return path;
}
