// The main window's part of the mixer: the mixer over the two decks with its host, the
// crossfader tbFader with "Centre", the "Fade to next player" button, the "Auto DJ" switch,
// the settings it follows and the start of automatic mixing at the first activation.
#include "fmMain.h"
#include "fmPlayer.h"
#include "uBassFrame.h"
#include "uBatchCommands.h"
#include "uDeckMixer.h"
#include "uDeckSetup.h"
#include "uIPRemoteControl.h"
#include "uImport.h"
#include "uMainSettings.h"
#include "uPlayerDeck.h"
#include "uRemoteWiring.h"
#include "uSelection.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

namespace {
AudioClock*& lentClockSlot() {
    static AudioClock* clock = nullptr;
    return clock;
}
constexpr int kAutoMixerStartMs = 1000;
} // namespace

void TfrmMain::SetAudioClock(AudioClock* clock) {
    lentClockSlot() = clock;
}

AudioClock* TfrmMain::LentAudioClock() {
    return lentClockSlot();
}

void TfrmMain::CreateMixer() {
    TMixerHost host;
    host.SongPlayed = [this](bool selectNext) {
        if (FSelection)
            FSelection->RecordSongPlayed(selectNext);
    };
    host.SelectNewSong = [this] {
        if (FSelection)
            FSelection->SelectNewSong();
    };
    host.PrepareNext = [this](IPlayer*) {
        if (FSelection)
            FSelection->PrepareNext();
    };
    // Long loops wait while a transition runs.
    host.PauseBackgroundWork = [this](bool paused) {
        if (FImport)
            FImport->Paused = paused;
        if (FBatch)
            FBatch->Walk().Paused = paused;
    };
    host.FaderMoved = [this](int position) {
        if (!FtbFader)
            return;
        const QSignalBlocker quiet(FtbFader);
        FtbFader->setValue(position);
    };
    ConnectMixerToRemote(
        host, [this] { return FIPRemote.get(); }, FfrmLeft->Deck(), FfrmRight->Deck());
    FMixer = std::make_unique<TDeckMixer>(FfrmLeft->Deck(), FfrmRight->Deck(), *FClock, host);
    FMixer->Attach(FfrmLeft->Deck());
    FMixer->Attach(FfrmRight->Deck());
    // The wait list and the grid's picks go to the deck the mixer calls free.
    FFreeDeck = [this]() -> IWaitListDeck* {
        return dynamic_cast<PlayerDeck*>(FMixer->FreeDeck());
    };

    // The crossfader between the decks, with "Fade to next player" and "Auto DJ" beside it.
    FpnlMixer = new QWidget(centralWidget());
    FpnlMixer->setObjectName(QStringLiteral("pnlMixer"));
    auto* row = new QHBoxLayout(FpnlMixer);
    row->setContentsMargins(2, 0, 2, 0);
    FcbAutoDJ = new QCheckBox(QStringLiteral("Auto DJ"), FpnlMixer);
    FcbAutoDJ->setObjectName(QStringLiteral("cbAutoDJ"));
    connect(FcbAutoDJ, &QCheckBox::toggled, this, [this](bool on) { FMixer->SetAutoDJ(on); });
    FtbFader = new QSlider(Qt::Horizontal, FpnlMixer);
    FtbFader->setObjectName(QStringLiteral("tbFader"));
    FtbFader->setRange(TDeckMixer::kFaderMin, TDeckMixer::kFaderMax);
    FtbFader->setValue(TDeckMixer::kFaderCentre);
    FtbFader->setPageStep(100);
    connect(FtbFader, &QSlider::valueChanged, this,
            [this](int position) { FMixer->SetFaderPosition(position); });
    FtbFader->setContextMenuPolicy(Qt::CustomContextMenu);
    auto* menu = new QMenu(FtbFader);
    menu->setObjectName(QStringLiteral("pmFader"));
    QAction* centre = menu->addAction(QStringLiteral("Centre"));
    centre->setObjectName(QStringLiteral("mniCentre"));
    connect(centre, &QAction::triggered, this, [this] { FMixer->Centre(); });
    connect(FtbFader, &QWidget::customContextMenuRequested, this,
            [this, menu](const QPoint& at) { menu->popup(FtbFader->mapToGlobal(at)); });
    FbtnFadeNext = new QPushButton(QStringLiteral("Fade to next player"), FpnlMixer);
    FbtnFadeNext->setObjectName(QStringLiteral("btnFadeNext"));
    FbtnFadeNext->setFocusPolicy(Qt::NoFocus);
    connect(FbtnFadeNext, &QPushButton::clicked, this, [this] { FMixer->FadeToNextPlayer(); });
    row->addWidget(FcbAutoDJ);
    row->addWidget(FtbFader, 1);
    row->addWidget(FbtnFadeNext);
    auto* main = qobject_cast<QVBoxLayout*>(centralWidget()->layout());
    main->insertWidget(main->indexOf(FpnlDecks) + 1, FpnlMixer);
    ApplyMixerSettings();
}

void TfrmMain::ApplyMixerSettings() {
    if (!FMixer)
        return;
    const TMixoraSettings& s = Settings();
    // The settings file drops the control points of an older curve on reading.
    FMixer->ApplySettings(MixerSettingsFrom(s));
    FpnlMixer->setVisible(s.Bool(QStringLiteral("ShowFader")));
    FcbAutoDJ->setVisible(FExpertCached);
}

void TfrmMain::StartMixerAtActivation() {
    if (FMixer && FMixer->Settings().AutoPilot &&
        !IsMP3GUID(FfrmLeft->Deck().CurrentSong().MP3GUID))
        FMixer->StartAutoMixerLater(kAutoMixerStartMs);
}
