// The apply dialog of the batch commands: does the command act on the grid's selected rows,
// on the whole current playlist or on all records? Made once with the main window and
// reused by every command.
#pragma once

#include "uCanIDlg.h"

class QPushButton;

class TfrmToepassen : public TfrmBaseDialog {
    Q_OBJECT
public:
    static constexpr int mrCancel = 2;
    static constexpr int mrSelection = 3;
    static constexpr int mrPlaylist = 4;
    static constexpr int mrAllRecords = 5;

    explicit TfrmToepassen(QWidget* parent = nullptr);

    // Shows the question in the window text and the caption bar, "Selection" having the
    // focus, and returns the button's result (Cancel and Escape give mrCancel).
    int Ask(const QString& question);

    QPushButton* SelectionButton() const { return FbtnSelection; }
    QPushButton* PlaylistButton() const { return FbtnPLaylist; }
    QPushButton* AllRecordsButton() const { return FbtnAllRecords; }
    QPushButton* CancelButton() const { return FbtnCancel2; }

private:
    QPushButton* FbtnSelection;
    QPushButton* FbtnPLaylist;
    QPushButton* FbtnAllRecords;
    QPushButton* FbtnCancel2;
};
