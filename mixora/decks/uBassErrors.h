// The deck engine's error codes and their texts: the error-log line for a song
// that cannot be opened, and the message shown when a monitor or preview
// stream cannot be opened.
#pragma once

#include <QString>

namespace BassErrors {

// Codes the deck engine reports (the numbers its logs and messages have
// always used).
constexpr int kMemory = 1;     // out of memory
constexpr int kFileOpen = 2;   // the file cannot be opened or read
constexpr int kNoChannel = 18; // no free stream left on the output
constexpr int kFormat = 41;    // not a song file the decoders know
constexpr int kUnknown = -1;

// "BassError : ..." for the error log; unknown codes give the mystery text.
QString LoadErrorText(int code);

// The message for a monitor or preview stream that failed to open; empty for
// codes that have no text (nothing is then shown).
QString StreamErrorText(int code);

} // namespace BassErrors
