// The program's standard dialogs: the borderless base dialog with its own caption bar, the
// message/question/input dialog built on it, and the dialog seam's implementation that shows
// them (message box, yes/no question, text input and the multi-button choice).
#pragma once

#include "uDialogs.h"

#include <QDialog>
#include <QList>
#include <QPoint>

class QLabel;
class QLineEdit;
class QPushButton;

// A dialog without the window system's frame. It draws its own caption bar, which moves the
// dialog when dragged. Escape (and any other rejection) ends it with the result 2.
class TfrmBaseDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kCaptionHeight = 22;

    explicit TfrmBaseDialog(QWidget* parent = nullptr);

    void SetCaption(const QString& caption);
    QString Caption() const;
    QLabel* CaptionLabel() const { return FlblCaption; }
    QWidget* CaptionBar() const { return FpnlCaption; }
    // Everything below the caption bar.
    QWidget* ClientArea() const { return FpnlBackground; }
    int ClientWidth() const;
    int ClientHeight() const;
    void SetClientSize(int width, int height);
    // In the middle of the available area of the screen the dialog is on.
    void CentreOnScreen();

    void reject() override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* FpnlCaption;
    QLabel* FlblCaption;
    QWidget* FpnlBackground;
};

// The one dialog behind ShowMessageBox, AskYesNo and InputTextBox: a text label on the
// background panel and the buttons "Ok" (result 1) and "Cancel" (result 2) at the bottom
// right. Enter presses the default button, Escape presses "Cancel". Texts are always shown
// as plain text: they carry file names, tags and network input.
class TCanIDlg : public TfrmBaseDialog {
    Q_OBJECT
public:
    static constexpr int mrOk = 1;
    static constexpr int mrCancel = 2;
    static constexpr int kMinWidth = 230;
    static constexpr int kInputMinWidth = 400;
    // The result of the n-th button of a choice.
    static constexpr int kChoiceResult = 100;

    explicit TCanIDlg(QWidget* parent = nullptr);

    // One button, the text, the caption bar showing Str_Confirmation.
    void SetupMessage(const QString& text);
    // Two buttons; empty captions mean STR_YES and STR_NO. With defaultNo the second button
    // is the default and comes first in the tab order.
    void SetupQuestion(const QString& text, bool defaultNo, const QString& yesCaption,
                       const QString& noCaption);
    // The prompt above an edit field holding the value, which has the focus.
    void SetupInput(const QString& prompt, const QString& caption, const QString& value);
    // A button per caption in place of "Ok" and "Cancel"; the default one has the focus.
    void SetupChoice(const QString& caption, const QString& text, const QStringList& buttons,
                     int defaultButton);

    QLabel* TextLabel() const { return FlblText; }
    QPushButton* OkButton() const { return FbtnOk; }
    QPushButton* CancelButton() const { return FbtnCancel; }
    QLineEdit* InputEdit() const { return FedtInput; }
    const QList<QPushButton*>& ChoiceButtons() const { return FChoices; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // The buttons that are shown, left to right.
    QList<QPushButton*> ShownButtons() const;
    void PlaceControls();
    // Client width from the text and caption (at least minWidth), then the height grown so
    // the buttons stay clear of `textBottom`.
    void SizeToText(int minWidth);
    int TextBottom() const;
    void SetText(const QString& text);

    QLabel* FlblText;
    QPushButton* FbtnOk;
    QPushButton* FbtnCancel;
    QLineEdit* FedtInput = nullptr;
    QList<QPushButton*> FChoices;
    int FDesignClientHeight;
};

// The dialog seam served by TCanIDlg; the program installs one at start.
class TCanIDialogs final : public IUserDialogs {
public:
    void ShowMessageBox(const QString& text) override;
    bool AskYesNo(const QString& text, bool defaultNo, const QString& yesCaption,
                  const QString& noCaption) override;
    bool InputTextBox(const QString& prompt, const QString& caption, QString& value) override;
    int ChooseButton(const QString& caption, const QString& text, const QStringList& buttons,
                     int defaultButton) override;
};
