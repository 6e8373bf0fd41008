/*
 * Keeps one process-wide output device and a table of rows, one per Index, in a function-local
 * static that every static DeckDevice method reads. initialise opens the device once: first with
 * two channels, and, when speakers are forced on a device with fewer than four, again with six and
 * then with two. install and release set or clear the engine directly. Rows last until release
 * clears them.
 */
#include "uDeckDevice.h"

#include "uLog.h"

#include <algorithm>
#include <array>

namespace {

// bufferMs starts at 300 ms until setBufferMs changes it, and latencyMs is 0 while no engine is
// held.
struct Shared {
    std::unique_ptr<AudioEngine> engine;
    std::shared_ptr<OutputBackend> backend;
    int latencyMs = 0;
    int bufferMs = 300;
    std::array<DeckRow, DeckDevice::kRows> rows{};
    DeckRow scratch;
};

Shared& shared() {
    static Shared s;
    return s;
}

// One attempt at the device: opened and started, or null with the reason.
std::unique_ptr<AudioEngine> openAndStart(const AudioOutputs& outputs, int device, int channels,
                                          bool* fellBack, QString* why) {
    // A fallback open does not end the attempt: its message becomes the reason, and the engine is
    // still started. Only a failed start returns null.
    OpenedOutput out = outputs.open(device, channels, shared().bufferMs);
    *fellBack = out.fellBack;
    if (out.fellBack)
        *why = out.message;
    auto engine = std::make_unique<AudioEngine>(std::move(out.sink));
    if (!engine->start()) {
        *why = engine->lastError();
        return nullptr;
    }
    return engine;
}

} // namespace

AudioEngine* DeckDevice::engine() {
    return shared().engine.get();
}

bool DeckDevice::speakerAssignment() {
    return speakers() > 2;
}

int DeckDevice::speakers() {
    return shared().engine ? shared().engine->speakers() : 0;
}

int DeckDevice::latencyMs() {
    return shared().latencyMs;
}

DeckRow& DeckDevice::row(int index) {
    // An Index outside 0..100 shares the one scratch row, so callers never index past the array.
    if (index < 0 || index >= kRows)
        return shared().scratch;
    return shared().rows[size_t(index)];
}

void DeckDevice::setBufferMs(int ms) {
    shared().bufferMs = std::max(ms, kUpdatePeriodMs);
}

int DeckDevice::bufferMs() {
    return shared().bufferMs;
}

bool DeckDevice::initialise(int device, bool forceSpeakers, QString* error) {
    Shared& s = shared();
    if (s.engine)
        return true;
    if (!s.backend)
        s.backend = portAudioBackend();
    const AudioOutputs outputs(s.backend);
    const int wanted = outputs.resolveDevice(device);

    bool fellBack = false;
    QString why;
    std::unique_ptr<AudioEngine> engine = openAndStart(outputs, wanted, 2, &fellBack, &why);
    if (engine && fellBack)
        LogError(why);
    // hadCard is true only when the two-channel open reached a real card. Only then does a later
    // fallback count as the card refusing.
    const bool hadCard = engine && !fellBack;
    if (engine && forceSpeakers && engine->speakers() < 4) {
        // Asking for every speaker pair; a card that refuses them gives its
        // front pair only, which is still a working device.
        engine.reset();
        engine = openAndStart(outputs, wanted, 6, &fellBack, &why);
        if (!engine || (hadCard && fellBack)) {
            // The card opened a moment ago and now refuses: once more as at
            // first, and when that fails as well the device is not ready.
            engine.reset();
            engine = openAndStart(outputs, wanted, 2, &fellBack, &why);
            if (engine && hadCard && fellBack) {
                engine.reset();
                why = QStringLiteral("the sound card could not be opened again (%1)").arg(why);
            }
        }
    }
    if (!engine) {
        if (error)
            *error = why;
        return false;
    }
    s.latencyMs = engine->latencyMs();
    s.engine = std::move(engine);
    return true;
}

void DeckDevice::setBackend(std::shared_ptr<OutputBackend> backend) {
    shared().backend = std::move(backend);
}

void DeckDevice::install(std::unique_ptr<AudioEngine> engine) {
    Shared& s = shared();
    s.engine = std::move(engine);
    s.latencyMs = s.engine ? s.engine->latencyMs() : 0;
}

void DeckDevice::release() {
    Shared& s = shared();
    s.engine.reset();
    s.latencyMs = 0;
    for (DeckRow& r : s.rows)
        r = DeckRow{};
    s.scratch = DeckRow{};
}
