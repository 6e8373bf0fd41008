// The two decks on a real main window (offscreen, playing on "no sound"): songs dropped from
// the song grid, the grid's pick going to the free deck, the deck dropped on the wait list, the
// buttons and the context menu driving the deck, the layout by width; and, on a real X
// display, a picture of the window with both decks loaded.
#include "AudioFixtures.h"
#include "ScriptedDialogs.h"
#include "TempDir.h"
#include "Version.h"
#include "WaitFor.h"
#include "WidgetEvents.h"
#include "fmMain.h"
#include "fmPlayer.h"
#include "fmToepassen.h"
#include "uBassFrame.h"
#include "uBatchCommands.h"
#include "uDeckControls.h"
#include "uDeckDevice.h"
#include "uPeak.h"
#include "uPeakCommands.h"
#include "uPlayListPanel.h"
#include "uPlayListTree.h"
#include "uPlayerDeck.h"
#include "uRecordStruct.h"
#include "uSelection.h"
#include "uSongGridModel.h"
#include "uSongGridPanel.h"
#include "uWaitList.h"
#include "uWaitListPanel.h"

#include <QAction>
#include <QDial>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>
#include <QSlider>
#include <QTableView>
#include <QToolButton>
#include <QTreeView>
#include <QWindow>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>

using namespace AudioFixtures;

namespace {
QString Guid(int n) {
    return QStringLiteral("{%1-0000-0000-0000-00000000DECC}").arg(n, 8, 10, QLatin1Char('0'));
}

struct Song {
    const char* artist;
    const char* title;
    const char* genre;
    const char* year;
    const char* bpm;
};
// Two songs of 40 s that start after 1.5 s of silence (their automatic cue).
const Song kSongs[] = {
    {"Nightline Collective", "Harbour Lights (Extended Mix)", "House", "2019", "124"},
    {"Mara Quist", "Paper Satellites", "Pop", "2021", "118"},
};

QString songFile(int n) {
    QString error;
    const QString file = cachedFixture(
        QStringLiteral("deck-song-%1").arg(n), Encoding::Mp3, [] { return programme(40); }, &error);
    EXPECT_FALSE(file.isEmpty()) << error.toStdString();
    return file;
}

// A window with both songs in the library and the wait list pane closed, in manual mode: the
// decks are driven by hand here, without the mixer playing songs by itself.
class DecksTest : public ::testing::Test {
public:
    // interfaceKeys, outputKeys: more keys of the sections [Interface] and [Output].
    void Open(const QByteArray& interfaceKeys = QByteArray(),
              const QByteArray& outputKeys = QByteArray()) {
        dir.write(QStringLiteral("mixora.ini"),
                  "[Interface]\nLanguage=1\nDarkColors=1\nCheckVersion=0\n" + interfaceKeys +
                      "[Version]\nWhatsNew=" MIXORA_VERSION
                      "\n[Output]\nLeftDevice=0\nRightDevice=0\n" +
                      outputKeys + "[Players]\nAutoPilot=0\n");
        frm = std::make_unique<TfrmMain>(dir.file(QStringLiteral("mixora.ini")));
        for (int n = 1; n <= 2 && !songsAdded; ++n) {
            const Song& s = kSongs[n - 1];
            ASSERT_TRUE(frm->ExecuteSQL(
                QStringLiteral(
                    "Insert Into MP3 (MP3GUID, Filename, Artist, Title, Genre, Year, "
                    "BPM, Bitrate, Encoder, Available, Deleted, Cue1, Fade1, Cue2, Fade2, "
                    "Duration) VALUES ('%1', '%2', '%3', '%4', '%5', '%6', '%7', '192', "
                    "'MP3', True, False, -1, -1, -1, -1, -1)")
                    .arg(Guid(n), songFile(n), QLatin1String(s.artist), QLatin1String(s.title),
                         QLatin1String(s.genre), QLatin1String(s.year), QLatin1String(s.bpm)),
                false, true));
        }
        songsAdded = true;
        frm->SongGrid()->RefreshSongGrid();
        frm->resize(1100, 760);
        frm->show();
        left = frm->frmLeft();
        right = frm->frmRight();
    }

    // The drag a song grid starts for its row of song n.
    std::unique_ptr<QMimeData> GridDrag(int n) {
        TSongGridModel& model = frm->SongGrid()->Model();
        for (int row = 0; row < model.rowCount(); ++row) {
            std::unique_ptr<QMimeData> data(model.mimeData({model.index(row, 0)}));
            if (QString::fromUtf8(data->data(QLatin1String(SongListMimeType))) == Guid(n))
                return data;
        }
        ADD_FAILURE() << "song " << n << " is not in the grid";
        return std::make_unique<QMimeData>();
    }

    bool Load(TfrmPlayer* deck, int n) {
        auto data = GridDrag(n);
        return Drop(deck->lblTime(), QPoint(5, 5), data.get()) &&
               deck->Deck().CurrentSong().MP3GUID == Guid(n);
    }

    static void Click(QToolButton* button, Qt::MouseButton which = Qt::LeftButton) {
        const QPoint at = button->rect().center();
        Mouse(button, QEvent::MouseButtonPress, at, which, which);
        Mouse(button, QEvent::MouseButtonRelease, at, which, Qt::NoButton);
    }

    TestFolder dir;
    ScriptedDialogs dialogs;
    std::unique_ptr<TfrmMain> frm;
    TfrmPlayer* left = nullptr;
    TfrmPlayer* right = nullptr;
    bool songsAdded = false;
};
} // namespace

TEST_F(DecksTest, TheWindowHasTwoDecksAndAHiddenMeasuringDeck) {
    Open();
    ASSERT_NE(left, nullptr);
    ASSERT_NE(right, nullptr);
    ASSERT_NE(frm->frmMeasure(), nullptr);
    EXPECT_EQ(left->objectName(), QStringLiteral("frmLeft"));
    EXPECT_EQ(right->objectName(), QStringLiteral("frmRight"));
    EXPECT_EQ(left->Deck().GetIndex(), 0);
    EXPECT_EQ(right->Deck().GetIndex(), 1);
    EXPECT_EQ(frm->frmMeasure()->Deck().GetIndex(), 2);
    EXPECT_TRUE(left->isVisible());
    EXPECT_TRUE(right->isVisible());
    EXPECT_FALSE(frm->frmMeasure()->isVisible());
    EXPECT_EQ(left->Deck().OtherDeck(), &right->Deck());
    EXPECT_EQ(right->Deck().OtherDeck(), &left->Deck());
    // Side by side above the song grid.
    EXPECT_LT(left->geometry().right(), right->geometry().left());
    EXPECT_LT(left->mapTo(frm.get(), QPoint(0, left->height())).y(),
              frm->SongGrid()->mapTo(frm.get(), QPoint(0, 0)).y() + 1);
    EXPECT_TRUE(frm->NotificationTimer()->isActive());
}

TEST_F(DecksTest, TheNextSongSelectionLeavesOutTheArtistOnEitherDeck) {
    Open();
    ASSERT_TRUE(frm->Selection());
    ASSERT_TRUE(frm->ExecuteSQL(
        QStringLiteral("Update MP3 set LastPLayed = '2000/01/01 00:00:01.000'"), false, true));
    TSelectionSettings settings = frm->Selection()->Settings();
    settings.ExcludeArtists = 3;
    frm->Selection()->ApplySettings(settings);
    // The start may have cued a song already; each case puts one song on one deck.
    left->Deck().Unload();
    right->Deck().Unload();
    for (TfrmPlayer* deck : {left, right}) {
        for (int onDeck : {1, 2}) {
            ASSERT_TRUE(Load(deck, onDeck));
            const QString other = Guid(3 - onDeck);
            for (int pick = 0; pick < 8; ++pick) {
                TRecordStruct record;
                frm->Selection()->FindSong(QStringLiteral("ALL"), true, false, record);
                EXPECT_EQ(record.MP3GUID, other) << "song " << onDeck << " is on a deck";
            }
        }
        deck->Deck().Unload();
    }
}

TEST_F(DecksTest, ASongDroppedFromTheGridLoadsOnTheDeckItIsDroppedOn) {
    Open();
    // The hourglass shows while the song loads, and goes with the load.
    QList<bool> waitCursor;
    QObject::connect(&right->Deck(), &PlayerDeck::TextsChanged, [&] {
        const QCursor* cursor = QGuiApplication::overrideCursor();
        waitCursor << (cursor && cursor->shape() == Qt::WaitCursor);
    });
    ASSERT_TRUE(Load(right, 2));
    ASSERT_FALSE(waitCursor.isEmpty());
    EXPECT_TRUE(waitCursor.front()) << "while \"Busy loading file...\" shows";
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    const PlayerDeck& deck = right->Deck();
    EXPECT_EQ(deck.CurrentSong().PlayerID, 1);
    EXPECT_TRUE(deck.CurrentSong().ChosenByUser);
    EXPECT_EQ(right->lblArtist()->text(), QStringLiteral("Mara Quist"));
    EXPECT_EQ(right->lblTitle()->text(), QStringLiteral("Paper Satellites"));
    EXPECT_EQ(right->lblYear()->text(), QStringLiteral("2021"));
    EXPECT_EQ(right->lblQuality()->text(), QStringLiteral("192 (MP3)   Pop"));
    EXPECT_EQ(right->lblBPM()->text(), QStringLiteral("118.00 BPM"));
    // The duration was measured at the load and stored.
    EXPECT_FALSE(right->lblDuration()->text().isEmpty());
    EXPECT_GT(right->Deck().CurrentSong().Duration, 39000);
    // The deck cued at its automatic cue, after the silence at the start, and the time display
    // shows what remains from there.
    const int cue = right->Deck().GetCue();
    EXPECT_GT(cue, 1000);
    EXPECT_LT(cue, 2000);
    // (at the notify timer's next tick).
    const int remain =
        right->Deck().GetEngine()->Length() - right->Deck().GetEngine()->GetPosition();
    const QString time = QStringLiteral("%1:%2:%3")
                             .arg(remain / 60000, 2, 10, QLatin1Char('0'))
                             .arg(remain / 1000 % 60, 2, 10, QLatin1Char('0'))
                             .arg(remain % 1000 / 10, 2, 10, QLatin1Char('0'));
    EXPECT_TRUE(WaitFor([&] { return right->lblTime()->text() == time; }))
        << right->lblTime()->text().toStdString() << " instead of " << time.toStdString();
    // The left deck stayed empty.
    EXPECT_EQ(left->Deck().GetEngine()->Length(), 0);
    EXPECT_TRUE(left->lblArtist()->text().isEmpty());

    // Anything but songs of the grid is refused, and so is a song the library does not have.
    QMimeData text;
    text.setText(Guid(1));
    EXPECT_FALSE(Drop(left->lblTime(), QPoint(5, 5), &text));
    QMimeData stranger;
    stranger.setData(QLatin1String(SongListMimeType), Guid(9).toUtf8());
    Drop(left->lblTime(), QPoint(5, 5), &stranger);
    EXPECT_EQ(left->Deck().GetEngine()->Length(), 0);
}

TEST_F(DecksTest, APlayingDeckKeepsItsSongWhenAnotherIsDroppedOnIt) {
    Open();
    ASSERT_TRUE(Load(left, 1));
    Click(left->btnPlay());
    ASSERT_TRUE(left->Deck().IsPlaying());
    auto data = GridDrag(2);
    Drop(left->WaveBox()->isVisible() ? static_cast<QWidget*>(left->WaveBox()) : left->tbPosition(),
         QPoint(3, 3), data.get());
    EXPECT_EQ(left->Deck().CurrentSong().MP3GUID, Guid(1));
    EXPECT_TRUE(left->Deck().IsPlaying());
    EXPECT_EQ(left->lblArtist()->text(), QStringLiteral("Nightline Collective"));
}

TEST_F(DecksTest, TheGridPickGoesToTheFreeDeckWhileTheWaitListIsClosed) {
    Open();
    QTableView* grid = frm->SongGrid()->PlayListGrid();
    auto pick = [&](int n) {
        for (int row = 0; row < grid->model()->rowCount(); ++row) {
            grid->setCurrentIndex(grid->model()->index(row, 0));
            if (frm->SongGrid()->CurrentGUID() == Guid(n))
                break;
        }
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(grid, &enter);
    };
    // Both free: the left deck.
    pick(1);
    EXPECT_EQ(left->Deck().CurrentSong().MP3GUID, Guid(1));
    EXPECT_EQ(right->Deck().GetEngine()->Length(), 0);
    // The left deck plays: the right one.
    Click(left->btnPlay());
    ASSERT_TRUE(left->Deck().IsPlaying());
    pick(2);
    EXPECT_EQ(right->Deck().CurrentSong().MP3GUID, Guid(2));
    EXPECT_EQ(left->Deck().CurrentSong().MP3GUID, Guid(1));
    // Both play: no deck is free, and closing asks first.
    Click(right->btnPlay());
    ASSERT_TRUE(right->Deck().IsPlaying());
    EXPECT_EQ(frm->InterimFreeDeck(), nullptr);
    EXPECT_TRUE(frm->AnyDeckPlaying());
    // The left one pauses: free again.
    Click(left->btnPlay());
    EXPECT_EQ(frm->InterimFreeDeck(), &left->Deck());
}

TEST_F(DecksTest, ADeckDroppedOnTheWaitListAddsItsSongThere) {
    Open();
    frm->WaitListAction()->trigger();
    ASSERT_TRUE(frm->WaitListPaneOpen());
    TWaitListBox* box = frm->WaitListPanel()->ListBox();
    QMimeData deck;
    deck.setData(QLatin1String(DeckMimeType), QByteArray::number(DeckIndex::Right));
    // An empty deck is refused.
    EXPECT_FALSE(Drop(box->viewport(), QPoint(5, 5), &deck));
    EXPECT_EQ(frm->WaitList()->Count(), 0);
    ASSERT_TRUE(Load(right, 2));
    EXPECT_TRUE(Drop(box->viewport(), QPoint(5, 5), &deck));
    ASSERT_EQ(frm->WaitList()->Count(), 1);
    EXPECT_EQ(frm->WaitList()->Entry(0)->MP3GUID, Guid(2));
    EXPECT_EQ(frm->WaitList()->Entry(0)->Artist, QStringLiteral("Mara Quist"));
}

TEST_F(DecksTest, ADecksSongDraggedOntoAPlayListJoinsIt) {
    Open();
    frm->activateWindow();
    ASSERT_TRUE(WaitFor([this] { return frm->FirstActivationDone(); }));
    // An empty deck starts no drag.
    EXPECT_EQ(left->DragData(), nullptr);
    ASSERT_TRUE(Load(left, 1));
    TPlayListPanel* pane = frm->PlayListPanel();
    pane->AddPlayList(false);
    pane->EditorOk();
    frm->ShowPlaylistAction()->trigger();
    TPlayListTree* model = frm->PlayListTree();
    QTreeView* tree = pane->TreeView();
    const QPoint at =
        tree->visualRect(model->IndexOf(model->FindNode(QStringLiteral("101")))).center();

    // The drag the deck's song texts start: the deck for the wait list, its song for the tree.
    std::unique_ptr<QMimeData> data(left->DragData());
    ASSERT_TRUE(data);
    EXPECT_EQ(data->data(QLatin1String(DeckMimeType)), QByteArray::number(DeckIndex::Left));
    dialogs.answer(true);
    EXPECT_TRUE(Drop(tree->viewport(), at, data.get()));
    EXPECT_EQ(dialogs.shown, QStringList({QStringLiteral("question: Copy record\r\r%1\r%2\r\rto "
                                                         "playlist [New list]?")
                                              .arg(QLatin1String(kSongs[0].artist),
                                                   QLatin1String(kSongs[0].title))}));
    EXPECT_EQ(frm->DataSet()->GetFieldValues(
                  QStringLiteral("Select MP3GUID from PlayList where PlayListID = '101'"),
                  QStringLiteral("MP3GUID")),
              Guid(1));
}

TEST_F(DecksTest, TheButtonsDriveTheDeck) {
    Open();
    ASSERT_TRUE(Load(left, 1));
    PlayerDeck& deck = left->Deck();
    const int cue = deck.GetCue();
    EXPECT_EQ(left->btnPlay()->text(), QStringLiteral("Play"));

    // Play and pause.
    Click(left->btnPlay());
    EXPECT_TRUE(deck.IsPlaying());
    EXPECT_EQ(left->btnPlay()->text(), QStringLiteral("Pause"));
    Click(left->btnPlay());
    EXPECT_FALSE(deck.IsPlaying());
    EXPECT_TRUE(deck.UserPaused());
    EXPECT_EQ(left->btnPlay()->text(), QStringLiteral("Play"));

    // The Cue button, left: a paused deck goes back to its cue; a cued one starts while the
    // button is held and, released away from Play, returns to the cue.
    Click(left->btnCue());
    EXPECT_FALSE(deck.IsPlaying());
    EXPECT_EQ(deck.GetEngine()->GetPosition(), cue);
    const QPoint at = left->btnCue()->rect().center();
    Mouse(left->btnCue(), QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    EXPECT_TRUE(deck.IsPlaying());
    Mouse(left->btnCue(), QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(deck.IsPlaying());
    EXPECT_EQ(deck.GetEngine()->GetPosition(), cue);
    // ... released over the Play button, it goes on playing.
    Mouse(left->btnCue(), QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    const QPoint overPlay = left->btnCue()->mapFrom(left, left->btnPlay()->geometry().center());
    Mouse(left->btnCue(), QEvent::MouseButtonRelease, overPlay, Qt::LeftButton, Qt::NoButton);
    EXPECT_TRUE(deck.IsPlaying());
    // The right button stops at the cue.
    Mouse(left->btnCue(), QEvent::MouseButtonPress, at, Qt::RightButton, Qt::RightButton);
    Mouse(left->btnCue(), QEvent::MouseButtonRelease, at, Qt::RightButton, Qt::NoButton);
    EXPECT_FALSE(deck.IsPlaying());
    EXPECT_EQ(deck.GetEngine()->GetPosition(), cue);

    // The cue sets: set 2 has no cue of its own, so the deck cues at Cue1; the button of the
    // selected set is lit.
    Click(left->btnCue2());
    EXPECT_EQ(deck.GetCueSet(), 2);
    EXPECT_TRUE(left->btnCue2()->Lit());
    EXPECT_FALSE(left->btnCue1()->Lit());
    EXPECT_EQ(deck.GetEngine()->GetPosition(), cue);
    Click(left->btnCue1());
    EXPECT_EQ(deck.GetCueSet(), 1);
    EXPECT_TRUE(left->btnCue1()->Lit());
    EXPECT_TRUE(left->btnCue1()->Underline()) << "Cue1 exists (it was just computed)";
    // A changed cue lights the mark: the cue alone green, cue and fade red.
    EXPECT_FALSE(left->btnCue1()->Mark().isValid());
    deck.SetCue(cue + 500);
    EXPECT_EQ(left->btnCue1()->Mark(), CueLightColour(CueMarkLight::Green));
    deck.SetFade(20000);
    EXPECT_EQ(left->btnCue1()->Mark(), CueLightColour(CueMarkLight::Red));

    // Mute, monitor, lock and the volume knob.
    Click(left->btnMute());
    EXPECT_TRUE(deck.Muted());
    EXPECT_EQ(deck.GetEngine()->GetVolume(), 0.0);
    Click(left->btnMute());
    EXPECT_EQ(deck.GetEngine()->GetVolume(), 1.0);
    Click(left->btnMonitor());
    EXPECT_TRUE(deck.MonitorOn());
    EXPECT_TRUE(left->btnMonitor()->isChecked());
    QWidget* lock =
        left->imgLock()->isVisible() ? static_cast<QWidget*>(left->imgLock()) : left->shpLock();
    Mouse(lock, QEvent::MouseButtonPress, QPoint(4, 4), Qt::LeftButton, Qt::LeftButton);
    Mouse(lock, QEvent::MouseButtonRelease, QPoint(4, 4), Qt::LeftButton, Qt::NoButton);
    EXPECT_TRUE(deck.GetLocked());
    EXPECT_TRUE(left->shpLock()->Locked());
    left->knbVolume()->setValue(1500);
    EXPECT_DOUBLE_EQ(deck.GetEngine()->GetGain(), 1.5);
    Mouse(left->knbVolume(), QEvent::MouseButtonDblClick, QPoint(5, 5), Qt::LeftButton,
          Qt::LeftButton);
    EXPECT_EQ(left->knbVolume()->value(), 1000);
    EXPECT_DOUBLE_EQ(deck.GetEngine()->GetGain(), 1.0);
}

TEST_F(DecksTest, ThePitchBrakeLoopAndEqualiserControlsDriveTheDeck) {
    Open();
    ASSERT_TRUE(Load(left, 1));
    PlayerDeck& deck = left->Deck();
    // "+" with the right button: ten steps faster; "-" with the left: one step slower.
    Click(left->btnPitchUp(), Qt::RightButton);
    EXPECT_EQ(deck.PitchSlider(), -10);
    EXPECT_EQ(left->tbPitch()->value(), -10);
    EXPECT_EQ(left->lblPitch()->text(), QStringLiteral("0.10%"));
    Click(left->btnPitchDown());
    EXPECT_EQ(deck.PitchSlider(), -9);
    left->tbPitch()->setValue(-800);
    EXPECT_EQ(left->lblPitch()->text(), QStringLiteral("8.00%"));
    EXPECT_EQ(left->lblBPM()->text(), QStringLiteral("133.92 BPM")); // 124 at +8 %
    // A bend button while held, and "0".
    const QPoint at = left->btnBendUp()->rect().center();
    Mouse(left->btnBendUp(), QEvent::MouseButtonPress, at, Qt::RightButton, Qt::RightButton);
    EXPECT_EQ(deck.BendOffset(), -200);
    Mouse(left->btnBendUp(), QEvent::MouseButtonRelease, at, Qt::RightButton, Qt::NoButton);
    EXPECT_EQ(deck.BendOffset(), 0);
    Click(left->btnPitchReset());
    EXPECT_EQ(deck.PitchSlider(), 0);
    EXPECT_EQ(left->tbPitch()->value(), 0);

    // The brake's colours: green, red, yellow, green.
    QStringList faces{left->btnBrake()->Face().name()};
    for (int i = 0; i < 3; ++i) {
        Click(left->btnBrake());
        faces << left->btnBrake()->Face().name();
    }
    EXPECT_EQ(faces,
              QStringList(
                  {BrakeColour(BrakeLight::Green).name(), BrakeColour(BrakeLight::Red).name(),
                   BrakeColour(BrakeLight::Yellow).name(), BrakeColour(BrakeLight::Green).name()}));

    // A kill, a knob and its double-click, "XC".
    Click(left->btnKill(0));
    EXPECT_TRUE(deck.EqKilled(0));
    EXPECT_EQ(left->knbEq(0)->value(), -150);
    EXPECT_EQ(left->btnKill(0)->Face(), KillColour(true));
    Click(left->btnKill(0));
    EXPECT_EQ(left->knbEq(0)->value(), 0);
    EXPECT_EQ(left->btnKill(0)->Face(), KillColour(false));
    left->knbEq(1)->setValue(90);
    EXPECT_EQ(deck.EqGain(1), 90);
    Mouse(left->knbEq(1), QEvent::MouseButtonDblClick, QPoint(5, 5), Qt::LeftButton,
          Qt::LeftButton);
    EXPECT_EQ(deck.EqGain(1), 0);
    EXPECT_TRUE(left->pnlEQ()->isVisible());
    Click(left->btnEqPanel());
    EXPECT_FALSE(left->pnlEQ()->isVisible());

    // A loop of 8 beats while playing, "E"; "Master tune" rests the loop buttons.
    Click(left->btnPlay());
    Click(left->btnLoopStart());
    EXPECT_TRUE(deck.GetLooping());
    EXPECT_EQ(left->lblLoop()->text(), QStringLiteral("8.00 Beat Loop"));
    Click(left->btnLoopExit());
    EXPECT_FALSE(deck.GetLooping());
    EXPECT_EQ(left->lblLoop()->text(), QString());
    left->mniMasterTune()->trigger();
    EXPECT_TRUE(deck.MasterTune());
    EXPECT_FALSE(left->btnLoopStart()->isEnabled());
    left->mniMasterTune()->trigger();
    EXPECT_TRUE(left->btnLoopStart()->isEnabled());
    Click(left->btnPlay());

    // The tap counter's field: shown by the menu, counting down on the space bar, gone on
    // Escape.
    left->UpdatePopupMenu();
    left->mniManualBPM()->trigger();
    EXPECT_TRUE(left->edtBPM()->isVisible());
    EXPECT_EQ(left->edtBPM()->text(), QStringLiteral("5"));
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QApplication::sendEvent(left->edtBPM(), &space);
    EXPECT_EQ(left->edtBPM()->text(), QStringLiteral("4"));
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(left->edtBPM(), &escape);
    EXPECT_FALSE(left->edtBPM()->isVisible());
    // "/ 2" from the menu.
    left->mniHalfBPM()->trigger();
    EXPECT_EQ(deck.GetRecord().BPM, QStringLiteral("062.00"));
}

TEST_F(DecksTest, TheContextMenuUnloadsOnlyAStoppedDeckAndSwitchesTheTimeDisplay) {
    Open();
    ASSERT_TRUE(Load(left, 1));
    PlayerDeck& deck = left->Deck();
    Click(left->btnPlay());
    left->UpdatePopupMenu();
    EXPECT_FALSE(left->mniUnload()->isEnabled());
    EXPECT_FALSE(left->mniLoadRecordedInfo()->isVisible());
    EXPECT_TRUE(left->mniRemain()->isChecked());

    Click(left->btnPlay());
    // A double-click on the song texts and "Edit MP3 info" hand the song to the tag editor.
    QStringList edited;
    deck.OnEditInfo = [&](IPlayer* sender, const TRecordStruct& record) {
        edited << QStringLiteral("%1 %2 %3")
                      .arg(sender->GetIndex())
                      .arg(record.PlayerID)
                      .arg(record.MP3GUID);
    };
    Mouse(left->lblArtist(), QEvent::MouseButtonDblClick, QPoint(3, 3), Qt::LeftButton,
          Qt::LeftButton);
    left->mniEditInfo()->trigger();
    EXPECT_EQ(edited, QStringList(2, QStringLiteral("0 0 ") + Guid(1)));

    // Elapsed time instead of the remaining time.
    left->mniRemain()->trigger();
    const int position = deck.GetEngine()->GetPosition();
    EXPECT_EQ(left->lblTime()->text(), QStringLiteral("00:%1:%2")
                                           .arg(position / 1000 % 60, 2, 10, QLatin1Char('0'))
                                           .arg(position % 1000 / 10, 2, 10, QLatin1Char('0')));
    left->UpdatePopupMenu();
    EXPECT_FALSE(left->mniRemain()->isChecked());
    ASSERT_TRUE(left->mniUnload()->isEnabled());
    left->mniUnload()->trigger();
    EXPECT_EQ(deck.GetEngine()->Length(), 0);
    EXPECT_TRUE(left->lblArtist()->text().isEmpty());
    EXPECT_TRUE(left->lblTitle()->text().isEmpty());
}

TEST_F(DecksTest, TheCueLabelsAndControlsFollowTheWidthAndTheSettings) {
    Open();
    // A deck of its own, outside the window's layout, so that its width is the test's.
    TfrmPlayer deck(5, frm->Clock());
    deck.show();
    const struct {
        int width;
        const char* one;
        const char* two;
    } widths[] = {{400, "Cue 1", "Cue 2"}, {335, "Cue 1", "Cue 2"}, {334, "C1", "C2"},
                  {298, "C1", "C2"},       {297, "", ""},           {240, "", ""}};
    for (const auto& w : widths) {
        deck.resize(w.width, 200);
        EXPECT_EQ(deck.btnCue1()->text(), QLatin1String(w.one)) << w.width;
        EXPECT_EQ(deck.btnCue2()->text(), QLatin1String(w.two)) << w.width;
    }

    // Pictures (the default) or buttons; the waveform instead of the position bar; the
    // monitor button only when asked for.
    DeckSettings settings;
    TWaveColors colors;
    colors.Background = QColor(1, 2, 3);
    for (bool pictures : {true, false}) {
        settings.ShowCDControls = pictures;
        settings.ShowWaveForm = !pictures;
        settings.ShowMonitor = pictures;
        deck.ApplySettings(settings, colors);
        EXPECT_EQ(deck.btnPlay()->toolButtonStyle(),
                  pictures ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextOnly);
        EXPECT_EQ(deck.btnPlay()->icon().isNull(), !pictures);
        EXPECT_EQ(deck.imgLock()->isVisible(), pictures);
        EXPECT_EQ(deck.shpLock()->isVisible(), !pictures);
        EXPECT_EQ(deck.WaveBox()->isVisible(), !pictures);
        EXPECT_EQ(deck.tbPosition()->isVisible(), pictures);
        EXPECT_EQ(deck.btnMonitor()->isVisible(), pictures);
        EXPECT_EQ(deck.WaveBox()->Colors().Background, QColor(1, 2, 3));
    }
}

TEST_F(DecksTest, TheWindowAppliesTheDeckSettingsFromItsFile) {
    Open("ShowWaveForm=1\nShowCDControls=0\nShowMonitor=1\nSlowMachine=1\n");
    frm->activateWindow();
    ASSERT_TRUE(WaitFor([this] { return frm->FirstActivationDone(); }));
    EXPECT_TRUE(left->Deck().Settings().ShowWaveForm);
    EXPECT_TRUE(left->WaveBox()->isVisible());
    EXPECT_FALSE(right->tbPosition()->isVisible());
    EXPECT_TRUE(right->shpLock()->isVisible());
    EXPECT_TRUE(right->btnMonitor()->isVisible());
    EXPECT_EQ(frm->NotificationTimer()->interval(), 100);
    // The waveform takes the dark colour set's wave colours (navy background, yellow wave).
    EXPECT_EQ(left->WaveBox()->Colors().Background, QColor(0, 0, 128));
    EXPECT_EQ(left->WaveBox()->Colors().Wave, QColor(255, 255, 0));
}

TEST_F(DecksTest, ATempoChangedOnADeckIsKeptInTheLibraryWhenTheSettingsAskForIt) {
    const auto storedBpm = [this] {
        return frm->DataSet()->GetFieldValues(
            QStringLiteral("Select BPM from MP3 where MP3GUID = '%1'").arg(Guid(1)),
            QStringLiteral("BPM"));
    };
    // Without "UpdateBPM" the deck shows the new tempo and the library keeps its own.
    Open();
    ASSERT_TRUE(Load(left, 1));
    left->mniDoubleBPM()->trigger();
    EXPECT_EQ(left->Deck().GetRecord().BPM, QStringLiteral("248.00"));
    EXPECT_EQ(storedBpm(), QStringLiteral("124"));
    frm.reset();
    Open(QByteArray(), "[Players]\nUpdateBPM=1\n");
    ASSERT_TRUE(Load(left, 1));
    left->mniHalfBPM()->trigger();
    EXPECT_EQ(storedBpm(), QStringLiteral("062.00"));
}

TEST_F(DecksTest, ExpertModeShowsMasterTuneTheEqualiserSwitchAndTheWaveCommands) {
    for (const bool expert : {false, true}) {
        frm.reset();
        Open(expert ? "ExpertMode=1\n" : "");
        frm->activateWindow();
        ASSERT_TRUE(WaitFor([this] { return frm->FirstActivationDone(); }));
        for (TfrmPlayer* deck : {left, right}) {
            EXPECT_EQ(deck->mniMasterTune()->isVisible(), expert);
            EXPECT_EQ(deck->btnEqPanel()->isVisibleTo(deck), expert);
        }
        for (const char* name : {"actMakeWaves", "actCleanupWaveDir"}) {
            auto* action = frm->findChild<QAction*>(QLatin1String(name));
            ASSERT_TRUE(action) << name;
            EXPECT_EQ(action->isVisible(), expert) << name;
        }
    }
}

TEST_F(DecksTest, TheEnginesTakeTheirSpeakerPairsAndPanFromTheOutputSettings) {
    // Left on the rear pair, right on the front: speaker assignment is wanted. The monitor's
    // pair goes to both decks, the samples' pair and pan to the measuring deck.
    Open(QByteArray(), "LeftChannel=2\nRightChannel=1\nMonitorChannel=3\nSamplesChannel=4\n"
                       "LeftPan=1\nRightPan=2\nSamplesPan=2\n");
    TBassFrame* engines[] = {left->Deck().GetEngine(), right->Deck().GetEngine(),
                             frm->frmMeasure()->Deck().GetEngine()};
    EXPECT_TRUE(engines[0]->ForceSpeakers());
    EXPECT_TRUE(engines[1]->ForceSpeakers());
    EXPECT_FALSE(engines[2]->ForceSpeakers());
    EXPECT_EQ(engines[0]->GetPan(), -100);
    EXPECT_EQ(engines[1]->GetPan(), 100);
    EXPECT_EQ(engines[2]->GetPan(), 100);
    // A stereo card has no pairs to choose: the decks then play on the default output.
    const bool stereo = DeckDevice::speakers() == 2;
    EXPECT_EQ(engines[0]->MainSpeaker(), stereo ? 0 : 2);
    EXPECT_EQ(engines[1]->MainSpeaker(), stereo ? 0 : 1);
    EXPECT_EQ(engines[0]->MonitorSpeaker(), stereo ? 0 : 3);
    EXPECT_EQ(engines[2]->MainSpeaker(), stereo ? 0 : 4);
    EXPECT_EQ(engines[2]->MonitorSpeaker(), 0);
}

TEST_F(DecksTest, OneSpeakerPairForBothDecksAndNoMonitorPairWantsNoAssignment) {
    Open(QByteArray(), "LeftChannel=1\nRightChannel=1\nMonitorChannel=0\n");
    EXPECT_FALSE(left->Deck().GetEngine()->ForceSpeakers());
    EXPECT_FALSE(right->Deck().GetEngine()->ForceSpeakers());
    EXPECT_EQ(left->Deck().GetEngine()->GetPan(), 0);
}

namespace {
// Notes the paints of some widgets: a picture of the screen is taken once they have shown what
// changed.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(std::initializer_list<QWidget*> widgets) {
        for (QWidget* w : widgets) {
            w->installEventFilter(this);
            FPainted[w] = false;
        }
    }
    void Reset() {
        for (auto& [widget, painted] : FPainted)
            painted = false;
    }
    bool AllPainted() const {
        return std::all_of(FPainted.begin(), FPainted.end(),
                           [](const auto& entry) { return entry.second; });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && FPainted.count(watched))
            FPainted[watched] = true;
        return false;
    }

private:
    std::map<QObject*, bool> FPainted;
};
} // namespace

TEST_F(DecksTest, MakeWavesLoadsEachSongWithoutPeaksOntoTheFreeDeckAndWaitsForItsPeaks) {
    Open("ShowWaveForm=1\nStaticPeaks=1\n");
    frm->activateWindow();
    ASSERT_TRUE(WaitFor([this] { return frm->FirstActivationDone(); }));
    std::vector<TWaveSong> songs;
    for (int n = 1; n <= 2; ++n)
        songs.push_back({songFile(n), PeakFileNameFor(Guid(n))});
    TMakeWaves waves(songs, [this](const TWaveSong& song) { return frm->LoadForWaves(song); });
    waves.Start();
    ASSERT_TRUE(WaitFor([&] { return !waves.IsRunning(); }, 60000));
    EXPECT_EQ(waves.Made(), 2);
    // The peak files are written on a thread of their own.
    for (const TWaveSong& song : songs)
        EXPECT_TRUE(WaitFor([&] { return QFileInfo::exists(song.PeakFile); }))
            << song.PeakFile.toStdString();
    // Song by song on the free deck (the left one: nothing plays), each after the one before
    // had its peaks.
    EXPECT_EQ(left->Deck().CurrentSong().MP3GUID, Guid(2));
    EXPECT_TRUE(left->Deck().PeaksReady());
    EXPECT_EQ(right->Deck().GetEngine()->Length(), 0);

    // Without the waveform (and the auto gain) a deck computes no peaks: nothing to wait for.
    DeckSettings plain = left->Deck().Settings();
    plain.ShowWaveForm = false;
    left->ApplySettings(plain, left->WaveBox()->Colors());
    EXPECT_EQ(frm->LoadForWaves({songFile(1), PeakFileNameFor(Guid(1))}), nullptr);
    // A song the library does not have is not loaded.
    EXPECT_EQ(frm->LoadForWaves({songFile(1), PeakFileNameFor(Guid(7))}), nullptr);
}

// The peak file commands from the song grid's menus, through the apply dialog and the walk.
class WaveCommandsTest : public DecksTest {
public:
    void OpenWithPeaks() {
        Open("ShowWaveForm=1\nStaticPeaks=1\n");
        frm->activateWindow();
        ASSERT_TRUE(WaitFor([this] { return frm->FirstActivationDone(); }));
        // Each load onto the left deck: the song, and whether the song before it had its
        // peaks when this load began.
        QObject::connect(&left->Deck(), &PlayerDeck::LoadingChanged, [this](bool loading) {
            if (loading)
                peaksBefore.push_back(left->Deck().PeaksReady());
            else
                loads.push_back(left->Deck().CurrentSong().MP3GUID);
        });
    }
    TBatchCommands& Batch() { return *frm->BatchCommands(); }
    int GridRowOf(int n) {
        return frm->SongGrid()->Model().FindRow(QStringLiteral("MP3GUID"), Guid(n));
    }
    void Select(std::initializer_list<int> songs) {
        QTableView* grid = frm->SongGrid()->PlayListGrid();
        grid->clearSelection();
        for (int n : songs) {
            const QModelIndex at = frm->SongGrid()->Model().index(GridRowOf(n), 0);
            grid->selectionModel()->setCurrentIndex(at, QItemSelectionModel::Select |
                                                            QItemSelectionModel::Rows);
        }
    }
    // Runs a command, answering the apply dialog with button.
    void Run(const char* action, QPushButton* (TfrmToepassen::*button)() const) {
        OnDialog<TfrmToepassen>([button](TfrmToepassen* d) { (d->*button)()->click(); });
        frm->findChild<QAction*>(action)->trigger();
    }
    void WaitUntilDone() {
        ASSERT_TRUE(WaitFor([this] { return !Batch().Busy(); }, 60000));
    }

    std::vector<QString> loads;
    std::vector<bool> peaksBefore;
};

TEST_F(WaveCommandsTest, MakeWavesLoadsTheChosenSongsOneAfterTheOtherOnceTheirPeaksAreIn) {
    OpenWithPeaks();
    Select({1, 2});
    Run("actMakeWaves", &TfrmToepassen::SelectionButton);
    WaitUntilDone();
    // From the last chosen row to the first, each song after the one before had its peaks.
    const int first = std::min(GridRowOf(1), GridRowOf(2)) == GridRowOf(1) ? 1 : 2;
    const int second = 3 - first;
    EXPECT_EQ(loads, (std::vector<QString>{Guid(second), Guid(first)}));
    ASSERT_EQ(peaksBefore.size(), 2u);
    EXPECT_TRUE(peaksBefore[1]);
    EXPECT_EQ(Batch().InfoPane()->text(), QStringLiteral("Done/Skipped/Total (2/0/2)"));
    for (int n : {1, 2})
        EXPECT_TRUE(WaitFor([&] { return QFileInfo::exists(PeakFileNameFor(Guid(n))); })) << n;

    // Songs with a peak file are passed over, here over all records.
    Run("actMakeWaves", &TfrmToepassen::AllRecordsButton);
    WaitUntilDone();
    EXPECT_EQ(loads.size(), 2u);
    EXPECT_EQ(Batch().InfoPane()->text(), QStringLiteral("* Done/Skipped/Total (0/2/2)"));
}

TEST_F(WaveCommandsTest, EscapeWhileMakeWavesWaitsForPeaksEndsTheWalkAtOnce) {
    OpenWithPeaks();
    Select({1, 2});
    Run("actMakeWaves", &TfrmToepassen::SelectionButton);
    ASSERT_TRUE(WaitFor([this] { return loads.size() == 1 && Batch().Walk().Held; }));
    Batch().Escape();
    WaitUntilDone();
    // The first song's peaks come in on its deck; no song follows them.
    ASSERT_TRUE(WaitFor([this] { return left->Deck().PeaksReady(); }, 60000));
    QCoreApplication::processEvents();
    EXPECT_EQ(loads.size(), 1u);
    EXPECT_FALSE(Batch().Busy());
}

TEST_F(WaveCommandsTest, CleanupMovesThePeakFilesOfSongsNotChosenToTheTrash) {
    const QByteArray oldData = qgetenv("XDG_DATA_HOME");
    const auto restore = qScopeGuard([&] { qputenv("XDG_DATA_HOME", oldData); });
    qputenv("XDG_DATA_HOME", dir.file(QStringLiteral("data")).toUtf8());
    QDir().mkpath(dir.file(QStringLiteral("data")));
    QDir().mkpath(dir.file(QStringLiteral("Peaks")));
    auto peakFiles = [this] {
        QStringList files = QDir(dir.file(QStringLiteral("Peaks"))).entryList(QDir::Files);
        files.sort();
        return files;
    };
    for (const QString& name : {Guid(1) + ".PEAK", Guid(2) + ".PEAK",
                                QStringLiteral("{00000009-0000-0000-0000-00000000DECC}.PEAK"),
                                QStringLiteral("stray.tmp")})
        dir.write(QStringLiteral("Peaks/") + name, "x");
    Open();
    QLabel* info = Batch().InfoPane();

    // Escape while the walk waits for a fade, before its first song: nothing is struck off,
    // so nothing goes.
    Batch().Walk().Paused = true;
    Run("actCleanupWaveDir", &TfrmToepassen::AllRecordsButton);
    ASSERT_TRUE(Batch().Busy());
    Batch().Escape();
    Batch().Walk().Paused = false;
    WaitUntilDone();
    EXPECT_EQ(Batch().Walk().Position, 0);
    EXPECT_EQ(peakFiles().size(), 4);

    // Song 1 alone is chosen: every other file goes to the trash.
    Select({1});
    Run("actCleanupWaveDir", &TfrmToepassen::SelectionButton);
    WaitUntilDone();
    EXPECT_EQ(peakFiles(), QStringList{Guid(1) + ".PEAK"});
    EXPECT_EQ(info->text(), QStringLiteral("Cleanup complete"));
    EXPECT_TRUE(QFile::exists(dir.file("data/Trash/files/" + Guid(2) + ".PEAK")));
    EXPECT_TRUE(QFile::exists(dir.file(QStringLiteral("data/Trash/files/stray.tmp"))));

    // Cancel in the apply dialog: nothing goes.
    OnDialog<TfrmToepassen>([](TfrmToepassen* d) { d->CancelButton()->click(); });
    frm->findChild<QAction*>("actCleanupWaveDir")->trigger();
    EXPECT_EQ(peakFiles(), QStringList{Guid(1) + ".PEAK"});
}

// The main window with both decks loaded on a real X server; the picture is kept for people to
// look at (MIXORA_SCREENSHOT_DIR).
TEST(DecksScreen, BothDecksLoadedOnARealDisplay) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        if (qEnvironmentVariableIsSet("MIXORA_REQUIRE_SCREEN"))
            FAIL() << "no X display: " << QGuiApplication::platformName().toStdString();
        GTEST_SKIP() << "needs a real X server (run by the screenshot test under xvfb-run)";
    }
    struct Screen : DecksTest {
        void TestBody() override {}
    } t;
    t.Open("ShowWaveForm=1\n");
    TfrmMain& frm = *t.frm;
    frm.move(0, 0);
    frm.activateWindow();
    ASSERT_TRUE(WaitFor([&] { return frm.FirstActivationDone(); }));
    ASSERT_TRUE(t.Load(t.left, 1));
    ASSERT_TRUE(t.Load(t.right, 2));
    // The left deck plays a moment; the waveforms are computed on the decks' peak timers.
    t.left->Deck().Play();
    ASSERT_TRUE(WaitFor([&] {
        return t.left->Deck().PeaksReady() && t.right->Deck().PeaksReady() &&
               t.left->Deck().GetEngine()->GetPosition() > t.left->Deck().GetCue() + 1500;
    }));
    ASSERT_TRUE(WaitFor([&] { return frm.windowHandle() && frm.windowHandle()->isExposed(); }));
    // The Play button changes its picture; the window repaints everything changed with it.
    PaintWatch painted{t.left->btnPlay()};
    t.left->Deck().Pause();
    t.left->Deck().UpdateDisplay();
    t.right->Deck().UpdateDisplay();
    ASSERT_TRUE(WaitFor([&] { return painted.AllPainted(); }));

    // The texts the decks show, and the time displays: what remains of each song.
    const QRegularExpression digits(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d$"));
    for (int i = 0; i < 2; ++i) {
        TfrmPlayer* deck = i == 0 ? t.left : t.right;
        SCOPED_TRACE(deck->objectName().toStdString());
        EXPECT_EQ(deck->lblArtist()->text(), QLatin1String(kSongs[i].artist));
        EXPECT_EQ(deck->lblTitle()->text(), QLatin1String(kSongs[i].title));
        EXPECT_TRUE(digits.match(deck->lblTime()->text()).hasMatch())
            << deck->lblTime()->text().toStdString();
        const int remain =
            deck->Deck().GetEngine()->Length() - deck->Deck().GetEngine()->GetPosition();
        EXPECT_EQ(deck->lblTime()->text().left(5),
                  QStringLiteral("%1:%2")
                      .arg(remain / 60000, 2, 10, QLatin1Char('0'))
                      .arg(remain / 1000 % 60, 2, 10, QLatin1Char('0')));
        EXPECT_TRUE(deck->WaveBox()->isVisible());
    }
    EXPECT_NE(t.left->lblTime()->text(), t.right->lblTime()->text());

    // The picture as the screen shows it: each deck's time display is drawn in its own
    // colours (lit digits on the dark panel), and the waves are drawn.
    QScreen* screen = frm.screen();
    const QImage shot = screen
                            ->grabWindow(0, frm.x(), frm.y(), frm.frameGeometry().width(),
                                         frm.frameGeometry().height())
                            .toImage();
    const QString out = qEnvironmentVariable("MIXORA_SCREENSHOT_DIR");
    if (!out.isEmpty()) {
        QDir().mkpath(out);
        EXPECT_TRUE(shot.save(out + QStringLiteral("/main-decks.png")));
    }
    // A widget as the screen shows it, and how many of its pixels match.
    auto grab = [screen](QWidget* widget) {
        const QPoint at = widget->mapToGlobal(QPoint(0, 0));
        return screen->grabWindow(0, at.x(), at.y(), widget->width(), widget->height()).toImage();
    };
    auto count = [](const QImage& image, const std::function<bool(QRgb)>& match) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += match(image.pixel(x, y)) ? 1 : 0;
        return n;
    };
    for (TfrmPlayer* deck : {t.left, t.right}) {
        EXPECT_GT(count(grab(deck->lblTime()),
                        [](QRgb pixel) { return QColor(pixel).lightness() > 100; }),
                  50)
            << "the time display shows no digits";
        const QImage wave = grab(deck->WaveBox());
        const QRgb colour = deck->WaveBox()->Colors().Wave.rgb();
        EXPECT_GT(count(wave, [colour](QRgb pixel) { return pixel == colour; }), 100)
            << "no wave drawn";
        EXPECT_EQ(wave.pixel(wave.width() - 3, 2), deck->WaveBox()->Colors().Background.rgb());
    }
}
