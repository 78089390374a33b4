/*
 * Turns a picture into PNG bytes in memory through libpng, as a palette image when its colours fit
 * and as 8-bit RGB when they don't. encodePng first brings the picture to 32-bit pixels, then
 * indexes, packs and writes it. An empty palette is the sign for RGB that each later step checks,
 * so the bit depth, the row layout and the header agree. Failure comes back as an empty array.
 */
#include "png_picture.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <png.h>
#include <vector>
#include <zlib.h>

namespace {

constexpr int MaxPaletteColors = 256;

// The picture's pixels as palette indices, one byte each, and the palette, in the order the
// colours first appear. Empty when the picture holds more colours than a palette can.
struct IndexedPixels {
    std::vector<std::uint8_t> indices;
    std::vector<QRgb> palette;
};

IndexedPixels indexed(const QImage &image)
{
    IndexedPixels result;
    result.indices.resize(std::size_t(image.width()) * std::size_t(image.height()));
    std::uint8_t *out = result.indices.data();
    // Runs of one colour are the rule: the colour before answers most pixels, a short search the rest.
    QRgb last = 0;
    std::uint8_t lastIndex = 0;
    bool haveLast = false;
    for (int y = 0; y < image.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // The top byte is forced to opaque, so pixels that differ only there share one palette
            // entry; the output carries no alpha.
            const QRgb rgb = row[x] | 0xFF000000u;
            if (!haveLast || rgb != last) {
                const auto found = std::find(result.palette.begin(), result.palette.end(), rgb);
                // A 257th colour gives up the whole index. Stopping here also keeps every index
                // within 0..255, so the narrowing below loses nothing.
                if (found == result.palette.end() && result.palette.size() == MaxPaletteColors)
                    return {};
                // Taken before push_back, which may invalidate the iterator. For a new colour, the
                // distance to the end is the index it is about to get.
                lastIndex = std::uint8_t(found - result.palette.begin());
                if (found == result.palette.end())
                    result.palette.push_back(rgb);
                last = rgb;
                haveLast = true;
            }
            *out++ = lastIndex;
        }
    }
    return result;
}

// A PNG palette index takes 1, 2, 4 or 8 bits, so counts between are rounded up: 5 colours need 4
// bits, 17 need 8.
int bitsFor(std::size_t colors)
{
    return colors <= 2 ? 1 : colors <= 4 ? 2 : colors <= 16 ? 4 : 8;
}

// Packs `width` indices into `bits`-bit fields, the first pixel in the highest bits of a byte.
void packRow(const std::uint8_t *indices, int width, int bits, std::uint8_t *out)
{
    if (bits == 8) {
        std::copy_n(indices, width, out);
        return;
    }
    // Pixels missing from the last byte are filled with zero bits: at 2 bits, a row of 1, 2, 3
    // packs as 01 10 11 00, or 0x6C.
    const int perByte = 8 / bits;
    for (int x = 0; x < width; x += perByte) {
        unsigned byte = 0;
        for (int k = 0; k < perByte; ++k)
            byte = (byte << bits) | (x + k < width ? indices[x + k] : 0u);
        *out++ = std::uint8_t(byte);
    }
}

void appendBytes(png_structp png, png_bytep data, png_size_t length)
{
    static_cast<QByteArray *>(png_get_io_ptr(png))
        ->append(reinterpret_cast<const char *>(data), qsizetype(length));
}

void noFlush(png_structp) {}

// libpng reports failures by a long jump back into the function that set it up.
[[noreturn]] void failed(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void ignoreWarning(png_structp, png_const_charp) {}

// The pixel rows of `image` as libpng takes them: palette indices or 8-bit RGB.
struct Rows {
    std::vector<std::uint8_t> bytes;
    std::size_t stride = 0;
};

Rows packedRows(const QImage &image, const IndexedPixels &pixels, int bits)
{
    const int width = image.width();
    Rows rows;
    // Palette rows round up to a whole byte: 10 pixels at 2 bits are 20 bits, so 3 bytes.
    rows.stride = pixels.palette.empty() ? std::size_t(width) * 3 : (std::size_t(width) * bits + 7) / 8;
    rows.bytes.resize(rows.stride * std::size_t(image.height()));
    for (int y = 0; y < image.height(); ++y) {
        std::uint8_t *out = rows.bytes.data() + rows.stride * std::size_t(y);
        if (!pixels.palette.empty()) {
            packRow(pixels.indices.data() + std::size_t(y) * std::size_t(width), width, bits, out);
            continue;
        }
        const auto *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            *out++ = std::uint8_t(qRed(row[x]));
            *out++ = std::uint8_t(qGreen(row[x]));
            *out++ = std::uint8_t(qBlue(row[x]));
        }
    }
    return rows;
}

// Everything libpng needs outlives the jump back: only plain values and objects made before it.
bool writePng(const QImage &image, const IndexedPixels &pixels, int bits,
              const std::vector<png_bytep> &rowPointers, const PngCompression &compression, QByteArray &out)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, failed, ignoreWarning);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    // A libpng error in any later call lands here a second time with a nonzero value. Neither png
    // nor info is changed after setjmp, so both still hold good values to free.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &out, appendBytes, noFlush);
    png_set_compression_level(png, compression.level);
    png_set_compression_strategy(png, compression.strategy);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, compression.filters);
    const bool palette = !pixels.palette.empty();
    png_set_IHDR(png, info, png_uint_32(image.width()), png_uint_32(image.height()), bits,
                 palette ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    std::array<png_color, MaxPaletteColors> colors{};
    if (palette) {
        for (std::size_t i = 0; i < pixels.palette.size(); ++i)
            colors[i] = {png_byte(qRed(pixels.palette[i])), png_byte(qGreen(pixels.palette[i])),
                         png_byte(qBlue(pixels.palette[i]))};
        // The palette and the resolution have to be set before png_write_info, which writes them
        // out ahead of the pixels.
        png_set_PLTE(png, info, colors.data(), int(pixels.palette.size()));
    }
    if (image.dotsPerMeterX() > 0 && image.dotsPerMeterY() > 0)
        png_set_pHYs(png, info, png_uint_32(image.dotsPerMeterX()), png_uint_32(image.dotsPerMeterY()),
                     PNG_RESOLUTION_METER);
    png_write_info(png, info);
    png_write_image(png, const_cast<png_bytepp>(rowPointers.data()));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

PngCompression renderPngCompression()
{
    // Fastest deflate level, run-length matching and no row filter, which suits long runs of one
    // colour. PNG is lossless, so these change size and speed but not pixels.
    return {1, Z_RLE, PNG_FILTER_NONE};
}

QByteArray encodePng(const QImage &picture, const PngCompression &compression)
{
    // The scan lines are read as QRgb, which needs one of these two layouts. A null picture stays
    // null through the conversion and is caught next.
    const QImage image = picture.format() == QImage::Format_RGB32 || picture.format() == QImage::Format_ARGB32
                             ? picture
                             : picture.convertToFormat(QImage::Format_RGB32);
    if (image.isNull())
        return {};
    const IndexedPixels pixels = indexed(image);
    const int bits = pixels.palette.empty() ? 8 : bitsFor(pixels.palette.size());
    const Rows rows = packedRows(image, pixels, bits);
    // These point into the buffer of rows, which must stay alive and unresized until writePng
    // returns.
    std::vector<png_bytep> rowPointers(std::size_t(image.height()));
    for (std::size_t y = 0; y < rowPointers.size(); ++y)
        rowPointers[y] = const_cast<png_bytep>(rows.bytes.data() + rows.stride * y);
    QByteArray out;
    out.reserve(16384);
    // After a failure, out may hold the start of a file, so it is dropped.
    if (!writePng(image, pixels, bits, rowPointers, compression, out))
        return {};
    return out;
}
