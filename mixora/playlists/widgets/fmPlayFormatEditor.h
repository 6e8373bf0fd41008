// The play format editor: the formats (lbList), the items of the selected format (lbItems) and
// the source of new items (lbGenre), with an edit panel for a format and one for an item, and a
// test of the next value at a chosen moment. A view of a TPlayformats, which the main window
// owns; the editor changes it and sets its Modified flag.
#pragma once

#include "uPlayformat.h"

#include <QList>
#include <QPair>
#include <QWidget>
#include <functional>

class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QTimeEdit;

// Where the editor takes the names it offers. Each may be left empty.
struct TPlayformatSources {
    // (ID, name) of every playlist without sub-lists, in tree order.
    std::function<QList<QPair<QString, QString>>()> Playlists;
    // The library's distinct genres and sub-genres.
    std::function<QStringList()> Genres;
    std::function<QStringList()> SubGenres;
};

class TfrmPlayFormatEditor : public QWidget {
    Q_OBJECT
public:
    explicit TfrmPlayFormatEditor(TPlayformats& formats, QWidget* parent = nullptr);

    TPlayformatSources Sources;

    // Fills the source list, sets the test moment to now and shows the editor.
    void ShowEditor();
    // Shows the formats again (after a load) and selects the one at index.
    void RefreshFormats(int index = 0);
    int SelectedFormat() const;
    int SelectedItem() const;
    // Opens the edit panel of the selected format or item (double-click); Accept copies the
    // edits back (false and the panel stays open when a text holds a forbidden character),
    // Cancel discards them.
    void EditFormat();
    void EditItem();
    bool AcceptEdit();
    void CancelEdit();
    bool Editing() const;
    // The source entry text dropped at row of the item list (-1 or beyond: appended).
    void DropSource(const QString& entry, int row);

signals:
    // "Ok" or "Cancel" hid the editor.
    void EditorClosed();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TPlayformatList* current() const;
    TPlayformatItem* currentItem() const;
    void showFormat();
    void showItems(int select);
    void fillSourceList();
    void formatCommand(const QString& command);
    void itemCommand(const QString& command);
    void valueMenu(const QPoint& at);
    void openQueryBuilder();
    void test();
    void finish(bool accept);
    QAction* addCommand(QWidget* list, const QString& caption, const QString& name,
                        const QKeySequence& key, std::function<void()> run);

    TPlayformats& FFormats;
    TPlayformatItem FCopied;
    bool FHasCopy = false;
    QStringList FSourceNames;

    QListWidget* lbList = nullptr;
    QListWidget* lbItems = nullptr;
    QListWidget* lbGenre = nullptr;
    QAction* actPaste = nullptr;

    QWidget* pnlFormatEdit = nullptr;
    QLineEdit* edtDescription = nullptr;
    QTimeEdit* edtStartTime = nullptr;
    QTimeEdit* edtEndTime = nullptr;
    QCheckBox* cbDays[7] = {};
    QCheckBox* cbDateRange = nullptr;
    QDateEdit* edtBeginDate = nullptr;
    QDateEdit* edtEndDate = nullptr;
    QLineEdit* edtPlaylistID = nullptr;
    QCheckBox* cbWeaverEnabled = nullptr;
    QLineEdit* edtWeaverGenre = nullptr;
    QSpinBox* spnWeaverMin = nullptr;
    QSpinBox* spnWeaverMax = nullptr;

    QWidget* pnlItemEdit = nullptr;
    QLineEdit* edtItemDescription = nullptr;
    QLineEdit* edtItemValue = nullptr;

    QDateEdit* dtTestDate = nullptr;
    QTimeEdit* tmTestTime = nullptr;
    QLabel* lblTestResult = nullptr;
};
