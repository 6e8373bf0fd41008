// The field choice of the re-read and import-info commands: ten boxes (album, artist, title,
// genre, tempo, year, cue data, identity, bit rate and encoder, memo). OK stores the choice.
#pragma once

#include "uCanIDlg.h"
#include "uImport.h"

#include <QList>

class QCheckBox;
class QGroupBox;
class QMenu;

class TfrmImportExport : public TfrmBaseDialog {
    Q_OBJECT
public:
    explicit TfrmImportExport(QWidget* parent = nullptr);

    // Shows choice ticked as it is; OK stores the boxes in choice and gives true.
    bool Choose(TFieldChoice& choice);

    QList<QCheckBox*> Boxes() const { return FBoxes; }
    QPushButton* OkButton() const { return FbtnOk; }
    QPushButton* CancelButton() const { return FbtnCancel; }
    void SelectAll(bool ticked);

private:
    QGroupBox* FcgFields;
    QList<QCheckBox*> FBoxes;
    QMenu* FpmuFields;
    QPushButton* FbtnOk;
    QPushButton* FbtnCancel;
};
