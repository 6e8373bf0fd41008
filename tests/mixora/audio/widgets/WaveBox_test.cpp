// The waveform control: both drawing styles, the zooms, the markers over the
// cached wave, seeking by click and drag, and a screenshot on a real X server
// checked by pixels at the markers' columns.
#include "AudioFixtures.h"
#include "WaitFor.h"
#include "uWaveBox.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>
#include <gtest/gtest.h>

using namespace AudioFixtures;

namespace {

constexpr int kRate = 44100;

// 400 peaks: silence, with peaks 100 to 199 at +-half scale and 300 to 349 at
// full scale.
std::shared_ptr<TPeakFile> steps() {
    auto peaks = std::make_shared<TPeakFile>();
    QVector<TPeakItem> items(400);
    for (int i = 100; i < 200; ++i)
        items[i] = {-16384, 16384};
    for (int i = 300; i < 350; ++i)
        items[i] = {-32767, 32767};
    peaks->SetPeaks(items, 1102); // a 40 s song at 44.1 kHz
    return peaks;
}

QRgb rgb(const QColor& c) {
    return c.rgb();
}

// The rows of one column that are not background.
std::vector<int> drawnRows(const QImage& image, int x, QRgb background) {
    std::vector<int> rows;
    for (int y = 0; y < image.height(); ++y)
        if (image.pixel(x, y) != background)
            rows.push_back(y);
    return rows;
}

// The first and the last of those rows; -1 when the column is empty.
int topRow(const QImage& image, int x, QRgb background) {
    const std::vector<int> rows = drawnRows(image, x, background);
    return rows.empty() ? -1 : rows.front();
}
int bottomRow(const QImage& image, int x, QRgb background) {
    const std::vector<int> rows = drawnRows(image, x, background);
    return rows.empty() ? -1 : rows.back();
}

} // namespace

TEST(WaveDrawing, WithoutPeaksOnlyTheFlatLine) {
    const TWaveColors colors;
    for (bool wave : {true, false}) {
        QImage image(200, 81, QImage::Format_RGB32);
        TWaveView view;
        view.AsWaveForm = wave;
        EXPECT_EQ(DrawWave(image, nullptr, view, colors), 0);
        const int row = wave ? 40 : 80;
        for (int x : {0, 57, 199})
            EXPECT_EQ(drawnRows(image, x, rgb(colors.Background)), std::vector<int>{row})
                << wave << " " << x;
        TPeakFile empty;
        EXPECT_EQ(DrawWave(image, &empty, view, colors), 0);
        EXPECT_EQ(drawnRows(image, 100, rgb(colors.Background)), std::vector<int>{row});
    }
}

TEST(WaveDrawing, WaveformAndBarsFollowThePeaksAndTheVerticalZoom) {
    const TWaveColors colors;
    const auto peaks = steps();
    QImage image(400, 101, QImage::Format_RGB32); // one column per peak
    TWaveView view;
    EXPECT_EQ(DrawWave(image, peaks.get(), view, colors), 32767);
    const QRgb bg = rgb(colors.Background);
    // Waveform round centre 50: half scale reaches 50 - trunc(16384 * 50 /
    // 32767) = 25 and 75; full scale 0 and 100; silence stays on the centre.
    EXPECT_EQ(topRow(image, 150, bg), 25);
    EXPECT_EQ(bottomRow(image, 150, bg), 75);
    EXPECT_EQ(topRow(image, 320, bg), 0);
    EXPECT_EQ(bottomRow(image, 320, bg), 100);
    EXPECT_EQ(drawnRows(image, 50, bg), std::vector<int>{50});
    EXPECT_EQ(image.pixel(150, 30), rgb(colors.Wave));

    // Twice the gain: half scale fills the height.
    view.VerZoom = 200;
    DrawWave(image, peaks.get(), view, colors);
    EXPECT_EQ(topRow(image, 150, bg), 0);

    // Bars rise from the bottom: half scale to 101 - 50 = 51.
    view.VerZoom = 100;
    view.AsWaveForm = false;
    DrawWave(image, peaks.get(), view, colors);
    EXPECT_EQ(topRow(image, 150, bg), 51);
    EXPECT_EQ(bottomRow(image, 150, bg), 100);
    EXPECT_TRUE(drawnRows(image, 50, bg).empty());
    EXPECT_EQ(topRow(image, 320, bg), 0);

    // Zoomed to 50 % from peak 180: 200 peaks over 400 columns, the burst
    // ending at peak 200 lands on column 40.
    view.HorZoom = 50;
    view.DisplayStart = 180;
    DrawWave(image, peaks.get(), view, colors);
    EXPECT_FALSE(drawnRows(image, 38, bg).empty());
    EXPECT_TRUE(drawnRows(image, 42, bg).empty());
    EXPECT_FALSE(drawnRows(image, 242, bg).empty()); // peak 301
}

TEST(WaveDrawing, ColumnsCombineThePeaksFallingIntoThem) {
    // 400 peaks on 100 columns: the largest maximum and the smallest minimum
    // of each four; a zero side takes the other side's value.
    auto peaks = std::make_shared<TPeakFile>();
    QVector<TPeakItem> items(400);
    items[41] = {0, 32767};  // column 10: maximum only
    items[80] = {-32767, 0}; // column 20: minimum only
    peaks->SetPeaks(items, 1102);
    QImage image(100, 101, QImage::Format_RGB32);
    TWaveView view;
    view.AsWaveForm = false;
    const TWaveColors colors;
    EXPECT_EQ(DrawWave(image, peaks.get(), view, colors), 32767);
    EXPECT_EQ(topRow(image, 10, rgb(colors.Background)), 0);
    EXPECT_EQ(topRow(image, 20, rgb(colors.Background)), 0);
    EXPECT_EQ(topRow(image, 21, rgb(colors.Background)), -1);
    EXPECT_TRUE(drawnRows(image, 30, rgb(colors.Background)).empty());
}

TEST(WaveBox, ClickAndDragSeekToTheTimeUnderTheMouse) {
    TWaveBox box;
    box.resize(400, 60);
    box.SetPeaks(steps(), kRate);
    std::vector<int> seeks;
    QObject::connect(&box, &TWaveBox::OnSeek, [&](int ms) { seeks.push_back(ms); });
    auto send = [&box](QEvent::Type type, int x, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent e(type, QPointF(x, 30), box.mapToGlobal(QPointF(x, 30)), button, buttons,
                      Qt::NoModifier);
        QApplication::sendEvent(&box, &e);
    };
    send(QEvent::MouseButtonPress, 201, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, 100, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseMove, 300, Qt::NoButton, Qt::NoButton); // not held: no seek
    send(QEvent::MouseButtonPress, 50, Qt::RightButton, Qt::RightButton);
    // Peak round(399 / 400 * 201) = 200 at 1103 * 4 frames a peak: 20009 ms;
    // column 100: peak 100, 10005 ms.
    EXPECT_EQ(seeks, (std::vector<int>{20009, 10005}));
    // The markers of those times sit where the clicks were.
    box.SetMarker(TWaveMarker::Cue, 20009);
    EXPECT_EQ(box.MarkerColumn(TWaveMarker::Cue), 202);
    box.SetMarker(TWaveMarker::Cue, -1);
    EXPECT_EQ(box.MarkerColumn(TWaveMarker::Cue), -1);

    // Without peaks there is nothing to seek to.
    seeks.clear();
    box.SetPeaks(nullptr, kRate);
    send(QEvent::MouseButtonPress, 201, Qt::LeftButton, Qt::LeftButton);
    EXPECT_TRUE(seeks.empty());
}

// ---------------------------------------------------------------- on screen

namespace {

struct MarkerAt {
    TWaveMarker marker;
    int ms;
    QColor color;
};

} // namespace

TEST(WaveBoxScreen, BothStylesWithMarkersOnARealDisplay) {
    if (QGuiApplication::platformName() != "xcb") {
        if (qEnvironmentVariableIsSet("MIXORA_REQUIRE_SCREEN"))
            FAIL() << "no X display: " << QGuiApplication::platformName().toStdString();
        GTEST_SKIP() << "needs a real X server (run by the screenshot test under xvfb-run)";
    }
    // Peaks computed from a decoded song: 40 s with bursts at 5-8, 20-23
    // and 33-36 s.
    QString error;
    const QString song = cachedFixture(
        "wave-screen", Encoding::Wav,
        [] {
            PcmSignal s = silence(5);
            s.append(tone(3, 440, 0.8)).append(silence(12)).append(tone(3, 440, 0.8));
            return s.append(silence(10)).append(tone(3, 440, 0.8)).append(silence(4));
        },
        &error);
    ASSERT_FALSE(song.isEmpty()) << error.toStdString();
    auto peaks = std::make_shared<TBASSPeakFile>();
    peaks->Start(ScanReader::open(song), song);
    while (peaks->Step()) {
    }
    ASSERT_TRUE(peaks->IsComplete());

    TWaveColors colors;
    colors.Break = QColor(0, 255, 255);
    colors.Intro = QColor(255, 0, 255);
    const MarkerAt markers[] = {
        {TWaveMarker::Cue, 1000, colors.Cue},
        {TWaveMarker::Fade, 37000, colors.Fade},
        {TWaveMarker::LoopStart, 10000, colors.Loop},
        {TWaveMarker::LoopEnd, 12000, colors.Loop},
        {TWaveMarker::BreakStart, 14000, colors.Break},
        {TWaveMarker::BreakFade, 15500, colors.Break},
        {TWaveMarker::BreakEnd, 17000, colors.Break},
        {TWaveMarker::IntroStart, 25000, colors.Intro},
        {TWaveMarker::IntroEnd, 28000, colors.Intro},
        {TWaveMarker::Cursor, 30000, colors.Cursor},
    };

    QWidget window;
    window.setWindowTitle("Waveform");
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    TWaveBox* boxes[2];
    for (int i = 0; i < 2; ++i) {
        boxes[i] = new TWaveBox(&window);
        boxes[i]->setFixedSize(400, 80);
        boxes[i]->SetColors(colors);
        boxes[i]->SetAsWaveForm(i == 0);
        boxes[i]->SetPeaks(peaks, peaks->SampleRate());
        for (const MarkerAt& m : markers)
            boxes[i]->SetMarker(m.marker, m.ms);
        layout->addWidget(boxes[i]);
    }
    window.show();
    ASSERT_TRUE(
        WaitFor([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }));

    QScreen* screen = window.screen();
    auto grab = [&](TWaveBox* box) {
        const QPoint at = box->mapToGlobal(QPoint(0, 0));
        return screen->grabWindow(0, at.x(), at.y(), box->width(), box->height()).toImage();
    };
    const int cursorX = boxes[1]->MarkerColumn(TWaveMarker::Cursor);
    ASSERT_TRUE(WaitFor([&] { return grab(boxes[1]).pixel(cursorX, 2) == rgb(colors.Cursor); }))
        << "the waveform was never painted";

    const QString out = qEnvironmentVariable("MIXORA_SCREENSHOT_DIR");
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i == 0 ? "waveform" : "bars");
        const QImage shot = grab(boxes[i]);
        if (!out.isEmpty()) {
            QDir().mkpath(out);
            shot.save(out + (i == 0 ? "/wave-waveform.png" : "/wave-bars.png"));
        }
        const PeakScale scale = boxes[i]->Scale();
        for (const MarkerAt& m : markers) {
            const int x = boxes[i]->MarkerColumn(m.marker);
            ASSERT_EQ(x, scale.markerX(m.ms, 400));
            // The 2-pixel line: its column and the one before, top to bottom.
            for (int y : {1, 40, 78}) {
                EXPECT_EQ(shot.pixel(x, y), rgb(m.color)) << "marker at " << m.ms << " ms";
                EXPECT_EQ(shot.pixel(x - 1, y), rgb(m.color)) << "marker at " << m.ms << " ms";
            }
            // Nothing of it beside the line.
            EXPECT_NE(shot.pixel(x + 1, 1), rgb(m.color)) << "marker at " << m.ms << " ms";
        }
        // Wave inside the bursts, background in the silence around them.
        const int row = i == 0 ? 20 : 60;
        for (int ms : {6500, 21500, 34500})
            EXPECT_EQ(shot.pixel(scale.markerX(ms, 400), row), rgb(colors.Wave)) << ms;
        for (int ms : {3000, 18500, 31000})
            EXPECT_EQ(shot.pixel(scale.markerX(ms, 400) + 3, row), rgb(colors.Background)) << ms;
    }
    // The widgets report what they drew.
    EXPECT_GT(boxes[0]->GetPeakMax(), 20000);
}
