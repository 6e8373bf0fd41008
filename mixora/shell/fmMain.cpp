#include "fmMain.h"

#include "AdsError.h"
#include "IniFile.h"
#include "ProgramFolder.h"
#include "Version.h"
#include "uDialogs.h"
#include "uDriveLetter.h"
#include "uErrorHandler.h"
#include "uImport.h"
#include "uLog.h"
#include "uMP3Tag_Mixora.h"
#include "uMainSettings.h"
#include "uPlayformat.h"
#include "uRecordStruct.h"
#include "uSelection.h"
#include "uSongGridPanel.h"
#include "uStartTexts.h"
#include "uWaitList.h"
#include "uWaitListPanel.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

namespace {
QColor toQColor(TColor color) {
    return QColor::fromRgb(colorToRgb(color) | 0xFF000000u);
}

// How long a hint stays up.
constexpr int kHintMilliseconds = 10000;
} // namespace

QRect TfrmMain::DesignGeometry() {
    return QRect(40, 30, 1024, 720);
}

namespace {
std::shared_ptr<OutputBackend>& outputBackendSlot() {
    static std::shared_ptr<OutputBackend> backend;
    return backend;
}
} // namespace

void TfrmMain::SetOutputBackend(std::shared_ptr<OutputBackend> backend) {
    outputBackendSlot() = std::move(backend);
}

std::shared_ptr<OutputBackend> TfrmMain::OutputBackendInUse() {
    if (!outputBackendSlot())
        outputBackendSlot() = portAudioBackend();
    return outputBackendSlot();
}

TfrmMain::TfrmMain(const QString& settingsFile, const TProgress& progress, QWidget* parent)
    : QMainWindow(parent), FProgress(progress) {
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Mixora"));
    move(DesignGeometry().topLeft());
    resize(DesignGeometry().size());
    FMainSettings =
        new TMainSettings(settingsFile, QStringLiteral(MIXORA_VERSION), DesignGeometry(), this);

    // Errors that escape every handler are logged from now on.
    if (auto* app = qobject_cast<TMixoraApplication*>(QCoreApplication::instance()))
        app->InstallErrorHandler();

    // Hints stay up ten seconds (and can be switched off, see eventFilter). Random choices
    // draw on ProgramRandom(), seeded once per run.
    qApp->installEventFilter(this);

    // The database, and the settings file written back after the drive check.
    Progress(QStringLiteral("Check Database"));
    {
        IniFile ini(settingsFile);
        FMainSettings->LoadCreationSettings(ini);
        FDatabaseFolder = FMainSettings->DatabaseFolder(ProgramFolder());
        CheckDatabase(ini);
        TMainSettings::WriteFile(ini, QStringLiteral("FormCreate"));
    }

    Progress(QStringLiteral("Initialise Classes"));
    CreateMenus();
    setCentralWidget(new QWidget(this));
    centralWidget()->setObjectName(QStringLiteral("pnlMain"));
    centralWidget()->setAutoFillBackground(true);
    statusBar()->setObjectName(QStringLiteral("StatusBar1"));

    // Files and folders dropped from the desktop's file manager are imported.
    setAcceptDrops(true);

    // The first sound card's description (device 1) names the output section of a
    // machine that keeps one configuration per sound card.
    FMainSettings->SetOutputDevice(
        AudioOutputs(OutputBackendInUse()).deviceDescriptions().value(1));
    Progress(QStringLiteral("Loading settings"));
    LoadSettings(true);

    Progress(QStringLiteral("Create players"));

    CreateSongGrid();
    CreateWaitList();
    CreatePlayFormatEditor();

    FMainSettings->PreparePowerGold();
    FNotificationTimer = new QTimer(this);
    FNotificationTimer->setObjectName(QStringLiteral("tmrNotification"));
    FNotificationTimer->setInterval(20);
    FNotificationTimer->start();
    // Restarts playback after silence while "No Interrupt" is on (the mixer connects to it).
    FNoInterruptTimer = new QTimer(this);
    FNoInterruptTimer->setObjectName(QStringLiteral("tmrNoInterrupt"));
    FNoInterruptTimer->setInterval(3000);
    // The song grid starts sorted by artist, ascending.
    if (QToolButton* artist = FSongGrid->SortButton(QStringLiteral("Artist")))
        FSongGrid->SortButtonClick(artist);
}

void TfrmMain::CreateSongGrid() {
    TSongGridHost host;
    host.DataSet = FDataSet.get();
    host.Settings = &FMainSettings->Settings();
    host.StatementRunning = [this] { return FSqlExecutor && FSqlExecutor->Running(); };
    host.SaveSettings = [this] { SaveSettings(); };
    host.PlayListID = [this] { return CurrentPlayListID; };
    host.PlayListFilter = [this] { return CurrentPlayListFilter; };
    // The sample pad and the playlists grid come with their own parts.
    host.SamplePadVisible = [] { return false; };
    host.PlayListsGridVisible = [] { return false; };
    // The song grid on the left of the splitter, the wait list pane on its right.
    FRzSplitter2 = new QSplitter(Qt::Horizontal, centralWidget());
    FRzSplitter2->setObjectName(QStringLiteral("RzSplitter2"));
    FSongGrid = new TSongGridPanel(host, FRzSplitter2);
    FRzSplitter2->addWidget(FSongGrid);
    auto* layout = new QVBoxLayout(centralWidget());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FRzSplitter2);
    for (QLabel* pane : FSongGrid->StatusPanes())
        statusBar()->addWidget(pane);

    FmniSort = menuBar()->addMenu(QStringLiteral("Sort"));
    FmniSort->setObjectName(QStringLiteral("mniSort"));
    FmniSort->addActions(FSongGrid->SortActions());
    FmniSort->addSeparator();
    FmniSort->addActions(FSongGrid->MenuSortActions());
    FmniView = menuBar()->addMenu(QStringLiteral("View"));
    FmniView->setObjectName(QStringLiteral("mniView"));
    FmniView->addAction(FSongGrid->FilterAction());
    FmniView->addAction(FSongGrid->FocusPlayListAction());
    FmniView->addAction(FSongGrid->SelectFieldsAction());
    FmniView->addSeparator();
    FmniView->addAction(FSongGrid->ShowLookupAction());
    FmniView->addAction(FSongGrid->ShowSoundexAction());
}

void TfrmMain::CreateWaitList() {
    TWaitListHost host;
    host.FreeDeck = [this]() -> IWaitListDeck* { return FFreeDeck ? FFreeDeck() : nullptr; };
    host.ReadSong = [this](const QString& guid, TRecordStruct& record) {
        return FDataSet->FillRecordStruct(guid, record, false, false);
    };
    host.SelectSong = [this](TRecordStruct& record) {
        if (FSelectSong) {
            FSelectSong(record);
            return;
        }
        int count = 0;
        FDataSet->FillRecordStructForQuery(
            -1, QStringLiteral("Select * from MP3 where Available = True and Deleted = False"),
            false, count, record);
    };
    host.AlbumSongs = [this](const QString& album) { return AlbumSongGuids(*FDataSet, album); };
    host.StatusText = [this] { return statusBar()->currentMessage(); };
    host.SetStatus = [this](const QString& text) { statusBar()->showMessage(text); };
    // Marking the file off-line comes with the file commands; the grid shows the change.
    host.FileMissing = [this](const QString&) { FSongGrid->RefreshSongGrid(); };
    FWaitList = std::make_unique<TWaitList>(host);
    FWaitListPanel = new TWaitListPanel(*FWaitList, &FSongGrid->Model(), FRzSplitter2);
    FRzSplitter2->addWidget(FWaitListPanel);
    // At start the pane is closed: picked songs go straight to a deck.
    FWaitListPanel->hide();
    connect(FSongGrid, &TSongGridPanel::SongChosen, this,
            [this](const QString& guid) { FWaitList->ChooseSong(guid); });

    FactWaitList = new QAction(QStringLiteral("WL"), this);
    FactWaitList->setObjectName(QStringLiteral("actWaitList"));
    FactWaitList->setToolTip(QStringLiteral("Waitlist"));
    FactWaitList->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
    connect(FactWaitList, &QAction::triggered, this, &TfrmMain::actWaitListExecute);
    addAction(FactWaitList);
    FmniView->addSeparator();
    FmniView->addAction(FactWaitList);
    FmniView->addAction(FWaitListPanel->FillAction());
    FmniView->addAction(FWaitListPanel->CopyPlaylistAction());
    FmniView->addAction(FWaitListPanel->CopyAlbumAction());
}

bool TfrmMain::WaitListPaneOpen() const {
    return FWaitListPanel && !FWaitListPanel->isHidden();
}

void TfrmMain::actWaitListExecute() {
    const bool open = !WaitListPaneOpen();
    FWaitListPanel->setVisible(open);
    if (open) {
        const int width = FRzSplitter2->width();
        FRzSplitter2->setSizes({width - 250, 250});
    }
    FWaitList->SetPaneOpen(open);
    FSongGrid->PlayListGrid()->setFocus();
}

TfrmMain::~TfrmMain() {
    Shutdown();
    // The play format editor shows the formats the window owns: it goes before them.
    delete FpnlEditor;
    FpnlEditor = nullptr;
    FPlayFormatEditor = nullptr;
    // The wait list pane reads the song grid's rows: it goes first.
    delete FWaitListPanel;
    FWaitListPanel = nullptr;
    // The song grid reads the data-access object's grid query: it goes before that object,
    // which the members' destruction frees ahead of the window's children.
    delete FSongGrid;
    FSongGrid = nullptr;
}

void TfrmMain::Progress(const QString& text) {
    if (FProgress)
        FProgress(text);
}

const TMixoraSettings& TfrmMain::Settings() const {
    return FMainSettings->Settings();
}

void TfrmMain::CreateMenus() {
    FmniFile = menuBar()->addMenu(QStringLiteral("File"));
    FmniFile->setObjectName(QStringLiteral("mniFile"));
    QAction* autoImport = FmniFile->addAction(QStringLiteral("Auto Import"));
    autoImport->setObjectName(QStringLiteral("actAutoImport"));
    connect(autoImport, &QAction::triggered, this, [this] { AutoImport(); });
    QAction* exit = FmniFile->addAction(QStringLiteral("Exit"));
    exit->setObjectName(QStringLiteral("mniExit"));
    connect(exit, &QAction::triggered, this, &QWidget::close);

    FmniRecords = new QMenu(QStringLiteral("Records"), this);
    FmniRecords->setObjectName(QStringLiteral("mniRecords"));
    FactDeleteFromPlaylist = new QAction(QStringLiteral("Delete from playlist"), this);
    FactDeleteFromPlaylist->setObjectName(QStringLiteral("actDeleteFromPlaylist"));
    FactDeleteAllFromPlaylist = new QAction(QStringLiteral("Delete all from playlist"), this);
    FactDeleteAllFromPlaylist->setObjectName(QStringLiteral("actDeleteAllFromPlaylist"));
    FactMarkForDeletion = new QAction(QStringLiteral("Mark for deletion from disk"), this);
    FactMarkForDeletion->setObjectName(QStringLiteral("actMarkForDeletion"));

    FmniTools = new QMenu(QStringLiteral("Tools"), this);
    FmniTools->setObjectName(QStringLiteral("mniTools"));
}

void TfrmMain::CheckDatabase(IniFile& settings) {
    FDataSet = std::make_unique<TAdsPlayListDataSet>(
        FDatabaseFolder, [this](const QString& text) { Progress(text); });
    FDataSet->OnWaitCursor = [](bool on) {
        if (on)
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QGuiApplication::restoreOverrideCursor();
    };
    // A song read with file information gets an empty bit rate or encoder from its file.
    FDataSet->OnReadFileInfo = FillFileInfo;
    try {
        FDataSet->OpenDatabase(settings);
    } catch (const EAdsDatabaseError& e) {
        // Packing, the clean-ups and the index build fail while another program holds the
        // database; the start goes on and the failure is logged like any unhandled one.
        ReportUnhandledError(e);
    }
    // The direct statements of the main window run on the working directory, which is the
    // database folder when the defaults are used.
    FconnADS.SetConnectPath(FDatabaseFolder);
    FSqlExecutor = std::make_unique<TSqlExecutor>(FconnADS, FDataSet.get());
    FImport = std::make_unique<TSongImport>(
        FconnADS, [this](const QString& sql) { return FSqlExecutor->ExecuteSQL(sql, true, true); });
    // The grid's row sets run on the data-access object's connection, open from here on.
    try {
        FDataSet->AdsConnection.Connect();
    } catch (const EAdsDatabaseError& e) {
        ReportUnhandledError(e);
    }
    if (settings.ReadBool(QStringLiteral("Database"), QStringLiteral("CheckMP3DriverLetter"), true))
        RewriteDriveLetter(FconnADS, settings, ProgramDrive(),
                           [this](const QString& text) { Progress(text); });
}

bool TfrmMain::ExecuteSQL(const QString& sql, bool silent, bool log) {
    if (!FSqlExecutor)
        return false;
    return FSqlExecutor->ExecuteSQL(sql, silent, log);
}

void TfrmMain::LoadSettings(bool partial) {
    FMainSettings->LoadSettings(partial);
    if (partial)
        return;
    const QRect g = Settings().WindowGeometry();
    move(g.topLeft());
    resize(g.size());
}

void TfrmMain::SaveSettings() {
    FMainSettings->Settings().SetWindowGeometry(QRect(pos(), size()));
    FMainSettings->SaveSettings();
}

void TfrmMain::SaveWindowPosition() {
    FMainSettings->Settings().SetWindowGeometry(QRect(pos(), size()));
    FMainSettings->SaveWindowPosition();
}

void TfrmMain::UpdateSettings(TDialogOutcome outcome) {
    if (outcome == TDialogOutcome::Ok)
        SaveSettings();
    else if (outcome == TDialogOutcome::Cancel)
        LoadSettings(false);

    const TMixoraSettings& s = Settings();
    // The expert flag is read once per apply.
    FExpertCached = s.Bool(QStringLiteral("ExpertMode"));
    FWaitList->ApplySettings({s.Bool(QStringLiteral("DeleteFromWaitList")),
                              s.Bool(QStringLiteral("DeleteFromWaitListAfterPlay")),
                              FExpertCached});
    ApplySelectionSettings();
    ApplyModes();
    // The grids take their mouse-wheel step and show the look-up items in expert mode.
    FDefaultPlayList = s.Str(QStringLiteral("ActivePlayList"));
    if (FSongGrid) {
        FSongGrid->SetMouseWheelLines(s.Int(QStringLiteral("MouseWheelLines")));
        FSongGrid->SetExpertMode(FExpertCached);
    }
    if (s.Bool(QStringLiteral("NoInterrupt")))
        FNoInterruptTimer->start();
    else
        FNoInterruptTimer->stop();
    FNotificationTimer->setInterval(s.Bool(QStringLiteral("SlowMachine")) ? 100 : 20);
    ApplyColors();
    // Hints are filtered in eventFilter.
    ApplyFont();
    // The data-access object takes its threading flag, and the language file is loaded when
    // the language changed.
    const bool threaded = s.Bool(QStringLiteral("ThreadedQueries"));
    if (FDataSet)
        FDataSet->Threaded = threaded;
    if (FSqlExecutor)
        FSqlExecutor->SetThreaded(threaded);
    FLanguage.SetLanguage(s.Bool(QStringLiteral("Language")));
    ApplyBorder();
    statusBar()->show();
}

void TfrmMain::ApplyModes() {
    FModes = ComputeModes(Settings());
    FmniFile->setEnabled(FModes.AdminItems);
    FmniFile->menuAction()->setEnabled(FModes.AdminItems);
    FactDeleteFromPlaylist->setEnabled(FModes.DeleteFromPlaylist);
    FactDeleteFromPlaylist->setShortcut(QKeySequence(FModes.DeleteFromPlaylistShortCut));
    FactDeleteAllFromPlaylist->setEnabled(FModes.DeleteFromPlaylist);
    FactMarkForDeletion->setEnabled(FModes.MarkForDeletion);
    FactMarkForDeletion->setShortcut(QKeySequence(FModes.MarkForDeletionShortCut));
    FmniRecords->menuAction()->setEnabled(FModes.RecordsMenu);
    FmniTools->menuAction()->setEnabled(FModes.DestructiveItems);
}

void TfrmMain::ApplyColors() {
    const TColorSet set = Settings().ActiveColors();
    // Only a change of set or of its colours repaints the window.
    if (FColorsApplied && set == FAppliedColors)
        return;
    QPalette pal = palette();
    pal.setColor(QPalette::Window, toQColor(set.Background));
    pal.setColor(QPalette::Base, toQColor(set.Edits));
    pal.setColor(QPalette::Button, toQColor(set.ButGradStart));
    // Texts of disabled items keep the style's own colour, so they still look disabled.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        for (const QPalette::ColorRole role :
             {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            pal.setColor(group, role, toQColor(set.Text));
    }
    // The gradient buttons and the wave displays draw with AppliedColors() themselves: a style
    // sheet here would stop the palette from following later changes.
    setPalette(pal);
    FAppliedColors = set;
    FColorsApplied = true;
}

void TfrmMain::ApplyFont() {
    QFont f = font();
    f.setPointSize(Settings().Bool(QStringLiteral("BigFont")) ? 11 : 10);
    f.setBold(Settings().Bool(QStringLiteral("BoldFont")));
    setFont(f);
    if (FSongGrid)
        FSongGrid->SetSortButtonFont(f);
}

void TfrmMain::ApplyBorder() {
    const bool noBorder = Settings().Bool(QStringLiteral("NoBorder"));
    if (windowFlags().testFlag(Qt::FramelessWindowHint) == noBorder)
        return;
    const bool wasVisible = isVisible();
    setWindowFlag(Qt::FramelessWindowHint, noBorder);
    if (wasVisible)
        show(); // changing the flags hides a window
}

bool TfrmMain::event(QEvent* e) {
    if (e->type() == QEvent::WindowActivate && !FFirstActivationQueued) {
        FFirstActivationQueued = true;
        // Run after the activation has been handled: the first activation may ask questions,
        // which should not nest inside the window system's event.
        QMetaObject::invokeMethod(this, &TfrmMain::FirstActivation, Qt::QueuedConnection);
    }
    return QMainWindow::event(e);
}

void TfrmMain::FirstActivation() {
    if (FFirstActivationDone || FShutDown)
        return;
    FFirstActivationDone = true;
    // The full settings, applied; the grid columns are sized after the apply.
    LoadSettings(false);
    UpdateSettings();
    setWindowTitle(QStringLiteral("Mixora v") + FMainSettings->ProgramVersion());
    emit FirstActivationFinished();
}

void TfrmMain::CloseWithoutQuestion() {
    FCloseWithoutQuestion = true;
    close();
}

void TfrmMain::closeEvent(QCloseEvent* e) {
    if (!FCloseWithoutQuestion && AnyDeckPlaying() && !AskYesNo(ExitQuestionText(), true)) {
        e->ignore();
        return;
    }
    // A running import ends after the file it is reading; the songs so far are kept.
    if (FImport && FImport->Running)
        ImportFinished();
    FNoInterruptTimer->stop();
    e->accept();
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* e) {
    // Escape ends a drag of the wait list and stops a running fill or copy.
    if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape &&
        FWaitListPanel)
        FWaitListPanel->Escape();
    if (e->type() == QEvent::ToolTip) {
        if (!Settings().Bool(QStringLiteral("ShowHints")))
            return true;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && !widget->toolTip().isEmpty()) {
            const auto* help = static_cast<QHelpEvent*>(e);
            QToolTip::showText(help->globalPos(), widget->toolTip(), widget, QRect(),
                               kHintMilliseconds);
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, e);
}

void TfrmMain::Shutdown() {
    if (FShutDown)
        return;
    FShutDown = true;
    qApp->removeEventFilter(this);
    if (FWaitList)
        FWaitList->ClearWaitList();
    SavePlayformats();
    // Only a window that took its place from the settings file writes it back: one closed
    // during start-up would overwrite the stored place with the design's.
    if (FFirstActivationDone)
        SaveWindowPosition();
    // Qt's ownership frees the rest: every object here has the window as its parent.
}
