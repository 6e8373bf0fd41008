// The outside loudness tool (mp3gain): where it is, applying a target volume to
// an MP3 file, and reading the analysis the tool keeps inside the file.
#pragma once

#include "RunAndCapture.h"

#include <QString>

// The tool on the PATH, else "mp3gain" in the program folder (found without
// regard to case; the path is given even when no such file exists). Looked up
// anew at every call.
QString GainToolPath();

// Normalises an MP3 file's loudness to `targetVolume` (the "Mp3gain volume"
// setting; 89 is the tool's own reference, so 93 asks for 4 dB more), lowering
// the change where it would clip when `noClip` is set. True when the tool
// reports that it applied a change. Files without the .mp3 extension are left
// alone; a missing tool or file is logged as an error.
bool ApplyGain(const QString& fileName, bool noClip, int targetVolume,
               int timeoutMs = kToolTimeoutMs);

// One field (counted from 0) of the analysis the tool stored in the file: 0
// the file, 1 the suggested gain step, 2 the gain in dB, 3 the peak, 4 the
// highest global gain, ... ("NA" when the file holds none). True and the field
// (empty when absent); false and "0" when the tool or the file is missing or
// the tool gave no analysis line.
bool ReadGainInfo(const QString& fileName, int field, QString& value,
                  int timeoutMs = kToolTimeoutMs);

// The song's highest global gain as stored by the tool, which changes whenever
// a gain change is applied; "0" when unknown.
QString SongGainValue(const QString& fileName);
