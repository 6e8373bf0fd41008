// The deck's picture controls ("ShowCDControls"): every picture is drawn here with QPainter,
// so the deck needs no image files and the pictures scale with the control.
#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>

enum class TDeckPicture {
    Play,
    Pause,
    Cue,
    CueSetOn,  // the selected cue set
    CueSetCue, // a cue set that has its cue point
    CueSetOff, // a cue set without one
    MuteOn,    // muted
    MuteOff,
    MonitorOn,
    MonitorOff,
    LockOn, // "Lock for next" set: red
    LockOff // not set: green
};

// One picture of `size` device-independent pixels; `number` is the cue set's digit.
QPixmap DrawDeckPicture(TDeckPicture picture, int size, int number = 0, qreal dpr = 1.0);
QIcon DeckIcon(TDeckPicture picture, int size, int number = 0);

// The colours of the lights the deck shows.
namespace DeckLight {
inline const QColor Red(224, 40, 40);
inline const QColor Green(40, 200, 70);
inline const QColor Yellow(240, 210, 40);
inline const QColor Amber(255, 150, 20);
inline const QColor Off(110, 110, 110);
} // namespace DeckLight
