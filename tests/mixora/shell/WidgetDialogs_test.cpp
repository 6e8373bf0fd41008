// The widget dialogs behind the seam, answered with the keyboard as a user would.
#include "uWidgetDialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {
// Once the dialog is up, `act` runs on it (and the dialog is recorded).
void whenShown(const std::function<void(QWidget*)>& act, QWidget** shown = nullptr) {
    // A zero-delay timer fires once the blocking call below has started its own event loop. If no
    // modal widget is active yet, the callback re-arms itself and tries again.
    QTimer::singleShot(0, [=] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog) {
            whenShown(act, shown); // not up yet
            return;
        }
        if (shown)
            *shown = dialog;
        act(dialog);
    });
}

void press(QWidget* dialog, int key) {
    // Sending the key to the focused child, usually a button, makes Return and Escape act as a
    // user's keys would. Without a focused child, the dialog gets the key.
    QWidget* target = dialog->focusWidget() ? dialog->focusWidget() : dialog;
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(target, &down);
}
} // namespace

// Return picks the default button, which is No when defaultNo is true and Yes otherwise. Escape
// picks the second button, so AskYesNo returns false. Empty captions are passed as {}.
TEST(WidgetDialogs, EnterAndEscapeGiveTheDefaultAndTheSecondButton) {
    struct Case {
        bool defaultNo;
        int key;
        bool expected;
    };
    const Case cases[] = {
        {true, Qt::Key_Return, false},
        {false, Qt::Key_Return, true},
        {false, Qt::Key_Escape, false},
    };
    TWidgetDialogs dialogs;
    for (const Case& c : cases) {
        // The hook is armed before each AskYesNo, because that call blocks until a button is
        // chosen.
        whenShown([&](QWidget* d) { press(d, c.key); });
        EXPECT_EQ(dialogs.AskYesNo(QStringLiteral("Do you want to exit?"), c.defaultNo, {}, {}),
                  c.expected)
            << c.defaultNo << " " << c.key;
    }
}

TEST(WidgetDialogs, ButtonsCaptionsAndPlainText) {
    TWidgetDialogs dialogs;
    QStringList captions;
    Qt::TextFormat format = Qt::AutoText;
    whenShown([&](QWidget* d) {
        auto* box = qobject_cast<QMessageBox*>(d);
        ASSERT_NE(box, nullptr);
        for (QAbstractButton* b : box->buttons())
            captions << b->text();
        // The format is read inside the callback, because the box no longer exists once AskYesNo
        // returns.
        format = box->textFormat();
        press(d, Qt::Key_Return);
    });
    EXPECT_TRUE(dialogs.AskYesNo(QStringLiteral("<b>1.2</b>?"), false, QStringLiteral("Ja"),
                                 QStringLiteral("Nee")));
    // Sorted because only the set of captions is checked, not their order in the box.
    captions.sort();
    EXPECT_EQ(captions, (QStringList{QStringLiteral("Ja"), QStringLiteral("Nee")}));
    EXPECT_EQ(format, Qt::PlainText) << "outside text is never taken for markup";

    // The language box: Enter takes the default, the second button by its index.
    whenShown([&](QWidget* d) { press(d, Qt::Key_Return); });
    EXPECT_EQ(dialogs.ChooseButton(QStringLiteral("Mixora"), QStringLiteral("Language / Taal"),
                                   {QStringLiteral("English"), QStringLiteral("Nederlands")}, 0),
              0);
    // Clicking the "Nederlands" button must return its index in the list of captions, 1, rather
    // than the default 0.
    whenShown([&](QWidget* d) {
        for (QAbstractButton* b : qobject_cast<QMessageBox*>(d)->buttons()) {
            if (b->text() == QLatin1String("Nederlands"))
                b->click();
        }
    });
    EXPECT_EQ(dialogs.ChooseButton(QStringLiteral("Mixora"), QStringLiteral("Language / Taal"),
                                   {QStringLiteral("English"), QStringLiteral("Nederlands")}, 0),
              1);
}

// Escape after editing must return false and leave `value` as it was. Return after editing must
// return true and store the new text.
TEST(WidgetDialogs, InputTextBoxKeepsTheValueWhenCancelled) {
    TWidgetDialogs dialogs;
    QString value = QStringLiteral("Genre = 'Rock'");
    whenShown([&](QWidget* d) {
        QLineEdit* edit = d->findChild<QLineEdit*>();
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->text(), QStringLiteral("Genre = 'Rock'"));
        edit->setText(QStringLiteral("changed"));
        press(d, Qt::Key_Escape);
    });
    EXPECT_FALSE(
        dialogs.InputTextBox(QStringLiteral("Query:"), QStringLiteral("Selectie Query."), value));
    EXPECT_EQ(value, QStringLiteral("Genre = 'Rock'"));

    whenShown([&](QWidget* d) {
        d->findChild<QLineEdit*>()->setText(QStringLiteral("Year > 1990"));
        press(d, Qt::Key_Return);
    });
    EXPECT_TRUE(
        dialogs.InputTextBox(QStringLiteral("Query:"), QStringLiteral("Selectie Query."), value));
    EXPECT_EQ(value, QStringLiteral("Year > 1990"));
}
