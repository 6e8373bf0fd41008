// The span dialog of the BPM count: its buttons and numbers, Enter and
// Escape, and the answer reaching the count without a nested event loop.
#include "fmBPMChoice.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

// The key goes straight to `w` through sendEvent and is handled before the call returns, whatever
// has focus.
void press(QWidget* w, int key) {
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(w, &down);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(w, &up);
}

} // namespace

TEST(BpmChoice, ButtonsAnswerTheirNumbers) {
    const char* const captions[] = {"30 sec", "60 sec", "90 sec", "120 sec", "180 sec", "AutoBPM"};
    for (int number = 1; number <= 6; ++number) {
        TBPMChoice dialog;
        EXPECT_TRUE(dialog.windowFlags() & Qt::FramelessWindowHint);
        EXPECT_EQ(dialog.TitleStrip()->text(), "Count BPM");
        QPushButton* button = dialog.Button(number);
        ASSERT_TRUE(button);
        EXPECT_EQ(button->text(), captions[number - 1]);
        // Only the first button, the 30 second span, is the default, the one Enter triggers.
        EXPECT_EQ(button->isDefault(), number == 1);
        dialog.open();
        // The click alone closes the dialog, and its result is the button's number, from 1 to 6.
        button->click();
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), number);
    }
    EXPECT_TRUE(TBPMChoice().Button(6)->toolTip().contains("No such window"));
}

TEST(BpmChoice, EnterTakesThirtySecondsEscapeCancels) {
    struct Case {
        int key;
        int result;
    };
    for (const Case c : {Case{Qt::Key_Return, 1}, Case{Qt::Key_Enter, 1},
                         Case{Qt::Key_Escape, BpmChoice::Cancelled}}) {
        TBPMChoice dialog;
        dialog.open();
        // Pressed on another button, Enter still answers the default one.
        press(dialog.Button(4), c.key);
        EXPECT_FALSE(dialog.isVisible()) << c.key;
        EXPECT_EQ(dialog.result(), c.result) << c.key;
    }
}

TEST(BpmChoice, TitleStripMovesTheDialog) {
    TBPMChoice dialog;
    dialog.move(100, 100);
    dialog.open();
    QLabel* strip = dialog.TitleStrip();
    // A point inside the strip, 5 pixels from its corner, taken in global coordinates so the moves
    // can be given as global offsets.
    const QPoint at = strip->mapToGlobal(QPoint(5, 5));
    auto send = [strip](QEvent::Type type, QPoint global, Qt::MouseButton button,
                        Qt::MouseButtons buttons) {
        // The local position is recomputed from the global one for every event, as a real press,
        // move and release would give.
        QMouseEvent e(type, QPointF(strip->mapFromGlobal(global)), QPointF(global), button, buttons,
                      Qt::NoModifier);
        QApplication::sendEvent(strip, &e);
    };
    send(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, at + QPoint(40, 25), Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, at + QPoint(40, 25), Qt::LeftButton, Qt::NoButton);
    // Dragging by (40, 25) moves the dialog from (100, 100) to (140, 125).
    EXPECT_EQ(dialog.pos(), QPoint(140, 125));
}

TEST(BpmChoice, PromptsAnswerWhenTheDialogCloses) {
    BpmDialogPrompts prompts;
    int answer = -1;
    prompts.ChooseSpan([&answer](int choice) { answer = choice; });
    // If no modal widget is active, the fallback takes any visible top-level TBPMChoice.
    auto* dialog = qobject_cast<TBPMChoice*>(QApplication::activeModalWidget());
    if (!dialog) {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<TBPMChoice*>(w); d && d->isVisible())
                dialog = d;
    }
    ASSERT_TRUE(dialog);
    EXPECT_EQ(answer, -1); // nothing waits inside ChooseSpan
    dialog->Button(3)->click();
    EXPECT_EQ(answer, 3);
    // The dialog frees itself once closed.
    QPointer<TBPMChoice> gone(dialog);
    // Processing the posted DeferredDelete events runs any pending deleteLater, which is what
    // leaves the QPointer null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(gone.isNull());
}
