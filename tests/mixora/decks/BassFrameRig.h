// What the deck engine tests share: the shared output installed as an offline
// engine rendering into memory (events delivered on the test's thread after
// every block, as the GUI thread's poll would), and WAV fixtures.
#pragma once

#include "AudioFixtures.h"
#include "MixHarness.h"
#include "TempDir.h"

#include <QString>
#include <cstdint>
#include <vector>

struct DeckRig {
    // `channels` 4 gives two speaker pairs (front, rear); `latencyMs` is the
    // output latency the deck engine reads from the device.
    explicit DeckRig(int channels = 2, int latencyMs = 0);
    ~DeckRig();
    DeckRig(const DeckRig&) = delete;
    DeckRig& operator=(const DeckRig&) = delete;

    TestFolder folder; // the logs go here
    MixHarness::MemorySink* sink = nullptr;
    AudioEngine* engine = nullptr;

    int64_t frames() const { return sink->frames(); }
    void renderFrames(int64_t frames);
    void renderMs(int64_t ms) { renderFrames(ms * 48); }
    // One output channel, frames [from, to).
    std::vector<float> channel(int which, int64_t from, int64_t to) const;
};

// A WAV fixture made once per test run.
QString wavFixture(const QString& name, const std::function<AudioFixtures::PcmSignal()>& make);
