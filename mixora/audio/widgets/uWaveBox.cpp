/*
 * Draws a song's peaks into an image and shows it in a deck control. Each setter that changes
 * peaks, style, zoom, start or colours marks the cached image dirty. paintEvent redraws it through
 * DrawWave only when dirty or resized, then paints the visible markers over it. A left-button
 * press or drag turns a column into milliseconds through PeakScale and emits OnSeek.
 */
#include "uWaveBox.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cstdlib>

int DrawWave(QImage& image, const TPeakFile* peaks, const TWaveView& view,
             const TWaveColors& colors) {
    image.fill(colors.Background);
    const int width = image.width();
    const int height = image.height();
    const int m = height / 2;
    const int count = peaks ? peaks->Count() : 0;
    // The first peak shown, kept within 0..count, so a start past the end leaves nothing to draw.
    const int start = std::clamp(view.DisplayStart, 0, std::max(count, 0));
    // Peaks shown: width × HorZoom / 100, capped by those left after start. Width 400 at 100 %
    // shows 400 peaks, one per column; the deck's 1000000 % asks for 4,000,000 and so shows every
    // remaining peak.
    const int64_t n =
        std::min<int64_t>(int64_t(width) * view.HorZoom / 100, int64_t(count) - start);
    const double zoom = view.VerZoom / 100.0;

    QPainter p(&image);
    p.setPen(QPen(colors.Wave, 1));
    // Nothing to draw: a flat line at the centre, or along the bottom for bars.
    if (n <= 0 || width <= 0) {
        const int y = view.AsWaveForm ? m : height - 1;
        p.drawLine(0, y, width, y);
        return 0;
    }

    int peakMax = 0;
    QPolygon line;
    line << QPoint(0, m);
    auto column = [&](int x, int e, int f) {
        // A column with one side zero takes the other side's value.
        if (f == 0)
            f = e;
        if (e == 0)
            e = f;
        peakMax = std::max({peakMax, std::abs(e), std::abs(f)});
        if (view.AsWaveForm) {
            // Height 100 (m 50), zoom 1: Max 16384 gives y 25 above the centre, Min -16384 gives y
            // 75 below it.
            line << QPoint(x, m - int(std::trunc(e * double(m) / 32767 * zoom)))
                 << QPoint(x, m + int(std::trunc(f * double(m) / -32767 * zoom)));
        } else {
            // Bars rise from the bottom to the larger of Max and |Min|, scaled to the full height.
            const int top =
                height - int(std::trunc(std::max(e, std::abs(f)) * double(height) / 32767 * zoom));
            p.drawLine(x, height, x, top);
        }
    };
    const QVector<TPeakItem>& items = peaks->Peaks();
    int x = 0, e = 0, f = 0;
    for (int64_t i = 0; i < n; ++i) {
        const TPeakItem item = items[int(start + i)];
        // Column of peak i; peaks landing on one column merge by largest Max and smallest Min.
        // Width 400, n 800: peak 1 gives 0.5, rounded to 1, peak 2 gives 1.0, so both join column
        // 1, drawn when peak 3 moves to column 2.
        const int here = int(RoundHalfUp(double(width) * double(i) / double(n)));
        if (i > 0 && here != x) {
            column(x, e, f);
            e = item.Max;
            f = item.Min;
        } else if (i == 0) {
            e = item.Max;
            f = item.Min;
        } else {
            e = std::max(e, int(item.Max));
            f = std::min(f, int(item.Min));
        }
        x = here;
    }
    // The last column is never flushed inside the loop.
    column(x, e, f);
    if (view.AsWaveForm)
        p.drawPolyline(line);
    return peakMax;
}

TWaveBox::TWaveBox(QWidget* parent) : QWidget(parent) {
    FMarkers.fill(-1);
    // The cached image covers the whole control on every paint, so Qt need not clear the
    // background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(20, 20);
}

void TWaveBox::SetPeaks(std::shared_ptr<const TPeakFile> peaks, int rate) {
    FPeaks = std::move(peaks);
    FRate = rate;
    Invalidate();
}

void TWaveBox::PeaksChanged() {
    Invalidate();
}

void TWaveBox::SetAsWaveForm(bool on) {
    FView.AsWaveForm = on;
    Invalidate();
}

void TWaveBox::SetHorZoom(int percent) {
    FView.HorZoom = std::max(percent, 1);
    Invalidate();
}

void TWaveBox::SetVerZoom(int percent) {
    FView.VerZoom = std::max(percent, 1);
    Invalidate();
}

void TWaveBox::SetDisplayStart(int peak) {
    FView.DisplayStart = std::max(peak, 0);
    Invalidate();
}

void TWaveBox::SetColors(const TWaveColors& colors) {
    FColors = colors;
    Invalidate();
}

void TWaveBox::SetMarker(TWaveMarker marker, int ms) {
    int& at = FMarkers[size_t(marker)];
    // Unchanged marker, no repaint; a change repaints without redrawing the wave.
    if (at == ms)
        return;
    at = ms;
    update();
}

PeakScale TWaveBox::Scale() const {
    return FPeaks ? PeakScale::of(*FPeaks, FRate) : PeakScale{};
}

int TWaveBox::MarkerColumn(TWaveMarker marker) const {
    const int ms = FMarkers[size_t(marker)];
    return ms < 0 ? -1 : Scale().markerX(ms, width());
}

QColor TWaveBox::MarkerColor(TWaveMarker marker) const {
    switch (marker) {
    case TWaveMarker::Cue:
        return FColors.Cue;
    case TWaveMarker::Fade:
        return FColors.Fade;
    case TWaveMarker::LoopStart:
    case TWaveMarker::LoopEnd:
        return FColors.Loop;
    case TWaveMarker::BreakStart:
    case TWaveMarker::BreakFade:
    case TWaveMarker::BreakEnd:
        return FColors.Break;
    case TWaveMarker::IntroStart:
    case TWaveMarker::IntroEnd:
        return FColors.Intro;
    case TWaveMarker::Cursor:
        return FColors.Cursor;
    }
    return FColors.Cursor;
}

void TWaveBox::Invalidate() {
    FWaveDirty = true;
    update();
}

void TWaveBox::paintEvent(QPaintEvent*) {
    if (FWaveDirty || FWave.size() != size()) {
        FWave = QImage(size(), QImage::Format_RGB32);
        FPeakMax = DrawWave(FWave, FPeaks.get(), FView, FColors);
        FWaveDirty = false;
    }
    QPainter p(this);
    p.drawImage(0, 0, FWave);
    // Markers go over the cached wave, so moving one needs no redraw of the
    // wave and none is ever lost where two meet; the cursor comes last.
    for (int i = 0; i < kWaveMarkerCount; ++i) {
        const auto marker = TWaveMarker(i);
        const int x = MarkerColumn(marker);
        if (x >= 0)
            p.fillRect(x - 1, 0, 2, height(), MarkerColor(marker));
    }
}

void TWaveBox::resizeEvent(QResizeEvent*) {
    Invalidate();
}

void TWaveBox::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        SeekAt(event->position().toPoint().x());
}

void TWaveBox::mouseMoveEvent(QMouseEvent* event) {
    // buttons(), since move events carry no single button; holding the left button drags the seek.
    if (event->buttons() & Qt::LeftButton)
        SeekAt(event->position().toPoint().x());
}

void TWaveBox::SeekAt(int x) {
    const int64_t ms = Scale().msAtX(x, width(), FView.HorZoom, FView.DisplayStart);
    // Negative means no time under x, so nothing is emitted.
    if (ms >= 0)
        emit OnSeek(int(ms));
}
