// The manual BPM count: the space bar pressed on each beat. The first five taps count down
// ("5" .. "0"); from the seventh on the text is the tempo since the fifth tap.
#pragma once

#include <QString>
#include <cstdint>

class TapCounter {
public:
    // The field's hint while it counts.
    static QString Prompt();

    void Start();
    bool Active() const { return m_active; }
    void Stop() { m_active = false; }
    // A tap at `nowMs` (any steady clock).
    void Tap(int64_t nowMs);
    int Count() const { return m_count; }
    QString Text() const { return m_text; }
    // The text is a tempo (seven taps or more).
    bool HasTempo() const { return m_count >= 7; }

private:
    bool m_active = false;
    int m_count = 0;
    int64_t m_fifthMs = 0;
    QString m_text;
};
