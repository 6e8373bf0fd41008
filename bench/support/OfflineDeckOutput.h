// The deck's output for benchmarks that render: an offline engine on a simulated clock,
// installed as the decks' device for as long as it lives, so decks play minutes of songs in
// a moment and only the work itself counts.
#pragma once

#include "AudioClock.h"
#include "OfflineSink.h"
#include "uDeckDevice.h"

#include <memory>

struct OfflineDeckOutput {
    AudioClock clock{AudioClock::Mode::Simulated, 48000};
    OfflineSink* sink = nullptr;
    OfflineDeckOutput() {
        auto owned = std::make_unique<OfflineSink>(QString());
        sink = owned.get();
        sink->setClock(&clock);
        AudioEngine::Options options;
        options.offline = true;
        options.clock = &clock;
        auto engine = std::make_unique<AudioEngine>(std::move(owned), options);
        engine->start();
        DeckDevice::install(std::move(engine));
    }
    ~OfflineDeckOutput() { DeckDevice::release(); }
    OfflineDeckOutput(const OfflineDeckOutput&) = delete;
    OfflineDeckOutput& operator=(const OfflineDeckOutput&) = delete;
};
