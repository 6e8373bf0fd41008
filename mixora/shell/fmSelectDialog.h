// The column chooser of a song grid: the shown columns in order on one side, the other fields
// of the grid's query on the other, moved across with buttons, double-clicks or dragging.
#pragma once

#include <QDialog>
#include <QStringList>

class QListWidget;
class QPushButton;

class TfrmSelectDialog : public QDialog {
    Q_OBJECT
public:
    // shown: the grid's columns in order; fields: every field of the grid's query, in the
    // query's order (those not shown make the source list).
    TfrmSelectDialog(const QStringList& shown, const QStringList& fields,
                     QWidget* parent = nullptr);

    // The shown list as it stands.
    QStringList Shown() const;
    QStringList Source() const;

    QListWidget* DstList() const { return FDstList; }
    QListWidget* SrcList() const { return FSrcList; }

    // The buttons ">", "<", ">>" and "<<".
    void MoveSelectedToShown();
    void MoveSelectedToSource();
    void MoveAllToShown();
    void MoveAllToSource();

private:
    static void MoveSelected(QListWidget* from, QListWidget* to);
    static void MoveAll(QListWidget* from, QListWidget* to);

    QListWidget* FDstList = nullptr;
    QListWidget* FSrcList = nullptr;
};
