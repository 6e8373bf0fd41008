// The main window: builds the program's objects in order at creation, loads and applies the
// settings at its first activation, and saves the window position when it goes away. The
// settings work itself lives in TMainSettings; this class applies it to the widgets.
#pragma once

#include "AdsConnection.h"
#include "AudioOutputs.h"
#include "IniLang.h"
#include "uDataUnit.h"
#include "uModes.h"
#include "uPlayListSelection.h"
#include "uSettings.h"
#include "uSqlExecutor.h"

#include <QMainWindow>
#include <functional>
#include <memory>

class AudioClock;
class DeckNotifyTimer;
class IniFile;
class PeakLoader;
class PlayerDeck;
class QAction;
class QCheckBox;
class QPushButton;
class QSlider;
class TDeckMixer;
class QMenu;
class QProgressBar;
class QSplitter;
class TSongImport;
class TBatchCommands;
class QTimer;
class IWaitListDeck;
class TMainSettings;
class TPlayformats;
class TfrmPlayFormatEditor;
struct TPlayformatValue;
class TPlayListMembership;
class TPlayListNode;
class TPlayListPanel;
class TPlayListsGrid;
class TPlayListTree;
class TRecordStruct;
class IPlayer;
class TSongSelection;
class TSongGridPanel;
class TfrmPlayer;
class TWaitList;
class TWaitListPanel;
struct TWaveSong;

class TfrmMain : public QMainWindow {
    Q_OBJECT
public:
    using TProgress = std::function<void(const QString&)>;
    enum class TDialogOutcome { None, Ok, Cancel };

    // Window creation. settingsFile is the program's settings file; progress receives the
    // texts of the creation steps (the splash screen shows them).
    explicit TfrmMain(const QString& settingsFile, const TProgress& progress = {},
                      QWidget* parent = nullptr);
    ~TfrmMain() override;

    // Where and how large the window is made when the settings file does not say.
    static QRect DesignGeometry();
    // Where the windows made from now on find their sound cards: PortAudio unless a test
    // puts a stand-in here (null restores PortAudio).
    static void SetOutputBackend(std::shared_ptr<OutputBackend> backend);
    static std::shared_ptr<OutputBackend> OutputBackendInUse();
    // The audio clock the windows made from now on run their timers on: their own real-time
    // clock, unless an offline render lends its simulated clock (null: their own again).
    static void SetAudioClock(AudioClock* clock);

    TMainSettings& MainSettings() { return *FMainSettings; }
    const TMixoraSettings& Settings() const;

    // Reads the settings file (partial: only what the decks are built with) and, when full,
    // places the window.
    void LoadSettings(bool partial);
    // Writes the settings, with the window's current position.
    void SaveSettings();
    // The settings dialog's callback: OK saves, Cancel reloads the file (throwing changes
    // away); then, also without a dialog, the settings are applied.
    void UpdateSettings(TDialogOutcome outcome = TDialogOutcome::None);
    void SaveWindowPosition();

    // Whether either deck is playing; asked before closing. The decks answer it; until they
    // are set up nothing plays.
    void SetDeckPlayingQuery(std::function<bool()> query) { FDeckPlaying = std::move(query); }
    bool AnyDeckPlaying() const { return FDeckPlaying && FDeckPlaying(); }

    // Closes as a service manager asks (SIGINT, SIGTERM): no question.
    void CloseWithoutQuestion();

    bool FirstActivationDone() const { return FFirstActivationDone; }
    const TModeState& Modes() const { return FModes; }
    QString DatabaseFolder() const { return FDatabaseFolder; }
    TAdsPlayListDataSet* DataSet() const { return FDataSet.get(); }
    // Runs one statement on the window's own connection (connADS); see TSqlExecutor.
    bool ExecuteSQL(const QString& sql, bool silent, bool log);
    // The executor of the window's statements (its Running() tells a statement is running).
    TSqlExecutor* SqlExecutor() const { return FSqlExecutor.get(); }
    QString DefaultPlayList() const { return FDefaultPlayList; }
    TColorSet AppliedColors() const { return FAppliedColors; }
    // The language last applied and the texts' catalogue.
    TLanguage& Language() { return FLanguage; }
    // Brings both decks' displays up to date every 20 ms (100 ms with "SlowMachine").
    DeckNotifyTimer* NotificationTimer() const { return FNotificationTimer.get(); }

    // The menus and actions the modes govern. The records and tools commands are built by the
    // parts that own them, which also put these menus on the menu bar.
    QAction* DeleteFromPlaylistAction() const { return FactDeleteFromPlaylist; }
    QAction* DeleteAllFromPlaylistAction() const { return FactDeleteAllFromPlaylist; }
    QAction* MarkForDeletionAction() const { return FactMarkForDeletion; }
    QMenu* FileMenu() const { return FmniFile; }
    QMenu* RecordsMenu() const { return FmniRecords; }
    QMenu* ToolsMenu() const { return FmniTools; }
    QMenu* SortMenu() const { return FmniSort; }
    QMenu* ViewMenu() const { return FmniView; }

    // The decks: left (Index 0), right (Index 1) and the hidden measuring deck (Index 2), and
    // the clock their timers run on.
    TfrmPlayer* frmLeft() const { return FfrmLeft; }
    TfrmPlayer* frmRight() const { return FfrmRight; }
    TfrmPlayer* frmMeasure() const { return FfrmMeasure; }
    AudioClock& Clock() const { return *FClock; }

    // The mixer of the two decks: crossfader, automatic transitions, silence guard, Auto DJ.
    TDeckMixer* Mixer() const { return FMixer.get(); }
    QSlider* tbFader() const { return FtbFader; }
    QPushButton* btnFadeNext() const { return FbtnFadeNext; }
    QCheckBox* cbAutoDJ() const { return FcbAutoDJ; }
    // The deck a song picked by hand goes onto until the mixer decides: the left deck when it
    // does not play, else the right deck when it does not play; null when both play.
    PlayerDeck* InterimFreeDeck() const;
    // A song picked by hand for a deck (dropped on it, or for "Make Waves"): read from the
    // library and loaded there, unless the deck plays or loads. True when it is on the deck.
    bool LoadSongOnDeck(PlayerDeck& deck, const QString& guid);
    // "Make Waves": the song (named by its peak file) onto the free deck, and the peaks that
    // deck computes for it; null when nothing was loaded or the deck computes no peaks (neither
    // its waveform nor the auto gain wants them).
    PeakLoader* LoadForWaves(const TWaveSong& song);

    // The song grid with its sort bar and quick search.
    TSongGridPanel* SongGrid() const { return FSongGrid; }

    // The wait list beside the song grid, its pane and the action that opens and closes it.
    TWaitList* WaitList() const { return FWaitList.get(); }
    TWaitListPanel* WaitListPanel() const { return FWaitListPanel; }
    QAction* WaitListAction() const { return FactWaitList; }
    bool WaitListPaneOpen() const;
    void actWaitListExecute();
    // The deck the next song goes into (the mixer's rule), and the automatic selection that
    // "Fill waitlist" asks; until they are set, no deck is free and a random available song
    // is chosen.
    void SetFreeDeckQuery(std::function<IWaitListDeck*()> query) { FFreeDeck = std::move(query); }
    void SetSongSelector(std::function<void(TRecordStruct&)> select) {
        FSelectSong = std::move(select);
    }
    // The playlist the grid shows: a membership list's identity and a query list's filter
    // (the playlist tree sets them).
    QString CurrentPlayListID;
    QString CurrentPlayListFilter;
    // The chosen list's "Use playformat" (the automatic selection applies the play format only
    // then) and "Skip playlist" (for the play format editor's rotation).
    bool CurrentUsePlayformat = true;
    bool CurrentSkipPlaylist = false;

    // The playlist tree, its pane in the left of the window, and the playlists grid.
    TPlayListTree* PlayListTree() const { return FPlayListTree.get(); }
    TPlayListPanel* PlayListPanel() const { return FPlayListPanel; }
    TPlayListsGrid* PlayListsGrid() const { return FPlayListsGrid; }
    TPlayListMembership* Membership() const { return FMembership.get(); }
    QAction* ShowPlaylistAction() const { return FactShowPlaylist; }
    QAction* HidePlaylistAction() const { return FactHidePlaylist; }
    QAction* ShowPlaylistsGridAction() const { return FmniShowPlaylists; }
    QMenu* AddToPlaylistMenu() const { return FmniAddToPlaylist; }
    bool PlayListPaneOpen() const;
    // "ID=path" of every leaf list, sorted (names for identities).
    QStringList PlayListNames() const { return FPlayListNames; }
    // Makes the tree's selected list the current playlist: filter, identity, commands, status
    // pane, the cued song (see TCuedSongHost) and the song grid.
    void LoadSelectedPlayList();
    // What replacing the cued song asks of the decks and the selection; the parts that own
    // them set the hooks (the free deck and the song selection come from SetFreeDeckQuery and
    // SetSongSelector).
    TCuedSongHost& CuedSongHooks() { return FCuedSongHooks; }
    // Grid songs dropped on a list (move: Shift was held) or chosen from "Add to playlist".
    void DropSongsOnPlayList(const QStringList& guids, TPlayListNode* target, bool move);
    void CopySelectionToPlayList(const QString& listID);
    // One song of a deck or the wait list dropped on a list.
    void DropSongOnPlayList(const QString& guid, TPlayListNode* target);
    // "Delete from playlist", "Delete all from playlist" and the playlists grid's
    // "Delete from selected playlist".
    void DeleteFromPlayList();
    void DeleteAllFromPlayList();
    void DeleteFromSelectedPlayList();
    // The song grid's selected identities in selection order (the current row's without one).
    QStringList SelectedGUIDs() const;

    // The song import: its running, paused and add-to-playlist state (Escape stops it after
    // the current file; the mixer sets Paused during a transition).
    TSongImport* SongImport() const { return FImport.get(); }
    // The drop flow: the counting pass, the question "Add records to current playlist?",
    // then one file per turn of the event loop with "Adding record %d of %d" and the
    // progress bar. Ignored while a database step or another import runs.
    void ImportDroppedFiles(const QStringList& paths);
    // Imports the folder [Database] AutoImportDir (or that folder under the program folder).
    void AutoImport();
    // The commands that change many songs at once (the song grid's "Mass Tagger" menu) and
    // the update of songs from a playlist file ("Import/Export").
    TBatchCommands* BatchCommands() const { return FBatch; }

    // The play formats (loaded at creation, written at exit only when changed) and their
    // editor, docked hidden into the editor panel; the action rightPlayformat shows it.
    TPlayformats& Playformats() { return *FPlayformats; }
    TfrmPlayFormatEditor* PlayFormatEditor() const { return FPlayFormatEditor; }
    QAction* PlayformatAction() const { return FrightPlayformat; }
    // The playlists the editor offers: (ID, name) of every list without sub-lists, in tree
    // order. The playlist tree sets it.
    void SetPlaylistLeaves(std::function<QList<QPair<QString, QString>>()> leaves);
    // The selection's question: the play formats' next value when the setting "Use
    // Playformat" is on and the current playlist uses play formats, else "ALL".
    TPlayformatValue GetPlayformatValue(bool playlistUsesPlayformat);
    // The automatic next-song selection over the two decks; made when the decks are given. The
    // playlist tree fills its host's FindPlaylist and PlaylistUsesPlayformat, the mixer its
    // deck and load functions. "Fill waitlist" then selects through it.
    void SetDecks(IPlayer& left, IPlayer& right);
    TSongSelection* Selection() const { return FSelection.get(); }

signals:
    void FirstActivationFinished();

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void StartImport();
    void ImportStep();
    void ImportFinished();
    void Progress(const QString& text);
    void CreateMenus();
    void CreateSongGrid();
    void CreateWaitList();
    void CreatePlayFormatEditor();
    void SavePlayformats();
    void CreatePlayListPane();
    void StartPlayLists();
    void ShowPlayListPane(bool open);
    void ReadGenreLists();
    QStringList SongGenres(const QString& column) const;
    void RebuildAddToPlaylistMenu();
    void RefreshPlayListsGrid();
    void ApplyPlayListModes();
    void CreateDecks();
    void ApplyDeckSettings();
    void ApplySelectionSettings();
    // Marks the songs of a file that is not there as not available, and refreshes the grid.
    void MarkFileOffline(const QString& fileName);
    void CreateMixer();
    void ApplyMixerSettings();
    void StartMixerAtActivation();
    static AudioClock* LentAudioClock();
    // Opens, upgrades and checks the song database in the database folder, and rewrites the
    // drive part of stored file names when the program moved (settings passes the file the
    // check keeps its drive in).
    void CheckDatabase(IniFile& settings);
    void FirstActivation();
    void ApplyModes();
    void ApplyColors();
    void ApplyFont();
    void ApplyBorder();
    void Shutdown();

    TProgress FProgress;
    TMainSettings* FMainSettings = nullptr;
    std::function<bool()> FDeckPlaying;
    QString FDatabaseFolder;
    // The data-access object and the main window's own connection for direct statements.
    std::unique_ptr<TAdsPlayListDataSet> FDataSet;
    TAdsConnection FconnADS{QStringLiteral("connADS")};
    std::unique_ptr<TSqlExecutor> FSqlExecutor;
    std::unique_ptr<TSongImport> FImport;
    QTimer* FImportTimer = nullptr;
    QProgressBar* FImportProgress = nullptr;
    TBatchCommands* FBatch = nullptr;
    QString FDefaultPlayList;
    TModeState FModes;
    TLanguage FLanguage{this};
    TColorSet FAppliedColors;
    bool FColorsApplied = false;
    bool FExpertCached = false;
    bool FFirstActivationDone = false;
    bool FFirstActivationQueued = false;
    bool FCloseWithoutQuestion = false;
    bool FShutDown = false;

    std::unique_ptr<AudioClock> FAudioClock;
    AudioClock* FClock = nullptr;
    std::unique_ptr<DeckNotifyTimer> FNotificationTimer;
    TfrmPlayer* FfrmLeft = nullptr;
    TfrmPlayer* FfrmRight = nullptr;
    TfrmPlayer* FfrmMeasure = nullptr;
    QWidget* FpnlDecks = nullptr;
    std::unique_ptr<TDeckMixer> FMixer;
    QWidget* FpnlMixer = nullptr;
    QSlider* FtbFader = nullptr;
    QPushButton* FbtnFadeNext = nullptr;
    QCheckBox* FcbAutoDJ = nullptr;

    QMenu* FmniFile = nullptr;
    QMenu* FmniRecords = nullptr;
    QAction* FactDeleteFromPlaylist = nullptr;
    QAction* FactDeleteAllFromPlaylist = nullptr;
    QAction* FactMarkForDeletion = nullptr;
    QMenu* FmniTools = nullptr;
    QMenu* FmniSort = nullptr;
    QMenu* FmniView = nullptr;
    TSongGridPanel* FSongGrid = nullptr;

    QSplitter* FRzSplitter2 = nullptr;
    std::unique_ptr<TWaitList> FWaitList;
    TWaitListPanel* FWaitListPanel = nullptr;
    QAction* FactWaitList = nullptr;
    std::function<IWaitListDeck*()> FFreeDeck;
    std::function<void(TRecordStruct&)> FSelectSong;

    std::unique_ptr<TPlayformats> FPlayformats;
    TfrmPlayFormatEditor* FPlayFormatEditor = nullptr;
    QWidget* FpnlEditor = nullptr;
    QAction* FrightPlayformat = nullptr;
    QSplitter* FRzSplitter1 = nullptr;
    std::unique_ptr<TPlayListTree> FPlayListTree;
    std::unique_ptr<TPlayListMembership> FMembership;
    TPlayListPanel* FPlayListPanel = nullptr;
    TPlayListsGrid* FPlayListsGrid = nullptr;
    QStringList FPlayListNames;
    QString FGenres;
    QString FSubGenres;
    TCuedSongHost FCuedSongHooks;
    bool FDelayedSelectOff = false; // the start's second load of the chosen list
    bool FPlayListsChanged = true;  // "Add to playlist" is rebuilt when it opens
    QAction* FactShowPlaylist = nullptr;
    QAction* FactHidePlaylist = nullptr;
    QAction* FmniShowPlaylists = nullptr;
    QMenu* FmniAddToPlaylist = nullptr;
    QAction* FmniRepeatAddToPlaylist = nullptr;
    QString FRepeatListID;
    QMenu* FpmPlayList = nullptr;
    std::unique_ptr<TSongSelection> FSelection;
};
