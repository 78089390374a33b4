#pragma once
// The up-down spinner: two arrow buttons over an integer position in a range.
//  - Assigning a position (setPosition, setRange) keeps it within the range: a value outside it
//    leaves the spinner at the nearest end.
//  - A press of the left mouse button on an arrow (see arrowAt) steps the position by one and,
//    with wrap on, goes from the last position to the first and back; without wrap it stops at
//    the end. Only then is mouseDown emitted, so a handler of mouseDown reads the stepped position.
//  - A press of any other button emits mouseDown without stepping.
// One press takes one step: the spinner does not repeat while the button is held, so the position
// that the mouse-down handler reads is the one the spinner keeps.

#include <QWidget>

class UpDown : public QWidget {
    Q_OBJECT
public:
    explicit UpDown(Qt::Orientation orientation, QWidget *parent = nullptr);

    Qt::Orientation orientation() const { return m_orientation; }

    int minimum() const { return m_minimum; }
    int maximum() const { return m_maximum; }
    // Sets the range and keeps the position inside it.
    void setRange(int minimum, int maximum);

    int position() const { return m_position; }
    // Clamps to the range.
    void setPosition(int position);

    bool wrap() const { return m_wrap; }
    void setWrap(bool wrap) { m_wrap = wrap; }

    // The arrow under a point: on a horizontal spinner the right half raises the position and the
    // left half lowers it; on a vertical one the upper half raises and the lower half lowers.
    enum class Arrow { None, Raise, Lower };
    Arrow arrowAt(QPoint point) const;
    QRect arrowRect(Arrow arrow) const;

signals:
    // A mouse button went down on the spinner, after the spinner has taken its step.
    void mouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint position);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void step(int delta);

    Qt::Orientation m_orientation;
    int m_minimum = 0;
    int m_maximum = 100;
    int m_position = 0;
    bool m_wrap = false;
    Arrow m_pressed = Arrow::None;
};
