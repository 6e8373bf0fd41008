// The borderless standard dialog on the offscreen platform: keys, buttons and their captions,
// the sizing rules, dragging by the caption bar, and the dialog seam shown through it.
#include "uCanIDlg.h"
#include "uMessages.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {
// Once a modal dialog is up, `act` runs on it.
void whenShown(const std::function<void(TCanIDlg*)>& act) {
    // The zero-delay timer runs only once an event loop turns, so it can be queued before the
    // blocking exec call. If no TCanIDlg is modal yet, it queues itself again and keeps polling
    // until one is up.
    QTimer::singleShot(0, [=] {
        // qobject_cast yields null both when nothing is modal and when the modal widget is some
        // other class, so either case counts as "not up yet".
        auto* dialog = qobject_cast<TCanIDlg*>(QApplication::activeModalWidget());
        if (!dialog) {
            whenShown(act); // not up yet
            return;
        }
        act(dialog);
    });
}

// A key as the user presses it: to the widget that has the focus.
void press(QWidget* dialog, int key) {
    // Falls back to the dialog itself when no child holds focus, so the key always goes somewhere.
    QWidget* target = dialog->focusWidget() ? dialog->focusWidget() : dialog;
    // Only a press is sent, with no release. The dialog must act on the press alone for these
    // tests to end.
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(target, &down);
}

int right(const QWidget* w) {
    return w->x() + w->width();
}
int bottom(const QWidget* w) {
    return w->y() + w->height();
}

// The widget Tab moves to from `w`.
QWidget* nextTabStop(QWidget* w) {
    // Walks the focus chain and skips widgets without Qt::TabFocus, such as labels. If no other
    // widget takes Tab, the walk comes back to w and returns it.
    QWidget* next = w->nextInFocusChain();
    while (next != w && !(next->focusPolicy() & Qt::TabFocus))
        next = next->nextInFocusChain();
    return next;
}

// Undoes the SetMsg overrides when the test's scope ends, including an early return from an
// ASSERT, so later tests see the normal catalogue.
struct ResetMessagesAfter {
    ~ResetMessagesAfter() { ResetMessages(); }
};
} // namespace

TEST(CanIDlg, EnterPressesTheDefaultButtonEscapeCancels) {
    struct Case {
        bool defaultNo;
        int key;
        bool expected;
    };
    // With defaultNo the No button is the default, so an immediate Return answers false. Escape
    // answers false whatever the default is.
    const Case cases[] = {
        {true, Qt::Key_Return, false}, // default-no: Enter at once gives false
        {false, Qt::Key_Return, true},  {false, Qt::Key_Enter, true},
        {false, Qt::Key_Escape, false}, {true, Qt::Key_Escape, false},
    };
    TCanIDialogs dialogs;
    for (const Case& c : cases) {
        // The press is queued before AskYesNo blocks. Capturing c by reference holds because
        // AskYesNo returns only after the dialog closes, within the same loop iteration.
        whenShown([&](TCanIDlg* d) { press(d, c.key); });
        EXPECT_EQ(dialogs.AskYesNo(QStringLiteral("Do you want to exit?"), c.defaultNo, {}, {}),
                  c.expected)
            << "defaultNo " << c.defaultNo << " key " << c.key;
    }
    // The message box ends on Enter and on Escape alike.
    for (int key : {int(Qt::Key_Return), int(Qt::Key_Escape)}) {
        // The flag shows that the key reached a dialog, since ShowMessageBox returns no result
        // that could be checked.
        bool shown = false;
        whenShown([&](TCanIDlg* d) {
            shown = true;
            press(d, key);
        });
        dialogs.ShowMessageBox(QStringLiteral("Done"));
        EXPECT_TRUE(shown);
    }
}

// exec returns mrOk after the OK button is clicked and mrCancel after the Cancel button is
// clicked.
TEST(CanIDlg, ResultsAreOneForOkAndTwoForCancel) {
    TCanIDlg ok;
    ok.SetupQuestion(QStringLiteral("?"), false, {}, {});
    // The click is queued so that it fires inside exec's own event loop, after the dialog is
    // running.
    QTimer::singleShot(0, ok.OkButton(), &QPushButton::click);
    EXPECT_EQ(ok.exec(), TCanIDlg::mrOk);

    TCanIDlg cancel;
    cancel.SetupQuestion(QStringLiteral("?"), false, {}, {});
    QTimer::singleShot(0, cancel.CancelButton(), &QPushButton::click);
    EXPECT_EQ(cancel.exec(), TCanIDlg::mrCancel);
}

TEST(CanIDlg, QuestionCaptionsComeFromTheCatalogueUnlessGiven) {
    ResetMessagesAfter reset;
    // The catalogue entries for Yes, No and the confirmation caption are replaced, so the captions
    // can only have come from SetMsg.
    SetMsg(u"STR_YES", QStringLiteral("Ja"));
    SetMsg(u"STR_NO", QStringLiteral("Nee"));
    SetMsg(u"Str_Confirmation", QStringLiteral("Bevestiging"));

    TCanIDlg standard;
    standard.SetupQuestion(QStringLiteral("Verder?"), true, {}, {});
    EXPECT_EQ(standard.OkButton()->text(), QStringLiteral("Ja"));
    EXPECT_EQ(standard.CancelButton()->text(), QStringLiteral("Nee"));
    EXPECT_EQ(standard.Caption(), QStringLiteral("Bevestiging"));
    // Default-no: the second button is the default, has the focus and comes first.
    EXPECT_TRUE(standard.CancelButton()->isDefault());
    EXPECT_FALSE(standard.OkButton()->isDefault());
    EXPECT_EQ(standard.focusWidget(), standard.CancelButton());
    // With default-no, Tab moves from Cancel to OK, so Cancel leads the tab order.
    EXPECT_EQ(nextTabStop(standard.CancelButton()), standard.OkButton());

    TCanIDlg given;
    given.SetupQuestion(QStringLiteral("Go on?"), false, QStringLiteral("Replace"),
                        QStringLiteral("Keep"));
    EXPECT_EQ(given.OkButton()->text(), QStringLiteral("Replace"));
    EXPECT_EQ(given.CancelButton()->text(), QStringLiteral("Keep"));
    EXPECT_TRUE(given.OkButton()->isDefault());
    EXPECT_EQ(given.focusWidget(), given.OkButton());
}

TEST(CanIDlg, TextsAreShownAsPlainText) {
    TCanIDlg d;
    d.SetupQuestion(QStringLiteral("<b>Delete</b> <img src=x>?"), false, {}, {});
    EXPECT_EQ(d.TextLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(d.CaptionLabel()->textFormat(), Qt::PlainText);
    // The markup is kept as literal characters, which shows the label does not interpret it.
    EXPECT_EQ(d.TextLabel()->text(), QStringLiteral("<b>Delete</b> <img src=x>?"));
}

TEST(CanIDlg, MessageSizing) {
    // A short text: the minimum width; "Ok" alone sits where "Cancel" would.
    TCanIDlg small;
    small.SetupMessage(QStringLiteral("Done"));
    // A short text never makes the dialog narrower than kMinWidth.
    EXPECT_EQ(small.ClientWidth(), TCanIDlg::kMinWidth);
    EXPECT_TRUE(small.CancelButton()->isHidden());
    // A lone OK button is right-aligned with an 8-pixel margin: at a client width of 300 its right
    // edge sits at 292.
    EXPECT_EQ(right(small.OkButton()), small.ClientWidth() - 8);
    EXPECT_GE(small.OkButton()->y(), bottom(small.TextLabel())) << "nothing to grow for";

    // A long line: as wide as the text plus 20.
    const QString line = QStringLiteral("Error loading file [%1]. Error : [no such file]")
                             .arg(QStringLiteral("/music/").repeated(6));
    TCanIDlg wide;
    wide.SetupMessage(line);
    // A long single line sets the width to its size hint plus 20. For example, a 480-pixel hint
    // gives a client width of 500.
    EXPECT_EQ(wide.ClientWidth(), wide.TextLabel()->sizeHint().width() + 20);
    EXPECT_GT(wide.ClientWidth(), TCanIDlg::kMinWidth);

    // Many lines: the dialog grows so the buttons sit 15 pixels below the text.
    TCanIDlg tall;
    tall.SetupMessage(QStringLiteral("one\ntwo\nthree\nfour\nfive\nsix"));
    // A tall text pushes the buttons to 15 pixels below it, and the client height then ends 8
    // pixels below the buttons.
    EXPECT_EQ(tall.OkButton()->y(), bottom(tall.TextLabel()) + 15);
    EXPECT_EQ(bottom(tall.OkButton()), tall.ClientHeight() - 8);

    // Showing the dialog keeps that layout.
    tall.show();
    // Lets the show and resize events run, so any relayout they trigger has happened before the
    // check.
    QApplication::processEvents();
    EXPECT_EQ(tall.OkButton()->y(), bottom(tall.TextLabel()) + 15);
    tall.hide();
}

TEST(CanIDlg, AWideCaptionWidensTheDialogATextWiderThanTheScreenWraps) {
    TCanIDlg input;
    const QString caption = QStringLiteral("Caption ").repeated(12);
    input.SetupInput(QStringLiteral("Name:"), caption, QString());
    const int captionWidth = input.CaptionLabel()->fontMetrics().horizontalAdvance(caption);
    // An input dialog takes the larger of the caption's advance plus 20 and kInputMinWidth. A
    // 700-pixel caption gives 720.
    EXPECT_EQ(input.ClientWidth(), qMax(captionWidth + 20, TCanIDlg::kInputMinWidth));

    TCanIDlg huge;
    // Two thousand words exceed any screen, so the width is capped at the available screen width
    // and the label wraps instead.
    huge.SetupMessage(QStringLiteral("word ").repeated(2000));
    const int screenWidth = QApplication::primaryScreen()->availableGeometry().width();
    EXPECT_LE(huge.width(), screenWidth);
    EXPECT_TRUE(huge.TextLabel()->wordWrap());
    EXPECT_GE(huge.OkButton()->y(), bottom(huge.TextLabel()) + 15);
}

TEST(CanIDlg, InputTextBoxLayoutAndFocus) {
    TCanIDlg d;
    d.SetupInput(QStringLiteral("Query:"), QStringLiteral("Selectie Query."),
                 QStringLiteral("Year > 1990"));
    EXPECT_EQ(d.ClientWidth(), TCanIDlg::kInputMinWidth);
    EXPECT_EQ(d.Caption(), QStringLiteral("Selectie Query."));
    QLineEdit* edit = d.InputEdit();
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), QStringLiteral("Year > 1990"));
    // The edit is inset 3 pixels on each side. At a client width of 600 it starts at x = 3 and is
    // 594 wide.
    EXPECT_EQ(edit->x(), 3);
    EXPECT_EQ(edit->y(), bottom(d.TextLabel()) + 3);
    EXPECT_EQ(edit->width(), d.ClientWidth() - 6);
    EXPECT_GE(d.OkButton()->y(), bottom(edit));
    EXPECT_EQ(d.focusWidget(), edit);

    // The edit stretches with the dialog.
    d.SetClientSize(600, d.ClientHeight());
    d.show();
    QApplication::processEvents();
    EXPECT_EQ(edit->width(), 600 - 6);
    EXPECT_EQ(right(d.CancelButton()), 600 - 8);
    d.hide();
}

TEST(CanIDlg, InputTextBoxCancelledKeepsTheValue) {
    TCanIDialogs dialogs;
    QString value = QStringLiteral("Genre = 'Rock'");
    whenShown([&](TCanIDlg* d) {
        // The edit is changed before Escape to show that a cancel does not write the edit's text
        // back into value.
        d->InputEdit()->setText(QStringLiteral("changed"));
        press(d, Qt::Key_Escape);
    });
    EXPECT_FALSE(dialogs.InputTextBox(QStringLiteral("Query:"), QStringLiteral("Query"), value));
    EXPECT_EQ(value, QStringLiteral("Genre = 'Rock'"));

    // Enter in the edit confirms.
    whenShown([&](TCanIDlg* d) {
        d->InputEdit()->setText(QStringLiteral("Year > 1990"));
        // Return goes to the focused edit and must still confirm the dialog, which then copies the
        // edit's text into value.
        press(d, Qt::Key_Return);
    });
    EXPECT_TRUE(dialogs.InputTextBox(QStringLiteral("Query:"), QStringLiteral("Query"), value));
    EXPECT_EQ(value, QStringLiteral("Year > 1990"));
}

TEST(CanIDlg, ChooseButtonGivesTheIndexOrTheDefault) {
    TCanIDialogs dialogs;
    const QStringList buttons{QStringLiteral("English"), QStringLiteral("Nederlands")};
    // Return picks the default index passed in, here 1.
    whenShown([&](TCanIDlg* d) { press(d, Qt::Key_Return); });
    EXPECT_EQ(dialogs.ChooseButton(QStringLiteral("Mixora"), QStringLiteral("Language / Taal"),
                                   buttons, 1),
              1);
    // The buttons in ChoiceButtons follow the order of the list passed to ChooseButton, so index 1
    // is "Nederlands".
    whenShown([&](TCanIDlg* d) { d->ChoiceButtons().at(1)->click(); });
    EXPECT_EQ(dialogs.ChooseButton(QStringLiteral("Mixora"), QStringLiteral("Language / Taal"),
                                   buttons, 0),
              1);
    whenShown([&](TCanIDlg* d) {
        EXPECT_TRUE(d->OkButton()->isHidden());
        EXPECT_TRUE(d->CancelButton()->isHidden());
        // Escape gives back the default index rather than a cancel value, so the result is 0 here.
        press(d, Qt::Key_Escape);
    });
    EXPECT_EQ(dialogs.ChooseButton(QStringLiteral("Mixora"), QStringLiteral("Language / Taal"),
                                   buttons, 0),
              0);
}

TEST(CanIDlg, CentredOnTheScreenAndDraggedByItsCaptionBar) {
    TCanIDlg d;
    d.SetupMessage(QStringLiteral("Drag me"));
    d.CentreOnScreen();
    const QRect area = QApplication::primaryScreen()->availableGeometry();
    // A tolerance of 1 pixel covers halving an odd width or height.
    EXPECT_LE(std::abs(d.x() + d.width() / 2 - area.center().x()), 1);
    EXPECT_LE(std::abs(d.y() + d.height() / 2 - area.center().y()), 1);
    EXPECT_TRUE(d.windowFlags().testFlag(Qt::FramelessWindowHint));
    d.show();
    QApplication::processEvents();

    const QPoint start = d.pos();
    QWidget* bar = d.CaptionBar();
    // The grip is in the bar's own coordinates. Only the change in global position moves the
    // window, so the window's offset from its start equals the mouse's (40, 25).
    const QPoint grip(20, 10);
    const QPoint globalGrip = start + grip;
    QMouseEvent down(QEvent::MouseButtonPress, grip, globalGrip, Qt::LeftButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(bar, &down);
    // The move carries Qt::LeftButton as held, which is what turns it into a drag.
    QMouseEvent move(QEvent::MouseMove, grip, globalGrip + QPoint(40, 25), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(bar, &move);
    QMouseEvent up(QEvent::MouseButtonRelease, grip, globalGrip + QPoint(40, 25), Qt::LeftButton,
                   Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(bar, &up);
    EXPECT_EQ(d.pos(), start + QPoint(40, 25));

    // A move after the release does not drag.
    QMouseEvent later(QEvent::MouseMove, grip, globalGrip + QPoint(100, 100), Qt::NoButton,
                      Qt::NoButton, Qt::NoModifier);
    // With no button held and the press already released, a further move must leave the window
    // where the drag put it.
    QApplication::sendEvent(bar, &later);
    EXPECT_EQ(d.pos(), start + QPoint(40, 25));
    d.hide();
}
