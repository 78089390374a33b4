#include "png_picture.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <png.h>
#include <vector>
#include <zlib.h>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

constexpr int MaxPaletteColors = 256;

QRgb opaque(QRgb rgb)
{
    return rgb | 0xFF000000u;
}

// The pixel rows as libpng takes them: palette indices packed `bits` to a byte, the first pixel in
// the highest bits, or 8-bit RGB when there is no palette.
struct Rows {
    std::vector<QRgb> palette; // the colours in the order they first appear; empty for RGB
    int bits = 8;
    std::vector<std::uint8_t> bytes;
    std::size_t stride = 0;
};

#ifdef __SSE2__
// Four pixels as one byte of 2-bit indices into `palette` (unused entries 0, which no opaque colour
// is), the first pixel in the highest bits; nothing when one of them is not in it.
std::optional<std::uint8_t> fourIndices(const QRgb *pixels, const std::array<QRgb, 4> &palette)
{
    const __m128i four = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(pixels)),
                                      _mm_set1_epi32(int(0xFF000000u)));
    const auto is = [&four, &palette](int index) {
        return _mm_cmpeq_epi32(four, _mm_set1_epi32(int(palette[std::size_t(index)])));
    };
    const __m128i is1 = is(1);
    const __m128i is2 = is(2);
    const __m128i is3 = is(3);
    const __m128i known = _mm_or_si128(_mm_or_si128(is(0), is1), _mm_or_si128(is2, is3));
    if (_mm_movemask_ps(_mm_castsi128_ps(known)) != 0xF)
        return std::nullopt;
    const __m128i index = _mm_or_si128(
        _mm_and_si128(is1, _mm_set1_epi32(1)),
        _mm_or_si128(_mm_and_si128(is2, _mm_set1_epi32(2)), _mm_and_si128(is3, _mm_set1_epi32(3))));
    // The indices one a byte, then gathered: pixel k's byte at bit 8k moves to bit 30 - 8k.
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(index, index), _mm_setzero_si128());
    const std::uint64_t lanes = std::uint32_t(_mm_cvtsi128_si32(bytes));
    constexpr std::uint64_t Gather = (std::uint64_t(1) << 30) | (1u << 20) | (1u << 10) | 1u;
    return std::uint8_t((lanes * Gather) >> 24);
}
#endif

// The picture as palette indices of `Bits` bits, in one pass; nothing when it holds more colours
// than that many bits can tell apart.
template <int Bits> std::optional<Rows> indexedRows(const QImage &image)
{
    constexpr int bits = Bits;
    const int width = image.width();
    const int height = image.height();
    const std::size_t colors = std::size_t(1) << bits;
    Rows rows;
    rows.bits = bits;
    rows.stride = (std::size_t(width) * std::size_t(bits) + 7) / 8;
    rows.bytes.resize(rows.stride * std::size_t(height));
    // Runs of one colour are the rule: the colour before answers most pixels, a short search the rest.
    QRgb last = opaque(*reinterpret_cast<const QRgb *>(image.constScanLine(0)));
    rows.palette.push_back(last);
    unsigned lastIndex = 0;
    // The palette index of a colour, entered when new; nothing when the palette has no room left.
    const auto indexOf = [&](QRgb rgb) -> std::optional<unsigned> {
        if (opaque(rgb) != last) {
            last = opaque(rgb);
            const auto found = std::find(rows.palette.begin(), rows.palette.end(), last);
            if (found == rows.palette.end()) {
                if (rows.palette.size() == colors)
                    return std::nullopt;
                rows.palette.push_back(last);
            }
            lastIndex =
                unsigned(std::find(rows.palette.begin(), rows.palette.end(), last) - rows.palette.begin());
        }
        return lastIndex;
    };
#ifdef __SSE2__
    std::array<QRgb, 4> palette{}; // the palette so far, for fourIndices
#endif
    for (int y = 0; y < height; ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        std::uint8_t *out = rows.bytes.data() + rows.stride * std::size_t(y);
        unsigned byte = 0;
        int filled = 0;
        int x = 0;
#ifdef __SSE2__
        // Four pixels a byte: the colours already in the palette are looked up four at a time.
        if constexpr (bits == 2) {
            for (; x + 4 <= width; x += 4) {
                if (const std::optional<std::uint8_t> four = fourIndices(row + x, palette)) {
                    *out++ = *four;
                    continue;
                }
                for (int k = 0; k < 4; ++k) {
                    const std::optional<unsigned> index = indexOf(row[x + k]);
                    if (!index)
                        return std::nullopt;
                    byte = (byte << bits) | *index;
                }
                *out++ = std::uint8_t(byte);
                byte = 0;
                std::copy(rows.palette.begin(), rows.palette.end(), palette.begin());
            }
        }
#endif
        for (; x < width; ++x) {
            const std::optional<unsigned> index = indexOf(row[x]);
            if (!index)
                return std::nullopt;
            byte = (byte << bits) | *index;
            filled += bits;
            if (filled == 8) {
                *out++ = std::uint8_t(byte);
                byte = 0;
                filled = 0;
            }
        }
        if (filled > 0)
            *out = std::uint8_t(byte << (8 - filled));
    }
    return rows;
}

Rows rgbRows(const QImage &image)
{
    Rows rows;
    rows.stride = std::size_t(image.width()) * 3;
    rows.bytes.resize(rows.stride * std::size_t(image.height()));
    std::uint8_t *out = rows.bytes.data();
    for (int y = 0; y < image.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            *out++ = std::uint8_t(qRed(row[x]));
            *out++ = std::uint8_t(qGreen(row[x]));
            *out++ = std::uint8_t(qBlue(row[x]));
        }
    }
    return rows;
}

// The rows of the fewest bits a pixel that hold the picture's colours: two bits (four colours, as
// a screen holds) tried first, then eight, else RGB.
Rows packedRows(const QImage &image)
{
    if (std::optional<Rows> rows = indexedRows<2>(image))
        return std::move(*rows);
    if (std::optional<Rows> rows = indexedRows<8>(image))
        return std::move(*rows);
    return rgbRows(image);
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

// Everything libpng needs outlives the jump back: only plain values and objects made before it.
bool writePng(const QImage &image, const std::vector<QRgb> &palette, int bits,
              const std::vector<png_bytep> &rowPointers, const PngCompression &compression, QByteArray &out)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, failed, ignoreWarning);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &out, appendBytes, noFlush);
    png_set_compression_level(png, compression.level);
    png_set_compression_strategy(png, compression.strategy);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, compression.filters);
    png_set_IHDR(png, info, png_uint_32(image.width()), png_uint_32(image.height()), bits,
                 palette.empty() ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    std::array<png_color, MaxPaletteColors> colors{};
    if (!palette.empty()) {
        for (std::size_t i = 0; i < palette.size(); ++i)
            colors[i] = {png_byte(qRed(palette[i])), png_byte(qGreen(palette[i])),
                         png_byte(qBlue(palette[i]))};
        png_set_PLTE(png, info, colors.data(), int(palette.size()));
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
    return {1, Z_DEFAULT_STRATEGY, PNG_FILTER_NONE};
}

QByteArray encodePng(const QImage &picture, const PngCompression &compression)
{
    const QImage image = picture.format() == QImage::Format_RGB32 || picture.format() == QImage::Format_ARGB32
                             ? picture
                             : picture.convertToFormat(QImage::Format_RGB32);
    if (image.isNull() || image.width() < 1 || image.height() < 1)
        return {};
    const Rows rows = packedRows(image);
    std::vector<png_bytep> rowPointers(std::size_t(image.height()));
    for (std::size_t y = 0; y < rowPointers.size(); ++y)
        rowPointers[y] = const_cast<png_bytep>(rows.bytes.data() + rows.stride * y);
    QByteArray out;
    out.reserve(16384);
    if (!writePng(image, rows.palette, rows.bits, rowPointers, compression, out))
        return {};
    return out;
}
