// The player deck's view: the song texts, the time display, the position bar or the
// waveform, the level meter, the cue lights and the transport, cue set, mute, monitor and lock
// controls, the pitch, brake, loop and equaliser controls, the tap counter's field, the
// context menu and the deck's drag and drop. The behaviour lives in PlayerDeck,
// which the view owns; the view only shows the deck's state and forwards what the user does.
#pragma once

#include "uPlayerDeck.h"
#include "uWaveBox.h"

#include <QFrame>
#include <QPoint>
#include <memory>

class AudioClock;
class QAction;
class QDial;
class QLabel;
class QLineEdit;
class QMenu;
class QSlider;
class QToolButton;
class TCueSetButton;
class TLevelMeter;
class TLockShape;
class TTwoButton;

// A deck dragged onto another control (the wait list) carries its Index in this format.
inline constexpr const char* DeckMimeType = "application/x-mixora-deck";

class TfrmPlayer : public QFrame {
    Q_OBJECT
public:
    // The deck with Index index; its timers run on clock. maxImageSize: "MaxMemBufferSize".
    TfrmPlayer(int index, AudioClock& clock, int64_t maxImageSize = 25000000,
               QWidget* parent = nullptr);
    ~TfrmPlayer() override;

    PlayerDeck& Deck() { return *FDeck; }
    const PlayerDeck& Deck() const { return *FDeck; }

    // The settings both decks follow, and the waveform's colours from the colour set in use.
    void ApplySettings(const DeckSettings& settings, const TWaveColors& colors);
    // Expert mode shows the "Master tune" item and the equaliser's "XC" switch.
    void SetExpertMode(bool expert);

    // The controls, for the main window's language file and for tests.
    QLabel* lblArtist() const { return FlblArtist; }
    QLabel* lblTitle() const { return FlblTitle; }
    QLabel* lblYear() const { return FlblYear; }
    QLabel* lblQuality() const { return FlblQuality; }
    QLabel* lblDuration() const { return FlblDuration; }
    QLabel* lblBPM() const { return FlblBPM; }
    QLabel* lblTime() const { return FlblTime; }
    QSlider* tbPosition() const { return FtbPosition; }
    TWaveBox* WaveBox() const { return FWaveBox; }
    TLevelMeter* LevelMeter() const { return FLevelMeter; }
    QToolButton* btnCue() const { return FbtnCue; }
    QToolButton* btnPlay() const { return FbtnPlay; }
    TCueSetButton* btnCue1() const { return FbtnCue1; }
    TCueSetButton* btnCue2() const { return FbtnCue2; }
    QToolButton* btnMute() const { return FbtnMute; }
    QToolButton* btnMonitor() const { return FbtnMonitor; }
    TLockShape* shpLock() const { return FshpLock; }
    QToolButton* imgLock() const { return FimgLock; }
    QDial* knbVolume() const { return FknbVolume; }
    QMenu* PopupMenu() const { return FpmPlayer; }
    QAction* mniUnload() const { return FmniUnload; }
    QAction* mniEditInfo() const { return FmniEditInfo; }
    QAction* mniDeletePeakfile() const { return FmniDeletePeakfile; }
    QAction* mniRemain() const { return FmniRemain; }
    QAction* mniLoadRecordedInfo() const { return FmniLoadRecordedInfo; }
    QAction* mniMatch() const { return FmniMatch; }
    QAction* mniAutoBPM() const { return FmniAutoBPM; }
    QAction* mniManualBPM() const { return FmniManualBPM; }
    QAction* mniMasterTune() const { return FmniMasterTune; }
    QAction* mniHalfBPM() const { return FmniHalfBPM; }
    QAction* mniDoubleBPM() const { return FmniDoubleBPM; }
    QLabel* lblPitch() const { return FlblPitch; }
    QSlider* tbPitch() const { return FtbPitch; }
    TTwoButton* btnPitchUp() const { return FbtnPitchUp; }
    TTwoButton* btnPitchDown() const { return FbtnPitchDown; }
    TTwoButton* btnBendUp() const { return FbtnBendUp; }
    TTwoButton* btnBendDown() const { return FbtnBendDown; }
    TTwoButton* btnPitchReset() const { return FbtnPitchReset; }
    QDial* knbBend() const { return FknbBend; }
    TTwoButton* btnBrake() const { return FbtnBrake; }
    TTwoButton* btnLoopStart() const { return FbtnLoopStart; }
    QToolButton* btnLoopHalf() const { return FbtnLoopHalf; }
    QToolButton* btnLoopDouble() const { return FbtnLoopDouble; }
    QToolButton* btnLoopExit() const { return FbtnLoopExit; }
    QLabel* lblLoop() const { return FlblLoop; }
    QDial* knbEq(int band) const { return FknbEq[band]; }
    TTwoButton* btnKill(int band) const { return FbtnKill[band]; }
    QToolButton* btnEqReset() const { return FbtnEqReset; }
    QToolButton* btnEqSpring() const { return FbtnEqSpring; }
    QToolButton* btnEqPanel() const { return FbtnEqPanel; }
    QWidget* pnlEQ() const { return FpnlEq; }
    QLineEdit* edtBPM() const { return FedtBPM; }

    // The BPM counts of both decks go through one counter, which remembers the span chosen
    // for the run of the program; made with the first deck's view.
    static TBPMCounter& SharedBpmCounter();

    // The context menu as it opens: Unload only while the deck does not play.
    void UpdatePopupMenu();
    // What a drag from the song texts carries: the deck (for the wait list) and its song (for
    // the playlist tree). Null without a song of the library; the caller owns the data.
    class QMimeData* DragData() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void CreateControls();
    void CreatePopupMenu();
    void ShowTexts();
    void ShowDisplay();
    void ShowControls();
    void ShowWaveform();
    void ApplyLook();
    void ApplyWidth();
    // The first song a drag from a song grid carries; empty when it carries none.
    static QString DraggedSong(const class QMimeData* data);
    bool SongTextsEvent(QEvent* event);
    bool CueButtonEvent(QEvent* event);
    bool TapFieldEvent(QEvent* event);
    QWidget* CreateDeckControls();
    void ShowDeckControls();

    std::unique_ptr<PlayerDeck> FDeck;
    TWaveColors FWaveColors;

    QLabel* FlblArtist = nullptr;
    QLabel* FlblTitle = nullptr;
    QLabel* FlblYear = nullptr;
    QLabel* FlblQuality = nullptr;
    QLabel* FlblDuration = nullptr;
    QLabel* FlblBPM = nullptr;
    QLabel* FlblTime = nullptr;
    QWidget* FpnlSong = nullptr;
    QSlider* FtbPosition = nullptr;
    TWaveBox* FWaveBox = nullptr;
    TLevelMeter* FLevelMeter = nullptr;
    QToolButton* FbtnCue = nullptr;
    QToolButton* FbtnPlay = nullptr;
    TCueSetButton* FbtnCue1 = nullptr;
    TCueSetButton* FbtnCue2 = nullptr;
    QToolButton* FbtnMute = nullptr;
    QToolButton* FbtnMonitor = nullptr;
    TLockShape* FshpLock = nullptr;
    QToolButton* FimgLock = nullptr;
    QDial* FknbVolume = nullptr;
    QMenu* FpmPlayer = nullptr;
    QAction* FmniUnload = nullptr;
    QAction* FmniEditInfo = nullptr;
    QAction* FmniDeletePeakfile = nullptr;
    QAction* FmniMatch = nullptr;
    QAction* FmniAutoBPM = nullptr;
    QAction* FmniManualBPM = nullptr;
    QAction* FmniMasterTune = nullptr;
    QAction* FmniHalfBPM = nullptr;
    QAction* FmniDoubleBPM = nullptr;
    QAction* FmniRemain = nullptr;
    QAction* FmniLoadRecordedInfo = nullptr;

    // Pitch, brake, loops, equaliser and the tap counter's field.
    QWidget* FpnlPitch = nullptr;
    QLabel* FlblPitch = nullptr;
    QSlider* FtbPitch = nullptr;
    TTwoButton* FbtnPitchUp = nullptr;
    TTwoButton* FbtnPitchDown = nullptr;
    TTwoButton* FbtnBendUp = nullptr;
    TTwoButton* FbtnBendDown = nullptr;
    TTwoButton* FbtnPitchReset = nullptr;
    QDial* FknbBend = nullptr;
    TTwoButton* FbtnBrake = nullptr;
    QWidget* FpnlLoop = nullptr;
    TTwoButton* FbtnLoopStart = nullptr;
    QToolButton* FbtnLoopHalf = nullptr;
    QToolButton* FbtnLoopDouble = nullptr;
    QToolButton* FbtnLoopExit = nullptr;
    QLabel* FlblLoop = nullptr;
    QWidget* FpnlEq = nullptr;
    QDial* FknbEq[PlayerDeck::kEqBands] = {};
    TTwoButton* FbtnKill[PlayerDeck::kEqBands] = {};
    QToolButton* FbtnEqReset = nullptr;
    QToolButton* FbtnEqSpring = nullptr;
    QToolButton* FbtnEqPanel = nullptr;
    QLineEdit* FedtBPM = nullptr;
    bool FBpmCursor = false; // the hourglass of a running BPM count

    // A press on the song texts that may become a drag of the deck.
    QPoint FDragStart;
    bool FDragArmed = false;
    // The Cue button was pressed with the left button and waits for its release.
    bool FCueHeld = false;
    bool FPositionDragging = false;
    // Wait cursors set for loads not yet ended.
    int FWaitCursors = 0;
};
