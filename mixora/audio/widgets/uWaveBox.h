// The waveform control of a deck: a song's 400 peaks as a line round the
// centre or as bars, with the cue, fade, loop, break and intro markers and the
// play cursor over it; a click or a drag with the left button asks to seek.
// The wave is drawn into a cached image when peaks, size, style or zoom
// change; the markers are painted over that image on every paint.
#pragma once

#include "uPeak.h"

#include <QColor>
#include <QImage>
#include <QWidget>
#include <array>
#include <memory>

struct TWaveColors {
    QColor Background = Qt::black;
    QColor Wave = Qt::yellow;
    QColor Cue = Qt::green;
    QColor Fade = Qt::green;
    QColor Loop = Qt::blue;
    QColor Break = Qt::blue;
    QColor Intro = Qt::green;
    QColor Cursor = Qt::red;
};

enum class TWaveMarker {
    Cue,
    Fade,
    LoopStart,
    LoopEnd,
    BreakStart,
    BreakFade,
    BreakEnd,
    IntroStart,
    IntroEnd,
    Cursor,
};
constexpr int kWaveMarkerCount = int(TWaveMarker::Cursor) + 1;

// What the wave drawing needs; the control keeps one.
struct TWaveView {
    bool AsWaveForm = true; // "PeaksAsWaveform"
    int HorZoom = 1000000;  // percent; the deck shows the whole song
    int VerZoom = 100;      // the deck's gain * 100, at least 1
    int DisplayStart = 0;
};

// Draws the wave into `image` (its size is the control's); returns the
// largest absolute peak value met (GetPeakMax).
int DrawWave(QImage& image, const TPeakFile* peaks, const TWaveView& view,
             const TWaveColors& colors);

class TWaveBox : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWholeSong = 1000000;

    explicit TWaveBox(QWidget* parent = nullptr);

    // The peaks to show and the song's sample rate (for the times); a new
    // load brings a new object, so nothing here is written by a reader thread.
    void SetPeaks(std::shared_ptr<const TPeakFile> peaks, int rate);
    // The peaks changed in place (a computing step): redraw the wave.
    void PeaksChanged();

    bool AsWaveForm() const { return FView.AsWaveForm; }
    void SetAsWaveForm(bool on);
    int HorZoom() const { return FView.HorZoom; }
    void SetHorZoom(int percent);
    int VerZoom() const { return FView.VerZoom; }
    void SetVerZoom(int percent);
    int DisplayStart() const { return FView.DisplayStart; }
    void SetDisplayStart(int peak);
    int GetPeakMax() const { return FPeakMax; }

    const TWaveColors& Colors() const { return FColors; }
    void SetColors(const TWaveColors& colors);

    // A marker at a time in ms; -1 hides it.
    void SetMarker(TWaveMarker marker, int ms);
    int Marker(TWaveMarker marker) const { return FMarkers[size_t(marker)]; }
    // The column a marker is drawn at (its 2-pixel line covers this column
    // and the one before); -1 when hidden or nothing can be mapped.
    int MarkerColumn(TWaveMarker marker) const;

    PeakScale Scale() const;

signals:
    // The left button pressed or dragged on the wave: the time under it.
    void OnSeek(int ms);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void Invalidate();
    void SeekAt(int x);
    QColor MarkerColor(TWaveMarker marker) const;

    std::shared_ptr<const TPeakFile> FPeaks;
    int FRate = 0;
    TWaveView FView;
    TWaveColors FColors;
    std::array<int, kWaveMarkerCount> FMarkers;
    QImage FWave;
    bool FWaveDirty = true;
    int FPeakMax = 0;
};
