/*
 * Provides a frameless dialog base and a message box built on it. TfrmBaseDialog draws its own
 * caption strip in the highlight colours, drags the window from it, and treats the panel below as
 * the client area, whose size excludes the caption. TCanIDlg is set up by one of its Setup methods
 * as a message, yes/no question, text input or button choice; each then calls SizeToText, which
 * sizes the dialog to its text, caption and buttons, and PlaceControls lays them out. TCanIDialogs
 * builds one dialog on the stack per call, centres it, runs it modally and turns its result into a
 * bool, a text or a button index.
 */
#include "uCanIDlg.h"

#include "uMessages.h"
#include "uTitleDrag.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <algorithm>

namespace {
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 25;
constexpr int kButtonGap = 6;
constexpr int kButtonMargin = 8; // from the right and the bottom edge
constexpr int kTextLeft = 10;
constexpr int kTextTop = 10;
// Starting client height; SizeToText only makes it taller, when the text would reach the buttons.
constexpr int kDesignClientHeight = 90;

QRect availableArea(const QWidget* widget) {
    QScreen* screen = widget->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    // With no screen for the widget, the primary screen is used, and with none at all a 1024×768
    // area.
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

QLabel* plainLabel(QWidget* parent, const QString& name) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    // Plain text, so markup characters in messages show as typed.
    label->setTextFormat(Qt::PlainText);
    return label;
}

// The program's own window, raised before a question so the user sees whom it comes from.
void bringApplicationToFront() {
    // The active window is raised if there is one, else the first visible main window.
    QWidget* window = QApplication::activeWindow();
    if (!window) {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->isVisible() && qobject_cast<QMainWindow*>(w)) {
                window = w;
                break;
            }
        }
    }
    if (window) {
        window->raise();
        window->activateWindow();
    }
}
} // namespace

// ---- TfrmBaseDialog ----

TfrmBaseDialog::TfrmBaseDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("frmBaseDialog"));
    FpnlCaption = new QWidget(this);
    FpnlCaption->setObjectName(QStringLiteral("pnlCaption"));
    FpnlCaption->setAutoFillBackground(true);
    // The caption uses the palette's highlight colours, so it follows the current style.
    QPalette captionColours = FpnlCaption->palette();
    captionColours.setColor(QPalette::Window, captionColours.color(QPalette::Highlight));
    captionColours.setColor(QPalette::WindowText, captionColours.color(QPalette::HighlightedText));
    FpnlCaption->setPalette(captionColours);
    new TTitleDrag(this, FpnlCaption);

    FlblCaption = plainLabel(FpnlCaption, QStringLiteral("lblCaption"));
    QFont bold = FlblCaption->font();
    bold.setBold(true);
    FlblCaption->setFont(bold);
    // Presses on the caption text drag the dialog as well.
    FlblCaption->setAttribute(Qt::WA_TransparentForMouseEvents);

    FpnlBackground = new QWidget(this);
    FpnlBackground->setObjectName(QStringLiteral("pnlBackground"));
    FpnlBackground->setAutoFillBackground(true);
}

void TfrmBaseDialog::SetCaption(const QString& caption) {
    FlblCaption->setText(caption);
    setWindowTitle(caption); // for the task list and accessibility
}

QString TfrmBaseDialog::Caption() const {
    return FlblCaption->text();
}

int TfrmBaseDialog::ClientWidth() const {
    return width();
}

int TfrmBaseDialog::ClientHeight() const {
    // The client area is the part under the caption strip.
    return height() - kCaptionHeight;
}

void TfrmBaseDialog::SetClientSize(int width, int height) {
    // The window is the client size plus the caption strip's height.
    resize(width, height + kCaptionHeight);
    // A hidden dialog gets its resize event only when shown; the layout is needed now.
    FpnlCaption->setGeometry(0, 0, width, kCaptionHeight);
    FpnlBackground->setGeometry(0, kCaptionHeight, width, height);
    // The caption text is inset 6 pixels on each side and never gets a negative width.
    FlblCaption->setGeometry(6, 0, qMax(0, width - 12), kCaptionHeight);
}

void TfrmBaseDialog::CentreOnScreen() {
    const QRect area = availableArea(this);
    // Centres on the screen's available area, not on the parent.
    move(area.center() - QPoint(width() / 2, height() / 2));
}

void TfrmBaseDialog::reject() {
    // Escape and closing give result 2, the value TfrmToepassen calls mrCancel.
    done(2);
}

void TfrmBaseDialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // Kept in step with SetClientSize for resizes made after the dialog is shown.
    FpnlCaption->setGeometry(0, 0, width(), kCaptionHeight);
    FpnlBackground->setGeometry(0, kCaptionHeight, width(), height() - kCaptionHeight);
    FlblCaption->setGeometry(6, 0, qMax(0, width() - 12), kCaptionHeight);
}

// ---- TCanIDlg ----

TCanIDlg::TCanIDlg(QWidget* parent)
    : TfrmBaseDialog(parent), FDesignClientHeight(kDesignClientHeight) {
    setObjectName(QStringLiteral("CanIDlg"));
    FlblText = plainLabel(ClientArea(), QStringLiteral("lblText"));

    FbtnOk = new QPushButton(QStringLiteral("Ok"), ClientArea());
    FbtnOk->setObjectName(QStringLiteral("btnOk"));
    FbtnCancel = new QPushButton(QStringLiteral("Cancel"), ClientArea());
    FbtnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(FbtnOk, &QPushButton::clicked, this, [this] { done(mrOk); });
    connect(FbtnCancel, &QPushButton::clicked, this, [this] { done(mrCancel); });

    FbtnOk->setDefault(true);
    FbtnOk->setFocus();
    // A first layout at the minimum width; each Setup method sizes the dialog again.
    SetClientSize(kMinWidth, FDesignClientHeight);
    PlaceControls();
}

void TCanIDlg::SetText(const QString& text) {
    FlblText->setText(text);
    // Wrapping is switched off here and back on by SizeToText only when the text is too wide.
    FlblText->setWordWrap(false);
}

void TCanIDlg::SetupMessage(const QString& text) {
    // With Cancel hidden, ShownButtons returns Ok alone, so Ok moves to the right edge.
    FbtnCancel->hide();
    SetCaption(Msg(u"Str_Confirmation"));
    SetText(text);
    FbtnOk->setDefault(true);
    FbtnOk->setFocus();
    SizeToText(kMinWidth);
}

void TCanIDlg::SetupQuestion(const QString& text, bool defaultNo, const QString& yesCaption,
                             const QString& noCaption) {
    SetCaption(Msg(u"Str_Confirmation"));
    SetText(text);
    FbtnOk->setText(yesCaption.isEmpty() ? Msg(u"STR_YES") : yesCaption);
    FbtnCancel->setText(noCaption.isEmpty() ? Msg(u"STR_NO") : noCaption);
    // defaultNo gives the No button default, focus and first tab place; AskYesNo still treats only
    // Ok (yes) as true.
    QPushButton* first = defaultNo ? FbtnCancel : FbtnOk;
    QPushButton* second = defaultNo ? FbtnOk : FbtnCancel;
    second->setDefault(false);
    first->setDefault(true);
    setTabOrder(first, second);
    first->setFocus();
    SizeToText(kMinWidth);
}

void TCanIDlg::SetupInput(const QString& prompt, const QString& caption, const QString& value) {
    SetCaption(caption);
    SetText(prompt);
    // The edit exists only after this call; PlaceControls and TextBottom check FedtInput for null.
    FedtInput = new QLineEdit(ClientArea());
    FedtInput->setObjectName(QStringLiteral("edtInput"));
    FedtInput->setText(value);
    FedtInput->selectAll();
    setTabOrder(FedtInput, FbtnOk);
    setTabOrder(FbtnOk, FbtnCancel);
    FbtnOk->setDefault(true);
    FedtInput->setFocus();
    SizeToText(kInputMinWidth);
}

void TCanIDlg::SetupChoice(const QString& caption, const QString& text, const QStringList& buttons,
                           int defaultButton) {
    SetCaption(caption);
    SetText(text);
    FbtnOk->hide();
    FbtnCancel->hide();
    FbtnOk->setDefault(false);
    for (int i = 0; i < buttons.size(); ++i) {
        auto* button = new QPushButton(buttons[i], ClientArea());
        button->setObjectName(QStringLiteral("btnChoice%1").arg(i));
        // Example: buttons {"A", "B", "C"}, clicking B ends with kChoiceResult + 1, which
        // ChooseButton turns into 1.
        connect(button, &QPushButton::clicked, this, [this, i] { done(kChoiceResult + i); });
        if (!FChoices.isEmpty())
            setTabOrder(FChoices.last(), button);
        FChoices << button;
    }
    // An out-of-range default leaves no default button.
    if (defaultButton >= 0 && defaultButton < FChoices.size()) {
        FChoices[defaultButton]->setDefault(true);
        FChoices[defaultButton]->setFocus();
    }
    SizeToText(kMinWidth);
}

QList<QPushButton*> TCanIDlg::ShownButtons() const {
    if (!FChoices.isEmpty())
        return FChoices;
    QList<QPushButton*> shown;
    // isHidden reflects hide() even before the dialog is shown, unlike isVisible.
    if (!FbtnOk->isHidden())
        shown << FbtnOk;
    if (!FbtnCancel->isHidden())
        shown << FbtnCancel;
    return shown;
}

void TCanIDlg::PlaceControls() {
    const int w = ClientWidth();
    const int h = ClientHeight();
    const QSize textSize =
        FlblText->wordWrap() ? QSize(w - 2 * kTextLeft, FlblText->heightForWidth(w - 2 * kTextLeft))
                             : FlblText->sizeHint();
    FlblText->setGeometry(kTextLeft, kTextTop, textSize.width(), textSize.height());
    if (FedtInput) {
        FedtInput->setGeometry(3, FlblText->geometry().bottom() + 1 + 3, qMax(0, w - 6),
                               FedtInput->sizeHint().height());
    }
    // Right-aligned, in order; "Ok" alone takes the place of the hidden "Cancel".
    int right = w - kButtonMargin;
    const QList<QPushButton*> buttons = ShownButtons();
    // Placed from the right edge leftward in reverse, so the list's order reads left to right.
    // Example, width 300 with two 75-wide buttons: the last at x 217, the first at 136.
    for (auto it = buttons.crbegin(); it != buttons.crend(); ++it) {
        QPushButton* b = *it;
        const int bw = qMax(kButtonWidth, b->sizeHint().width());
        b->setGeometry(right - bw, h - kButtonMargin - kButtonHeight, bw, kButtonHeight);
        right -= bw + kButtonGap;
    }
}

int TCanIDlg::TextBottom() const {
    // The edit when present, else the label, marks where the text part ends.
    const QWidget* lowest = FedtInput ? static_cast<const QWidget*>(FedtInput) : FlblText;
    return lowest->geometry().y() + lowest->geometry().height();
}

void TCanIDlg::SizeToText(int minWidth) {
    // A text wider than the screen is wrapped rather than pushing the buttons off it.
    const int widest = qMax(kMinWidth, availableArea(this).width() - 40);
    int textWidth = FlblText->sizeHint().width();
    if (textWidth + 2 * kTextLeft > widest) {
        FlblText->setWordWrap(true);
        textWidth = widest - 2 * kTextLeft;
    }
    const int captionWidth = CaptionLabel()->fontMetrics().horizontalAdvance(Caption());
    int buttonsWidth = kButtonMargin;
    for (QPushButton* b : ShownButtons())
        buttonsWidth += qMax(kButtonWidth, b->sizeHint().width()) + kButtonGap;
    // Example: two 75-wide buttons give 8 + 81 + 81 = 170, so at least 172; the text or caption
    // needs its width plus 20.
    const int width = std::max({qMax(textWidth, captionWidth) + 20, minWidth, buttonsWidth + 2});
    SetClientSize(width, FDesignClientHeight);
    PlaceControls();

    // Buttons that would cover the text move down: 5 pixels below a line 10 under the text.
    const int buttonTop = ClientHeight() - kButtonMargin - kButtonHeight;
    const int textBottom = TextBottom();
    if (buttonTop < textBottom) {
        // Example: text ending at 70 gives client height 70 + 15 + 25 + 8 = 118, putting the
        // buttons' top at 85.
        SetClientSize(width, textBottom + 10 + 5 + kButtonHeight + kButtonMargin);
        PlaceControls();
    }
}

void TCanIDlg::resizeEvent(QResizeEvent* event) {
    TfrmBaseDialog::resizeEvent(event);
    PlaceControls();
}

// ---- TCanIDialogs ----

namespace {
int run(TCanIDlg& dialog) {
    // Centred before exec, which blocks until the dialog ends and returns its result.
    dialog.CentreOnScreen();
    return dialog.exec();
}
} // namespace

void TCanIDialogs::ShowMessageBox(const QString& text) {
    // Unlike the questions, a message does not raise the application first.
    TCanIDlg dialog(QApplication::activeWindow());
    dialog.SetupMessage(text);
    run(dialog);
}

bool TCanIDialogs::AskYesNo(const QString& text, bool defaultNo, const QString& yesCaption,
                            const QString& noCaption) {
    bringApplicationToFront();
    TCanIDlg dialog(QApplication::activeWindow());
    dialog.SetupQuestion(text, defaultNo, yesCaption, noCaption);
    return run(dialog) == TCanIDlg::mrOk;
}

bool TCanIDialogs::InputTextBox(const QString& prompt, const QString& caption, QString& value) {
    bringApplicationToFront();
    TCanIDlg dialog(QApplication::activeWindow());
    dialog.SetupInput(prompt, caption, value);
    if (run(dialog) != TCanIDlg::mrOk)
        return false;
    // value changes only when the user confirms with Ok.
    value = dialog.InputEdit()->text();
    return true;
}

int TCanIDialogs::ChooseButton(const QString& caption, const QString& text,
                               const QStringList& buttons, int defaultButton) {
    TCanIDlg dialog(QApplication::activeWindow());
    dialog.SetupChoice(caption, text, buttons, defaultButton);
    // Any result that is not a choice button's, such as Escape's, gives defaultButton, which the
    // caller may have set outside the list.
    const int result = run(dialog) - TCanIDlg::kChoiceResult;
    return result >= 0 && result < buttons.size() ? result : defaultButton;
}
