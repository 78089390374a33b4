#include "pictures.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QPolygon>
#include <cmath>
#include <numbers>

namespace {

// The 16-colour palette the pictures keep to.
const QColor Black(0, 0, 0);
const QColor Maroon(128, 0, 0);
const QColor Green(0, 128, 0);
const QColor Olive(128, 128, 0);
const QColor Gray(128, 128, 128);
const QColor Silver(192, 192, 192);
const QColor Yellow(255, 255, 0);
const QColor White(255, 255, 255);

QImage blankPicture()
{
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    return image;
}

// One period of a sine across x0..x1 around the line y, `amplitude` pixels high, drawn with one
// pixel per column (no smoothing: the pictures keep to their 16 colours).
void drawWave(QPainter &painter, int x0, int x1, int y, double amplitude, const QColor &colour)
{
    painter.setPen(colour);
    QPoint previous;
    for (int x = x0; x <= x1; ++x) {
        const double phase = 2.0 * std::numbers::pi * (x - x0) / (x1 - x0);
        const QPoint point(x, y - int(std::lround(amplitude * std::sin(phase))));
        if (x > x0)
            painter.drawLine(previous, point);
        previous = point;
    }
}

// The greyed image of a glyph: dark pixels become grey, light ones silver, transparency stays.
QImage disabledOf(const QImage &image)
{
    QImage grey = image.copy();
    for (int y = 0; y < grey.height(); ++y)
        for (int x = 0; x < grey.width(); ++x) {
            const QColor c = grey.pixelColor(x, y);
            if (c.alpha() == 0)
                continue;
            grey.setPixelColor(x, y, qGray(c.rgb()) < 128 ? Gray : Silver);
        }
    return grey;
}

QIcon iconOf(const QImage &normal, bool withDisabled)
{
    QIcon icon;
    icon.addPixmap(QPixmap::fromImage(normal), QIcon::Normal);
    if (withDisabled)
        icon.addPixmap(QPixmap::fromImage(disabledOf(normal)), QIcon::Disabled);
    return icon;
}

} // namespace

QIcon applicationIcon()
{
    QIcon icon;
    for (const QString &file : QDir(QStringLiteral(":/icons")).entryList())
        icon.addFile(QStringLiteral(":/icons/") + file);
    return icon;
}

QIcon folderGlyph()
{
    QImage image = blankPicture();
    QPainter painter(&image);
    // The back of the folder with its tab.
    painter.setPen(Black);
    painter.setBrush(Olive);
    painter.drawPolygon(QPolygon({{1, 3}, {5, 3}, {6, 4}, {12, 4}, {12, 13}, {1, 13}}));
    // A sheet sticking out.
    painter.setBrush(White);
    painter.drawRect(3, 5, 8, 4);
    // The open front flap.
    painter.setBrush(Yellow);
    painter.drawPolygon(QPolygon({{4, 7}, {15, 7}, {12, 13}, {1, 13}}));
    return iconOf(image, true);
}

QIcon diskGlyph()
{
    QImage image = blankPicture();
    QPainter painter(&image);
    // The body with a cut corner.
    painter.setPen(Black);
    painter.setBrush(Black);
    painter.drawPolygon(QPolygon({{1, 1}, {13, 1}, {14, 2}, {14, 14}, {1, 14}}));
    // The label.
    painter.fillRect(3, 2, 9, 6, White);
    painter.setPen(Gray);
    painter.drawLine(4, 4, 10, 4);
    painter.drawLine(4, 6, 10, 6);
    // The shutter with its window.
    painter.fillRect(4, 10, 7, 4, Silver);
    painter.fillRect(8, 11, 2, 2, Black);
    return iconOf(image, true);
}

QIcon wavesGlyph()
{
    QImage image = blankPicture();
    QPainter painter(&image);
    drawWave(painter, 0, 15, 4, 3.0, Green);
    drawWave(painter, 0, 15, 11, 3.0, Maroon);
    return iconOf(image, false);
}
