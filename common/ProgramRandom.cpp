/*
 * A function-local static, seeded once from the system generator on first use.
 */
#include "ProgramRandom.h"

QRandomGenerator& ProgramRandom() {
    static QRandomGenerator generator(QRandomGenerator::system()->generate());
    return generator;
}

void SeedProgramRandom(quint32 seed) {
    ProgramRandom().seed(seed);
}
