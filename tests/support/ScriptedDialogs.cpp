/*
 * Serves the dialog calls of the code under test from a queue of prepared answers and logs each
 * prompt with a kind prefix; the instance replaces the installed dialogs for as long as it exists.
 */
#include "ScriptedDialogs.h"

#include <gtest/gtest.h>

// The dialogs that were installed before are kept and restored by the destructor, so instances
// created inside one another unwind in reverse order.
ScriptedDialogs::ScriptedDialogs() : m_previous(InstallUserDialogs(this)) {}

ScriptedDialogs::~ScriptedDialogs() {
    InstallUserDialogs(m_previous);
}

ScriptedDialogs& ScriptedDialogs::answer(const QVariant& value) {
    m_answers.append(value);
    return *this;
}

QVariant ScriptedDialogs::next(const QString& what) {
    if (m_answers.isEmpty()) {
        // An empty queue marks the test as failed without stopping it; the null QVariant returned
        // then reads as false, 0 or Cancel.
        ADD_FAILURE() << "unscripted dialog: " << what.toStdString();
        return {};
    }
    return m_answers.takeFirst();
}

void ScriptedDialogs::ShowMessageBox(const QString& text) {
    shown << QStringLiteral("message: ") + text;
}

bool ScriptedDialogs::AskYesNo(const QString& text, bool, const QString&, const QString&) {
    shown << QStringLiteral("question: ") + text;
    return next(text).toBool();
}

bool ScriptedDialogs::InputTextBox(const QString& prompt, const QString&, QString& value) {
    shown << QStringLiteral("input: ") + prompt;
    const QVariant v = next(prompt);
    if (v.isNull())
        return false;
    value = v.toString();
    return true;
}

int ScriptedDialogs::ChooseButton(const QString& caption, const QString& text, const QStringList&,
                                  int) {
    shown << QStringLiteral("choice: ") + caption + QStringLiteral(": ") + text;
    return next(text).toInt();
}
