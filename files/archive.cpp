#include "archive.h"

#include "errors.h"
#include "file_io.h"
#include "numbers.h"
#include "snapshot_sound.h"

#include <QFile>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <gif_lib.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const QString CounterFileName = QStringLiteral("num.txt");
constexpr std::size_t CounterLength = 16;
constexpr int NumberCount = 65536;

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

QString pictureName(int number)
{
    return QString::number(number) + QStringLiteral(".gif");
}

QString soundName(int number)
{
    return QString::number(number) + QStringLiteral(".wav");
}

QByteArray counterText(int number)
{
    return QByteArray::number(number) + "\r\n";
}

bool isStored(const QString &fileName)
{
    const QByteArray name = fileName.toLatin1();
    struct stat st;
    if (::lstat(name.constData(), &st) == 0)
        return true;
    if (errno != ENOENT)
        throwFileError(errno, fileName);
    return false;
}

// The first number from `start` on (modulo 65536) under which no picture is stored, and, when
// `withSound`, no sound file either: a sound file is never paired with a picture not drawn from it.
int firstFreeNumber(int start, bool withSound)
{
    for (int k = 0; k < NumberCount; ++k) {
        const int number = (start + k) % NumberCount;
        if (!isStored(pictureName(number)) && !(withSound && isStored(soundName(number))))
            return number;
    }
    throwFileError(EEXIST, QString()); // all 65536 numbers hold pictures
}

// The sound file of `sound` staged beside the picture, or why it could not be; nothing without
// a sound.
struct StagedSound {
    explicit StagedSound(const SnapshotSound *sound)
    {
        if (!sound)
            return;
        try {
            file.emplace(encodeSnapshotSound(*sound));
        } catch (const ScopeError &error) {
            fault = error.message();
        }
    }
    std::optional<StagedFile> file;
    QString fault;
};

// `busy` for as long as the object lives, so that its end is told on every path.
class BusyScope {
public:
    explicit BusyScope(BusyIndicator &busy) : m_busy(busy) { m_busy.begin(); }
    ~BusyScope() { m_busy.end(); }
    BusyScope(const BusyScope &) = delete;
    BusyScope &operator=(const BusyScope &) = delete;

private:
    BusyIndicator &m_busy;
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

std::uint16_t nextArchiveNumber(std::string_view counterLine)
{
    const std::int32_t counter = parseLenientInt(counterLine.substr(0, CounterLength));
    return static_cast<std::uint16_t>(static_cast<std::uint32_t>(counter) + 1u);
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

    std::vector<GifPixelType> row(static_cast<std::size_t>(width));
    PaletteMapper mapper;

    GifColorType colors[ArchiveColorTableSize] = {}; // entries past the palette stay black
    for (std::size_t i = 0; i < ArchivePalette.size(); ++i)
        colors[i] = {ArchivePalette[i].r, ArchivePalette[i].g, ArchivePalette[i].b};
    const std::unique_ptr<ColorMapObject, MapFreer> colorTable(
        GifMakeMapObject(ArchiveColorTableSize, colors));
    if (!colorTable)
        throwGifError(E_GIF_ERR_NOT_ENOUGH_MEM);

    QByteArray out;
    out.reserve(width * height / 8);
    int error = 0;
    std::unique_ptr<GifFileType, GifCloser> gif(EGifOpen(&out, appendToByteArray, &error));
    if (!gif)
        throwGifError(error);
    EGifSetGifVersion(gif.get(), false); // "GIF87a": the file holds no extension blocks
    if (EGifPutScreenDesc(gif.get(), width, height, 8, 0, nullptr) == GIF_ERROR) // no global table
        throwGifError(gif->Error);
    if (EGifPutImageDesc(gif.get(), 0, 0, width, height, false, colorTable.get()) == GIF_ERROR)
        throwGifError(gif->Error);
    for (int y = 0; y < height; ++y) {
        const auto *pixels = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < width; ++x)
            row[static_cast<std::size_t>(x)] = mapper.indexOf(pixels[x]);
        if (EGifPutLine(gif.get(), row.data(), width) == GIF_ERROR)
            throwGifError(gif->Error);
    }
    if (EGifCloseFile(gif.release(), &error) == GIF_ERROR)
        throwGifError(error);
    return out;
}

QString storeInArchive(const QString &homeDir, const QImage &screen, BusyIndicator &busy,
                       const SnapshotSound *sound)
{
    // homeDir holds the whole start folder, however long, so the paths formed from it are whole.
    const QString archiveDir = homeDir + QStringLiteral("/data");
    changeDirectory(archiveDir);

    TextFileReader counterFile(CounterFileName);
    const std::string counterLine = counterFile.readLine(CounterLength);
    counterFile.close();

    // A number whose picture is already stored (the counter came round past 65535, or the counter
    // file was edited) is passed over: a stored picture is never replaced.
    const bool withSound = sound != nullptr;
    int number = firstFreeNumber(nextArchiveNumber(counterLine), withSound);
    replaceFile(CounterFileName, counterText(number));
    QString soundFault;
    {
        const BusyScope busyWriting(busy);
        StagedFile picture(encodeArchiveGif(screen));
        // The picture is stored whatever becomes of its sound file.
        StagedSound staged(sound);
        for (int attempt = 1; !picture.nameAsNew(pictureName(number)); ++attempt) {
            // Stored by another program since it was looked up: take the next free number.
            if (attempt >= NumberCount)
                throwFileError(EEXIST, QString());
            number = firstFreeNumber((number + 1) % NumberCount, withSound);
            replaceFile(CounterFileName, counterText(number));
        }
        if (staged.file) {
            try {
                if (!staged.file->nameAsNew(soundName(number)))
                    soundFault = fileErrorMessage(EEXIST, soundName(number));
            } catch (const ScopeError &error) {
                soundFault = error.message();
            }
        } else {
            soundFault = staged.fault;
        }
    }
    if (!soundFault.isEmpty())
        throw ScopeError(QStringLiteral("%1 is stored without its sound file %2: %3")
                             .arg(pictureName(number), soundName(number), soundFault));
    changeDirectory(homeDir);
    return archiveDir + QLatin1Char('/') + pictureName(number);
}

bool canOpenForReading(const QString &path)
{
    int error = 0;
    const int fd = openRegularFile(path, error);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}
