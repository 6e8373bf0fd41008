// The one seam through which every part of a program asks the user something
// or tells them something. The GUI installs its dialogs here; tests install a
// scripted answerer; with nothing installed (a tool run without a window) the
// messages go to the action log and questions take their default answer.
#pragma once

#include <QString>
#include <QStringList>

class IUserDialogs {
public:
    virtual ~IUserDialogs() = default;

    // One-button message.
    virtual void ShowMessageBox(const QString& text) = 0;

    // True when the first button (Yes) was chosen. Empty captions mean the
    // standard "Yes"/"No" texts; defaultNo makes the second button the default.
    virtual bool AskYesNo(const QString& text, bool defaultNo, const QString& yesCaption,
                          const QString& noCaption) = 0;

    // True and the edited value when confirmed.
    virtual bool InputTextBox(const QString& prompt, const QString& caption, QString& value) = 0;

    // A box with a caption, a text and several buttons; the index of the button
    // chosen (defaultButton when the box is closed without a choice).
    virtual int ChooseButton(const QString& caption, const QString& text,
                             const QStringList& buttons, int defaultButton) = 0;
};

// The installed dialogs (never null). Install returns the previous one; the
// caller keeps ownership of what it installs.
IUserDialogs& UserDialogs();
IUserDialogs* InstallUserDialogs(IUserDialogs* dialogs);

// Shorthands through the installed seam.
void ShowMessageBox(const QString& text);
bool AskYesNo(const QString& text, bool defaultNo = false, const QString& yesCaption = {},
              const QString& noCaption = {});
bool InputTextBox(const QString& prompt, const QString& caption, QString& value);
