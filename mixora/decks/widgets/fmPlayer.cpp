#include "fmPlayer.h"

#include "uBassFrame.h"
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
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
constexpr int kPictureSize = 28;

QLabel* makeLabel(QWidget* parent, const char* name) {
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText);
    label->setMinimumWidth(1);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return label;
}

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

TfrmPlayer::TfrmPlayer(int index, AudioClock& clock, int64_t maxImageSize, QWidget* parent)
    : QFrame(parent), FDeck(std::make_unique<PlayerDeck>(index, clock, maxImageSize)) {
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Raised);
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
    ApplyLook();
    ShowTexts();
    ShowDisplay();
    ShowControls();
    ShowWaveform();
}

TfrmPlayer::~TfrmPlayer() {
    // The deck unloads its song as it goes: nothing it says then reaches the controls.
    FDeck->disconnect(this);
    for (; FWaitCursors > 0; --FWaitCursors)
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
    songGrid->addWidget(FshpLock, 0, 3, Qt::AlignRight | Qt::AlignTop);
    songGrid->addWidget(FimgLock, 0, 3, Qt::AlignRight | Qt::AlignTop);
    songGrid->addWidget(FlblTitle, 1, 0, 1, 4);
    songGrid->addWidget(FlblYear, 2, 0);
    songGrid->addWidget(FlblQuality, 2, 1);
    songGrid->addWidget(FlblBPM, 2, 2, 1, 2);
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
    timeRow->addWidget(FlblTime, 1);
    timeRow->addWidget(FLevelMeter);

    // The position bar, or the waveform in its place.
    FtbPosition = new QSlider(Qt::Horizontal, this);
    FtbPosition->setObjectName(QStringLiteral("tbPosition"));
    FtbPosition->setFocusPolicy(Qt::NoFocus);
    FtbPosition->setRange(0, 0);
    connect(FtbPosition, &QSlider::sliderPressed, this, [this] {
        FPositionDragging = true;
        FDeck->BeginPositionDrag();
    });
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
    FbtnCue1 = makeButton<TCueSetButton>(this, "btnCue1", QString());
    connect(FbtnCue1, &QToolButton::clicked, this, [this] { FDeck->SetCueSet(1); });
    FbtnCue2 = makeButton<TCueSetButton>(this, "btnCue2", QString());
    connect(FbtnCue2, &QToolButton::clicked, this, [this] { FDeck->SetCueSet(2); });
    FbtnMute = makeButton<QToolButton>(this, "btnMute", QStringLiteral("Mute"));
    FbtnMute->setCheckable(true);
    connect(FbtnMute, &QToolButton::clicked, this, [this] { FDeck->ToggleMute(); });
    FbtnMonitor = makeButton<QToolButton>(this, "btnMon", QStringLiteral("Mon"));
    FbtnMonitor->setCheckable(true);
    connect(FbtnMonitor, &QToolButton::clicked, this, [this] { FDeck->ToggleMonitor(); });
    connect(FshpLock, &TLockShape::Clicked, this, [this] { FDeck->ToggleLock(); });
    connect(FimgLock, &QToolButton::clicked, this, [this] { FDeck->ToggleLock(); });
    FknbVolume = new QDial(this);
    FknbVolume->setObjectName(QStringLiteral("knbVolume"));
    FknbVolume->setRange(0, PlayerDeck::kVolumeKnobMax);
    FknbVolume->setValue(PlayerDeck::kVolumeKnobNormal);
    FknbVolume->setNotchesVisible(true);
    FknbVolume->setNotchTarget(10);
    FknbVolume->setFixedSize(kPictureSize + 8, kPictureSize + 8);
    FknbVolume->setFocusPolicy(Qt::NoFocus);
    FknbVolume->installEventFilter(this);
    connect(FknbVolume, &QDial::valueChanged, this,
            [this](int value) { FDeck->SetVolumeKnob(value); });

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(3);
    for (QWidget* w : std::initializer_list<QWidget*>{FbtnCue, FbtnPlay, FbtnCue1, FbtnCue2,
                                                      FbtnMute, FbtnMonitor})
        buttons->addWidget(w);
    buttons->addWidget(FknbVolume);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 4, 6, 4);
    layout->setSpacing(3);
    layout->addWidget(FpnlSong);
    layout->addWidget(pnlTime);
    layout->addWidget(FtbPosition);
    layout->addWidget(FWaveBox);
    layout->addLayout(buttons);
}

void TfrmPlayer::CreatePopupMenu() {
    FpmPlayer = new QMenu(this);
    FpmPlayer->setObjectName(QStringLiteral("pmPlayer"));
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
    // The tempo controls come with the deck's pitch controls; until then their items are shown
    // and unavailable.
    FmniMatch = add("mniMatch", QStringLiteral("Match"), [this] { FDeck->Match(); });
    FmniAutoBPM = add("mniAutoBPM", QStringLiteral("Automatic BPM Count"), [] {});
    FmniManualBPM = add("mniManualBPM", QStringLiteral("Manual BPM Count"), [] {});
    FmniMasterTune = add("mniMasterTune", QStringLiteral("Master tune"), [] {});
    for (QAction* a : {FmniMatch, FmniAutoBPM, FmniManualBPM, FmniMasterTune})
        a->setEnabled(false);
    FpmPlayer->addSeparator();
    FmniRemain = add("mniRemain", QStringLiteral("Remain"), [this] { FDeck->ToggleRemain(); });
    FmniRemain->setCheckable(true);
    FmniLoadRecordedInfo = add("mniLoadRecordedInfo", QStringLiteral("Load Recorded info"),
                               [this] { FDeck->LoadRecordedInfo(); });
    FmniLoadRecordedInfo->setVisible(false);
}

void TfrmPlayer::UpdatePopupMenu() {
    FmniUnload->setEnabled(!FDeck->IsPlaying());
    FmniRemain->setChecked(FDeck->Remain());
}

void TfrmPlayer::contextMenuEvent(QContextMenuEvent* event) {
    UpdatePopupMenu();
    FpmPlayer->popup(event->globalPos());
    event->accept();
}

void TfrmPlayer::ApplySettings(const DeckSettings& settings, const TWaveColors& colors) {
    FWaveColors = colors;
    FDeck->ApplySettings(settings);
    ApplyLook();
    ShowControls();
    ShowWaveform();
}

void TfrmPlayer::ApplyLook() {
    const DeckSettings& s = FDeck->Settings();
    FtbPosition->setVisible(!s.ShowWaveForm);
    FWaveBox->setVisible(s.ShowWaveForm);
    FWaveBox->SetAsWaveForm(s.PeaksAsWaveform);
    FWaveBox->SetColors(FWaveColors);
    FbtnMonitor->setVisible(s.ShowMonitor);
    FshpLock->setVisible(!s.ShowCDControls);
    FimgLock->setVisible(s.ShowCDControls);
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
    ApplyWidth();
}

void TfrmPlayer::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    ApplyWidth();
}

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
    // Long texts are cut by the labels; the whole text is a hover away.
    FlblArtist->setToolTip(FDeck->ArtistLine());
    FlblTitle->setToolTip(FDeck->TitleText());
}

void TfrmPlayer::ShowDisplay() {
    FlblTime->setText(FDeck->TimeText());
    FLevelMeter->SetLevel(FDeck->LevelFraction());
    if (FDeck->Settings().ShowWaveForm)
        FWaveBox->SetMarker(TWaveMarker::Cursor, FDeck->WaveCursor());
    else if (!FPositionDragging)
        FtbPosition->setValue(FDeck->DisplayPosition());
}

void TfrmPlayer::ShowControls() {
    const bool pictures = FDeck->Settings().ShowCDControls;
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
            const TDeckPicture picture = set == selected            ? TDeckPicture::CueSetOn
                                         : FDeck->CueUnderline(set) ? TDeckPicture::CueSetCue
                                                                    : TDeckPicture::CueSetOff;
            b->setIcon(DeckIcon(picture, kPictureSize - 6, set));
        } else {
            b->setIcon(QIcon());
        }
    }

    if (FknbVolume->value() != FDeck->VolumeKnob()) {
        const QSignalBlocker quiet(FknbVolume);
        FknbVolume->setValue(FDeck->VolumeKnob());
    }
    FtbPosition->setMaximum(std::max(FDeck->PositionMaximum(), 0));
    FWaveBox->SetVerZoom(int(FDeck->WaveGain() * 100 + 0.5));
}

void TfrmPlayer::ShowWaveform() {
    FWaveBox->SetPeaks(FDeck->Peaks(), FDeck->WaveRate());
    const bool loaded = FDeck->GetEngine()->Length() > 0;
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

bool TfrmPlayer::eventFilter(QObject* watched, QEvent* event) {
    if (watched == FbtnCue)
        return CueButtonEvent(event);
    if (watched == FknbVolume && event->type() == QEvent::MouseButtonDblClick) {
        FknbVolume->setValue(PlayerDeck::kVolumeKnobNormal);
        return true;
    }
    if (watched == FpnlSong)
        return SongTextsEvent(event);
    return QFrame::eventFilter(watched, event);
}

bool TfrmPlayer::CueButtonEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::ContextMenu:
        return true; // the right button primes the deck; no menu over the Cue button
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::RightButton) {
            FDeck->CueButtonDown(true);
            return true;
        }
        if (mouse->button() == Qt::LeftButton) {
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

bool TfrmPlayer::SongTextsEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonDblClick:
        FDragArmed = false;
        FDeck->EditInfo();
        return true;
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        FDragArmed = mouse->button() == Qt::LeftButton;
        FDragStart = mouse->globalPosition().toPoint();
        return false;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (!FDragArmed || !(mouse->buttons() & Qt::LeftButton) ||
            (mouse->globalPosition().toPoint() - FDragStart).manhattanLength() <
                QApplication::startDragDistance())
            return false;
        FDragArmed = false;
        // Only a deck with a song of the library can be dropped somewhere.
        QMimeData* data = DragData();
        if (!data)
            return false;
        auto* drag = new QDrag(this);
        drag->setMimeData(data);
        drag->setPixmap(FpnlSong->grab().scaledToWidth(std::min(FpnlSong->width(), 240)));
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

QMimeData* TfrmPlayer::DragData() const {
    const QString guid = FDeck->CurrentSong().MP3GUID;
    if (!IsMP3GUID(guid))
        return nullptr;
    auto* data = new QMimeData;
    data->setData(QLatin1String(DeckMimeType), QByteArray::number(FDeck->GetIndex()));
    data->setData(QLatin1String(DraggedSongMimeType), guid.toUtf8());
    return data;
}

QString TfrmPlayer::DraggedSong(const QMimeData* data) {
    if (!data || !data->hasFormat(QLatin1String(SongListMimeType)))
        return {};
    const QString text = QString::fromUtf8(data->data(QLatin1String(SongListMimeType)));
    return text.section(QLatin1Char('\n'), 0, 0).trimmed();
}

void TfrmPlayer::dragEnterEvent(QDragEnterEvent* event) {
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
    if (guid.isEmpty() || !FDeck->DragOver(guid)) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    FDeck->DragDrop(guid);
}
