/*
 * Moves a window by dragging a handle widget: a left press stores the cursor's offset from the
 * window, each move while dragging puts the window at cursor minus that offset, and any release
 * ends the drag.
 */
#include "uTitleDrag.h"

#include <QLabel>
#include <QMouseEvent>
#include <QWidget>

TTitleDrag::TTitleDrag(QWidget* window, QWidget* handle) : QObject(handle), m_window(window) {
    handle->installEventFilter(this);
}

bool TTitleDrag::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            break;
        m_dragging = true;
        // Keeping the offset stops the window jumping: window at (100,50), press at (130,60) gives
        // (30,10); cursor at (200,90) moves the window to (170,80).
        m_offset = mouse->globalPosition().toPoint() - m_window->pos();
        return true;
    }
    case QEvent::MouseMove:
        if (m_dragging) {
            m_window->move(static_cast<QMouseEvent*>(event)->globalPosition().toPoint() - m_offset);
            return true;
        }
        break;
    case QEvent::MouseButtonRelease:
        m_dragging = false;
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

QLabel* MakeTitleStrip(QWidget* window, const QString& text) {
    auto* label = new QLabel(text, window);
    label->setObjectName(QStringLiteral("lblTitle"));
    label->setAlignment(Qt::AlignCenter);
    label->setAutoFillBackground(true);
    label->setBackgroundRole(QPalette::Highlight);
    label->setForegroundRole(QPalette::HighlightedText);
    label->setCursor(Qt::SizeAllCursor);
    // The filter is a child of the label, so it is deleted with it.
    new TTitleDrag(window, label);
    window->setWindowTitle(text);
    return label;
}
