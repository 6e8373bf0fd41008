// The output device every deck engine plays on, opened once by the first
// engine that asks, and the table of what each engine (by its Index) holds:
// stream handles, timed events, playing and loading flags.
#pragma once

#include "AudioEngine.h"
#include "AudioOutputs.h"

#include <QString>
#include <memory>

// One engine's row. The published main channel stays after an unload: the
// deck's equaliser reads it.
struct DeckRow {
    StreamHandle main = 0;
    StreamHandle published = 0;
    bool scan = false;
    StreamHandle monitor = 0;
    StreamHandle preview = 0;
    SyncHandle endSync = 0;
    SyncHandle mixSync = 0;
    SyncHandle warningSync = 0;
    int syncPositionMs = 0;
    bool playing = false;
    bool loading = false;
    int channels = 0;
};

class DeckDevice {
public:
    static constexpr int kRows = 101; // Index 0 to 100
    // How often the mixer's output is refilled; the playback buffer is never
    // shorter than that.
    static constexpr int kUpdatePeriodMs = 5;

    // The shared engine; null until the device is initialised.
    static AudioEngine* engine();
    static bool isInitialised() { return engine() != nullptr; }
    // More than two speakers: streams may be put on a speaker pair.
    static bool speakerAssignment();
    static int speakers();
    // The output latency the device reported when it was opened.
    static int latencyMs();

    // The row of an Index; an Index outside 0..100 gets a scratch row of its own.
    static DeckRow& row(int index);

    // The playback buffer asked of a sound card when the device is opened.
    static void setBufferMs(int ms);
    static int bufferMs();

    // Opens the output once: `device` is a position in the device list (-1 and
    // numbers past its end mean 1, the first card). With `forceSpeakers` and a
    // device of fewer than four speakers, the device is opened again asking for
    // all its speakers, and when that fails once more plainly; when that last
    // attempt fails too, nothing is marked ready and the reason is returned.
    // A card that cannot be opened at all plays on the null output, as every
    // output of the program does (the reason goes to the error log).
    static bool initialise(int device, bool forceSpeakers, QString* error = nullptr);

    // Where sound cards come from (PortAudio unless a test sets another).
    static void setBackend(std::shared_ptr<OutputBackend> backend);

    // Uses a ready engine as the device: offline renders and tests. The
    // engine should be started; its latency counts as the device's.
    static void install(std::unique_ptr<AudioEngine> engine);
    // Closes the device. Engines must have unloaded their songs first.
    static void release();
};
