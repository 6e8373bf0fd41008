// The program's dialogs behind the one dialog seam, as plain Qt message and input boxes.
#pragma once

#include "uDialogs.h"

class TWidgetDialogs final : public IUserDialogs {
public:
    void ShowMessageBox(const QString& text) override;
    bool AskYesNo(const QString& text, bool defaultNo, const QString& yesCaption,
                  const QString& noCaption) override;
    bool InputTextBox(const QString& prompt, const QString& caption, QString& value) override;
    int ChooseButton(const QString& caption, const QString& text, const QStringList& buttons,
                     int defaultButton) override;
};
