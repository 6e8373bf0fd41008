// The brake: a pause that slows the song down like a turntable. Every 10 ms of the audio
// clock the playback rate drops by the song's rate / "ShortBreak" (or "LongBreak"); when it
// would fall below that step, the brake is over and the deck pauses.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

class AudioClock;
class ClockTimer;

// The brake button's colour: green none, red short, yellow long.
enum class BrakeLight { Green, Red, Yellow };

class DeckBrake {
public:
    enum Mode { None = 0, Short = 1, Long = 2 };
    static constexpr int kTickMs = 10;
    static constexpr int kDefaultShort = 100;
    static constexpr int kDefaultLong = 400;

    explicit DeckBrake(AudioClock& clock);
    ~DeckBrake();

    // Each rate on the way down, and the end of the brake (the owner pauses then).
    std::function<void(int hz)> OnRate;
    std::function<void()> OnStopped;

    int GetMode() const { return m_mode; }
    void SetMode(int mode) { m_mode = mode == Short || mode == Long ? mode : None; }
    // none → short → long → none.
    void Cycle() { SetMode((m_mode + 1) % 3); }
    bool Armed() const { return m_mode != None; }
    BrakeLight Light() const;
    // "ShortBreak" and "LongBreak": the divisors of the song's rate (below 1 counts as the
    // default).
    void SetLengths(int shortBreak, int longBreak);

    // Starts slowing down from `currentRate` Hz, a song of `baseRate` Hz.
    void Start(int currentRate, int baseRate);
    // Stops a running brake without a pause (Play, disarming, a load).
    void Stop();
    bool Running() const;
    // The ticks of the last brake, for the display and tests.
    int Ticks() const { return m_ticks; }
    // The rate the brake has reached.
    double Rate() const { return m_rate; }

private:
    void tick();

    std::unique_ptr<ClockTimer> m_timer;
    int m_mode = None;
    int m_short = kDefaultShort;
    int m_long = kDefaultLong;
    double m_rate = 0;
    double m_step = 0;
    int m_ticks = 0;
};
