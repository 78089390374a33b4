#pragma once
// The oscilloscope's screen: a pixel surface (413 x 300 in the window) with the few drawing
// operations the display uses, each with a fixed pixel meaning:
//   lineTo         draws from the current position up to, but not including, the end pixel;
//   drawRectangle  outlines the pixels x1..x2-1 x y1..y2-1 with the pen and fills the inside with the brush;
//   drawText       fills the text's cell with the brush colour and draws the glyphs in the font colour.
// Everything outside the surface is clipped. The surface knows nothing of widgets; the window shows
// image(). Pixels are kept as 8-bit indices into a colour table that grows as colours are used (a
// frame uses a handful), so clearing and drawing a frame stays within the processor's cache.
// Colours are opaque: the alpha of a QRgb given to the screen is ignored.

#include "colors.h"

#include <QFont>
#include <QImage>
#include <QStringView>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class Screen {
public:
    explicit Screen(int width = 413, int height = 300);
    ~Screen();
    Screen(const Screen &) = delete;
    Screen &operator=(const Screen &) = delete;

    int width() const { return m_width; }
    int height() const { return m_height; }
    const QImage &image() const { return m_image; }
    QRgb pixel(int x, int y) const;
    // The same pixels as a 32-bit picture, for readers that want colours rather than indices.
    QImage toRgb32() const { return m_image.convertToFormat(QImage::Format_RGB32); }

    void setPenColor(QRgb c) { m_pen = indexOf(c); }
    QRgb penColor() const { return m_palette[m_pen]; }
    void setBrushColor(QRgb c) { m_brush = indexOf(c); }
    QRgb brushColor() const { return m_palette[m_brush]; }
    void setFontColor(QRgb c) { m_fontColor = indexOf(c); }
    QRgb fontColor() const { return m_palette[m_fontColor]; }
    // The text face; glyphs are rendered once per face and reused for every drawText.
    void setFontPointSize(int points);
    int fontPointSize() const { return m_font.pointSize(); }

    void moveTo(int x, int y);
    void lineTo(int x, int y);
    void drawRectangle(int x1, int y1, int x2, int y2);
    void drawText(int x, int y, QStringView text);
    // Width and height of the cell that drawText fills for `text`.
    int textWidth(QStringView text);
    int textHeight() const { return m_cellHeight; }

private:
    struct Glyph;
    const Glyph &glyph(char16_t c);
    void rebuildGlyphs();
    std::uint8_t indexOf(QRgb c);
    void plot(int x, int y, std::uint8_t index)
    {
        if (unsigned(x) < unsigned(width()) && unsigned(y) < unsigned(height()))
            m_rows[y][x] = index;
    }

    int m_width;
    int m_height;
    QImage m_image; // Format_Indexed8 with 256 table entries
    std::vector<std::uint8_t *> m_rows;
    std::array<QRgb, 256> m_palette{ScreenColor::Black};
    int m_paletteUsed = 1; // entry 0 is black
    std::uint8_t m_pen = 0;
    std::uint8_t m_brush = 0;
    std::uint8_t m_fontColor = 0;
    int m_penX = 0;
    int m_penY = 0;
    QFont m_font;
    int m_cellHeight = 0;
    std::array<std::unique_ptr<Glyph>, 0x500> m_glyphs; // Latin and Cyrillic code points
};
