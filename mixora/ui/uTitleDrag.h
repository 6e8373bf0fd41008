// Lets a borderless window be moved by dragging one of its widgets with the left button,
// as a title bar would. The helper belongs to the handle and lives as long as it does.
#pragma once

#include <QObject>
#include <QPoint>

class QLabel;
class QString;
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

// The title strip of a borderless dialog: a highlighted label named "lblTitle" that drags the
// window. The window takes the text as its title too.
QLabel* MakeTitleStrip(QWidget* window, const QString& text);
