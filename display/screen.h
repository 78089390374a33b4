#pragma once
// The oscilloscope's screen: a pixel surface (413 x 300 in the window) with the few drawing
// operations the display uses, each with a fixed pixel meaning:
//   lineTo         draws from the current position up to, but not including, the end pixel;
//   drawRectangle  outlines the pixels x1..x2-1 x y1..y2-1 with the pen and fills the inside with the brush;
//   drawText       fills the text's cell with the brush colour and draws the glyphs in the font colour.
// Everything outside the surface is clipped. The surface knows nothing of widgets; the window shows
// image(). Pixels are kept as 32-bit colours (QImage::Format_RGB32), the form the window paints
// and the archive encodes from, so neither converts the picture per frame.
// Colours are opaque: the alpha of a QRgb given to the screen is ignored.

#include "colors.h"

#include <QFont>
#include <QImage>
#include <QStringView>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

// The screen's size in the window.
inline constexpr int ScreenWidth = 413;
inline constexpr int ScreenHeight = 300;

class Screen {
public:
    explicit Screen(int width = ScreenWidth, int height = ScreenHeight);
    ~Screen();
    Screen(const Screen &) = delete;
    Screen &operator=(const Screen &) = delete;

    int width() const { return m_width; }
    int height() const { return m_height; }
    const QImage &image() const { return m_image; }
    QRgb pixel(int x, int y) const { return m_rows[y][x]; }
    // The pixels as a 32-bit picture of their own, which later drawing leaves as it is.
    QImage toRgb32() const { return m_image.copy(); }
    // A screen of the same size, colours and face with a copy of these pixels, for drawing on
    // another thread: it draws text from the glyphs rendered so far (the readout's characters
    // among them), and renders only a character new to it.
    std::unique_ptr<Screen> twin() const;

    void setPenColor(QRgb c) { m_pen = opaque(c); }
    QRgb penColor() const { return m_pen; }
    void setBrushColor(QRgb c) { m_brush = opaque(c); }
    QRgb brushColor() const { return m_brush; }
    void setFontColor(QRgb c) { m_fontColor = opaque(c); }
    // The text face; glyphs are rendered once per face and reused for every drawText.
    void setFontPointSize(int points);

    void moveTo(int x, int y);
    void lineTo(int x, int y);
    void drawRectangle(int x1, int y1, int x2, int y2);
    void drawText(int x, int y, QStringView text);
    // Width and height of the cell that drawText fills for `text`.
    int textWidth(QStringView text);
    int textHeight() const { return m_cellHeight; }

private:
    struct Glyph;
    struct TwinOf {};
    Screen(const Screen &other, TwinOf);
    const Glyph &glyph(char16_t c);
    // Takes the face at `points` and drops the glyphs of the one before.
    void setFace(int points);
    static QRgb opaque(QRgb c) { return c | 0xFF000000u; }
    void plot(int x, int y, QRgb colour)
    {
        if (unsigned(x) < unsigned(width()) && unsigned(y) < unsigned(height()))
            m_rows[y][x] = colour;
    }

    int m_width;
    int m_height;
    QImage m_image; // Format_RGB32
    std::vector<QRgb *> m_rows;
    QRgb m_pen = ScreenColor::Black;
    QRgb m_brush = ScreenColor::Black;
    QRgb m_fontColor = ScreenColor::Black;
    int m_penX = 0;
    int m_penY = 0;
    QFont m_font;
    int m_cellHeight = 0;
    std::array<std::unique_ptr<Glyph>, 0x500> m_glyphs; // Latin and Cyrillic code points
};
