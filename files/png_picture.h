#pragma once
// Pictures as PNG files of what they hold. The screen keeps to a handful of colours (black, the
// graticule's gray, the two traces), so its PNG is an indexed picture: a palette of the colours
// used, in the order they first appear, and each pixel its palette index in as few bits as hold
// them (1, 2, 4 or 8). A picture of more than 256 colours is written as 8-bit RGB. Either way the
// pixels read back are exactly the picture's.

#include <QByteArray>
#include <QImage>

// How the pixel rows are compressed: zlib's level and strategy, and libpng's row filters.
struct PngCompression {
    int level;
    int strategy;
    int filters;
};

// The settings the renderer writes with, measured with render_bench's BM_EncodePngCompression on
// a screen: zlib's level 1 with its default strategy and no row filter is the fastest (as fast as
// its run-length strategy, whose files are 70 % larger) and within 1.2 KB of level 9's file, which
// takes twenty times as long; row filters make it slower and barely smaller.
PngCompression renderPngCompression();

// `picture` (any format; alpha is not kept) as a PNG file, with its resolution. Returns an empty
// array when libpng fails.
QByteArray encodePng(const QImage &picture, const PngCompression &compression = renderPngCompression());
