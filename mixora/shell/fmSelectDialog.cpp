/*
 * Builds a field chooser from two extended-selection lists: source fields on the left and shown
 * fields on the right. Four buttons and double-clicks move items between them. takeItem and
 * addItem move the item objects themselves, so a field sits in one list at a time and always lands
 * at the end of the target list. Shown and Source read the texts back in their current order,
 * including any reordering done by dragging.
 */
#include "fmSelectDialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Collects the item texts from top to bottom; an empty list gives an empty QStringList.
QStringList Items(const QListWidget* list) {
    QStringList names;
    for (int i = 0; i < list->count(); ++i)
        names.append(list->item(i)->text());
    return names;
}

// Plain text, so a field name holding markup characters is shown as written.
QLabel* Caption(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

TfrmSelectDialog::TfrmSelectDialog(const QStringList& shown, const QStringList& fields,
                                   QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("frmSelectDialog"));
    setWindowTitle(QStringLiteral("Select Fields"));

    FSrcList = new QListWidget(this);
    FSrcList->setObjectName(QStringLiteral("SrcList"));
    FSrcList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    FDstList = new QListWidget(this);
    FDstList->setObjectName(QStringLiteral("DstList"));
    FDstList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Shown names are put in order by dragging them within the list.
    FDstList->setDragDropMode(QAbstractItemView::InternalMove);
    FDstList->setDefaultDropAction(Qt::MoveAction);

    // A field joins the source list only if no shown name matches it case-insensitively. With
    // shown ["Title"] and fields ["title", "Artist"], the source list holds only "Artist". Shown
    // names missing from fields still stay in the shown list.
    FDstList->addItems(shown);
    for (const QString& field : fields)
        if (!shown.contains(field, Qt::CaseInsensitive))
            FSrcList->addItem(field);

    auto button = [this](const QString& text, const char* name, void (TfrmSelectDialog::*fn)()) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        // Without auto-default, a move button never becomes the dialog's default button when it
        // has focus, so Enter is left to the OK button.
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, fn);
        return b;
    };
    auto* buttons = new QVBoxLayout;
    buttons->addStretch();
    buttons->addWidget(
        button(QStringLiteral(">"), "IncludeBtn", &TfrmSelectDialog::MoveSelectedToShown));
    buttons->addWidget(
        button(QStringLiteral(">>"), "IncAllBtn", &TfrmSelectDialog::MoveAllToShown));
    buttons->addWidget(
        button(QStringLiteral("<"), "ExcludeBtn", &TfrmSelectDialog::MoveSelectedToSource));
    buttons->addWidget(
        button(QStringLiteral("<<"), "ExAllBtn", &TfrmSelectDialog::MoveAllToSource));
    buttons->addStretch();

    // A double-click moves every selected item, not just the clicked one.
    connect(FSrcList, &QListWidget::itemDoubleClicked, this,
            &TfrmSelectDialog::MoveSelectedToShown);
    connect(FDstList, &QListWidget::itemDoubleClicked, this,
            &TfrmSelectDialog::MoveSelectedToSource);

    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // Captions sit in row 0, the lists in row 1 with the buttons between them in column 1, and the
    // OK/Cancel box spans all three columns in row 2.
    auto* grid = new QGridLayout(this);
    grid->addWidget(Caption(QStringLiteral("Bron velden:"), this), 0, 0);
    grid->addWidget(Caption(QStringLiteral("Getoonde velden:"), this), 0, 2);
    grid->addWidget(FSrcList, 1, 0);
    grid->addLayout(buttons, 1, 1);
    grid->addWidget(FDstList, 1, 2);
    grid->addWidget(box, 2, 0, 1, 3);
}

QStringList TfrmSelectDialog::Shown() const {
    return Items(FDstList);
}

QStringList TfrmSelectDialog::Source() const {
    return Items(FSrcList);
}

void TfrmSelectDialog::MoveSelected(QListWidget* from, QListWidget* to) {
    // In list order, whatever order they were selected in.
    for (int i = 0; i < from->count();) {
        // The index advances only past items that stay, because takeItem shifts the later items
        // up. With A and B selected in [A, B, C]: A is taken at 0, B moves to 0 and is taken, then
        // C at 0 is skipped, so the target gains A, B.
        if (from->item(i)->isSelected())
            to->addItem(from->takeItem(i));
        else
            ++i;
    }
}

void TfrmSelectDialog::MoveAll(QListWidget* from, QListWidget* to) {
    // Taking row 0 each time keeps the original order in the target.
    while (from->count() > 0)
        to->addItem(from->takeItem(0));
}

void TfrmSelectDialog::MoveSelectedToShown() {
    MoveSelected(FSrcList, FDstList);
}

void TfrmSelectDialog::MoveSelectedToSource() {
    MoveSelected(FDstList, FSrcList);
}

void TfrmSelectDialog::MoveAllToShown() {
    MoveAll(FSrcList, FDstList);
}

void TfrmSelectDialog::MoveAllToSource() {
    MoveAll(FDstList, FSrcList);
}
