#include "screen_view.h"

#include "screen.h"

#include <QPaintEvent>
#include <QPainter>

ScreenView::ScreenView(const Screen &screen, QWidget *parent) : QWidget(parent), m_screen(screen)
{
    // The image covers the whole control: nothing behind it needs painting first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ScreenView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.drawImage(event->rect().topLeft(), m_screen.image(), event->rect());
}
