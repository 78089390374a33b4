#include "screen.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>
#include <vector>

namespace {
// The screen is laid out for 96 dots per inch: a 12-point face is 16 pixels high.
constexpr int DotsPerMeter96 = 3780;
} // namespace

// One rendered character: its advance and a coverage mask as high as the text cell.
struct Screen::Glyph {
    int advance = 0;
    int width = 0;
    std::vector<std::uint8_t> coverage; // width x cell height, row by row
};

Screen::Screen(int width, int height)
    : m_width(width), m_height(height), m_image(width, height, QImage::Format_RGB32)
{
    m_image.setDotsPerMeterX(DotsPerMeter96);
    m_image.setDotsPerMeterY(DotsPerMeter96);
    m_image.fill(opaque(ScreenColor::Black));
    // The rows are taken once: the picture is never shared or detached afterwards, since readers
    // get it by const reference or as a copy (toRgb32).
    m_rows.resize(height);
    for (int y = 0; y < height; ++y)
        m_rows[y] = reinterpret_cast<QRgb *>(m_image.scanLine(y));
    // The drawing surface's default face; start-up makes it 12 points. Its glyphs are rendered
    // only if something draws in it before then.
    m_font = QFont(QStringLiteral("Sans Serif"));
    m_font.setStyleHint(QFont::SansSerif);
    setFace(8);
}

Screen::~Screen() = default;

Screen::Screen(const Screen &other, TwinOf)
    : m_width(other.m_width), m_height(other.m_height), m_image(other.m_image.copy()), m_pen(other.m_pen),
      m_brush(other.m_brush), m_fontColor(other.m_fontColor), m_penX(other.m_penX), m_penY(other.m_penY),
      m_font(other.m_font), m_cellHeight(other.m_cellHeight)
{
    if (m_image.isNull())
        throw std::bad_alloc();
    m_rows.resize(m_height);
    for (int y = 0; y < m_height; ++y)
        m_rows[y] = reinterpret_cast<QRgb *>(m_image.scanLine(y));
    for (std::size_t c = 0; c < m_glyphs.size(); ++c)
        if (other.m_glyphs[c])
            m_glyphs[c] = std::make_unique<Glyph>(*other.m_glyphs[c]);
}

std::unique_ptr<Screen> Screen::twin() const
{
    return std::unique_ptr<Screen>(new Screen(*this, TwinOf{}));
}

void Screen::setFontPointSize(int points)
{
    setFace(points);
    // Render the readout's characters now, so that drawing a frame never has to.
    for (const char16_t c : std::u16string_view(u" 0123456789.-+мВINFA"))
        glyph(c);
}

void Screen::setFace(int points)
{
    m_font.setPointSize(points);
    // Glyphs are drawn without antialiasing, as the screen's own lines are: the picture keeps to
    // the trace and graticule colours, which the archive's palette holds exactly.
    m_font.setStyleStrategy(QFont::NoAntialias);
    for (auto &g : m_glyphs)
        g.reset();
    QFontMetrics metrics(m_font, &m_image);
    m_cellHeight = metrics.height();
}

const Screen::Glyph &Screen::glyph(char16_t c)
{
    const std::size_t index = c < m_glyphs.size() ? c : u'?';
    auto &slot = m_glyphs[index];
    if (slot)
        return *slot;
    const QChar ch(static_cast<char16_t>(index));
    QFontMetrics metrics(m_font, &m_image);
    auto g = std::make_unique<Glyph>();
    g->advance = metrics.horizontalAdvance(ch);
    g->width = std::max(g->advance, 1);
    QImage mask(g->width, std::max(m_cellHeight, 1), QImage::Format_Grayscale8);
    mask.setDotsPerMeterX(DotsPerMeter96);
    mask.setDotsPerMeterY(DotsPerMeter96);
    mask.fill(0);
    {
        QPainter painter(&mask);
        painter.setFont(m_font);
        painter.setPen(Qt::white);
        painter.drawText(0, metrics.ascent(), QString(ch));
    }
    g->coverage.resize(std::size_t(g->width) * mask.height());
    for (int y = 0; y < mask.height(); ++y)
        std::copy_n(mask.constScanLine(y), g->width, g->coverage.begin() + std::ptrdiff_t(y) * g->width);
    slot = std::move(g);
    return *slot;
}

void Screen::moveTo(int x, int y)
{
    m_penX = x;
    m_penY = y;
}

void Screen::lineTo(int x, int y)
{
    // Bresenham from the current position; the end pixel is left out, so consecutive segments of
    // a polyline never draw their shared point twice.
    int x0 = m_penX;
    int y0 = m_penY;
    m_penX = x;
    m_penY = y;
    // A line wholly to one side of the surface draws nothing; skip walking it.
    if ((x0 < 0 && x < 0) || (y0 < 0 && y < 0) || (x0 >= width() && x >= width()) ||
        (y0 >= height() && y >= height()))
        return;
    const QRgb rgb = m_pen;
    if (y0 == y) { // horizontal: the pixels x0 .. x exclusive, in either direction
        if (unsigned(y) >= unsigned(height()))
            return;
        const int from = x0 < x ? x0 : x + 1;
        const int to = x0 < x ? x - 1 : x0;
        const int left = std::max(from, 0);
        const int right = std::min(to, width() - 1);
        if (left <= right)
            std::fill(m_rows[y] + left, m_rows[y] + right + 1, rgb);
        return;
    }
    if (x0 == x) { // vertical
        if (unsigned(x) >= unsigned(width()))
            return;
        const int from = y0 < y ? y0 : y + 1;
        const int to = y0 < y ? y - 1 : y0;
        for (int row = std::max(from, 0); row <= std::min(to, height() - 1); ++row)
            m_rows[row][x] = rgb;
        return;
    }
    // Any other line steps one pixel at a time along its major axis; the minor coordinate of step i
    // is the line's value there rounded half up: minor0 + sign * floor((2 i |dminor| + |dmajor|) /
    // (2 |dmajor|)). Only the steps whose major coordinate lies on the surface are walked, so a
    // line that runs far outside (a loud signal at a high sensitivity) costs no more than one that
    // crosses the surface.
    const bool xMajor = std::abs(x - x0) >= std::abs(y - y0);
    const int major0 = xMajor ? x0 : y0;
    const int minor0 = xMajor ? y0 : x0;
    const std::int64_t dMajor = std::abs(xMajor ? x - x0 : y - y0);
    const std::int64_t dMinor = std::abs(xMajor ? y - y0 : x - x0);
    const int majorSign = (xMajor ? x > x0 : y > y0) ? 1 : -1;
    const int minorSign = (xMajor ? y > y0 : x > x0) ? 1 : -1;
    const int majorLimit = xMajor ? width() : height();
    // Steps i = 0 .. dMajor - 1 (the end pixel left out) whose major coordinate is in 0..limit-1.
    std::int64_t first = 0;
    std::int64_t last = dMajor - 1;
    if (majorSign > 0) {
        first = std::max<std::int64_t>(first, -std::int64_t(major0));
        last = std::min<std::int64_t>(last, std::int64_t(majorLimit) - 1 - major0);
    } else {
        first = std::max<std::int64_t>(first, std::int64_t(major0) - (majorLimit - 1));
        last = std::min<std::int64_t>(last, major0);
    }
    for (std::int64_t i = first; i <= last; ++i) {
        const int major = major0 + majorSign * int(i);
        const int minor = minor0 + minorSign * int((2 * i * dMinor + dMajor) / (2 * dMajor));
        if (xMajor)
            plot(major, minor, rgb);
        else
            plot(minor, major, rgb);
    }
}

void Screen::drawRectangle(int x1, int y1, int x2, int y2)
{
    if (x2 < x1)
        std::swap(x1, x2);
    if (y2 < y1)
        std::swap(y1, y2);
    if (x2 - x1 < 1 || y2 - y1 < 1)
        return;
    const QRgb pen = m_pen;
    const QRgb brush = m_brush;
    const int left = std::max(x1, 0);
    const int right = std::min(x2, width()); // exclusive
    if (left >= right)
        return;
    // The inside rows are all alike: the first is drawn pixel by pixel and copied into the others,
    // which takes the library's wide stores (the screen's clearing is most of a frame's stores).
    const QRgb *inside = nullptr;
    for (int y = std::max(y1, 0); y < std::min(y2, height()); ++y) {
        QRgb *row = m_rows[y];
        if (y == y1 || y == y2 - 1) {
            std::fill(row + left, row + right, pen);
        } else if (inside) {
            std::memcpy(row + left, inside + left, std::size_t(right - left) * sizeof(QRgb));
        } else {
            std::fill(row + left, row + right, brush);
            if (x1 >= 0)
                row[x1] = pen;
            if (x2 - 1 < width())
                row[x2 - 1] = pen;
            inside = row;
        }
    }
}

int Screen::textWidth(QStringView text)
{
    int w = 0;
    for (const QChar c : text)
        w += glyph(c.unicode()).advance;
    return w;
}

void Screen::drawText(int x, int y, QStringView text)
{
    const QRgb brush = m_brush;
    const QRgb ink = m_fontColor;
    const int cellWidth = textWidth(text);
    const int left = std::max(x, 0);
    const int right = std::min(x + cellWidth, width());
    for (int row = std::max(y, 0); row < std::min(y + m_cellHeight, height()) && left < right; ++row)
        std::fill(m_rows[row] + left, m_rows[row] + right, brush);
    int penX = x;
    for (const QChar c : text) {
        const Glyph &g = glyph(c.unicode());
        for (int gy = 0; gy < m_cellHeight; ++gy) {
            const int sy = y + gy;
            if (unsigned(sy) >= unsigned(height()))
                continue;
            const std::uint8_t *cover = g.coverage.data() + std::ptrdiff_t(gy) * g.width;
            for (int gx = 0; gx < g.width; ++gx) {
                const int sx = penX + gx;
                // Glyphs are rendered without antialiasing: coverage is all or nothing.
                if (cover[gx] >= 128 && unsigned(sx) < unsigned(width()))
                    m_rows[sy][sx] = ink;
            }
        }
        penX += g.advance;
    }
}
