/*
 * Builds the borderless span dialog of the BPM count and shows it for BpmDialogPrompts without
 * blocking. Each of the six buttons closes the dialog with its number, 1 to 6, and Escape or
 * closing goes through reject to BpmChoice::Cancelled. The finished signal then hands that result
 * to the caller's answer.
 */
#include "fmBPMChoice.h"

#include "uDialogs.h"
#include "uTitleDrag.h"

#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

TBPMChoice::TBPMChoice(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("BPMChoice"));
    auto* layout = new QVBoxLayout(this);
    lblTitle = MakeTitleStrip(this, QStringLiteral("Count BPM"));
    layout->addWidget(lblTitle);

    static const char* const captions[] = {"30 sec",  "60 sec",  "90 sec",
                                           "120 sec", "180 sec", "AutoBPM"};
    auto* grid = new QGridLayout;
    for (int i = 0; i < 6; ++i) {
        auto* button = new QPushButton(QString::fromLatin1(captions[i]), this);
        button->setObjectName(QStringLiteral("btnChoice%1").arg(i + 1));
        // Only the default button, number 1, answers Enter, not whichever button has focus.
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, [this, i] { done(i + 1); });
        // Three per row: button index 4 sits at row 1, column 1.
        grid->addWidget(button, i / 3, i % 3);
        FButtons[i] = button;
    }
    FButtons[0]->setDefault(true);
    FButtons[5]->setToolTip(
        QStringLiteral("Reads the tempo from the \"AutoBPM\" window of another program. No such "
                       "window exists on this system, so this choice gives no tempo."));
    layout->addLayout(grid);
}

QPushButton* TBPMChoice::Button(int number) const {
    return number >= 1 && number <= 6 ? FButtons[number - 1] : nullptr;
}

void TBPMChoice::reject() {
    done(BpmChoice::Cancelled);
}

void BpmDialogPrompts::ChooseSpan(std::function<void(int choice)> answer) {
    auto* dialog = new TBPMChoice(m_parent);
    dialog->setWindowModality(m_parent ? Qt::WindowModal : Qt::ApplicationModal);
    QObject::connect(dialog, &QDialog::finished, dialog,
                     [dialog, answer = std::move(answer)](int result) {
                         // deleteLater, since the dialog is still emitting finished here.
                         dialog->deleteLater();
                         answer(result);
                     });
    dialog->show();
}

void BpmDialogPrompts::ConfirmBpm(const QString& text, std::function<void(bool keep)> answer) {
    // Answers at once through the blocking AskYesNo, unlike ChooseSpan.
    answer(AskYesNo(text));
}
