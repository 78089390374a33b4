#pragma once
// The oscillograph's screen: a pixel surface (413 x 300 in the window) with the few drawing
// operations the display uses, each with a fixed pixel meaning:
//   LineTo     draws from the current position up to, but not including, the end pixel;
//   Rectangle  outlines the pixels x1..x2-1 x y1..y2-1 with the pen and fills the inside with the brush;
//   TextOut    fills the text's cell with the brush colour and draws the glyphs in the font colour.
// Everything outside the surface is clipped. The surface knows nothing of widgets; the window shows
// image().

#include "scope_state.h"

#include <QFont>
#include <QImage>
#include <QStringView>
#include <array>
#include <cstdint>
#include <memory>

class Screen {
public:
    explicit Screen(int width = 413, int height = 300);
    ~Screen();
    Screen(const Screen &) = delete;
    Screen &operator=(const Screen &) = delete;

    int width() const { return m_image.width(); }
    int height() const { return m_image.height(); }
    const QImage &image() const { return m_image; }
    ColorRef pixel(int x, int y) const;

    void setPenColor(ColorRef c) { m_pen = c; }
    ColorRef penColor() const { return m_pen; }
    void setBrushColor(ColorRef c) { m_brush = c; }
    ColorRef brushColor() const { return m_brush; }
    void setFontColor(ColorRef c) { m_fontColor = c; }
    ColorRef fontColor() const { return m_fontColor; }
    // The text face; glyphs are rendered once per face and reused for every TextOut.
    void setFontPointSize(int points);
    int fontPointSize() const { return m_font.pointSize(); }

    void MoveTo(int x, int y);
    void LineTo(int x, int y);
    void Rectangle(int x1, int y1, int x2, int y2);
    void TextOut(int x, int y, QStringView text);
    // Width and height of the cell that TextOut fills for `text`.
    int textWidth(QStringView text);
    int textHeight() const { return m_cellHeight; }

private:
    struct Glyph;
    const Glyph &glyph(char16_t c);
    void rebuildGlyphs();
    void plot(int x, int y, QRgb rgb)
    {
        if (unsigned(x) < unsigned(width()) && unsigned(y) < unsigned(height()))
            m_rows[y][x] = rgb;
    }

    QImage m_image;
    std::vector<QRgb *> m_rows;
    ColorRef m_pen = 0;
    ColorRef m_brush = 0;
    ColorRef m_fontColor = 0;
    int m_penX = 0;
    int m_penY = 0;
    QFont m_font;
    int m_cellHeight = 0;
    std::array<std::unique_ptr<Glyph>, 0x500> m_glyphs; // Latin and Cyrillic code points
};

// 0x00BBGGRR to Qt's 0xAARRGGBB and back.
constexpr QRgb toQRgb(ColorRef c)
{
    return 0xFF000000u | ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}
constexpr ColorRef fromQRgb(QRgb c)
{
    return Rgb((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
}
