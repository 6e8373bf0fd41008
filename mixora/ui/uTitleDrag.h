// Lets a borderless window be moved by dragging one of its widgets with the left button,
// as a title bar would. The helper belongs to the handle and lives as long as it does.
#pragma once

#include <QObject>
#include <QPoint>

class QWidget;

class TTitleDrag : public QObject {
public:
    // window is the window that moves; handle the widget that is dragged.
    TTitleDrag(QWidget* window, QWidget* handle);
    bool Dragging() const { return m_dragging; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_window;
    bool m_dragging = false;
    QPoint m_offset;
};
