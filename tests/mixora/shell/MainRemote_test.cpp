// The remote server on a real main window (offscreen, playing on "no sound"): made and freed as
// the settings are applied, and a client's LOAD, PLAY and PAUSE acting on the window's decks and
// wait list.
#include "AudioFixtures.h"
#include "DurationText.h"
#include "ScriptedDialogs.h"
#include "TempDir.h"
#include "Version.h"
#include "WireClient.h"
#include "fmMain.h"
#include "fmPlayer.h"
#include "uIPRemote.h"
#include "uIPRemoteControl.h"
#include "uMainSettings.h"
#include "uPlayerDeck.h"
#include "uRecordStruct.h"
#include "uWaitList.h"

#include <QTcpServer>
#include <gtest/gtest.h>
#include <memory>

using namespace AudioFixtures;

namespace {
const QString kGuid = QStringLiteral("{00000001-0000-0000-0000-0000000REMOT}");

class MainRemoteTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir.write(QStringLiteral("mixora.ini"),
                  "[Interface]\nLanguage=1\nDarkColors=0\nCheckVersion=0\n"
                  "[Version]\nWhatsNew=" MIXORA_VERSION "\n"
                  "[Output]\nLeftDevice=0\nRightDevice=0\n");
        frm = std::make_unique<TfrmMain>(dir.file(QStringLiteral("mixora.ini")));
        frm->LoadSettings(false);
        QString error;
        const QString file = cachedFixture(
            QStringLiteral("deck-song-1"), Encoding::Mp3, [] { return programme(40); }, &error);
        ASSERT_FALSE(file.isEmpty()) << error.toStdString();
        ASSERT_TRUE(frm->ExecuteSQL(
            QStringLiteral("Insert Into MP3 (MP3GUID, Filename, Artist, Title, Genre, Year, "
                           "Available, Deleted, Cue1, Fade1, Duration) VALUES ('%1', '%2', "
                           "'Remote Artist', 'Remote Title', 'Pop', '2020', True, False, -1, "
                           "-1, 40000)")
                .arg(kGuid, file),
            false, true));
    }
    // "IP remote" on a free port (or off), applied as the settings dialog's OK does.
    void Apply(bool on) {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
        probe.close();
        TMixoraSettings& s = frm->MainSettings().Settings();
        s.SetValue(QStringLiteral("IPRemote"), on);
        s.SetValue(QStringLiteral("IPRemotePort"), port);
        frm->UpdateSettings();
    }

    TestFolder dir;
    ScriptedDialogs dialogs;
    std::unique_ptr<TfrmMain> frm;
    quint16 port = 0;
};
} // namespace

TEST_F(MainRemoteTest, TheServerFollowsTheSettingsAndItsCommandsReachTheDecks) {
    Apply(false);
    EXPECT_EQ(frm->IPRemote()->Server(), nullptr);
    Apply(true);
    ASSERT_NE(frm->IPRemote()->Server(), nullptr);
    EXPECT_EQ(frm->IPRemote()->Server()->Port(), port);

    WireClient client(port);
    ASSERT_TRUE(client.waitFrames(2));
    EXPECT_EQ(client.frames(), QStringList({"NOW|||||", "NEXT|||||"}));
    client.clear();

    // The wait list pane is closed: the song is cued on the free deck.
    client.command(QStringLiteral("LOAD|") + kGuid);
    ASSERT_TRUE(client.waitFrames(2));
    EXPECT_EQ(client.frames(),
              QStringList({"NEXT|Loading....| | | |",
                           "NEXT|Remote Artist|Remote Title|2020|Pop|" +
                               ::DurationText(frm->frmLeft()->Deck().CurrentSong().Duration)}));
    PlayerDeck& left = frm->frmLeft()->Deck();
    EXPECT_EQ(left.CurrentSong().MP3GUID, kGuid);
    EXPECT_TRUE(left.CurrentSong().ChosenByUser);

    client.clear();
    client.command(QStringLiteral("PLAY"));
    ASSERT_TRUE(WaitFor([&] { return left.IsPlaying(); }));
    ASSERT_TRUE(client.waitFrames(1));
    EXPECT_TRUE(client.frames().front().startsWith(QStringLiteral("NOW|Remote Artist|")));
    client.command(QStringLiteral("PAUSE"));
    ASSERT_TRUE(WaitFor([&] { return !left.IsPlaying(); }));
    EXPECT_EQ(frm->IPRemote()->PausedDeck(), &left);

    // With the pane open, the song goes onto the wait list.
    frm->actWaitListExecute();
    ASSERT_TRUE(frm->WaitListPaneOpen());
    client.command(QStringLiteral("LOAD|") + kGuid);
    ASSERT_TRUE(WaitFor([&] { return frm->WaitList()->Count() == 1; }));
    EXPECT_EQ(frm->WaitList()->Entry(0)->MP3GUID, kGuid);

    // Off: the server and its connections go.
    Apply(false);
    EXPECT_EQ(frm->IPRemote()->Server(), nullptr);
    EXPECT_TRUE(
        WaitFor([&] { return client.socket.state() == QAbstractSocket::UnconnectedState; }));
}
