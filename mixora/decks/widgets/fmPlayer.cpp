/*
 * Builds the widgets of one deck around a PlayerDeck it owns and keeps them in step with it.
 * Clicks, knob turns, key presses and drags go to the deck's methods. The deck's TextsChanged,
 * DisplayUpdated, ControlsChanged and WaveformChanged signals bring the view back through
 * ShowTexts, ShowDisplay, ShowControls (with ShowDeckControls) and ShowWaveform. These read the
 * deck's getters and set the widgets, blocking a widget's signals where the set value would
 * otherwise be sent back to the deck. One event filter routes the Cue button, the tap count field,
 * the song panel and knob double-clicks to their handlers, and every override cursor pushed for a
 * load or an automatic BPM count is counted so it is restored once, at the latest in the
 * destructor.
 */
#include "fmPlayer.h"

#include "fmBPMChoice.h"
#include "uBassFrame.h"
#include "uCountBPM.h"
#include "uDeckControls.h"
#include "uDeckIcons.h"
#include "uSongGridModel.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDial>
#include <QDrag>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Edge of the transport pictures in pixels; the cue set pictures use it less 6, and buttons are at
// least this plus 6 high.
constexpr int kPictureSize = 28;

// Plain text, so a song title containing markup characters shows them literally. The Ignored width
// and minimum of 1 let a long text be cut instead of widening the deck.
QLabel* makeLabel(QWidget* parent, const char* name) {
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText);
    label->setMinimumWidth(1);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return label;
}

// Used for both QToolButton and TCueSetButton. NoFocus means a click never takes the keyboard
// focus, so it does not end a running tap count, which ends when its field loses focus.
template <class Button> Button* makeButton(QWidget* parent, const char* name, const QString& text) {
    auto* button = new Button(parent);
    button->setObjectName(QLatin1String(name));
    button->setText(text);
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoRaise(false);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Narrow decks share out their width; the buttons' own hint would hold them wide.
    button->setMinimumSize(22, kPictureSize + 6);
    return button;
}

} // namespace

// The deck is created without a Qt parent and lives exactly as long as FDeck; the widgets must
// exist before the signals are connected and the first Show calls read from them.
TfrmPlayer::TfrmPlayer(int index, AudioClock& clock, int64_t maxImageSize, QWidget* parent)
    : QFrame(parent), FDeck(std::make_unique<PlayerDeck>(index, clock, maxImageSize)) {
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Raised);
    // Songs dropped on the deck are judged in dragMoveEvent and dropEvent.
    setAcceptDrops(true);
    setMinimumWidth(220);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    CreateControls();
    CreatePopupMenu();

    connect(FDeck.get(), &PlayerDeck::TextsChanged, this, &TfrmPlayer::ShowTexts);
    connect(FDeck.get(), &PlayerDeck::DisplayUpdated, this, &TfrmPlayer::ShowDisplay);
    connect(FDeck.get(), &PlayerDeck::ControlsChanged, this, &TfrmPlayer::ShowControls);
    connect(FDeck.get(), &PlayerDeck::WaveformChanged, this, &TfrmPlayer::ShowWaveform);
    // The hourglass while a song loads; every start has its end (the deck signals both).
    connect(FDeck.get(), &PlayerDeck::LoadingChanged, this, [this](bool loading) {
        if (loading) {
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
            ++FWaitCursors;
        } else if (FWaitCursors > 0) {
            QGuiApplication::restoreOverrideCursor();
            --FWaitCursors;
        }
    });
    // Every deck is handed the same counter.
    FDeck->SetBpmCounter(&SharedBpmCounter());
    // ApplyLook reads the deck's settings, then the four Show calls paint the deck's present state
    // once; after that only the deck's signals drive them.
    ApplyLook();
    ShowTexts();
    ShowDisplay();
    ShowControls();
    ShowWaveform();
}

TBPMCounter& TfrmPlayer::SharedBpmCounter() {
    // Owned by the application, so that it goes with it and after every deck.
    static BpmDialogPrompts prompts;
    // QPointer goes null if the application deletes the counter, so a later call creates a new one
    // instead of handing out a dangling reference.
    static QPointer<TBPMCounter> counter;
    if (!counter)
        counter = new TBPMCounter(&prompts, QCoreApplication::instance());
    return *counter;
}

TfrmPlayer::~TfrmPlayer() {
    // The deck unloads its song as it goes: nothing it says then reaches the controls.
    FDeck->disconnect(this);
    // Pops each load cursor whose end never arrived.
    for (; FWaitCursors > 0; --FWaitCursors)
        QGuiApplication::restoreOverrideCursor();
    // The automatic count's cursor, if a count was still shown as running.
    if (FBpmCursor)
        QGuiApplication::restoreOverrideCursor();
}

void TfrmPlayer::CreateControls() {
    // The song texts: artist over title, then year, quality and BPM; the lock on the right.
    FpnlSong = new QWidget(this);
    FpnlSong->setObjectName(QStringLiteral("pnlSong"));
    FlblArtist = makeLabel(FpnlSong, "lblArtist");
    FlblTitle = makeLabel(FpnlSong, "lblTitle");
    FlblYear = makeLabel(FpnlSong, "lblYear");
    FlblQuality = makeLabel(FpnlSong, "lblQuality");
    FlblBPM = makeLabel(FpnlSong, "lblBPM");
    // Unlike the other labels, the BPM text keeps its preferred width so it is not squeezed away
    // by long artist or quality texts.
    FlblBPM->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    FlblBPM->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    QFont big = FlblArtist->font();
    big.setPointSizeF(big.pointSizeF() * 1.25);
    big.setBold(true);
    FlblArtist->setFont(big);
    QFont title = FlblTitle->font();
    title.setPointSizeF(title.pointSizeF() * 1.1);
    FlblTitle->setFont(title);
    FshpLock = new TLockShape(FpnlSong);
    FshpLock->setObjectName(QStringLiteral("shpLock"));
    FimgLock = new QToolButton(FpnlSong);
    FimgLock->setObjectName(QStringLiteral("imgLock"));
    FimgLock->setAutoRaise(true);
    FimgLock->setFocusPolicy(Qt::NoFocus);
    FimgLock->setIconSize(QSize(18, 18));
    auto* songGrid = new QGridLayout(FpnlSong);
    songGrid->setContentsMargins(0, 0, 0, 0);
    songGrid->setHorizontalSpacing(6);
    songGrid->setVerticalSpacing(1);
    songGrid->addWidget(FlblArtist, 0, 0, 1, 3);
    // The lock shape and the lock picture share one cell; ApplyLook shows exactly one of them, the
    // picture when ShowCDControls is set.
    songGrid->addWidget(FshpLock, 0, 3, Qt::AlignRight | Qt::AlignTop);
    songGrid->addWidget(FimgLock, 0, 3, Qt::AlignRight | Qt::AlignTop);
    songGrid->addWidget(FlblTitle, 1, 0, 1, 4);
    songGrid->addWidget(FlblYear, 2, 0);
    songGrid->addWidget(FlblQuality, 2, 1);
    songGrid->addWidget(FlblBPM, 2, 2, 1, 2);
    // The quality column takes all spare width, pushing the BPM text to the right edge.
    songGrid->setColumnStretch(1, 1);
    // The labels leave the mouse to the panel: a double-click opens the song's information, a
    // drag takes the deck's song elsewhere.
    FpnlSong->installEventFilter(this);

    // The time display: the digits large in a dark window, the song's duration beside them.
    auto* pnlTime = new QFrame(this);
    pnlTime->setObjectName(QStringLiteral("pnlTime"));
    pnlTime->setFrameShape(QFrame::Panel);
    pnlTime->setFrameShadow(QFrame::Sunken);
    pnlTime->setAutoFillBackground(true);
    // The dark window comes from the frame's own palette with auto-filled background; the labels
    // inside inherit it and its amber text.
    QPalette lcd = pnlTime->palette();
    lcd.setColor(QPalette::Window, QColor(12, 16, 22));
    lcd.setColor(QPalette::WindowText, DeckLight::Amber);
    pnlTime->setPalette(lcd);
    FlblTime = makeLabel(pnlTime, "lblTime");
    QFont digits(QStringLiteral("DejaVu Sans Mono"));
    digits.setStyleHint(QFont::Monospace);
    digits.setPointSize(22);
    digits.setBold(true);
    FlblTime->setFont(digits);
    FlblTime->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    FlblTime->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    FlblDuration = makeLabel(pnlTime, "lblDuration");
    FlblDuration->setAlignment(Qt::AlignRight | Qt::AlignBottom);
    // A copy of the time palette with only the text greyed, so the duration sits on the same dark
    // window.
    QPalette dim = lcd;
    dim.setColor(QPalette::WindowText, QColor(170, 170, 170));
    FlblDuration->setPalette(dim);
    FlblDuration->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    FLevelMeter = new TLevelMeter(pnlTime);
    FLevelMeter->setObjectName(QStringLiteral("pbLevel"));
    FLevelMeter->setFixedWidth(10);
    auto* timeRow = new QHBoxLayout(pnlTime);
    timeRow->setContentsMargins(6, 2, 4, 2);
    timeRow->addWidget(FlblDuration);
    // Stretch 1 gives the digits all the row's free width; they stay right-aligned against the
    // level meter.
    timeRow->addWidget(FlblTime, 1);
    timeRow->addWidget(FLevelMeter);

    // The position bar, or the waveform in its place.
    FtbPosition = new QSlider(Qt::Horizontal, this);
    FtbPosition->setObjectName(QStringLiteral("tbPosition"));
    FtbPosition->setFocusPolicy(Qt::NoFocus);
    // An empty range until ShowControls sets the maximum from the deck's PositionMaximum.
    FtbPosition->setRange(0, 0);
    // FPositionDragging keeps ShowDisplay from moving the thumb out from under the mouse while the
    // user holds it.
    connect(FtbPosition, &QSlider::sliderPressed, this, [this] {
        FPositionDragging = true;
        FDeck->BeginPositionDrag();
    });
    // sliderMoved fires only for user drags, never for ShowDisplay's setValue, so the deck is not
    // sent its own position back.
    connect(FtbPosition, &QSlider::sliderMoved, this,
            [this](int ms) { FDeck->DragPositionTo(ms); });
    connect(FtbPosition, &QSlider::sliderReleased, this, [this] {
        FPositionDragging = false;
        FDeck->EndPositionDrag();
    });
    FWaveBox = new TWaveBox(this);
    FWaveBox->setObjectName(QStringLiteral("wbWave"));
    // The decks keep their height; the song grid below takes what the window has left.
    FWaveBox->setFixedHeight(72);
    FWaveBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A click on the waveform is passed as a one-step drag, so the deck seeks through the same
    // begin, move and end path as the position bar.
    connect(FWaveBox, &TWaveBox::OnSeek, this, [this](int ms) {
        FDeck->BeginPositionDrag();
        FDeck->DragPositionTo(ms);
        FDeck->EndPositionDrag();
    });

    // The transport row: Cue, Play, the two cue sets, mute, monitor and the volume knob.
    FbtnCue = makeButton<QToolButton>(this, "btnCue", FDeck->CueCaption());
    FbtnCue->installEventFilter(this);
    FbtnPlay = makeButton<QToolButton>(this, "btnPlay", FDeck->PlayCaption());
    connect(FbtnPlay, &QToolButton::clicked, this, [this] { FDeck->PlayPause(); });
    // The cue set buttons start without text; ApplyWidth gives them their label for the deck's
    // width.
    FbtnCue1 = makeButton<TCueSetButton>(this, "btnCue1", QString());
    connect(FbtnCue1, &QToolButton::clicked, this, [this] { FDeck->SetCueSet(1); });
    FbtnCue2 = makeButton<TCueSetButton>(this, "btnCue2", QString());
    connect(FbtnCue2, &QToolButton::clicked, this, [this] { FDeck->SetCueSet(2); });
    FbtnMute = makeButton<QToolButton>(this, "btnMute", QStringLiteral("Mute"));
    // The checked state is also set from the deck's Muted() each time ShowControls runs.
    FbtnMute->setCheckable(true);
    connect(FbtnMute, &QToolButton::clicked, this, [this] { FDeck->ToggleMute(); });
    FbtnMonitor = makeButton<QToolButton>(this, "btnMon", QStringLiteral("Mon"));
    FbtnMonitor->setCheckable(true);
    connect(FbtnMonitor, &QToolButton::clicked, this, [this] { FDeck->ToggleMonitor(); });
    connect(FshpLock, &TLockShape::Clicked, this, [this] { FDeck->ToggleLock(); });
    connect(FimgLock, &QToolButton::clicked, this, [this] { FDeck->ToggleLock(); });
    FknbVolume = new QDial(this);
    FknbVolume->setObjectName(QStringLiteral("knbVolume"));
    // 0..kVolumeKnobMax, starting at kVolumeKnobNormal; a double-click puts it back there through
    // the event filter.
    FknbVolume->setRange(0, PlayerDeck::kVolumeKnobMax);
    FknbVolume->setValue(PlayerDeck::kVolumeKnobNormal);
    FknbVolume->setNotchesVisible(true);
    FknbVolume->setNotchTarget(10);
    FknbVolume->setFixedSize(kPictureSize + 8, kPictureSize + 8);
    FknbVolume->setFocusPolicy(Qt::NoFocus);
    FknbVolume->installEventFilter(this);
    // Fires for every value change, also ones made in code, so ShowControls changes the value
    // under a QSignalBlocker.
    connect(FknbVolume, &QDial::valueChanged, this,
            [this](int value) { FDeck->SetVolumeKnob(value); });

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(3);
    for (QWidget* w : std::initializer_list<QWidget*>{FbtnCue, FbtnPlay, FbtnCue1, FbtnCue2,
                                                      FbtnMute, FbtnMonitor})
        buttons->addWidget(w);
    buttons->addWidget(FknbVolume);

    // The tap counter's field: shown while it counts, over the song texts' last row.
    FedtBPM = new QLineEdit(this);
    FedtBPM->setObjectName(QStringLiteral("edtBPM"));
    // Read-only so key presses never edit the text; the filter takes Space, Enter and Escape, and
    // ShowDeckControls shows the field only while the tap counter is active.
    FedtBPM->setReadOnly(true);
    FedtBPM->setAlignment(Qt::AlignCenter);
    FedtBPM->setToolTip(TapCounter::Prompt());
    FedtBPM->setPlaceholderText(TapCounter::Prompt());
    FedtBPM->setVisible(false);
    FedtBPM->installEventFilter(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 4, 6, 4);
    layout->setSpacing(3);
    layout->addWidget(FpnlSong);
    layout->addWidget(FedtBPM);
    layout->addWidget(pnlTime);
    layout->addWidget(FtbPosition);
    layout->addWidget(FWaveBox);
    layout->addLayout(buttons);
    layout->addWidget(CreateDeckControls());
}

QWidget* TfrmPlayer::CreateDeckControls() {
    auto* row = new QWidget(this);
    row->setObjectName(QStringLiteral("pnlControls"));
    // A two-button control (Pressed and Released say whether it was the right button); with no
    // parent given it goes on the controls row.
    auto small = [row](QWidget* parent, const char* name, const QString& text) {
        auto* b = new TTwoButton(parent ? parent : row);
        b->setObjectName(QLatin1String(name));
        b->setText(text);
        b->setFocusPolicy(Qt::NoFocus);
        b->setMinimumSize(22, 22);
        return b;
    };
    // A dial symmetric around 0, running -limit..limit.
    auto dial = [](QWidget* parent, const char* name, int limit) {
        auto* d = new QDial(parent);
        d->setObjectName(QLatin1String(name));
        d->setRange(-limit, limit);
        d->setValue(0);
        d->setFixedSize(30, 30);
        d->setFocusPolicy(Qt::NoFocus);
        return d;
    };

    // Pitch: the text, the slider, "+" and "-", the bend buttons and knob, and "0".
    FpnlPitch = new QWidget(row);
    FpnlPitch->setObjectName(QStringLiteral("pnlPitch"));
    FlblPitch = makeLabel(FpnlPitch, "lblPitch");
    FlblPitch->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    FlblPitch->setMinimumWidth(48);
    FtbPitch = new QSlider(Qt::Horizontal, FpnlPitch);
    FtbPitch->setObjectName(QStringLiteral("tbPitch"));
    FtbPitch->setRange(DeckPitch::kSliderMin, DeckPitch::kSliderMax);
    FtbPitch->setFocusPolicy(Qt::NoFocus);
    FtbPitch->setInvertedAppearance(true); // faster to the right
    // Forwards every slider move; ShowDeckControls sets the slider quietly so a value from the
    // deck is not sent back.
    connect(FtbPitch, &QSlider::valueChanged, this, [this](int v) { FDeck->SetPitchSlider(v); });
    FbtnPitchDown = small(FpnlPitch, "btnPitchDown", QStringLiteral("-"));
    FbtnPitchUp = small(FpnlPitch, "btnPitchUp", QStringLiteral("+"));
    // "-" is slower and "+" faster; the flag passed on is the right button, which PitchStep takes
    // as ten steps instead of one.
    connect(FbtnPitchDown, &TTwoButton::Pressed, this,
            [this](bool right) { FDeck->PitchStep(false, right); });
    connect(FbtnPitchUp, &TTwoButton::Pressed, this,
            [this](bool right) { FDeck->PitchStep(true, right); });
    FbtnBendDown = small(FpnlPitch, "btnBendDown", QStringLiteral("<"));
    FbtnBendUp = small(FpnlPitch, "btnBendUp", QStringLiteral(">"));
    connect(FbtnBendDown, &TTwoButton::Pressed, this,
            [this](bool right) { FDeck->BendDown(false, right); });
    connect(FbtnBendUp, &TTwoButton::Pressed, this,
            [this](bool right) { FDeck->BendDown(true, right); });
    // Releasing either bend button ends the bend the same way.
    for (TTwoButton* b : {FbtnBendDown, FbtnBendUp})
        connect(b, &TTwoButton::Released, this, [this](bool) { FDeck->BendUp(); });
    FknbBend = dial(FpnlPitch, "knbBend", DeckPitch::kBendKnobLimit);
    connect(FknbBend, &QDial::valueChanged, this, [this](int v) { FDeck->SetBendKnob(v); });
    // In the filter a double-click sets the bend knob to 0, which its valueChanged passes on.
    FknbBend->installEventFilter(this);
    FbtnPitchReset = small(FpnlPitch, "btnPitchReset", QStringLiteral("0"));
    connect(FbtnPitchReset, &TTwoButton::Pressed, this,
            [this](bool right) { FDeck->ResetPitch(right); });
    auto* pitchRow = new QHBoxLayout(FpnlPitch);
    pitchRow->setContentsMargins(0, 0, 0, 0);
    pitchRow->setSpacing(2);
    pitchRow->addWidget(FlblPitch);
    pitchRow->addWidget(FbtnPitchDown);
    pitchRow->addWidget(FtbPitch, 1);
    pitchRow->addWidget(FbtnPitchUp);
    pitchRow->addWidget(FbtnBendDown);
    pitchRow->addWidget(FbtnBendUp);
    pitchRow->addWidget(FknbBend);
    pitchRow->addWidget(FbtnPitchReset);

    // The brake, the loop buttons and the loop's text.
    FbtnBrake = small(nullptr, "shpBrake", QStringLiteral("Brake"));
    // Only the left button cycles the brake; a right press does nothing.
    connect(FbtnBrake, &TTwoButton::Pressed, this, [this](bool right) {
        if (!right)
            FDeck->CycleBrake();
    });
    FpnlLoop = new QWidget(row);
    FpnlLoop->setObjectName(QStringLiteral("pnlLoop"));
    FbtnLoopStart = small(FpnlLoop, "btnLoopStart", QStringLiteral("8/16"));
    connect(FbtnLoopStart, &TTwoButton::Pressed, this,
            [this](bool right) { FDeck->LoopStartButton(right); });
    FbtnLoopHalf = small(FpnlLoop, "btnLoopHalf", QStringLiteral("<<"));
    connect(FbtnLoopHalf, &QToolButton::clicked, this, [this] { FDeck->LoopHalf(); });
    FbtnLoopDouble = small(FpnlLoop, "btnLoopDouble", QStringLiteral(">>"));
    connect(FbtnLoopDouble, &QToolButton::clicked, this, [this] { FDeck->LoopDouble(); });
    FbtnLoopExit = small(FpnlLoop, "btnLoopExit", QStringLiteral("E"));
    connect(FbtnLoopExit, &QToolButton::clicked, this, [this] { FDeck->ExitLoop(); });
    FlblLoop = makeLabel(FpnlLoop, "lblLoop");
    auto* loopRow = new QHBoxLayout(FpnlLoop);
    loopRow->setContentsMargins(0, 0, 0, 0);
    loopRow->setSpacing(2);
    for (QWidget* w :
         std::initializer_list<QWidget*>{FbtnLoopStart, FbtnLoopHalf, FbtnLoopDouble, FbtnLoopExit})
        loopRow->addWidget(w);
    loopRow->addWidget(FlblLoop, 1);

    // The equaliser: three knobs with their kills, "R" and "S"; "XC" shows or hides them.
    FpnlEq = new QWidget(row);
    FpnlEq->setObjectName(QStringLiteral("pnlEQ"));
    auto* eqRow = new QHBoxLayout(FpnlEq);
    eqRow->setContentsMargins(0, 0, 0, 0);
    eqRow->setSpacing(2);
    const char* knobs[] = {"knbBass", "knbMid", "knbHigh"};
    const char* kills[] = {"shpKillBass", "shpKillMid", "shpKillHigh"};
    const char* killTexts[] = {"Kill Bass", "Kill Mid", "Kill High"};
    for (int band = 0; band < PlayerDeck::kEqBands; ++band) {
        // Each knob and kill captures its own band index for the deck calls below.
        FknbEq[band] = dial(FpnlEq, knobs[band], DeckEq::kKnobLimit);
        FknbEq[band]->installEventFilter(this);
        connect(FknbEq[band], &QDial::valueChanged, this,
                [this, band](int v) { FDeck->SetEqGain(band, v); });
        // The deck decides whether the spring setting sends the knobs back to 0.
        connect(FknbEq[band], &QDial::sliderReleased, this, [this] { FDeck->EqKnobReleased(); });
        FbtnKill[band] = small(FpnlEq, kills[band], QLatin1String(killTexts[band]));
        connect(FbtnKill[band], &TTwoButton::Pressed, this, [this, band](bool right) {
            if (!right)
                FDeck->ToggleKill(band);
        });
        auto* column = new QVBoxLayout;
        column->setSpacing(1);
        column->addWidget(FknbEq[band], 0, Qt::AlignHCenter);
        column->addWidget(FbtnKill[band]);
        eqRow->addLayout(column);
    }
    FbtnEqReset = small(FpnlEq, "btnEqReset", QStringLiteral("R"));
    connect(FbtnEqReset, &QToolButton::clicked, this, [this] { FDeck->ResetEq(); });
    FbtnEqSpring = small(FpnlEq, "btnEqSpring", QStringLiteral("S"));
    FbtnEqSpring->setCheckable(true);
    connect(FbtnEqSpring, &QToolButton::clicked, this, [this] { FDeck->ToggleEqSpring(); });
    eqRow->addWidget(FbtnEqReset);
    eqRow->addWidget(FbtnEqSpring);
    // Placed on the row, not in the equaliser panel, so it stays visible when ToggleEqPanel hides
    // the panel and can show it again.
    FbtnEqPanel = small(nullptr, "btnEqPanel", QStringLiteral("XC"));
    FbtnEqPanel->setCheckable(true);
    connect(FbtnEqPanel, &QToolButton::clicked, this, [this] { FDeck->ToggleEqPanel(); });

    // Row 0 holds the pitch panel across three columns; row 1 the brake, loop panel and "XC"; row
    // 2 the equaliser, left-aligned. Column 1 takes the spare width.
    auto* grid = new QGridLayout(row);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(2);
    grid->addWidget(FpnlPitch, 0, 0, 1, 3);
    grid->addWidget(FbtnBrake, 1, 0);
    grid->addWidget(FpnlLoop, 1, 1);
    grid->addWidget(FbtnEqPanel, 1, 2);
    grid->addWidget(FpnlEq, 2, 0, 1, 3, Qt::AlignLeft);
    grid->setColumnStretch(1, 1);
    return row;
}

void TfrmPlayer::CreatePopupMenu() {
    FpmPlayer = new QMenu(this);
    FpmPlayer->setObjectName(QStringLiteral("pmPlayer"));
    // Adds an action with an object name and connects its triggered signal to the given handler.
    auto add = [this](const char* name, const QString& text, auto slot) {
        QAction* action = FpmPlayer->addAction(text);
        action->setObjectName(QLatin1String(name));
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    FmniUnload = add("mniUnload", QStringLiteral("Unload"), [this] { FDeck->Unload(); });
    FmniEditInfo =
        add("mniEditInfo", QStringLiteral("Edit MP3 info"), [this] { FDeck->EditInfo(); });
    FmniDeletePeakfile = add("mniDeletePeakfile", QStringLiteral("Delete Peakfile"),
                             [this] { FDeck->DeletePeakFile(); });
    FpmPlayer->addSeparator();
    FmniMatch = add("mniMatch", QStringLiteral("Match"), [this] { FDeck->Match(); });
    FmniAutoBPM = add("mniAutoBPM", QStringLiteral("Automatic BPM Count"),
                      [this] { FDeck->AutomaticBpmCount(); });
    FmniManualBPM = add("mniManualBPM", QStringLiteral("Manual BPM Count"), [this] {
        FDeck->StartTapCount();
        // The field needs the focus for the space bar, Enter and Escape to reach TapFieldEvent.
        FedtBPM->setFocus(Qt::OtherFocusReason);
    });
    FmniHalfBPM = add("mniHalfBPM", QStringLiteral("/ 2"), [this] { FDeck->HalveBpm(); });
    FmniDoubleBPM = add("mniDoubleBPM", QStringLiteral("* 2"), [this] { FDeck->DoubleBpm(); });
    // triggered is sent after a checkable action changes its checked state, so isChecked already
    // gives the new setting.
    FmniMasterTune = add("mniMasterTune", QStringLiteral("Master tune"),
                         [this] { FDeck->SetMasterTune(FmniMasterTune->isChecked()); });
    FmniMasterTune->setCheckable(true);
    FpmPlayer->addSeparator();
    FmniRemain = add("mniRemain", QStringLiteral("Remain"), [this] { FDeck->ToggleRemain(); });
    FmniRemain->setCheckable(true);
    FmniLoadRecordedInfo = add("mniLoadRecordedInfo", QStringLiteral("Load Recorded info"),
                               [this] { FDeck->LoadRecordedInfo(); });
    FmniLoadRecordedInfo->setVisible(false);
}

// Run just before each popup so the menu matches the deck at that moment: no unload while playing,
// and the tempo items only when the engine has a song with a length above 0.
void TfrmPlayer::UpdatePopupMenu() {
    FmniUnload->setEnabled(!FDeck->IsPlaying());
    FmniRemain->setChecked(FDeck->Remain());
    FmniMasterTune->setChecked(FDeck->MasterTune());
    const bool loaded = FDeck->GetEngine()->Length() > 0;
    for (QAction* a : {FmniMatch, FmniAutoBPM, FmniManualBPM, FmniHalfBPM, FmniDoubleBPM})
        a->setEnabled(loaded);
}

void TfrmPlayer::contextMenuEvent(QContextMenuEvent* event) {
    UpdatePopupMenu();
    FpmPlayer->popup(event->globalPos());
    event->accept();
}

// The colours are stored first and the deck gets the settings before ApplyLook, which reads both.
void TfrmPlayer::ApplySettings(const DeckSettings& settings, const TWaveColors& colors) {
    FWaveColors = colors;
    FDeck->ApplySettings(settings);
    ApplyLook();
    ShowControls();
    ShowWaveform();
}

void TfrmPlayer::ApplyLook() {
    const DeckSettings& s = FDeck->Settings();
    // Exactly one of the position bar and the waveform box is shown.
    FtbPosition->setVisible(!s.ShowWaveForm);
    FWaveBox->setVisible(s.ShowWaveForm);
    FWaveBox->SetAsWaveForm(s.PeaksAsWaveform);
    FWaveBox->SetColors(FWaveColors);
    FbtnMonitor->setVisible(s.ShowMonitor);
    FpnlPitch->setVisible(s.ShowPitch);
    FpnlLoop->setVisible(s.ShowLoop);
    FshpLock->setVisible(!s.ShowCDControls);
    FimgLock->setVisible(s.ShowCDControls);
    // With pictures the transport buttons show icons only, otherwise text only.
    const Qt::ToolButtonStyle style =
        s.ShowCDControls ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextOnly;
    for (QToolButton* b : {FbtnCue, FbtnPlay, FbtnMute, FbtnMonitor}) {
        b->setToolButtonStyle(style);
        b->setIconSize(QSize(kPictureSize, kPictureSize));
    }
    // The cue set pictures keep their label beside them when the deck is wide enough for one.
    for (QToolButton* b :
         {static_cast<QToolButton*>(FbtnCue1), static_cast<QToolButton*>(FbtnCue2)}) {
        b->setToolButtonStyle(s.ShowCDControls ? Qt::ToolButtonTextBesideIcon
                                               : Qt::ToolButtonTextOnly);
        b->setIconSize(QSize(kPictureSize - 6, kPictureSize - 6));
    }
    // Last, because with pictures it may switch the cue set buttons to icon only for a narrow
    // deck.
    ApplyWidth();
}

void TfrmPlayer::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    ApplyWidth();
}

// The labels depend on the deck's width, so this runs on every resize. With pictures, a width
// where CueLabel gives no text leaves the icon alone instead of an icon with an empty label beside
// it.
void TfrmPlayer::ApplyWidth() {
    FbtnCue1->setText(PlayerDeck::CueLabel(1, width()));
    FbtnCue2->setText(PlayerDeck::CueLabel(2, width()));
    if (FDeck->Settings().ShowCDControls) {
        const Qt::ToolButtonStyle style =
            FbtnCue1->text().isEmpty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon;
        FbtnCue1->setToolButtonStyle(style);
        FbtnCue2->setToolButtonStyle(style);
    }
}

void TfrmPlayer::ShowTexts() {
    FlblArtist->setText(FDeck->ArtistLine());
    FlblTitle->setText(FDeck->TitleText());
    FlblYear->setText(FDeck->YearText());
    FlblQuality->setText(FDeck->QualityText());
    FlblDuration->setText(FDeck->DurationText());
    // An unknown tempo reads "0": no unit after it.
    const QString bpm = FDeck->BpmText();
    FlblBPM->setText(bpm.isEmpty() || bpm == QLatin1String("0") ? bpm
                                                                : bpm + QStringLiteral(" BPM"));
    // Red, with the hourglass, while an automatic count runs.
    const bool counting = FDeck->BpmCounting();
    // Starts from the artist label's palette, so the BPM text goes back to the normal colour once
    // a count ends.
    QPalette bpmColours = FlblArtist->palette();
    if (counting)
        bpmColours.setColor(QPalette::WindowText, DeckLight::Red);
    FlblBPM->setPalette(bpmColours);
    // FBpmCursor records that this view holds one cursor for the count, so repeated ShowTexts
    // calls push one cursor per count and pop it once when the count ends.
    if (counting != FBpmCursor) {
        FBpmCursor = counting;
        if (counting)
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QGuiApplication::restoreOverrideCursor();
    }
    // Long texts are cut by the labels; the whole text is a hover away.
    FlblArtist->setToolTip(FDeck->ArtistLine());
    FlblTitle->setToolTip(FDeck->TitleText());
}

void TfrmPlayer::ShowDisplay() {
    FlblTime->setText(FDeck->TimeText());
    FLevelMeter->SetLevel(FDeck->LevelFraction());
    // In waveform mode only the cursor marker moves; the hidden position bar is not touched.
    if (FDeck->Settings().ShowWaveForm)
        FWaveBox->SetMarker(TWaveMarker::Cursor, FDeck->WaveCursor());
    else if (!FPositionDragging)
        FtbPosition->setValue(FDeck->DisplayPosition());
}

void TfrmPlayer::ShowControls() {
    const bool pictures = FDeck->Settings().ShowCDControls;
    // The deck's Play caption reads "Pause" while it plays, which picks the picture.
    const bool playing = FDeck->PlayCaption() == QLatin1String("Pause");
    FbtnPlay->setText(FDeck->PlayCaption());
    FbtnCue->setText(FDeck->CueCaption());
    if (pictures) {
        FbtnPlay->setIcon(
            DeckIcon(playing ? TDeckPicture::Pause : TDeckPicture::Play, kPictureSize));
        FbtnCue->setIcon(DeckIcon(TDeckPicture::Cue, kPictureSize));
        FbtnMute->setIcon(
            DeckIcon(FDeck->Muted() ? TDeckPicture::MuteOn : TDeckPicture::MuteOff, kPictureSize));
        FbtnMonitor->setIcon(DeckIcon(
            FDeck->MonitorOn() ? TDeckPicture::MonitorOn : TDeckPicture::MonitorOff, kPictureSize));
        FimgLock->setIcon(
            DeckIcon(FDeck->GetLocked() ? TDeckPicture::LockOn : TDeckPicture::LockOff, 18));
    } else {
        // Text mode clears the icons so no picture from an earlier picture mode stays on the
        // buttons.
        for (QToolButton* b : {FbtnPlay, FbtnCue, FbtnMute, FbtnMonitor, FimgLock})
            b->setIcon(QIcon());
    }
    FbtnMute->setChecked(FDeck->Muted());
    FbtnMonitor->setChecked(FDeck->MonitorOn());
    FshpLock->SetLocked(FDeck->GetLocked());

    const int selected = FDeck->GetCueSet();
    TCueSetButton* sets[] = {FbtnCue1, FbtnCue2};
    for (int set = 1; set <= 2; ++set) {
        TCueSetButton* b = sets[set - 1];
        b->SetLit(set == selected);
        b->SetUnderline(FDeck->CueUnderline(set));
        b->SetMark(CueLightColour(FDeck->CueLight(set)));
        if (pictures) {
            // Selected set: the lit picture; otherwise the cue picture when its underline is on;
            // otherwise the off picture.
            const TDeckPicture picture = set == selected            ? TDeckPicture::CueSetOn
                                         : FDeck->CueUnderline(set) ? TDeckPicture::CueSetCue
                                                                    : TDeckPicture::CueSetOff;
            b->setIcon(DeckIcon(picture, kPictureSize - 6, set));
        } else {
            b->setIcon(QIcon());
        }
    }

    // Set only when it differs and with signals blocked, so the knob does not call SetVolumeKnob
    // back with the deck's own value.
    if (FknbVolume->value() != FDeck->VolumeKnob()) {
        const QSignalBlocker quiet(FknbVolume);
        FknbVolume->setValue(FDeck->VolumeKnob());
    }
    // A negative maximum from the deck is clamped to an empty range.
    FtbPosition->setMaximum(std::max(FDeck->PositionMaximum(), 0));
    // Vertical zoom in percent, rounded: a knob at 1500 gives a gain of 1.5 and a zoom of 150.
    FWaveBox->SetVerZoom(int(FDeck->WaveGain() * 100 + 0.5));
    ShowDeckControls();
}

void TfrmPlayer::ShowDeckControls() {
    FlblPitch->setText(FDeck->PitchText());
    // Sets a control only when its value differs, and without signals, so the value shown is never
    // sent back to the deck.
    auto setQuietly = [](QAbstractSlider* control, int value) {
        if (control->value() != value) {
            const QSignalBlocker quiet(control);
            control->setValue(value);
        }
    };
    setQuietly(FtbPitch, FDeck->PitchSlider());
    FbtnBrake->SetFace(BrakeColour(FDeck->BrakeColour()));
    const bool loops = FDeck->LoopButtonsEnabled();
    // All four loop buttons rest while master tune is on.
    for (QToolButton* b : std::initializer_list<QToolButton*>{FbtnLoopStart, FbtnLoopHalf,
                                                              FbtnLoopDouble, FbtnLoopExit})
        b->setEnabled(loops);
    FlblLoop->setText(FDeck->GetLoopName());
    for (int band = 0; band < PlayerDeck::kEqBands; ++band) {
        setQuietly(FknbEq[band], FDeck->EqGain(band));
        FbtnKill[band]->SetFace(KillColour(FDeck->EqKilled(band)));
    }
    FbtnEqSpring->setChecked(FDeck->EqSpring());
    FpnlEq->setVisible(FDeck->EqPanelVisible());
    FbtnEqPanel->setChecked(FDeck->EqPanelVisible());
    const TapCounter& taps = FDeck->Taps();
    // The tap field is shown only while a count runs, showing the counter's countdown or tempo
    // text.
    FedtBPM->setVisible(taps.Active());
    if (taps.Active())
        FedtBPM->setText(taps.Text());
}

void TfrmPlayer::ShowWaveform() {
    FWaveBox->SetPeaks(FDeck->Peaks(), FDeck->WaveRate());
    const bool loaded = FDeck->GetEngine()->Length() > 0;
    // Without a loaded song every marker becomes -1, the deck's value for a point that is not set.
    auto at = [loaded](int ms) { return loaded ? ms : -1; };
    FWaveBox->SetMarker(TWaveMarker::Cue, at(FDeck->GetCue()));
    FWaveBox->SetMarker(TWaveMarker::Fade, at(FDeck->GetFade()));
    FWaveBox->SetMarker(TWaveMarker::BreakStart, at(FDeck->GetBreakStart()));
    FWaveBox->SetMarker(TWaveMarker::BreakFade, at(FDeck->GetBreakFade()));
    FWaveBox->SetMarker(TWaveMarker::BreakEnd, at(FDeck->GetBreakEnd()));
    FWaveBox->SetMarker(TWaveMarker::IntroStart, at(FDeck->GetIntroStart()));
    FWaveBox->SetMarker(TWaveMarker::IntroEnd, at(FDeck->GetIntroEnd()));
    FWaveBox->SetMarker(TWaveMarker::LoopStart, at(FDeck->GetLoopStart()));
    FWaveBox->SetMarker(TWaveMarker::LoopEnd, at(FDeck->GetLoopEnd()));
    FWaveBox->SetMarker(TWaveMarker::Cursor, at(FDeck->WaveCursor()));
}

// The order counts: the Cue button takes all its events first, so its double-clicks are handled as
// presses; then knob double-clicks, then the tap field, then the song panel.
bool TfrmPlayer::eventFilter(QObject* watched, QEvent* event) {
    if (watched == FbtnCue)
        return CueButtonEvent(event);
    if (watched == FknbVolume && event->type() == QEvent::MouseButtonDblClick) {
        // Setting the value sends valueChanged, so the deck gets the normal volume; returning true
        // keeps the dial from acting on the double-click itself.
        FknbVolume->setValue(PlayerDeck::kVolumeKnobNormal);
        return true;
    }
    if (event->type() == QEvent::MouseButtonDblClick) {
        // A double-click puts a knob back to 0.
        for (QDial* knob : {FknbEq[0], FknbEq[1], FknbEq[2], FknbBend}) {
            if (watched == knob) {
                knob->setValue(0);
                return true;
            }
        }
    }
    if (watched == FedtBPM)
        return TapFieldEvent(event);
    if (watched == FpnlSong)
        return SongTextsEvent(event);
    return QFrame::eventFilter(watched, event);
}

bool TfrmPlayer::CueButtonEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::ContextMenu:
        return true; // the right button primes the deck; no menu over the Cue button
    case QEvent::MouseButtonPress:
    // A quick second press arrives as a double-click and is treated as one more press.
    case QEvent::MouseButtonDblClick: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // The right press is swallowed, so the button does not show itself pressed and no context
        // menu follows.
        if (mouse->button() == Qt::RightButton) {
            FDeck->CueButtonDown(true);
            return true;
        }
        if (mouse->button() == Qt::LeftButton) {
            // FCueHeld remembers that a left press went to the deck, so a release whose press was
            // not seen here is passed over.
            FCueHeld = true;
            FDeck->CueButtonDown(false);
        }
        return false; // the button shows itself pressed
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton || !FCueHeld)
            return false;
        FCueHeld = false;
        // The Play button's place in the Cue button's own coordinates.
        const QRect play(FbtnCue->mapFrom(this, FbtnPlay->geometry().topLeft()), FbtnPlay->size());
        FDeck->CueButtonUp(PlayerDeck::IsOverPlayButton(mouse->position().toPoint(), play));
        return false;
    }
    default:
        return false;
    }
}

bool TfrmPlayer::TapFieldEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
        case Qt::Key_Space:
            // Auto-repeat is skipped so a held space bar counts one beat, not a stream of them.
            if (!key->isAutoRepeat())
                FDeck->TapBeat();
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            FDeck->TapEnter();
            return true;
        case Qt::Key_Escape:
            FDeck->TapCancel();
            return true;
        // Other keys go on to the read-only field.
        default:
            return false;
        }
    }
    case QEvent::FocusOut:
        // Leaving the field ends the count, as Escape does.
        if (FDeck->Taps().Active())
            FDeck->TapCancel();
        return false;
    default:
        return false;
    }
}

bool TfrmPlayer::SongTextsEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonDblClick: {
        // A double-click ends any drag the first press had armed.
        FDragArmed = false;
        // On the BPM text: the automatic count; elsewhere the song's information.
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Both the BPM label's geometry and the event position are in the song panel's
        // coordinates.
        if (FlblBPM->geometry().contains(mouse->position().toPoint()))
            FDeck->AutomaticBpmCount();
        else
            FDeck->EditInfo();
        return true;
    }
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Only a left press arms a drag; the start point is global so it compares with later
        // global positions.
        FDragArmed = mouse->button() == Qt::LeftButton;
        FDragStart = mouse->globalPosition().toPoint();
        return false;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // The drag starts only once the mouse, button held, has moved at least the platform's drag
        // distance in Manhattan length: 3 right and 2 down counts as 5.
        if (!FDragArmed || !(mouse->buttons() & Qt::LeftButton) ||
            (mouse->globalPosition().toPoint() - FDragStart).manhattanLength() <
                QApplication::startDragDistance())
            return false;
        // Disarmed before DragData, so a deck with no library song makes one attempt per press,
        // not one per mouse move.
        FDragArmed = false;
        // Only a deck with a song of the library can be dropped somewhere.
        QMimeData* data = DragData();
        if (!data)
            return false;
        auto* drag = new QDrag(this);
        drag->setMimeData(data);
        drag->setPixmap(FpnlSong->grab().scaledToWidth(std::min(FpnlSong->width(), 240)));
        // exec returns only when the drag ends; the event is swallowed so the panel gets no move
        // of its own.
        drag->exec(Qt::CopyAction);
        return true;
    }
    case QEvent::MouseButtonRelease:
        FDragArmed = false;
        return false;
    default:
        return false;
    }
}

// Null, and nothing allocated, unless the deck's song has an MP3 GUID; the data carries the deck's
// index and the song's GUID, and QDrag takes ownership of it.
QMimeData* TfrmPlayer::DragData() const {
    const QString guid = FDeck->CurrentSong().MP3GUID;
    if (!IsMP3GUID(guid))
        return nullptr;
    auto* data = new QMimeData;
    data->setData(QLatin1String(DeckMimeType), QByteArray::number(FDeck->GetIndex()));
    data->setData(QLatin1String(DraggedSongMimeType), guid.toUtf8());
    return data;
}

// Only data in the song list format counts; its first line, trimmed, is the song: "abc \nxyz"
// gives "abc". Anything else gives an empty text and is refused.
QString TfrmPlayer::DraggedSong(const QMimeData* data) {
    if (!data || !data->hasFormat(QLatin1String(SongListMimeType)))
        return {};
    const QString text = QString::fromUtf8(data->data(QLatin1String(SongListMimeType)));
    return text.section(QLatin1Char('\n'), 0, 0).trimmed();
}

void TfrmPlayer::dragEnterEvent(QDragEnterEvent* event) {
    // Entering is judged exactly like moving, so the first position already accepts or refuses.
    dragMoveEvent(event);
}

void TfrmPlayer::dragMoveEvent(QDragMoveEvent* event) {
    const QString guid = DraggedSong(event->mimeData());
    if (!guid.isEmpty() && FDeck->DragOver(guid))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TfrmPlayer::dropEvent(QDropEvent* event) {
    const QString guid = DraggedSong(event->mimeData());
    // The deck is asked again at the drop, so a song it no longer wants is refused even if the
    // last move accepted it.
    if (guid.isEmpty() || !FDeck->DragOver(guid)) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    FDeck->DragDrop(guid);
}

// Hiding "XC" does not hide the equaliser panel; it stays as EqPanelVisible last left it.
void TfrmPlayer::SetExpertMode(bool expert) {
    FmniMasterTune->setVisible(expert);
    FbtnEqPanel->setVisible(expert);
}
