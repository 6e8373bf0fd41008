/*
 * Turns the deck engine's numeric error codes into text. LoadErrorText gives the error-log line
 * for a song that would not open. Its cases from 1 to 42 carry a "BassError :" prefix, 1000 to
 * 1004 a "BassWMAError :" one, and any other code falls to a text showing the number.
 * StreamErrorText has texts for fewer codes and returns an empty string for the rest, which
 * OpenMonitorAndPreview's report takes as nothing to show.
 */
#include "uBassErrors.h"

namespace BassErrors {

// Each of kMemory, kFileOpen, kNoChannel and kFormat from the header has a case here, as does 8,
// which OpenStream sets when there is no device.
QString LoadErrorText(int code) {
    switch (code) {
    case 1:
        return QStringLiteral("BassError : memory error");
    case 2:
        return QStringLiteral("BassError : can't open the file");
    case 3:
        return QStringLiteral("BassError : can't find a free sound driver");
    case 4:
        return QStringLiteral("BassError : the sample buffer was lost - please report this!");
    case 5:
        return QStringLiteral("BassError : invalid handle");
    case 6:
        return QStringLiteral("BassError : unsupported sample format");
    case 7:
        return QStringLiteral("BassError : invalid playback position");
    case 8:
        return QStringLiteral("BassError : BASS_Init has not been successfully called");
    case 9:
        return QStringLiteral("BassError : BASS_Start has not been successfully called");
    // Codes between the cases, 10 to 13 for one, fall through to default, still with the BassError
    // prefix.
    case 14:
        return QStringLiteral("BassError : already initialized/paused/whatever");
    case 16:
        return QStringLiteral("BassError : not paused");
    case 18:
        return QStringLiteral("BassError : can't get a free channel");
    case 19:
        return QStringLiteral("BassError : an illegal type was specified");
    case 20:
        return QStringLiteral("BassError : an illegal parameter was specified");
    case 21:
        return QStringLiteral("BassError : no 3D support");
    case 22:
        return QStringLiteral("BassError : no EAX support");
    case 23:
        return QStringLiteral("BassError : illegal device number");
    case 24:
        return QStringLiteral("BassError : not playing");
    case 25:
        return QStringLiteral("BassError : illegal sample rate");
    case 27:
        return QStringLiteral("BassError : the stream is not a file stream");
    case 29:
        return QStringLiteral("BassError : no hardware voices available");
    case 31:
        return QStringLiteral("BassError : the MOD music has no sequence data");
    case 32:
        return QStringLiteral("BassError : no internet connection could be opened");
    case 33:
        return QStringLiteral("BassError : couldn't create the file");
    case 34:
        return QStringLiteral("BassError : effects are not enabled");
    case 35:
        return QStringLiteral("BassError : the channel is playing");
    case 37:
        return QStringLiteral("BassError : requested data is not available");
    case 38:
        return QStringLiteral("BassError : the channel is a \"decoding channel\"");
    case 39:
        return QStringLiteral("BassError : a sufficient DirectX version is not installed");
    case 40:
        return QStringLiteral("BassError : connection timedout");
    case 41:
        return QStringLiteral("BassError : unsupported file format");
    case 42:
        return QStringLiteral("BassError : unavailable speaker");
    // The 1000 range gets its own prefix.
    case 1000:
        return QStringLiteral(
            "BassWMAError : The WMA file can't be played because it is protected.");
    case 1001:
        return QStringLiteral("BassWMAError : WM9 is required");
    case 1002:
        return QStringLiteral("BassWMAError : access denied (user/pass is invalid)");
    case 1003:
        return QStringLiteral("BassWMAError : There is no appropriate codec installed to decode "
                              "the file. Try installing the latest Windows Media codecs.");
    case 1004:
        return QStringLiteral("BassWMAError : individualization is needed");
    // Code 10 gives "BassError : [10]. Some mystery problem!"; kUnknown, -1, has no case here and
    // gives "[-1]" the same way.
    default:
        return QStringLiteral("BassError : [%1]. Some mystery problem!").arg(code);
    }
}

// Texts for 1, 2, 8 and 41 among the codes above; kNoChannel, 18, has no case, so a monitor or
// preview stream failing for that reason shows no message.
QString StreamErrorText(int code) {
    switch (code) {
    case 1:
        return QStringLiteral("There is insufficent memory.");
    case 2:
        return QStringLiteral("The file could not be opened.");
    case 6:
        return QStringLiteral(
            "The sample format is not supported by the device/drivers. If the stream is more "
            "than stereo or the BASS_SAMPLE_FLOAT flag is used, it could be that they are not "
            "supported (ie. no WDM drivers).");
    case 8:
        return QStringLiteral("BASS_Init has not been successfully called.");
    case 20:
        return QStringLiteral("The length must be specified when streaming from memory.");
    case 21:
        return QStringLiteral("Couldn't initialize 3D support for the stream.");
    case 37:
        return QStringLiteral("Only decoding streams (BASS_STREAM_DECODE) are allowed when using "
                              "the \"no sound\" device.");
    case 41:
        return QStringLiteral("The file's format is not recognised/supported.");
    case 42:
        return QStringLiteral("The device/drivers do not support the requested speaker(s), or "
                              "you're attempting to assign a stereo stream to a mono speaker.");
    // Unlike LoadErrorText, kUnknown has its own text here.
    case -1:
        return QStringLiteral("Some other mystery problem!");
    default:
        // Empty means the caller shows no message box.
        return {};
    }
}

} // namespace BassErrors
