/*
 * A modal choice dialog with four buttons, each closing it through done() with its own result
 * code: selection, playlist, all records or cancel. Ask puts the question in the caption, centres
 * the dialog, focuses the selection button and returns the code exec() yields.
 */
#include "fmToepassen.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace {
// The dialog that done() closes is passed separately from parent, because the buttons live in the
// client area rather than directly on the dialog.
QPushButton* resultButton(QDialog* dialog, QWidget* parent, const QString& name,
                          const QString& caption, int result) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    QObject::connect(button, &QPushButton::clicked, dialog,
                     [dialog, result] { dialog->done(result); });
    return button;
}
} // namespace

TfrmToepassen::TfrmToepassen(QWidget* parent) : TfrmBaseDialog(parent) {
    setObjectName(QStringLiteral("frmToepassen"));
    setModal(true);
    QWidget* client = ClientArea();
    FbtnSelection = resultButton(this, client, QStringLiteral("btnSelection"),
                                 QStringLiteral("Selection"), mrSelection);
    FbtnPLaylist = resultButton(this, client, QStringLiteral("btnPLaylist"),
                                QStringLiteral("Playlist"), mrPlaylist);
    FbtnAllRecords = resultButton(this, client, QStringLiteral("btnAllRecords"),
                                  QStringLiteral("All records"), mrAllRecords);
    FbtnCancel2 = resultButton(this, client, QStringLiteral("btnCancel2"), QStringLiteral("Cancel"),
                               mrCancel);
    // Together with the focus set in Ask, this makes Enter choose "Selection".
    FbtnSelection->setDefault(true);
    auto* row = new QHBoxLayout(client);
    row->setContentsMargins(12, 12, 12, 12);
    for (QPushButton* b : {FbtnSelection, FbtnPLaylist, FbtnAllRecords, FbtnCancel2})
        row->addWidget(b);
    SetClientSize(420, 60);
}

int TfrmToepassen::Ask(const QString& question) {
    SetCaption(question);
    CentreOnScreen();
    FbtnSelection->setFocus();
    return exec();
}
