// Small controls of the deck's view: the level meter, the cue set button with its lights, the
// lock shape, and the buttons that tell the left mouse button from the right.
#pragma once

#include "uPlayerDeck.h"

#include <QColor>
#include <QToolButton>
#include <QWidget>

// A vertical bar of segments, green, then yellow, then red at the top.
class TLevelMeter : public QWidget {
    Q_OBJECT
public:
    explicit TLevelMeter(QWidget* parent = nullptr);
    // 0.0 (nothing lit) to 1.0 (full scale); values outside are clamped.
    void SetLevel(double level);
    double Level() const { return FLevel; }
    QSize sizeHint() const override { return QSize(12, 60); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double FLevel = 0.0;
};

// A cue set button (Cue 1, Cue 2): a light under its caption when the set's cue exists
// (Underline), the whole button lit when the set is selected (Lit), and a corner light for the
// points changed and not yet saved (Mark; an invalid colour is no light).
class TCueSetButton : public QToolButton {
    Q_OBJECT
public:
    explicit TCueSetButton(QWidget* parent = nullptr);
    void SetLit(bool lit);
    bool Lit() const { return FLit; }
    void SetUnderline(bool on);
    bool Underline() const { return FUnderline; }
    void SetMark(const QColor& colour);
    QColor Mark() const { return FMark; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool FLit = false;
    bool FUnderline = false;
    QColor FMark;
};

// The colour a cue set's change marks light its button with (an invalid colour: no light).
QColor CueLightColour(CueMarkLight light);

// The lock ("Lock for next"): a round light, red when set and green when not; a click toggles.
class TLockShape : public QWidget {
    Q_OBJECT
public:
    explicit TLockShape(QWidget* parent = nullptr);
    void SetLocked(bool locked);
    bool Locked() const { return FLocked; }
    QSize sizeHint() const override { return QSize(16, 16); }

signals:
    void Clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    bool FLocked = false;
};

// A button that answers both mouse buttons: pressed and released with the left or the right
// (the pitch steps, the bend buttons, "0", "8/16"). Its face shows a colour when one is set
// (the brake, the kills).
class TTwoButton : public QToolButton {
    Q_OBJECT
public:
    explicit TTwoButton(QWidget* parent = nullptr);
    void SetFace(const QColor& colour);
    QColor Face() const { return FFace; }

signals:
    void Pressed(bool rightButton);
    void Released(bool rightButton);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QColor FFace;
    bool FRightDown = false;
};

// The colours of the brake button and of the kill shapes.
QColor BrakeColour(BrakeLight light);
QColor KillColour(bool killed);
