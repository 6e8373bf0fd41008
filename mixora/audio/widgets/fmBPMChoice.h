// The span dialog of the BPM count: a borderless box whose "Count BPM" strip
// moves it, six numbered buttons, Enter for "30 sec" and Escape for none.
// BpmDialogPrompts opens it without a nested event loop for TBPMCounter.
#pragma once

#include "uCountBPM.h"

#include <QDialog>

class QLabel;
class QPushButton;

class TBPMChoice : public QDialog {
    Q_OBJECT
public:
    explicit TBPMChoice(QWidget* parent = nullptr);

    // The buttons in the order of their numbers (1 to 6).
    QPushButton* Button(int number) const;
    QLabel* TitleStrip() const { return lblTitle; }

    // Escape and closing the box answer 100.
    void reject() override;

private:
    QLabel* lblTitle = nullptr;
    QPushButton* FButtons[6] = {};
};

// The GUI's answers to a count: the span dialog, opened window-modal, and the
// confirmation through the program's dialog seam.
class BpmDialogPrompts : public IBpmPrompts {
public:
    explicit BpmDialogPrompts(QWidget* parent = nullptr) : m_parent(parent) {}
    void ChooseSpan(std::function<void(int choice)> answer) override;
    void ConfirmBpm(const QString& text, std::function<void(bool keep)> answer) override;

private:
    QWidget* m_parent;
};
