/*
 * Draws an etched frame from two offset rectangles, then clears a strip of the top edge and writes
 * the title there.
 */
#include "group_box.h"

#include <QPainter>

namespace {
// Where the caption starts, from the box's left edge.
constexpr int CaptionLeft = 8;
} // namespace

GroupBox::GroupBox(const QString &title, QWidget *parent) : QGroupBox(title, parent) {}

void GroupBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QFontMetrics metrics = fontMetrics();
    // The top edge drops by half a text line so that it meets the caption's middle. The right and
    // bottom give up a pixel because drawRect's outline reaches one pixel past the rectangle's
    // size.
    const QRect frame = rect().adjusted(0, metrics.height() / 2, -1, -1);
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawRect(frame.adjusted(0, 0, -1, -1));
    painter.setPen(palette().color(QPalette::Light));
    painter.drawRect(frame.adjusted(1, 1, 0, 0));

    if (title().isEmpty())
        return;
    const QRect caption(CaptionLeft, 0, metrics.horizontalAdvance(title()), metrics.height());
    painter.fillRect(caption, palette().color(QPalette::Window));
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    painter.drawText(caption, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, title());
}
