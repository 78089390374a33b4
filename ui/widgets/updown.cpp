/*
 * Turns mouse presses into steps of a bounded integer and paints the two arrows. Painting and hit
 * testing both take their geometry from arrowRect(), so what is drawn is what reacts. Range
 * changes and steps pass through setPosition(), which clamps the value and repaints only when it
 * changes.
 */
#include "updown.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <algorithm>

UpDown::UpDown(Qt::Orientation orientation, QWidget *parent) : QWidget(parent), m_orientation(orientation)
{
    // The spinner is worked with the mouse and the window's arrow keys; it never takes the focus
    // away from an entry field.
    setFocusPolicy(Qt::NoFocus);
}

void UpDown::setRange(int minimum, int maximum)
{
    m_minimum = minimum;
    // A maximum below the minimum collapses the range to the minimum, since std::clamp requires
    // ordered bounds: 5 and 3 give 5..5.
    m_maximum = std::max(minimum, maximum);
    setPosition(m_position);
}

void UpDown::setPosition(int position)
{
    const int kept = std::clamp(position, m_minimum, m_maximum);
    if (kept == m_position)
        return;
    m_position = kept;
    update();
}

void UpDown::step(int delta)
{
    // In a range of 0..4, a step up from 4 gives 5, which becomes 0 with wrap and stays at 4
    // without.
    int next = m_position + delta;
    if (next > m_maximum)
        next = m_wrap ? m_minimum : m_maximum;
    else if (next < m_minimum)
        next = m_wrap ? m_maximum : m_minimum;
    setPosition(next);
}

QRect UpDown::arrowRect(Arrow arrow) const
{
    if (arrow == Arrow::None)
        return {};
    if (m_orientation == Qt::Horizontal) {
        // The second half takes the odd pixel, so no gap is left: a width of 25 splits into 12 and
        // 13.
        const int half = width() / 2;
        return arrow == Arrow::Lower ? QRect(0, 0, half, height()) : QRect(half, 0, width() - half, height());
    }
    const int half = height() / 2;
    return arrow == Arrow::Raise ? QRect(0, 0, width(), half) : QRect(0, half, width(), height() - half);
}

UpDown::Arrow UpDown::arrowAt(QPoint point) const
{
    if (arrowRect(Arrow::Raise).contains(point))
        return Arrow::Raise;
    if (arrowRect(Arrow::Lower).contains(point))
        return Arrow::Lower;
    return Arrow::None;
}

void UpDown::mousePressEvent(QMouseEvent *event)
{
    const QPoint at = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
        m_pressed = arrowAt(at);
        if (m_pressed != Arrow::None) {
            step(m_pressed == Arrow::Raise ? 1 : -1);
            // The arrow must be redrawn as sunken even when the step left the position at the end
            // of the range and setPosition() asked for no repaint.
            update();
        }
    }
    emit mouseDown(event->button(), event->modifiers(), at);
}

void UpDown::mouseReleaseEvent(QMouseEvent *event)
{
    // The release point is not checked, so the arrow comes back up even if the pointer has left
    // it.
    if (event->button() == Qt::LeftButton && m_pressed != Arrow::None) {
        m_pressed = Arrow::None;
        update();
    }
}

void UpDown::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    for (Arrow arrow : {Arrow::Raise, Arrow::Lower}) {
        QStyleOption option;
        option.initFrom(this);
        option.rect = arrowRect(arrow);
        option.state |= QStyle::State_Raised;
        if (arrow == m_pressed)
            option.state = (option.state & ~QStyle::State_Raised) | QStyle::State_Sunken;
        style()->drawPrimitive(QStyle::PE_PanelButtonBevel, &option, &painter, this);

        QStyle::PrimitiveElement indicator;
        if (m_orientation == Qt::Horizontal)
            indicator =
                arrow == Arrow::Raise ? QStyle::PE_IndicatorArrowRight : QStyle::PE_IndicatorArrowLeft;
        else
            indicator = arrow == Arrow::Raise ? QStyle::PE_IndicatorArrowUp : QStyle::PE_IndicatorArrowDown;
        option.rect = option.rect.adjusted(2, 2, -2, -2);
        style()->drawPrimitive(indicator, &option, &painter, this);
    }
}
