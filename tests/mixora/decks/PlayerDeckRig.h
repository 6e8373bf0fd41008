// What the player deck tests share: the shared output as an offline engine rendering into
// memory, with a simulated audio clock that follows the rendered frames, so the deck's
// timers and the engine's events come at exact frames on the test's thread; songs made at
// test time with a known structure; a deck whose events are counted.
#pragma once

#include "AudioClock.h"
#include "AudioFixtures.h"
#include "MixHarness.h"
#include "TempDir.h"
#include "uPlayerDeck.h"

#include <QStringList>
#include <memory>
#include <vector>

struct PlayerRig {
    // blockFrames: the frames rendered between two steps of the clock.
    explicit PlayerRig(int blockFrames = 240);
    ~PlayerRig();
    PlayerRig(const PlayerRig&) = delete;
    PlayerRig& operator=(const PlayerRig&) = delete;

    TestFolder folder; // program folder: logs, peak files
    AudioClock clock{AudioClock::Mode::Simulated, 48000};
    MixHarness::MemorySink* sink = nullptr;
    AudioEngine* engine = nullptr;

    // Renders and moves the clock along after every block (events, display, peaks).
    void renderMs(int64_t ms);
    // Renders without moving the clock: nothing is delivered meanwhile.
    void renderSilentlyMs(int64_t ms);
    // Renders until done() holds, at most maxMs; the condition's final value.
    bool renderUntil(const std::function<bool()>& done, int64_t maxMs);
    std::vector<float> channel(int which, int64_t from, int64_t to) const;
    int64_t nowMs() const { return sink->frames() / 48; }
};

// A deck on the rig's clock whose events are counted and whose statements are kept.
struct CountingDeck {
    explicit CountingDeck(PlayerRig& rig, const DeckSettings& settings = {}, int index = 0);
    // Loads `file` as song `guid` (see songGuid) with its Cue1 and Fade1; the load's status
    // goes to `status` when given.
    bool load(const QString& file, int cue1, int fade1, int guid = 1, int* status = nullptr);
    // The notify timer brings the display up to date from now on (20 ms, 100 ms on a slow
    // machine).
    void startDisplay();
    PlayerRig& rig;
    PlayerDeck deck;
    std::unique_ptr<DeckNotifyTimer> notify;
    QStringList sql;
    QStringList events; // "play", "pause", "stop", "cue", "mix", "prepare", "afterload", ...
    int count(const QString& name) const { return int(events.count(name)); }
    // The song position when each OnMixPoint was raised.
    std::vector<int> mixPositions;
};

// The record of a song file with its points (ms; -1 not set).
void fillRecord(TRecordStruct& record, const QString& file, int cue1 = -1, int fade1 = -1);
QString songGuid(int n);

// A WAV song made by `make` the first time `name` is asked for in this run.
QString deckFixture(const QString& name, const std::function<AudioFixtures::PcmSignal()>& make);
// 8 s at 48 kHz: 1 s silence, 6 s of a 440 Hz tone at half scale, 1 s silence. The
// automatic cue finds 1000 ms, the automatic fade about 7000 ms.
QString toneSong();
constexpr int kToneSongMs = 8000;
// 40 s of a 440 Hz tone at 48 kHz, for the 30 s warning.
QString longSong();
constexpr int kLongSongMs = 40000;
// A 1 kHz tone of 4 s at 48 kHz.
QString kiloSong();
