// The main window's part of the next-song selection: the selection is made over the two decks
// once they exist, follows the settings at each apply and serves "Fill waitlist".
#include "SqlDialect.h"
#include "fmMain.h"
#include "uDeckSetup.h"
#include "uDriveLetter.h"
#include "uPlayListPanel.h"
#include "uPlayListTree.h"
#include "uSelection.h"
#include "uSongGridPanel.h"
#include "uSongSearch.h"

#include <QStatusBar>

void TfrmMain::SetDecks(IPlayer& left, IPlayer& right) {
    TSelectionHost host;
    host.BuildPlayListQuery = [this](const QString& id, const QString& filter, QStringList& lines) {
        FSongGrid->Search().BuildPlayListQuery(id, filter, lines);
    };
    host.CurrentPlayListID = [this] { return CurrentPlayListID; };
    // The playlist tree: a list by its ID, the list chosen last, and its play format flag.
    host.FindPlaylist = [this](const QString& id, TSelectionPlaylist& list) {
        return FindSelectionPlaylist(FPlayListTree.get(), id, list);
    };
    host.ChosenPlayListID = [this] {
        const TPlayListNode* node = FPlayListPanel ? FPlayListPanel->SelectedNode() : nullptr;
        return node ? node->Data.ID : QString();
    };
    host.PlaylistUsesPlayformat = [this] { return CurrentUsePlayformat; };
    host.ProgramDrive = [] { return ProgramDrive(); };
    host.StatusText = [this] { return statusBar()->currentMessage(); };
    host.SetStatus = [this](const QString& text) { statusBar()->showMessage(text); };
    // The file alone; its missing folders are marked by the file commands' own check.
    host.MarkFileOffline = [this](const QString& fileName) {
        FDataSet->ExecuteStatement(
            QStringLiteral("Update MP3 set Available = False where Filename = '%1'")
                .arg(SqlDialect::QuoteText(fileName)),
            true, true);
        FSongGrid->RefreshSongGrid();
    };
    FSelection =
        std::make_unique<TSongSelection>(*FDataSet, *FWaitList, *FPlayformats, left, right, host,
                                         [] { return QDateTime::currentDateTime(); });
    ApplySelectionSettings();
    // "Fill waitlist": the selection without the wait list, quiet.
    SetSongSelector([this](TRecordStruct& record) {
        FSelection->SelectNextSong(record, false, false, false, true);
    });
}

void TfrmMain::ApplySelectionSettings() {
    if (FSelection)
        FSelection->ApplySettings(SelectionSettingsFrom(Settings()));
}
