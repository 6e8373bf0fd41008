/*
 * Shows a TQueryConditions as a borderless dialog of controls: a genre and a sub-genre check list,
 * an operator row with From and To for year and for BPM, and a filename row, each with its own
 * "Not equal" box. SetCondition reads a condition text against the names now in the lists and
 * spreads it over the controls. Conditions gathers the controls back, and Condition builds the
 * text from them. The lists must be filled before SetCondition, because only names present in a
 * list can be ticked; OpenQueryBuilder keeps that order, shows the dialog without blocking and
 * hands back the result once it finishes.
 */
#include "fmQueryBuilder.h"

#include "uDialogs.h"
#include "uTitleDrag.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Shown by the help entry of the Filename context menu.
const char* const kFilenameHelp =
    "Om de drive waar Mixora op staat te gebruiken in een query kun je {pd} voor de drive in "
    "kleine letters, en {PD} om de drive in grote letter te krijgen. De drivenaam is voorzien "
    "van de : achter de drive letter";

// Ticks each item whose text is in names, with an exact and case-sensitive match, and unticks
// every other item. Names that no item carries are dropped silently.
void SetChecked(QListWidget* list, const QStringList& names) {
    for (int i = 0; i < list->count(); ++i)
        list->item(i)->setCheckState(names.contains(list->item(i)->text()) ? Qt::Checked
                                                                           : Qt::Unchecked);
}

// Returns the ticked names in list order, not in the order they appeared in the condition.
QStringList Checked(const QListWidget* list) {
    QStringList names;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->checkState() == Qt::Checked)
            names << list->item(i)->text();
    return names;
}

// Drops every earlier item and its tick. Empty names are skipped and duplicates are kept; items
// are checkable but not selectable.
void Fill(QListWidget* list, const QStringList& names) {
    list->clear();
    for (const QString& name : names) {
        if (name.isEmpty())
            continue;
        auto* item = new QListWidgetItem(name, list);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
}

// Empty, non-numeric or out-of-range text gives 0; " 1990 " gives 1990.
qint32 EditNumber(const QLineEdit* edit) {
    bool ok = false;
    const qint32 value = edit->text().trimmed().toInt(&ok);
    return ok ? value : 0;
}

// Zero is shown as an empty edit, so a blank From or To reads back as 0 and shows again as blank.
QString NumberText(qint32 value) {
    return value ? QString::number(value) : QString();
}

} // namespace

TfrmQueryBuilder::TfrmQueryBuilder(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("frmQueryBuilder"));
    auto* layout = new QVBoxLayout(this);
    lblTitle = MakeTitleStrip(this, QStringLiteral("Query Builder"));
    layout->addWidget(lblTitle);

    auto notBox = [this](const QString& name) {
        auto* box = new QCheckBox(QStringLiteral("Not equal"), this);
        box->setObjectName(name);
        return box;
    };

    auto* lists = new QHBoxLayout;
    // The group is named "gb" plus the caption, so "Genre" gives "gbGenre".
    auto addListGroup = [&](const QString& caption, const QString& name, QListWidget*& list,
                            QCheckBox*& notEqual, const QString& notName) {
        auto* group = new QGroupBox(caption, this);
        group->setObjectName(QStringLiteral("gb") + caption);
        auto* box = new QVBoxLayout(group);
        list = makeCheckList(name);
        box->addWidget(list);
        notEqual = notBox(notName);
        box->addWidget(notEqual);
        lists->addWidget(group);
    };
    addListGroup(QStringLiteral("Genre"), QStringLiteral("cbGenres"), cbGenres, cbGenreNot,
                 QStringLiteral("cbGenreNot"));
    addListGroup(QStringLiteral("Subgenre"), QStringLiteral("cbSubGenres"), cbSubGenres,
                 cbSubGenreNot, QStringLiteral("cbSubGenreNot"));
    layout->addLayout(lists);

    // With prefix "Year" the widgets are named cbYear, edtYearFrom, edtYearTo and cbYearNot.
    auto addNumberGroup = [&](const QString& caption, const QString& prefix, QComboBox*& op,
                              QLineEdit*& from, QLineEdit*& to, QCheckBox*& notEqual) {
        auto* group = new QGroupBox(caption, this);
        auto* row = new QHBoxLayout(group);
        op = new QComboBox(group);
        op->setObjectName(QStringLiteral("cb") + prefix);
        op->addItems(NumberOperators());
        // Index -1 means no operator is chosen. It is set before the connect below, so it does not
        // fire that handler.
        op->setCurrentIndex(-1);
        from = new QLineEdit(group);
        from->setObjectName(QStringLiteral("edt%1From").arg(prefix));
        to = new QLineEdit(group);
        to->setObjectName(QStringLiteral("edt%1To").arg(prefix));
        // The To edit is hidden until the operator is OpBetween.
        to->setVisible(false);
        notEqual = notBox(QStringLiteral("cb%1Not").arg(prefix));
        row->addWidget(op);
        row->addWidget(from);
        row->addWidget(to);
        row->addWidget(notEqual);
        // Copies the widget pointer, so the lambda holds the widget itself and not the reference
        // parameter.
        QLineEdit* toEdit = to;
        connect(op, &QComboBox::currentIndexChanged, to,
                [toEdit](int index) { toEdit->setVisible(index == TNumberQuery::OpBetween); });
        layout->addWidget(group);
    };
    addNumberGroup(QStringLiteral("Year"), QStringLiteral("Year"), cbYear, edtYearFrom, edtYearTo,
                   cbYearNot);
    addNumberGroup(QStringLiteral("BPM"), QStringLiteral("BPM"), cbBPM, edtBPMFrom, edtBPMTo,
                   cbBPMNot);

    auto* fileGroup = new QGroupBox(QStringLiteral("Filename"), this);
    auto* fileRow = new QHBoxLayout(fileGroup);
    cbFilename = new QComboBox(fileGroup);
    cbFilename->setObjectName(QStringLiteral("cbFilename"));
    cbFilename->addItems(StringOperators());
    cbFilename->setCurrentIndex(-1);
    edtFilename = new QLineEdit(fileGroup);
    edtFilename->setObjectName(QStringLiteral("edtFilename"));
    // The custom menu is the standard edit menu plus a help entry. The event filter installed next
    // turns a double-click into the folder picker.
    edtFilename->setContextMenuPolicy(Qt::CustomContextMenu);
    edtFilename->installEventFilter(this);
    connect(edtFilename, &QLineEdit::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu* menu = edtFilename->createStandardContextMenu();
        // popup does not block, so the menu deletes itself once it closes.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->addSeparator();
        QAction* help = menu->addAction(QStringLiteral("Help - Speciale parameters"));
        help->setObjectName(QStringLiteral("mniFilenameHelp"));
        connect(help, &QAction::triggered, this,
                [] { ShowMessageBox(QString::fromUtf8(kFilenameHelp)); });
        menu->popup(edtFilename->mapToGlobal(at));
    });
    btnFilename = new QPushButton(QStringLiteral("..."), fileGroup);
    btnFilename->setObjectName(QStringLiteral("btnFilename"));
    // With auto-default off, focusing this button does not let Enter press it, so Ok stays the
    // button that Enter triggers.
    btnFilename->setAutoDefault(false);
    connect(btnFilename, &QPushButton::clicked, this, &TfrmQueryBuilder::chooseFolder);
    cbFilenameNot = notBox(QStringLiteral("cbFilenameNot"));
    fileRow->addWidget(cbFilename);
    fileRow->addWidget(edtFilename, 1);
    fileRow->addWidget(btnFilename);
    fileRow->addWidget(cbFilenameNot);
    layout->addWidget(fileGroup);

    auto* buttons = new QHBoxLayout;
    // Each button ends the dialog through done with its own result, which emits finished with that
    // code.
    auto addButton = [&](const QString& caption, const QString& name, int result) {
        auto* button = new QPushButton(caption, this);
        button->setObjectName(name);
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, [this, result] { done(result); });
        buttons->addWidget(button);
        return button;
    };
    addButton(QStringLiteral("Ok"), QStringLiteral("btnOk"), qbrOk)->setDefault(true);
    addButton(QStringLiteral("Manual"), QStringLiteral("btnManual"), qbrManual);
    addButton(QStringLiteral("Clear"), QStringLiteral("btnClear"), qbrClear);
    layout->addLayout(buttons);
}

QListWidget* TfrmQueryBuilder::makeCheckList(const QString& name) {
    auto* list = new QListWidget(this);
    list->setObjectName(name);
    // The list's context menu shows just its own actions: Select all and De-select all, which set
    // the state of every item.
    list->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* all = new QAction(QStringLiteral("Select all"), list);
    auto* none = new QAction(QStringLiteral("De-select all"), list);
    all->setObjectName(name + QStringLiteral("SelectAll"));
    none->setObjectName(name + QStringLiteral("DeselectAll"));
    auto setAll = [list](Qt::CheckState state) {
        for (int i = 0; i < list->count(); ++i)
            list->item(i)->setCheckState(state);
    };
    connect(all, &QAction::triggered, list, [setAll] { setAll(Qt::Checked); });
    connect(none, &QAction::triggered, list, [setAll] { setAll(Qt::Unchecked); });
    list->addAction(all);
    list->addAction(none);
    return list;
}

void TfrmQueryBuilder::SetGenres(const QStringList& genres) {
    Fill(cbGenres, genres);
}

void TfrmQueryBuilder::SetSubGenres(const QStringList& subGenres) {
    Fill(cbSubGenres, subGenres);
}

// Read receives the names the lists hold right now and works on top of what the controls already
// show.
void TfrmQueryBuilder::SetCondition(const QString& condition) {
    QStringList genres, subGenres;
    for (int i = 0; i < cbGenres->count(); ++i)
        genres << cbGenres->item(i)->text();
    for (int i = 0; i < cbSubGenres->count(); ++i)
        subGenres << cbSubGenres->item(i)->text();
    TQueryConditions q = Conditions();
    q.Read(condition, genres, subGenres);
    SetChecked(cbGenres, q.Genre.Values);
    cbGenreNot->setChecked(!q.Genre.Positive);
    SetChecked(cbSubGenres, q.SubGenre.Values);
    cbSubGenreNot->setChecked(!q.SubGenre.Positive);
    auto showNumber = [](const TNumberQuery& n, QComboBox* op, QLineEdit* from, QLineEdit* to,
                         QCheckBox* notEqual) {
        // Setting the operator fires currentIndexChanged, so the To edit's visibility follows the
        // operator read from the condition.
        op->setCurrentIndex(n.Operator);
        from->setText(NumberText(n.From));
        to->setText(NumberText(n.To));
        notEqual->setChecked(!n.Positive);
    };
    showNumber(q.Year, cbYear, edtYearFrom, edtYearTo, cbYearNot);
    showNumber(q.Bpm, cbBPM, edtBPMFrom, edtBPMTo, cbBPMNot);
    cbFilename->setCurrentIndex(q.FileName.Operator);
    edtFilename->setText(q.FileName.Value);
    cbFilenameNot->setChecked(!q.FileName.Positive);
}

// Starts from an empty TQueryConditions. An unticked list gives empty Values, no operator gives
// -1, and a blank or invalid number gives 0.
TQueryConditions TfrmQueryBuilder::Conditions() const {
    TQueryConditions q;
    q.Genre.Values = Checked(cbGenres);
    q.Genre.Positive = !cbGenreNot->isChecked();
    q.SubGenre.Values = Checked(cbSubGenres);
    q.SubGenre.Positive = !cbSubGenreNot->isChecked();
    auto readNumber = [](TNumberQuery& n, const QComboBox* op, const QLineEdit* from,
                         const QLineEdit* to, const QCheckBox* notEqual) {
        n.Operator = op->currentIndex();
        n.From = EditNumber(from);
        n.To = EditNumber(to);
        n.Positive = !notEqual->isChecked();
    };
    readNumber(q.Year, cbYear, edtYearFrom, edtYearTo, cbYearNot);
    readNumber(q.Bpm, cbBPM, edtBPMFrom, edtBPMTo, cbBPMNot);
    q.FileName.Operator = cbFilename->currentIndex();
    q.FileName.Value = edtFilename->text();
    q.FileName.Positive = !cbFilenameNot->isChecked();
    return q;
}

// Escape and closing the window answer qbrManual instead of the usual rejected code.
void TfrmQueryBuilder::reject() {
    done(qbrManual);
}

// A double-click on the filename edit opens the folder picker and is consumed, so the edit never
// handles it itself. All other events pass on.
bool TfrmQueryBuilder::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edtFilename && event->type() == QEvent::MouseButtonDblClick) {
        chooseFolder();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmQueryBuilder::chooseFolder() {
    // The picker starts in the folder now in the edit.
    auto* picker = new QFileDialog(this, QStringLiteral("Filename"), edtFilename->text());
    picker->setObjectName(QStringLiteral("dlgFolder"));
    picker->setFileMode(QFileDialog::Directory);
    picker->setOption(QFileDialog::ShowDirsOnly);
    // Qt's own dialog: it opens without a nested event loop on every platform.
    picker->setOption(QFileDialog::DontUseNativeDialog);
    picker->setAttribute(Qt::WA_DeleteOnClose);
    // fileSelected fires only when a folder is accepted, so cancelling leaves the edit unchanged.
    // open() returns at once, and WA_DeleteOnClose frees the picker when it closes.
    connect(picker, &QFileDialog::fileSelected, this,
            [this](const QString& folder) { edtFilename->setText(folder); });
    picker->open();
}

void OpenQueryBuilder(QWidget* parent, const QString& condition, const QStringList& genres,
                      const QStringList& subGenres,
                      std::function<void(int result, const QString& built)> done) {
    // The lists are filled before SetCondition, so names in the condition can be ticked.
    auto* dialog = new TfrmQueryBuilder(parent);
    dialog->SetGenres(genres);
    dialog->SetSubGenres(subGenres);
    dialog->SetCondition(condition);
    // The modality has to be set before show to take effect.
    dialog->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    // deleteLater defers the deletion until control returns to the event loop, so Condition can
    // still be read from the dialog inside this handler. The dialog is freed even when done is
    // empty.
    QObject::connect(dialog, &QDialog::finished, dialog,
                     [dialog, done = std::move(done)](int result) {
                         dialog->deleteLater();
                         if (done)
                             done(result, dialog->Condition());
                     });
    dialog->show();
}
