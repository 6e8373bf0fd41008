// Answers the program's dialogs in tests: every question and message is
// recorded in order, and answers are taken from a queue set up beforehand.
// Installed for its lifetime; asking more than was scripted fails the test.
#pragma once

#include "uDialogs.h"

#include <QList>
#include <QStringList>
#include <QVariant>

class ScriptedDialogs final : public IUserDialogs {
public:
    ScriptedDialogs();
    ~ScriptedDialogs() override;

    // Queue answers: a bool for AskYesNo, an int for ChooseButton, a QString
    // for InputTextBox (a null QVariant there means Cancel).
    ScriptedDialogs& answer(const QVariant& value);

    // What was shown, in order: "message: <text>", "question: <text>",
    // "input: <prompt>", "choice: <caption>: <text>".
    QStringList shown;

    void ShowMessageBox(const QString& text) override;
    bool AskYesNo(const QString& text, bool defaultNo, const QString& yesCaption,
                  const QString& noCaption) override;
    bool InputTextBox(const QString& prompt, const QString& caption, QString& value) override;
    int ChooseButton(const QString& caption, const QString& text, const QStringList& buttons,
                     int defaultButton) override;

private:
    QVariant next(const QString& what);
    QList<QVariant> m_answers;
    IUserDialogs* m_previous;
};
