// The one general-purpose random generator of a program: shuffles, random picks and
// candidate choices all draw on it. Seeded once per run from the system; a test seeds it
// with a fixed value so that what it checks comes out the same every time. Like the
// state it serves, it belongs to the GUI thread.
#pragma once

#include <QRandomGenerator>

QRandomGenerator& ProgramRandom();

// Restarts the sequence from `seed` (tests, and a reproducible run).
void SeedProgramRandom(quint32 seed);
