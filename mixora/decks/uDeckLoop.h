// Beat loops in numbers: where a loop of so many beats ends, and the loop's text.
#pragma once

#include <QString>

// The end of a loop of `beats` from `startMs` at `bpm`:
// start + round(round(beats × 1000) × 60 / bpm) ms; -1 without a tempo.
int LoopEndFor(int startMs, double beats, double bpm);
// "8.00 Beat Loop", or "Looping" for a loop without beats; empty when not looping.
QString LoopText(bool looping, double beats);
