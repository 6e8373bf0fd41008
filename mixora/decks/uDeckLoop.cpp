/*
 * Works out where a beat loop ends and which label is shown for it.
 */
#include "uDeckLoop.h"

#include "uDeckPitch.h"

int LoopEndFor(int startMs, double beats, double bpm) {
    if (bpm <= 0 || startMs < 0 || beats <= 0)
        return -1;
    // Example: 4 beats from 1000 ms at 120 bpm end at 1000 + 4000 × 60 / 120 = 3000 ms.
    return startMs + RoundHalfUpInt(RoundHalfUpInt(beats * 1000.0) * 60.0 / bpm);
}

QString LoopText(bool looping, double beats) {
    if (!looping)
        return QString();
    if (beats > 0)
        return QString::number(beats, 'f', 2) + QStringLiteral(" Beat Loop");
    return QStringLiteral("Looping");
}
