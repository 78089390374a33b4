#pragma once
// The archive's pictures as GIF files: the palette they are drawn in and the coder that writes them.

#include <QByteArray>
#include <QImage>
#include <array>
#include <cstdint>

struct PaletteColor {
    std::uint8_t r, g, b;
};

// The stored pictures' colours: the system's 20 static colours in their palette order.
inline constexpr std::array<PaletteColor, 20> ArchivePalette{{
    {0, 0, 0},       // black
    {128, 0, 0},     // maroon
    {0, 128, 0},     // green
    {128, 128, 0},   // olive
    {0, 0, 128},     // navy
    {128, 0, 128},   // purple
    {0, 128, 128},   // teal
    {192, 192, 192}, // silver
    {192, 220, 192}, // money green
    {166, 202, 240}, // sky blue
    {255, 251, 240}, // cream
    {160, 160, 164}, // medium grey
    {128, 128, 128}, // grey
    {255, 0, 0},     // red
    {0, 255, 0},     // lime
    {255, 255, 0},   // yellow
    {0, 0, 255},     // blue
    {255, 0, 255},   // fuchsia
    {0, 255, 255},   // aqua
    {255, 255, 255}, // white
}};

// The colour table stored with each picture: the palette, then black up to 32 entries.
inline constexpr int ArchiveColorTableSize = 32;

// The palette entry nearest to a colour (Qt's 0xAARRGGBB, alpha ignored): the smallest sum of the
// absolute differences of red, green and blue, the earlier entry winning a tie.
int archivePaletteIndex(QRgb rgb);

// `screen` as a GIF87a file: one image of its size, not interlaced, no global colour table, a local
// table of ArchiveColorTableSize entries, every pixel mapped by archivePaletteIndex without
// dithering, LZW-compressed. Raises ScopeError when the encoder fails.
QByteArray encodeArchiveGif(const QImage &screen);
