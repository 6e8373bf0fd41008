/*
 * Stores the tempo-mode flag; TBassFrame's override also reapplies the pitch.
 */
#include "uAudioFrame.h"

void TAudioFrame::SetTempoMode(bool on) {
    FTempoMode = on;
}
