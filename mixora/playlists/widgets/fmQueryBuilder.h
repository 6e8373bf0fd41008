// The query builder dialog: a borderless box whose "Query Builder" strip moves it, showing the
// five condition groups of a TQueryConditions. Ok (also Enter) answers 1, Clear 3, Manual (also
// Escape and closing) 102. OpenQueryBuilder opens it on a condition without a nested event loop.
#pragma once

#include "uQueryBuilder.h"

#include <QDialog>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

class TfrmQueryBuilder : public QDialog {
    Q_OBJECT
public:
    explicit TfrmQueryBuilder(QWidget* parent = nullptr);

    // The names of the check lists (the library's distinct genres and sub-genres).
    void SetGenres(const QStringList& genres);
    void SetSubGenres(const QStringList& subGenres);
    // Reads a condition into the controls.
    void SetCondition(const QString& condition);
    // The controls as conditions, and the condition they build.
    TQueryConditions Conditions() const;
    QString Condition() const { return Conditions().Build(); }

    QLabel* TitleStrip() const { return lblTitle; }
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QListWidget* makeCheckList(const QString& name);
    void chooseFolder();

    QLabel* lblTitle = nullptr;
    QListWidget* cbGenres = nullptr;
    QListWidget* cbSubGenres = nullptr;
    QCheckBox* cbGenreNot = nullptr;
    QCheckBox* cbSubGenreNot = nullptr;
    QComboBox* cbYear = nullptr;
    QLineEdit* edtYearFrom = nullptr;
    QLineEdit* edtYearTo = nullptr;
    QCheckBox* cbYearNot = nullptr;
    QComboBox* cbBPM = nullptr;
    QLineEdit* edtBPMFrom = nullptr;
    QLineEdit* edtBPMTo = nullptr;
    QCheckBox* cbBPMNot = nullptr;
    QComboBox* cbFilename = nullptr;
    QLineEdit* edtFilename = nullptr;
    QCheckBox* cbFilenameNot = nullptr;
    QPushButton* btnFilename = nullptr;
};

// Opens the dialog window-modal over parent (application-modal without one), filled with the
// lists and the condition read back; done receives the modal result and the built condition
// once it closes.
void OpenQueryBuilder(QWidget* parent, const QString& condition, const QStringList& genres,
                      const QStringList& subGenres,
                      std::function<void(int result, const QString& built)> done);
