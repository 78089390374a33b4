#include "screen_view.h"

#include "screen.h"

#include <QPaintEvent>
#include <QPainter>
#include <cstring>

namespace {

// Backing-store formats that hold an opaque 32-bit colour exactly as the screen keeps it.
bool holdsScreenPixels(const QImage &image)
{
    switch (image.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        return image.devicePixelRatio() == 1.0;
    default:
        return false;
    }
}

} // namespace

ScreenView::ScreenView(const Screen &screen, QWidget *parent) : QWidget(parent), m_screen(screen)
{
    // The image covers the whole control: nothing behind it needs painting first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ScreenView::showFrame()
{
    if (m_wholeArea.boundingRect() != rect())
        m_wholeArea = QRegion(rect());
    repaint(m_wholeArea);
}

void ScreenView::paintEvent(QPaintEvent *event)
{
    // A frame is painted several times a second. Where the paint goes into a 32-bit picture at one
    // device pixel per pixel (the window's backing store on an ordinary display), the screen's rows
    // are copied straight into it: the same pixels a painter would put there, without a painter's
    // set-up and allocations on every frame. Anything else (a scaled display, grab(), render() with
    // a painter) goes through QPainter. redirected() names the device and offset a painter on this
    // control would draw to.
    QPoint offset;
    QPaintDevice *target = sharedPainter() ? nullptr : redirected(&offset);
    if (target && target->devType() == QInternal::Image &&
        holdsScreenPixels(*static_cast<QImage *>(target))) {
        auto &picture = *static_cast<QImage *>(target);
        const QImage &source = m_screen.image();
        // Control coordinates; the picture's pixel (x, y) shows the control's (x + offset.x(), ...).
        const QRect within = source.rect() & picture.rect().translated(offset);
        for (const QRect &rect : event->region()) {
            const QRect area = rect & within;
            for (int y = area.top(); y <= area.bottom(); ++y) {
                std::memcpy(picture.scanLine(y - offset.y()) + 4 * (area.left() - offset.x()),
                            source.constScanLine(y) + 4 * area.left(),
                            std::size_t(4) * std::size_t(area.width()));
            }
        }
        return;
    }
    QPainter painter(this);
    painter.drawImage(event->rect().topLeft(), m_screen.image(), event->rect());
}
