#include "gif_picture.h"

#include "errors.h"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <gif_lib.h>
#include <memory>
#include <vector>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

constexpr int ColorTableBits = 5; // 2 to this is ArchiveColorTableSize
static_assert(1 << ColorTableBits == ArchiveColorTableSize);
constexpr std::uint8_t NoColumn = 0xFF;

// Colour lookups for one picture. The screen holds few colours in long runs, so the last colour
// and a small direct-mapped cache answer nearly every pixel; a miss runs the exact search, so the
// result is always the exact nearest colour.
class PaletteMapper {
public:
    PaletteMapper() { m_keys.fill(NoKey); }

    GifPixelType indexOf(QRgb rgb)
    {
        rgb &= 0xFFFFFFu;
        if (rgb == m_lastRgb)
            return m_lastIndex;
        const unsigned slot = (rgb * 2654435761u) >> 24;
        if (m_keys[slot] != rgb) {
            m_keys[slot] = rgb;
            m_values[slot] = static_cast<GifPixelType>(archivePaletteIndex(rgb));
        }
        m_lastRgb = rgb;
        m_lastIndex = m_values[slot];
        return m_lastIndex;
    }

private:
    static constexpr QRgb NoKey = 0xFFFFFFFFu; // never equal to a 24-bit colour
    std::array<QRgb, 256> m_keys{};
    std::array<GifPixelType, 256> m_values{};
    QRgb m_lastRgb = NoKey;
    GifPixelType m_lastIndex = 0;
};

// Codes of varying width packed into bytes, first code in the lowest bits, and the bytes cut into
// the GIF's data blocks: a length byte, then up to 255 bytes. The bytes are gathered four at a time
// and cut into blocks once, at the end.
class CodePacker {
public:
    explicit CodePacker(std::size_t expectedBytes) : m_bytes(std::max<std::size_t>(expectedBytes, 64)) {}

    void put(unsigned code, int bits)
    {
        m_pending |= std::uint64_t(code) << m_pendingBits;
        m_pendingBits += bits; // at most 31 + 12 bits are pending
        if (m_pendingBits >= 32) {
            if (m_size + 4 > m_bytes.size())
                m_bytes.resize(2 * m_bytes.size());
            for (int i = 0; i < 4; ++i)
                m_bytes[m_size + std::size_t(i)] = GifByteType(m_pending >> (8 * i));
            m_size += 4;
            m_pending >>= 32;
            m_pendingBits -= 32;
        }
    }

    // The blocks, the bits left over in a last byte included; without the empty block that ends
    // them.
    std::vector<GifByteType> finish()
    {
        m_bytes.resize(m_size);
        for (; m_pendingBits > 0; m_pendingBits -= 8, m_pending >>= 8)
            m_bytes.push_back(GifByteType(m_pending & 0xFF));
        std::vector<GifByteType> blocks;
        blocks.reserve(m_bytes.size() + m_bytes.size() / 255 + 1);
        for (std::size_t at = 0; at < m_bytes.size(); at += 255) {
            const std::size_t length = std::min<std::size_t>(255, m_bytes.size() - at);
            blocks.push_back(GifByteType(length));
            blocks.insert(blocks.end(), m_bytes.begin() + std::ptrdiff_t(at),
                          m_bytes.begin() + std::ptrdiff_t(at + length));
        }
        return blocks;
    }

private:
    std::vector<GifByteType> m_bytes; // the first m_size are packed
    std::size_t m_size = 0;
    std::uint64_t m_pending = 0;
    int m_pendingBits = 0;
};

// Where the run of `rgb` that goes on at row[from] ends: the first pixel after it, or `width`.
int runEnd(const QRgb *row, int from, int width, QRgb rgb)
{
    int end = from;
#ifdef __SSE2__
    // Four pixels a comparison: a screen's runs are tens of pixels long.
    const __m128i wanted = _mm_set1_epi32(int(rgb));
    for (; end + 4 <= width; end += 4) {
        const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i *>(row + end));
        const int same = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(four, wanted)));
        if (same != 0xF)
            return end + std::countr_one(unsigned(same));
    }
#endif
    while (end < width && row[end] == rgb)
        ++end;
    return end;
}

// The image data's LZW codes as giflib's own coder makes them, bit for bit: the same strings, code
// widths, clear codes (whenever the next code would be 4095) and data blocks of 255 bytes. Its hash
// table of strings is replaced by a direct table of each string's extension by each colour the
// picture uses (a row of 2 to the `shift` columns a string, a colour's column numbered as it first
// appears); a screen uses four, so the table stays in the processor's nearest cache.
//
// A screen is mostly runs of one colour (the black between the graticule's lines), and the coder
// passes a run in one step instead of one table lookup a pixel. The strings that extend a string S
// by 1, 2, 3... pixels of one colour are entered one after the other, so they form a chain: the
// coder keeps each chain's codes in order, and a run of n pixels after S is the chain's n-th code,
// or, past the chain's end, its last code put out and a new string begun, exactly as a walk pixel by
// pixel would go.
class LzwCoder {
public:
    LzwCoder(int colorBits, int shift, std::size_t pixels)
        : m_rootBits(std::max(colorBits, 2)), m_clearCode(1u << m_rootBits), m_endCode(m_clearCode + 1),
          m_shift(shift), m_table(MaxCodes << shift, NoCode), m_packer(pixels / 16)
    {
        m_columnOf.fill(NoColumn);
        m_entries.reserve(MaxCodes);
        m_chainCodes.reserve(ChainSpace);
        restart();
        m_packer.put(m_clearCode, m_codeBits);
    }

    // Codes the pixels of `image`, a 32-bit picture of at least one pixel. False when it holds more
    // colours than the table has columns: nothing is coded then.
    bool code(const QImage &image)
    {
        const int width = image.width();
        const int height = image.height();
        QRgb lastRgb = *reinterpret_cast<const QRgb *>(image.constScanLine(0));
        unsigned column = knownColumn(lastRgb);
        if (column == NoColumnLeft)
            return false;
        unsigned current = m_indices[column]; // the code of the string read so far
        for (int y = 0; y < height; ++y) {
            const auto *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
            int x = y == 0 ? 1 : 0;
            while (x < width) {
                const QRgb rgb = row[x];
                const int end = runEnd(row, x + 1, width, rgb);
                if (rgb != lastRgb) {
                    lastRgb = rgb;
                    column = knownColumn(rgb);
                    if (column == NoColumnLeft)
                        return false;
                }
                current = passRun(current, column, unsigned(end - x));
                x = end;
            }
        }
        put(current);
        put(m_endCode);
        return true;
    }

    // The coded data as blocks, without the empty block that ends them.
    std::vector<GifByteType> finish() { return m_packer.finish(); }

private:
    static constexpr unsigned MaxCode = 4095; // giflib clears when the next code would be this
    static constexpr std::size_t MaxCodes = 4096;
    static constexpr std::uint16_t NoCode = 0xFFFF;
    static constexpr unsigned NoColumnLeft = ~0u;
    // A chain's codes lie together in one store; a chain that outgrows its room moves to the
    // store's end with twice the room, so the store never needs more than four times the codes.
    static constexpr std::size_t ChainSpace = 4 * MaxCodes;

    void restart()
    {
        m_nextCode = m_endCode + 1;
        m_codeBits = m_rootBits + 1;
        // Every chain is gone but the single pixels', which begin the runs of their colours.
        m_chainCodes.clear();
        for (unsigned c = 0; c < m_columns; ++c)
            beginChain(m_indices[c], c);
    }

    // Puts a code in the current width, which grows once the next code no longer fits.
    void put(unsigned code)
    {
        m_packer.put(code, m_codeBits);
        if (m_nextCode >= (1u << m_codeBits))
            ++m_codeBits;
    }

    // The string `current` followed by `count` pixels of the colour of `column`: the code of the
    // string read after them, with every string on the way put out and entered.
    unsigned passRun(unsigned current, unsigned column, unsigned count)
    {
        if (m_lastColumn[current] != column) {
            const std::size_t slot = (std::size_t(current) << m_shift) | column;
            const unsigned extended = m_table[slot];
            current = extended != NoCode ? extended : endString(current, slot, column);
            if (--count == 0)
                return current;
        }
        // `current` ends in a run of this colour: the rest of the run goes along its chain.
        for (;;) {
            const unsigned first = m_chainOf[current];
            const unsigned at = m_placeInChain[current];
            const unsigned length = m_chainLength[first];
            const std::uint16_t *chain = &m_chainCodes[m_chainStart[first]];
            if (at + count < length)
                return chain[at + count];
            // Along to the chain's last string; the pixel after it is not in the table.
            count -= length - at;
            const unsigned last = chain[length - 1];
            current = endString(last, (std::size_t(last) << m_shift) | column, column);
            if (count == 0)
                return current;
        }
    }

    // The string `current` followed by the colour of `column` is new: puts out `current`, enters
    // the new string at `slot` (or clears the table when it is full) and returns the code of the
    // string that begins with that colour.
    [[gnu::noinline]] unsigned endString(unsigned current, std::size_t slot, unsigned column)
    {
        put(current);
        if (m_nextCode >= MaxCode) {
            m_packer.put(m_clearCode, m_codeBits);
            for (const std::uint32_t entry : m_entries)
                m_table[entry] = NoCode;
            m_entries.clear();
            restart();
        } else {
            const unsigned code = m_nextCode++;
            m_table[slot] = std::uint16_t(code);
            m_entries.push_back(std::uint32_t(slot));
            if (m_lastColumn[current] == column)
                extendChain(m_chainOf[current], code, column);
            else
                beginChain(code, column);
        }
        return m_indices[column];
    }

    // A new chain, of the one string `code` ending in the colour of `column`.
    void beginChain(unsigned code, unsigned column)
    {
        m_lastColumn[code] = std::uint16_t(column);
        m_chainOf[code] = std::uint16_t(code);
        m_placeInChain[code] = 0;
        m_chainStart[code] = std::uint16_t(m_chainCodes.size());
        m_chainRoom[code] = 1;
        m_chainLength[code] = 1;
        m_chainCodes.push_back(std::uint16_t(code));
    }

    // `code` is one pixel longer than the last string of the chain that begins with `first`.
    void extendChain(unsigned first, unsigned code, unsigned column)
    {
        const unsigned length = m_chainLength[first];
        if (length == m_chainRoom[first]) {
            const std::size_t start = m_chainCodes.size();
            m_chainCodes.resize(start + 2 * std::size_t(length));
            std::copy_n(m_chainCodes.begin() + m_chainStart[first], length,
                        m_chainCodes.begin() + std::ptrdiff_t(start));
            m_chainStart[first] = std::uint16_t(start);
            m_chainRoom[first] = std::uint16_t(2 * length);
        }
        m_chainCodes[m_chainStart[first] + length] = std::uint16_t(code);
        m_chainLength[first] = std::uint16_t(length + 1);
        m_lastColumn[code] = std::uint16_t(column);
        m_chainOf[code] = std::uint16_t(first);
        m_placeInChain[code] = std::uint16_t(length);
    }

    // The column of a colour: the screen's few colours are answered from a short list of the
    // colours met so far; the first meeting of each goes through columnOf.
    unsigned knownColumn(QRgb rgb)
    {
        for (unsigned i = 0; i < m_knownCount; ++i)
            if (m_knownRgb[i] == rgb)
                return m_knownColumns[i];
        const unsigned column = columnOf(rgb);
        if (column != NoColumnLeft && m_knownCount < m_knownRgb.size()) {
            m_knownRgb[m_knownCount] = rgb;
            m_knownColumns[m_knownCount] = column;
            ++m_knownCount;
        }
        return column;
    }

    // The column of a colour, numbered as the colours' palette indices first appear; NoColumnLeft
    // when the table has no column left.
    [[gnu::noinline]] unsigned columnOf(QRgb rgb)
    {
        const GifPixelType index = m_mapper.indexOf(rgb);
        if (m_columnOf[index] == NoColumn) {
            if (m_columns == (1u << m_shift))
                return NoColumnLeft;
            m_columnOf[index] = std::uint8_t(m_columns);
            m_indices[m_columns] = index;
            beginChain(index, m_columns);
            ++m_columns;
        }
        return m_columnOf[index];
    }

    const int m_rootBits;
    const unsigned m_clearCode;
    const unsigned m_endCode;
    const int m_shift;
    std::vector<std::uint16_t> m_table;   // code << shift | column -> the extended string's code
    std::vector<std::uint32_t> m_entries; // the table entries set since the last clear
    CodePacker m_packer;
    unsigned m_nextCode = 0;
    int m_codeBits = 0;
    PaletteMapper m_mapper;
    std::array<std::uint8_t, ArchiveColorTableSize> m_columnOf;  // a palette index's column
    std::array<GifPixelType, ArchiveColorTableSize> m_indices{}; // a column's palette index
    unsigned m_columns = 0;
    std::array<QRgb, 8> m_knownRgb{};
    std::array<unsigned, 8> m_knownColumns{};
    unsigned m_knownCount = 0;
    // For each string's code: the column of its last pixel, the first string of its chain and
    // its place there (0 for the first).
    std::array<std::uint16_t, MaxCodes> m_lastColumn{};
    std::array<std::uint16_t, MaxCodes> m_chainOf{};
    std::array<std::uint16_t, MaxCodes> m_placeInChain{};
    // For each chain, by the code of its first string: where its codes lie, its room and length.
    std::array<std::uint16_t, MaxCodes> m_chainStart{};
    std::array<std::uint16_t, MaxCodes> m_chainRoom{};
    std::array<std::uint16_t, MaxCodes> m_chainLength{};
    std::vector<std::uint16_t> m_chainCodes;
};

// The image data of `image`, a 32-bit picture, as LZW-coded blocks. A table of four columns is
// tried first, as a screen needs; a picture of more colours is coded again with room for all.
std::vector<GifByteType> lzwImageData(const QImage &image, int colorBits)
{
    const std::size_t pixels = std::size_t(image.width()) * std::size_t(image.height());
    LzwCoder fourColours(colorBits, 2, pixels);
    if (fourColours.code(image))
        return fourColours.finish();
    LzwCoder allColours(colorBits, colorBits, pixels);
    allColours.code(image); // every colour index has a column
    return allColours.finish();
}

int appendToByteArray(GifFileType *gif, const GifByteType *bytes, int length)
{
    static_cast<QByteArray *>(gif->UserData)->append(reinterpret_cast<const char *>(bytes), length);
    return length;
}

[[noreturn]] void throwGifError(int code)
{
    const char *text = GifErrorString(code);
    throw ScopeError(text ? QString::fromLatin1(text) : QStringLiteral("GIF error %1").arg(code));
}

struct GifCloser {
    void operator()(GifFileType *gif) const
    {
        int ignored = 0;
        EGifCloseFile(gif, &ignored);
    }
};

struct MapFreer {
    void operator()(ColorMapObject *map) const { GifFreeMapObject(map); }
};

} // namespace

int archivePaletteIndex(QRgb rgb)
{
    const int r = qRed(rgb);
    const int g = qGreen(rgb);
    const int b = qBlue(rgb);
    int best = 0;
    int bestDistance = INT_MAX;
    for (int i = 0; i < static_cast<int>(ArchivePalette.size()); ++i) {
        const PaletteColor &c = ArchivePalette[i];
        const int distance = std::abs(r - c.r) + std::abs(g - c.g) + std::abs(b - c.b);
        if (distance < bestDistance) { // strictly nearer: a tie keeps the earlier entry
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

QByteArray encodeArchiveGif(const QImage &screen)
{
    const QImage image = screen.format() == QImage::Format_RGB32 || screen.format() == QImage::Format_ARGB32
                             ? screen
                             : screen.convertToFormat(QImage::Format_RGB32);
    const int width = image.width();
    const int height = image.height();
    if (width < 1 || height < 1 || width > 0xFFFF || height > 0xFFFF)
        throwGifError(E_GIF_ERR_DATA_TOO_BIG);

    // The image data is coded first; giflib then writes the file around it.
    const std::vector<GifByteType> blocks = lzwImageData(image, ColorTableBits);

    GifColorType colors[ArchiveColorTableSize] = {}; // entries past the palette stay black
    for (std::size_t i = 0; i < ArchivePalette.size(); ++i)
        colors[i] = {ArchivePalette[i].r, ArchivePalette[i].g, ArchivePalette[i].b};
    const std::unique_ptr<ColorMapObject, MapFreer> colorTable(
        GifMakeMapObject(ArchiveColorTableSize, colors));
    if (!colorTable)
        throwGifError(E_GIF_ERR_NOT_ENOUGH_MEM);

    QByteArray out;
    out.reserve(qsizetype(blocks.size()) + 256);
    int error = 0;
    std::unique_ptr<GifFileType, GifCloser> gif(EGifOpen(&out, appendToByteArray, &error));
    if (!gif)
        throwGifError(error);
    EGifSetGifVersion(gif.get(), false); // "GIF87a": the file holds no extension blocks
    if (EGifPutScreenDesc(gif.get(), width, height, 8, 0, nullptr) == GIF_ERROR) // no global table
        throwGifError(gif->Error);
    // Writes the descriptor, the colour table and the code size.
    if (EGifPutImageDesc(gif.get(), 0, 0, width, height, false, colorTable.get()) == GIF_ERROR)
        throwGifError(gif->Error);
    for (std::size_t at = 0; at < blocks.size(); at += std::size_t(blocks[at]) + 1)
        if (EGifPutCodeNext(gif.get(), &blocks[at]) == GIF_ERROR)
            throwGifError(gif->Error);
    if (EGifPutCodeNext(gif.get(), nullptr) == GIF_ERROR) // the empty block that ends the data
        throwGifError(gif->Error);
    if (EGifCloseFile(gif.release(), &error) == GIF_ERROR)
        throwGifError(error);
    return out;
}
