// The main window's lifecycle on the offscreen platform: creation order, the first activation,
// applying the settings, Cancel and OK of the settings dialog, closing and the window position.
#include "IniFile.h"
#include "ScriptedDialogs.h"
#include "TempDir.h"
#include "Version.h"
#include "WaitFor.h"
#include "fmMain.h"
#include "uDeckMixer.h"
#include "uMainSettings.h"
#include "uPlayListPanel.h"
#include "uPlayerDeck.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QTimer>
#include <QToolTip>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {
// A settings file that asks nothing at the first activation.
const QByteArray kAnswered =
    "[Interface]\nLanguage=1\nDarkColors=0\nWinLeft=50\nWinTop=60\n"
    "WinWidth=700\nWinHeight=500\n[Version]\nWhatsNew=" MIXORA_VERSION "\n";

// The settings file is written before the window is built, with kAnswered as the default. The
// window is held in a unique_ptr, so a test can destroy it inside a scope and then read what it
// wrote.
struct Window {
    explicit Window(const TestFolder& dir, const QByteArray& settings = kAnswered) {
        dir.write(QStringLiteral("mixora.ini"), settings);
        frm = std::make_unique<TfrmMain>(dir.file(QStringLiteral("mixora.ini")));
    }
    // Shows the window and waits for its first activation.
    bool Activate() {
        frm->show();
        frm->activateWindow();
        // The activation is delivered through the event loop, so the flag is polled with WaitFor
        // rather than read at once. False means the wait gave up.
        return WaitFor([this] { return frm->FirstActivationDone(); });
    }
    // The window's live settings. The tests change them and then call UpdateSettings to apply the
    // changes.
    TMixoraSettings& Settings() { return frm->MainSettings().Settings(); }
    std::unique_ptr<TfrmMain> frm;
};

QString iniValue(const TestFolder& dir, const char* section, const char* key) {
    IniFile ini(dir.file(QStringLiteral("mixora.ini")));
    return ini.ReadString(QLatin1String(section), QLatin1String(key), QStringLiteral("<absent>"));
}
} // namespace

// No settings file is written. The callback passed to the constructor receives each creation
// step's text, and the eight steps must arrive in exactly this order.
TEST(MainWindow, CreationRunsItsStepsInOrderAndAsksNothing) {
    TestFolder dir;
    ScriptedDialogs dialogs;
    QStringList progress;
    TfrmMain frm(dir.file(QStringLiteral("mixora.ini")),
                 [&](const QString& text) { progress << text; });
    EXPECT_EQ(progress,
              (QStringList{
                  QStringLiteral("Check Database"), QStringLiteral("Check mp3 table"),
                  QStringLiteral("Check playlist table"), QStringLiteral("Update MP3 index"),
                  QStringLiteral("Check Database Integrity"), QStringLiteral("Initialise Classes"),
                  QStringLiteral("Loading settings"), QStringLiteral("Create players")}));
    // The song database was made in the program folder on the way.
    EXPECT_TRUE(QFileInfo::exists(dir.file(QStringLiteral("mixora.db"))));
    // There is no settings file, yet nothing is asked: construction alone shows no dialog.
    EXPECT_TRUE(dialogs.shown.isEmpty());
    EXPECT_FALSE(frm.FirstActivationDone());
    // With no [DIRS] DATABASE key, the database folder is the folder that holds the settings file.
    EXPECT_EQ(frm.DatabaseFolder(), dir.path());
    EXPECT_EQ(iniValue(dir, "Output", "UseMutipleSoundCardConfigs"), QStringLiteral("1"));
    // REMOTE_USER is written, but empty. An unwritten key would read as "<absent>", as Language
    // does on the next line.
    EXPECT_EQ(iniValue(dir, "POWERGOLD", "REMOTE_USER"), QString());
    EXPECT_EQ(iniValue(dir, "Interface", "Language"), QStringLiteral("<absent>"));
    EXPECT_TRUE(frm.NotificationTimer()->isActive());
    // 20 ms is the interval while SlowMachine is off. The next test sees 100 ms with it on.
    EXPECT_EQ(frm.NotificationTimer()->interval(), 20);
}

TEST(MainWindow, TheDatabaseFolderComesFromTheSettingsFile) {
    TestFolder dir;
    // The configured folder loses its trailing slash: "/srv/music/db/" becomes "/srv/music/db".
    Window w(dir, "[DIRS]\nDATABASE=/srv/music/db/\n");
    EXPECT_EQ(w.frm->DatabaseFolder(), QStringLiteral("/srv/music/db"));
}

TEST(MainWindow, FirstActivationRunsOnceAndTitlesTheWindow) {
    TestFolder dir;
    ScriptedDialogs dialogs;
    Window w(dir);
    int activations = 0;
    // The signal is counted, so a second run of the first activation would show as 2.
    QObject::connect(w.frm.get(), &TfrmMain::FirstActivationFinished, [&] { ++activations; });
    // Before activation the title is the bare name, and the version is appended only at first
    // activation.
    EXPECT_EQ(w.frm->windowTitle(), QStringLiteral("Mixora"));
    ASSERT_TRUE(w.Activate());
    EXPECT_EQ(w.frm->windowTitle(), QStringLiteral("Mixora v" MIXORA_VERSION));
    // 700 by 500 comes from WinWidth and WinHeight in kAnswered.
    EXPECT_EQ(w.frm->size(), QSize(700, 500));

    // Another window takes the focus and gives it back: nothing runs again.
    QLabel other(QStringLiteral("other"));
    other.show();
    other.activateWindow();
    ASSERT_TRUE(WaitFor([&] { return other.isActiveWindow(); }));
    w.frm->activateWindow();
    ASSERT_TRUE(WaitFor([&] { return w.frm->isActiveWindow(); }));
    // The activation's own events are delivered before the count is read.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(activations, 1);
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

TEST(MainWindow, WithoutWinWidthTheWindowIsOnePixelWiderThanDesigned) {
    TestFolder dir;
    Window w(dir,
             "[Interface]\nLanguage=1\nDarkColors=0\n[Version]\nWhatsNew=" MIXORA_VERSION "\n");
    ASSERT_TRUE(w.Activate());
    // For example, a designed width of 800 gives a window 801 wide, while the height stays as
    // designed.
    EXPECT_EQ(w.frm->width(), TfrmMain::DesignGeometry().width() + 1);
    EXPECT_EQ(w.frm->height(), TfrmMain::DesignGeometry().height());
}

// Each row sets the four mode flags and lists, in field order, what must be enabled and which
// shortcuts must be set.
TEST(MainWindow, TheModesEnableTheirActions) {
    struct Case {
        bool admin, destructive, expert, alwaysMark;
        bool file, deleteFromPlaylist, markForDeletion, records, tools;
        const char* deleteShortCut;
        const char* markShortCut;
    };
    // Reading one row: AlwaysMarkForDelete alone enables delete from playlist, mark for deletion
    // and Records, but not File or Tools, and sets no shortcut. Admin alone adds File and
    // Ctrl+Del.
    const Case cases[] = {
        {false, false, false, false, false, false, false, false, false, "", ""},
        {false, false, false, true, false, true, true, true, false, "", ""},
        {true, false, false, false, true, true, true, true, false, "Ctrl+Del", ""},
        {false, true, false, false, false, false, true, true, true, "", "Shift+Ctrl+Del"},
        {true, true, true, true, true, true, true, true, true, "Ctrl+Del", "Shift+Ctrl+Del"},
    };
    TestFolder dir;
    Window w(dir);
    // The delete commands act on a membership list: one is chosen.
    dir.write(QStringLiteral("PlayLists.def"), "101,Party,False\n");
    ASSERT_TRUE(w.Activate());
    // Both delete actions depend on the selected list, so the membership list must be selected
    // before the rows run.
    ASSERT_TRUE(w.frm->PlayListPanel()->SelectID(QStringLiteral("101"), true));
    for (const Case& c : cases) {
        w.Settings().SetValue(QStringLiteral("AdminMode"), c.admin);
        w.Settings().SetValue(QStringLiteral("DestructiveMode"), c.destructive);
        w.Settings().SetValue(QStringLiteral("ExpertMode"), c.expert);
        w.Settings().SetValue(QStringLiteral("AlwaysMarkForDelete"), c.alwaysMark);
        w.frm->UpdateSettings();
        // One loop runs every row, so each failure is labelled with that row's flags.
        const std::string name = QStringLiteral("admin %1 destructive %2 expert %3 mark %4")
                                     .arg(c.admin)
                                     .arg(c.destructive)
                                     .arg(c.expert)
                                     .arg(c.alwaysMark)
                                     .toStdString();
        EXPECT_EQ(w.frm->FileMenu()->menuAction()->isEnabled(), c.file) << name;
        EXPECT_EQ(w.frm->DeleteFromPlaylistAction()->isEnabled(), c.deleteFromPlaylist) << name;
        EXPECT_EQ(w.frm->DeleteAllFromPlaylistAction()->isEnabled(), c.deleteFromPlaylist) << name;
        EXPECT_EQ(w.frm->MarkForDeletionAction()->isEnabled(), c.markForDeletion) << name;
        EXPECT_EQ(w.frm->RecordsMenu()->menuAction()->isEnabled(), c.records) << name;
        EXPECT_EQ(w.frm->ToolsMenu()->menuAction()->isEnabled(), c.tools) << name;
        EXPECT_EQ(w.frm->DeleteFromPlaylistAction()->shortcut(),
                  QKeySequence(QLatin1String(c.deleteShortCut)))
            << name;
        EXPECT_EQ(w.frm->MarkForDeletionAction()->shortcut(),
                  QKeySequence(QLatin1String(c.markShortCut)))
            << name;
        // Modes().Expert mirrors the ExpertMode key after UpdateSettings.
        EXPECT_EQ(w.frm->Modes().Expert, c.expert) << name;
    }
    // A query list has no songs of its own to delete, whatever the modes allow.
    ASSERT_TRUE(w.frm->PlayListPanel()->SelectID(QStringLiteral("997"), true));
    EXPECT_FALSE(w.frm->DeleteFromPlaylistAction()->isEnabled());
    EXPECT_FALSE(w.frm->DeleteAllFromPlaylistAction()->isEnabled());
}

TEST(MainWindow, UpdateSettingsAppliesColoursFontTimersAndBorder) {
    TestFolder dir;
    Window w(dir);
    ASSERT_TRUE(w.Activate());
    // Light set by default: clBtnFace background, clBlue text, clSilver edits.
    EXPECT_EQ(w.frm->palette().color(QPalette::Window), QColor(0xF0, 0xF0, 0xF0));
    EXPECT_EQ(w.frm->palette().color(QPalette::WindowText), QColor(0, 0, 0xFF));
    EXPECT_EQ(w.frm->palette().color(QPalette::Base), QColor(0xC0, 0xC0, 0xC0));
    // The light defaults also give a 10-point regular font.
    EXPECT_EQ(w.frm->font().pointSize(), 10);
    EXPECT_FALSE(w.frm->font().bold());
    EXPECT_FALSE(w.frm->Mixer()->SilenceGuardActive());

    w.Settings().SetValue(QStringLiteral("DarkColors"), true);
    w.Settings().SetValue(QStringLiteral("BigFont"), true);
    w.Settings().SetValue(QStringLiteral("BoldFont"), true);
    w.Settings().SetValue(QStringLiteral("SlowMachine"), true);
    w.Settings().SetValue(QStringLiteral("NoInterrupt"), true);
    w.Settings().SetValue(QStringLiteral("NoBorder"), true);
    w.frm->UpdateSettings();
    // $00400000 is blue 0x40 in the file's blue-green-red order.
    EXPECT_EQ(w.frm->palette().color(QPalette::Window), QColor(0, 0, 0x40));
    EXPECT_EQ(w.frm->palette().color(QPalette::WindowText), QColor(0, 0xFF, 0));
    // The central widget takes the background too, not only the window.
    EXPECT_EQ(w.frm->centralWidget()->palette().color(QPalette::Window), QColor(0, 0, 0x40));
    // BigFont raises the size from 10 to 11 points, and BoldFont makes the font bold.
    EXPECT_EQ(w.frm->font().pointSize(), 11);
    EXPECT_TRUE(w.frm->font().bold());
    // 100 ms with these settings, against 20 ms before.
    EXPECT_EQ(w.frm->NotificationTimer()->interval(), 100);
    EXPECT_TRUE(w.frm->Mixer()->SilenceGuardActive());
    EXPECT_TRUE(w.frm->windowFlags().testFlag(Qt::FramelessWindowHint));
    // In Qt, changing a window's flags hides it, so this checks that the window is shown again
    // after the border change.
    EXPECT_TRUE(w.frm->isVisible());

    // A changed colour of the set in use is applied too.
    w.Settings().SetValue(QStringLiteral("DarkBackground"), QVariant::fromValue<uint>(0x00000080));
    w.frm->UpdateSettings();
    // 0x00000080 has 0x80 in its lowest byte, which the blue-green-red order reads as red.
    // DarkColors is still on, so DarkBackground is the set in use.
    EXPECT_EQ(w.frm->palette().color(QPalette::Window), QColor(0x80, 0, 0));

    w.Settings().SetValue(QStringLiteral("SlowMachine"), false);
    w.Settings().SetValue(QStringLiteral("NoInterrupt"), false);
    w.Settings().SetValue(QStringLiteral("NoBorder"), false);
    w.frm->UpdateSettings();
    EXPECT_EQ(w.frm->NotificationTimer()->interval(), 20);
    EXPECT_FALSE(w.frm->Mixer()->SilenceGuardActive());
    EXPECT_FALSE(w.frm->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(w.frm->isVisible());
}

// ShowHints is set on and then off. Each round first clears any visible tooltip, so isVisible
// reflects only that round's help event.
TEST(MainWindow, HintsFollowShowHints) {
    TestFolder dir;
    Window w(dir);
    ASSERT_TRUE(w.Activate());
    auto* label = new QLabel(QStringLiteral("x"), w.frm->centralWidget());
    label->setToolTip(QStringLiteral("a hint"));
    label->show();
    for (const bool on : {true, false}) {
        QToolTip::hideText();
        ASSERT_TRUE(WaitFor([] { return !QToolTip::isVisible(); }));
        w.Settings().SetValue(QStringLiteral("ShowHints"), on);
        w.frm->UpdateSettings();
        // The same tooltip help event Qt sends on hover, aimed at the label's point (1,1) in local
        // and global coordinates.
        QHelpEvent help(QEvent::ToolTip, QPoint(1, 1), label->mapToGlobal(QPoint(1, 1)));
        QApplication::sendEvent(label, &help);
        EXPECT_EQ(QToolTip::isVisible(), on) << on;
    }
}

// DarkColors is on and DarkBackground is $00112233, which reads as red 0x33, green 0x22, blue
// 0x11.
TEST(MainWindow, CancelRestoresEveryValueFromTheFile) {
    TestFolder dir;
    Window w(dir, "[Interface]\nLanguage=1\nDarkColors=1\nDarkBackground=$00112233\nWinLeft=50\n"
                  "WinTop=60\nWinWidth=700\nWinHeight=500\n[Players]\nShortBreak=150\n"
                  "[Database]\nBasePath=Muziek\n[Version]\nWhatsNew=" MIXORA_VERSION "\n");
    ASSERT_TRUE(w.Activate());
    // A copy of the loaded values, compared whole after Cancel.
    const TMixoraSettings before = w.Settings();
    const QColor background = w.frm->palette().color(QPalette::Window);
    ASSERT_EQ(background, QColor(0x33, 0x22, 0x11));
    const QByteArray fileBefore = dir.read(QStringLiteral("mixora.ini"));

    // Change every value the loads read, as the settings dialog could.
    for (const TSettingDef& def : TMixoraSettings::Definitions()) {
        // Keys with other Load kinds are left unchanged.
        if (def.Load != TSettingLoad::Full && def.Load != TSettingLoad::Partial)
            continue;
        const QVariant v = w.Settings().Value(def.Key);
        switch (def.Type) {
        case TSettingType::Bool:
            w.Settings().SetValue(def.Key, !v.toBool());
            break;
        case TSettingType::Int:
            w.Settings().SetValue(def.Key, v.toInt() + 1);
            break;
        case TSettingType::Str:
            w.Settings().SetValue(def.Key, v.toString() + QStringLiteral("x"));
            break;
        case TSettingType::Color:
            // XOR with 0x00010101 flips the lowest bit of each colour byte, so every colour
            // changes. For example, $00112233 becomes $00102332.
            w.Settings().SetValue(def.Key, QVariant::fromValue<uint>(v.toUInt() ^ 0x00010101));
            break;
        }
    }
    w.frm->UpdateSettings();
    // The changes must visibly apply first, or Cancel could not be shown to undo them.
    ASSERT_NE(w.frm->palette().color(QPalette::Window), background);

    // Cancel brings back the values, the colours and the file's window size without writing the
    // file.
    w.frm->UpdateSettings(TfrmMain::TDialogOutcome::Cancel);
    EXPECT_TRUE(w.Settings() == before);
    EXPECT_EQ(w.frm->palette().color(QPalette::Window), background);
    EXPECT_EQ(w.frm->size(), QSize(700, 500));
    EXPECT_EQ(dir.read(QStringLiteral("mixora.ini")), fileBefore) << "Cancel writes nothing new";
}

TEST(MainWindow, OkSavesTheSettingsWithTheWindowPlace) {
    TestFolder dir;
    Window w(dir);
    ASSERT_TRUE(w.Activate());
    // AdminMode is changed but must stay unwritten, while ShortBreak and the window size are
    // saved.
    w.Settings().SetValue(QStringLiteral("ShortBreak"), 222);
    w.Settings().SetValue(QStringLiteral("AdminMode"), true);
    w.frm->resize(640, 480);
    w.frm->UpdateSettings(TfrmMain::TDialogOutcome::Ok);
    EXPECT_EQ(iniValue(dir, "Players", "ShortBreak"), QStringLiteral("222"));
    EXPECT_EQ(iniValue(dir, "Interface", "WinWidth"), QStringLiteral("640"));
    EXPECT_EQ(iniValue(dir, "Interface", "AdminMode"), QStringLiteral("<absent>"));
    // FadeBezierVersion=1 is written by the save although this test never sets it.
    EXPECT_EQ(iniValue(dir, "Output", "FadeBezierVersion"), QStringLiteral("1"));
    // Applied after the save.
    EXPECT_TRUE(w.frm->FileMenu()->menuAction()->isEnabled());
}

TEST(MainWindow, ClosingWhileADeckPlaysAsksFirst) {
    struct Case {
        bool playing;
        bool signal;     // closed by SIGINT/SIGTERM rather than by the user
        QVariant answer; // to "Do you want to exit?"; null when nothing may be asked
        bool closes;
    };
    // Rows: an idle deck closes without a question. A playing deck with "no" stays open, and with
    // "yes" it closes. A signal closes without asking, even while playing.
    const Case cases[] = {
        {false, false, {}, true},
        {true, false, false, false},
        {true, false, true, true},
        {true, true, {}, true},
    };
    for (const Case& c : cases) {
        TestFolder dir;
        ScriptedDialogs dialogs;
        if (!c.answer.isNull())
            dialogs.answer(c.answer);
        Window w(dir);
        ASSERT_TRUE(w.Activate());
        w.frm->SetDeckPlayingQuery([&] { return c.playing; });
        // The silence guard is turned on through the mixer, so the last check can see that a close
        // which goes ahead turns it off and a refused close leaves it on.
        TMixerSettings guard = w.frm->Mixer()->Settings();
        guard.NoInterrupt = true;
        w.frm->Mixer()->ApplySettings(guard);
        if (c.signal)
            w.frm->CloseWithoutQuestion();
        else
            w.frm->close();
        const QStringList asked =
            c.answer.isNull() ? QStringList{}
                              : QStringList{QStringLiteral("question: Do you want to exit?")};
        EXPECT_EQ(dialogs.shown, asked) << c.playing << c.signal;
        // A refused close leaves the window visible, and an accepted one hides it.
        EXPECT_EQ(w.frm->isVisible(), !c.closes) << c.playing << c.signal;
        EXPECT_EQ(w.frm->Mixer()->SilenceGuardActive(), !c.closes) << c.playing << c.signal;
    }
}

TEST(MainWindow, TheWindowPlaceIsWrittenWhenTheWindowGoes) {
    TestFolder dir;
    {
        Window w(dir);
        ASSERT_TRUE(w.Activate());
        w.frm->resize(650, 450);
        // The place is saved when the window is destroyed at the end of the scope, and the size
        // set here is what gets written.
        w.frm->close();
    }
    EXPECT_EQ(iniValue(dir, "Interface", "WinWidth"), QStringLiteral("650"));
    EXPECT_EQ(iniValue(dir, "Interface", "WinHeight"), QStringLiteral("450"));
    // Only the place: other settings are not saved at exit.
    EXPECT_EQ(iniValue(dir, "Players", "ShortBreak"), QStringLiteral("<absent>"));

    // A window closed before it took its place from the file leaves the stored place alone.
    TestFolder other;
    { Window w(other); }
    // This window was never activated, so it never took its place from the file. WinWidth keeps
    // kAnswered's 700.
    EXPECT_EQ(iniValue(other, "Interface", "WinWidth"), QStringLiteral("700"));
}

namespace {
// An output backend that reports a single card, "Card X". Its openCard always fails, filling the
// error text and returning no sink.
class OneCardBackend : public OutputBackend {
public:
    QList<AudioCard> cards() const override { return {AudioCard{QStringLiteral("Card X"), 2, 0}}; }
    std::unique_ptr<AudioSink> openCard(const AudioCard&, int, int, QString* error) override {
        *error = QStringLiteral("a stand-in opens nothing");
        return {};
    }
};
} // namespace

TEST(MainWindow, TheOutputKeysComeFromTheFirstSoundCardsSection) {
    TestFolder dir;
    // The backend is set before any window is built and reset to nullptr at the end, so later
    // tests in the process are not affected.
    TfrmMain::SetOutputBackend(std::make_shared<OneCardBackend>());
    {
        Window w(dir, kAnswered + "[Output]\nLeftDevice=3\n[OutputCard X]\nLeftDevice=2\n");
        // With UseMutipleSoundCardConfigs absent, the per-card section [OutputCard X] is read in
        // place of [Output]. The section name is "Output" followed by the card's name, so
        // LeftDevice is 2, not 3.
        EXPECT_EQ(w.frm->MainSettings().OutputDevice(), QStringLiteral("Card X"));
        EXPECT_EQ(w.Settings().Int(QStringLiteral("LeftDevice")), 2);
    }
    {
        // One configuration for every card: the plain section.
        Window w(dir, kAnswered + "[Output]\nLeftDevice=3\nUseMutipleSoundCardConfigs=0\n"
                                  "[OutputCard X]\nLeftDevice=2\n");
        // With the key at 0, the plain [Output] section is used and LeftDevice is 3.
        EXPECT_EQ(w.Settings().Int(QStringLiteral("LeftDevice")), 3);
    }
    TfrmMain::SetOutputBackend(nullptr);
}
