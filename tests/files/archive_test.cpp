// The oscillogram archive: the counter, the stored GIF picture read back by independent readers,
// taken names and failures.

#include "archive.h"
#include "errors.h"
#include "gif_picture.h"
#include "samples.h"
#include "snapshot_sound.h"
#include "start_folder_fixture.h"
#include "test_devices.h"
#include "test_support.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <csignal>
#include <functional>
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <memory>
#include <sys/resource.h>

namespace {

QRgb paletteRgb(int index)
{
    const PaletteColor &c = ArchivePalette[static_cast<std::size_t>(index)];
    return qRgb(c.r, c.g, c.b);
}

// Colours and the palette entry each must become: the screen's own colours (black background,
// gray graticule, lime and red traces and readouts) and colours off the palette, ties included.
struct ColorCase {
    QRgb rgb;
    int index;
};

const ColorCase ColorCases[] = {
    {qRgb(0, 0, 0), 0},        {qRgb(128, 128, 128), 12},
    {qRgb(0, 255, 0), 14},     {qRgb(255, 0, 0), 13},
    {qRgb(255, 255, 255), 19}, {qRgb(128, 0, 0), 1},
    {qRgb(0, 128, 0), 2},      {qRgb(128, 128, 0), 3},
    {qRgb(0, 0, 128), 4},      {qRgb(128, 0, 128), 5},
    {qRgb(0, 128, 128), 6},    {qRgb(192, 192, 192), 7},
    {qRgb(192, 220, 192), 8},  {qRgb(166, 202, 240), 9},
    {qRgb(255, 251, 240), 10}, {qRgb(160, 160, 164), 11},
    {qRgb(255, 255, 0), 15},   {qRgb(0, 0, 255), 16},
    {qRgb(255, 0, 255), 17},   {qRgb(0, 255, 255), 18},
    {qRgb(64, 0, 0), 0},       // black and maroon equally near: the earlier wins
    {qRgb(64, 64, 0), 0},      // black, maroon, green, olive all at 128
    {qRgb(96, 0, 0), 1},       // nearer to maroon
    {qRgb(144, 144, 146), 11}, // medium grey and grey tie at 50: medium grey comes first
    {qRgb(192, 206, 192), 7},  // silver and money green tie at 14
    {qRgb(200, 220, 200), 8},  // money green 16, silver 44
    {qRgb(160, 160, 160), 11}, // medium grey 4
    {qRgb(255, 251, 250), 19}, // white 9, cream 10
    {qRgb(250, 250, 240), 10}, // cream 6, white 25
    {qRgb(170, 200, 240), 9},  // sky blue 6
    {qRgb(0, 0, 200), 16},     // blue 55, navy 72
    {qRgb(0, 0, 191), 4},      // navy 63, blue 64
    {qRgba(255, 0, 0, 0), 13}, // alpha plays no part
};

TEST(ArchivePalette, NearestColourBySumOfDifferencesEarlierWinsTies)
{
    for (const ColorCase &c : ColorCases) {
        SCOPED_TRACE(qPrintable(QString::number(c.rgb, 16)));
        EXPECT_EQ(archivePaletteIndex(c.rgb), c.index);
    }
}

// A screen-sized picture of vertical bands, one for each colour case; the rest stays black.
constexpr int BandWidth = 12;
QImage bandPicture()
{
    QImage image(413, 300, QImage::Format_RGB32);
    image.fill(qRgb(0, 0, 0));
    int x = 0;
    for (const ColorCase &c : ColorCases) {
        for (int y = 0; y < image.height(); ++y)
            for (int k = 0; k < BandWidth; ++k)
                image.setPixel(x + k, y, c.rgb | 0xFF000000u);
        x += BandWidth;
    }
    return image;
}

std::uint16_t le16(const QByteArray &bytes, int at)
{
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[at]) |
                                      (static_cast<std::uint8_t>(bytes[at + 1]) << 8));
}

TEST(ArchiveGif, FileLayoutIsGif87aWithOnlyALocalColourTable)
{
    const QByteArray gif = encodeArchiveGif(bandPicture());
    ASSERT_GT(gif.size(), 13 + 10 + 96);
    EXPECT_EQ(gif.left(6), "GIF87a");
    EXPECT_EQ(le16(gif, 6), 413);
    EXPECT_EQ(le16(gif, 8), 300);
    const auto screenFlags = static_cast<std::uint8_t>(gif[10]);
    EXPECT_EQ(screenFlags & 0x80, 0) << "a global colour table";

    // Right after the 13-byte header: the image descriptor, no extension block, no global table.
    ASSERT_EQ(static_cast<std::uint8_t>(gif[13]), 0x2C);
    EXPECT_EQ(le16(gif, 14), 0);
    EXPECT_EQ(le16(gif, 16), 0);
    EXPECT_EQ(le16(gif, 18), 413);
    EXPECT_EQ(le16(gif, 20), 300);
    const auto imageFlags = static_cast<std::uint8_t>(gif[22]);
    EXPECT_EQ(imageFlags & 0x80, 0x80) << "no local colour table";
    EXPECT_EQ(imageFlags & 0x40, 0) << "interlaced";
    EXPECT_EQ(2 << (imageFlags & 0x07), ArchiveColorTableSize);

    for (int i = 0; i < ArchiveColorTableSize; ++i) {
        SCOPED_TRACE(i);
        const int at = 23 + 3 * i;
        const QRgb entry = qRgb(static_cast<std::uint8_t>(gif[at]), static_cast<std::uint8_t>(gif[at + 1]),
                                static_cast<std::uint8_t>(gif[at + 2]));
        EXPECT_EQ(entry, i < 20 ? paletteRgb(i) : qRgb(0, 0, 0));
    }
    const int lzwCodeSize = static_cast<std::uint8_t>(gif[23 + 3 * ArchiveColorTableSize]);
    EXPECT_GE(lzwCodeSize, 5);
    EXPECT_LE(lzwCodeSize, 8);
    EXPECT_EQ(static_cast<std::uint8_t>(gif[gif.size() - 1]), 0x3B);
}

TEST(ArchiveGif, QtsReaderSeesEveryPixelAsItsNearestPaletteColour)
{
    const QImage source = bandPicture();
    QByteArray gif = encodeArchiveGif(source);
    QBuffer buffer(&gif);
    QImageReader reader(&buffer, "gif");
    const QImage read = reader.read();
    ASSERT_FALSE(read.isNull()) << reader.errorString().toStdString();
    ASSERT_EQ(read.size(), QSize(413, 300));

    QSet<QRgb> used;
    for (int y = 0; y < read.height(); ++y)
        for (int x = 0; x < read.width(); ++x) {
            const QRgb pixel = read.pixel(x, y) | 0xFF000000u;
            used.insert(pixel);
            const QRgb expected = paletteRgb(archivePaletteIndex(source.pixel(x, y)));
            if (pixel != expected) {
                ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << pixel << " not "
                              << expected;
                return;
            }
        }
    EXPECT_LE(used.size(), 20);
    // Each band was drawn from its colour case; the first row shows the case's palette colour.
    int x = 0;
    for (const ColorCase &c : ColorCases) {
        EXPECT_EQ(read.pixel(x + BandWidth / 2, 0) | 0xFF000000u, paletteRgb(c.index)) << "band at " << x;
        x += BandWidth;
    }
}

TEST(ArchiveGif, PictureOfAnotherSizeOrFormatKeepsItsSize)
{
    QImage small(7, 3, QImage::Format_RGB888);
    small.fill(QColor(255, 0, 0));
    QByteArray gif = encodeArchiveGif(small);
    QBuffer buffer(&gif);
    const QImage read = QImageReader(&buffer, "gif").read();
    ASSERT_EQ(read.size(), QSize(7, 3));
    EXPECT_EQ(read.pixel(6, 2) | 0xFF000000u, qRgb(255, 0, 0));
}

// The picture as giflib's own coder writes it, one line at a time: the archive's files before its
// writer coded the image data itself. Every byte must stay as it was.
int appendTo(GifFileType *gif, const GifByteType *bytes, int length)
{
    static_cast<QByteArray *>(gif->UserData)->append(reinterpret_cast<const char *>(bytes), length);
    return length;
}

QByteArray giflibsOwnGif(const QImage &picture)
{
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    GifColorType colors[ArchiveColorTableSize] = {};
    for (std::size_t i = 0; i < ArchivePalette.size(); ++i)
        colors[i] = {ArchivePalette[i].r, ArchivePalette[i].g, ArchivePalette[i].b};
    ColorMapObject *table = GifMakeMapObject(ArchiveColorTableSize, colors);
    QByteArray out;
    int error = 0;
    GifFileType *gif = EGifOpen(&out, appendTo, &error);
    EGifSetGifVersion(gif, false);
    EXPECT_EQ(EGifPutScreenDesc(gif, image.width(), image.height(), 8, 0, nullptr), GIF_OK);
    EXPECT_EQ(EGifPutImageDesc(gif, 0, 0, image.width(), image.height(), false, table), GIF_OK);
    std::vector<GifPixelType> row(std::size_t(image.width()));
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            row[std::size_t(x)] = GifPixelType(archivePaletteIndex(image.pixel(x, y)));
        EXPECT_EQ(EGifPutLine(gif, row.data(), image.width()), GIF_OK);
    }
    EXPECT_EQ(EGifCloseFile(gif, &error), GIF_OK);
    GifFreeMapObject(table);
    return out;
}

// Pictures that take the coder through its cases: long runs (codes up to 12 bits wide), noise that
// fills the string table again and again (clear codes), a single pixel, a single column.
QImage noisePicture(int width, int height, int colours, unsigned seed)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            seed = seed * 1103515245u + 12345u;
            image.setPixel(x, y, paletteRgb(int((seed >> 16) % unsigned(colours))));
        }
    return image;
}

// Runs of one colour of 1 to `longestRun` pixels, carried on from row to row, each in one of the
// first four palette colours: the coder passes runs in one step and the table is cleared in the
// middle of one.
QImage runPicture(int width, int height, int longestRun, unsigned seed)
{
    QImage image(width, height, QImage::Format_RGB32);
    int left = 0;
    QRgb colour = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x, --left) {
            if (left == 0) {
                seed = seed * 1103515245u + 12345u;
                left = 1 + int((seed >> 8) % unsigned(longestRun));
                colour = paletteRgb(int((seed >> 4) % 4u));
            }
            image.setPixel(x, y, colour);
        }
    return image;
}

// Every pixel a colour of its own, most of them off the palette, in a format the writer converts.
QImage offPalettePicture()
{
    QImage image(64, 64, QImage::Format_RGB888);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x * 4, y * 4, (x + y) * 2));
    return image;
}

TEST(ArchiveGif, BytesAreThoseOfGiflibsOwnCoder)
{
    QImage black(413, 300, QImage::Format_RGB32);
    black.fill(qRgb(0, 0, 0));
    QImage dot(1, 1, QImage::Format_RGB32);
    dot.fill(qRgb(255, 255, 255));
    const struct {
        const char *name;
        QImage picture;
    } cases[] = {
        {"bands", bandPicture()},
        {"black screen", black},
        {"single pixel", dot},
        {"noise of 20 colours", noisePicture(413, 300, 20, 1)},
        {"noise of 2 colours", noisePicture(413, 300, 2, 7)},
        {"column", noisePicture(1, 700, 3, 3)},
        {"wide row", noisePicture(4000, 1, 4, 5)},
        {"off-palette colours", offPalettePicture()},
        {"runs of up to 12 pixels", runPicture(600, 500, 12, 3)},
        {"runs of up to 40 pixels", runPicture(2000, 1000, 40, 5)},
        {"runs of up to 3000 pixels", runPicture(900, 800, 3000, 13)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray expected = giflibsOwnGif(c.picture);
        ASSERT_GT(expected.size(), 0);
        EXPECT_EQ(encodeArchiveGif(c.picture), expected);
    }
}

// A start folder with an archive folder and a counter. A save leaves the working folder where the
// test began.
class ArchiveTest : public ::testing::Test {
public:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        ASSERT_TRUE(QDir().mkpath(m_data));
    }

    void put(const QString &name, const QByteArray &bytes)
    {
        QFile file(QDir(m_data).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
    QByteArray bytesOf(const QString &name) const
    {
        QFile file(QDir(m_data).filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QStringList dataEntries() const
    {
        QStringList entries =
            QDir(m_data).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        entries.sort();
        return entries;
    }
    // The save's error text, empty on success; `path` receives the returned path.
    QString save(QString *path = nullptr, const QString &home = QString())
    {
        try {
            const QString stored =
                storeInArchive(home.isEmpty() ? m_home.folder() : StartFolder(home), m_screen, m_busy);
            if (path)
                *path = stored;
        } catch (const ScopeError &e) {
            return e.message();
        }
        return QString();
    }

    TemporaryStartFolder m_home;
    QString m_data = m_home.folder().archiveFolder();
    QImage m_screen = bandPicture();
    std::unique_ptr<ReadOnlyFile> m_readOnly; // after m_home: its file system goes first

    // When the archive says it is busy: only while it writes a picture, and never left busy.
    struct BusyRecorder final : BusyIndicator {
        int begun = 0;
        int ended = 0;
        void begin() override { ++begun; }
        void end() override { ++ended; }
    } m_busy;
};

struct CounterCase {
    const char *name;
    QByteArray counter;
    QList<int> taken; // numbers whose picture is already stored
    int number;
    QByteArray counterAfter;
};
void PrintTo(const CounterCase &c, std::ostream *out)
{
    *out << c.name;
}

class ArchiveCounterTest : public ArchiveTest, public ::testing::WithParamInterface<CounterCase> {};

TEST_P(ArchiveCounterTest, StoresUnderTheNextFreeNumberAndRecordsIt)
{
    const CounterCase &c = GetParam();
    put(QStringLiteral("num.txt"), c.counter);
    QStringList expectedEntries{QStringLiteral("num.txt")};
    for (int n : c.taken) {
        put(QStringLiteral("%1.gif").arg(n), "kept " + QByteArray::number(n));
        expectedEntries << QStringLiteral("%1.gif").arg(n);
    }
    const QString name = QStringLiteral("%1.gif").arg(c.number);
    expectedEntries << name;
    expectedEntries.sort();

    QString path;
    ASSERT_EQ(save(&path), QString());
    EXPECT_EQ(path, QDir(m_data).filePath(name));
    EXPECT_EQ(bytesOf(name), encodeArchiveGif(m_screen));
    EXPECT_EQ(bytesOf(QStringLiteral("num.txt")), c.counterAfter);
    for (int n : c.taken)
        EXPECT_EQ(bytesOf(QStringLiteral("%1.gif").arg(n)), "kept " + QByteArray::number(n));
    EXPECT_EQ(dataEntries(), expectedEntries); // nothing else, no staging file
    EXPECT_EQ(QDir::currentPath(), m_home.workingFolder());
    EXPECT_EQ(m_busy.begun, 1);
    EXPECT_EQ(m_busy.ended, 1);
}

const CounterCase CounterCases[] = {
    {"Zero", "0\r\n", {}, 1, "1\r\n"},
    {"Empty", "", {}, 1, "1\r\n"},
    {"LettersOnly", "abc\r\n", {}, 1, "1\r\n"},
    {"DigitsThenLetters", "12abc\r\n", {}, 13, "13\r\n"},
    {"LeadingBlanks", "  12\r\n", {}, 13, "13\r\n"},
    {"DollarHexadecimal", "$10\r\n", {}, 17, "17\r\n"},
    {"MinusOne", "-1\r\n", {}, 0, "0\r\n"},
    {"MinusDroppedWhenReadingStopsEarly", "-12ab\r\n", {}, 13, "13\r\n"},
    {"Reaches65535", "65534\r\n", {}, 65535, "65535\r\n"},
    {"ComesRoundAfter65535", "65535\r\n", {}, 0, "0\r\n"},
    {"KeptIn16Bits", "70000\r\n", {}, 4465, "4465\r\n"},
    {"OnlySixteenCharactersRead", "0000000000000012345\r\n", {}, 13, "13\r\n"},
    {"OnlyTheFirstLine", "12\r\n99\r\n", {}, 13, "13\r\n"},
    {"LoneLineFeed", "7\n", {}, 8, "8\r\n"},
    {"NoLineEnd", "7", {}, 8, "8\r\n"},
    {"TakenNumberPassedOver", "0\r\n", {1}, 2, "2\r\n"},
    {"TakenAfterComingRound", "65535\r\n", {0, 1}, 2, "2\r\n"},
    {"EditedCounterBehindStoredPictures", "3\r\n", {4, 5, 6}, 7, "7\r\n"},
};

INSTANTIATE_TEST_SUITE_P(Counter, ArchiveCounterTest, ::testing::ValuesIn(CounterCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(ArchiveTest, SuccessiveSavesCountUp)
{
    put(QStringLiteral("num.txt"), "41\r\n");
    for (int expected = 42; expected <= 44; ++expected) {
        QString path;
        ASSERT_EQ(save(&path), QString());
        EXPECT_TRUE(path.endsWith(QStringLiteral("/%1.gif").arg(expected))) << path.toStdString();
    }
    EXPECT_EQ(bytesOf(QStringLiteral("num.txt")), "44\r\n");
}

// Failures: the message and the counter left behind, never a picture, and the working folder
// where it was.
struct FailureCase {
    const char *name;
    std::function<void(ArchiveTest &)> setUp;
    bool homeGone; // save into a start folder that does not exist
    QString message;
    QByteArray counterAfter; // null: not looked at
};
void PrintTo(const FailureCase &c, std::ostream *out)
{
    *out << c.name;
}

class ArchiveFailureTest : public ArchiveTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ArchiveFailureTest, ReportsAndStoresNoPicture)
{
    const FailureCase &c = GetParam();
    put(QStringLiteral("num.txt"), "0\r\n");
    c.setUp(*this);
    if (IsSkipped() || HasFatalFailure())
        return;
    const int openBefore = openDescriptorCount();
    const QString message =
        save(nullptr, c.homeGone ? m_home.beside(QStringLiteral("gone/home")) : QString());
    EXPECT_EQ(message, c.message);
    EXPECT_EQ(openDescriptorCount(), openBefore) << "a file was left open";
    if (!c.counterAfter.isNull()) {
        EXPECT_EQ(bytesOf(QStringLiteral("num.txt")), c.counterAfter);
    }
    for (const QString &entry : dataEntries())
        EXPECT_FALSE(entry.endsWith(QStringLiteral(".gif")) || entry.startsWith(QLatin1Char('.')))
            << entry.toStdString();
    EXPECT_EQ(QDir::currentPath(), m_home.workingFolder());
    EXPECT_EQ(m_busy.begun, 0) << "busy only once the counter is written";
    EXPECT_EQ(m_busy.ended, 0);
}

const FailureCase FailureCases[] = {
    {"ArchiveFolderMissing", [](ArchiveTest &t) { QDir(t.m_data).removeRecursively(); }, false,
     "File not found", QByteArray()},
    {"StartFolderMissing", [](ArchiveTest &) {}, true, "Invalid filename", "0\r\n"},
    {"CounterMissing",
     [](ArchiveTest &t) { QFile::remove(QDir(t.m_data).filePath(QStringLiteral("num.txt"))); }, false,
     "File not found", QByteArray()},
    {"CounterUnreadable",
     [](ArchiveTest &t) {
         // A folder in its place cannot be read as a text file, by root either.
         QFile::remove(QDir(t.m_data).filePath(QStringLiteral("num.txt")));
         QDir(t.m_data).mkdir(QStringLiteral("num.txt"));
     },
     false, "File access denied", QByteArray()},
    {"CounterCannotBeWritten",
     [](ArchiveTest &t) {
         // A counter that reads but refuses writing, to root as well: a link to a file on a
         // read-only file system.
         t.m_readOnly = std::make_unique<ReadOnlyFile>(t.m_home.beside(QStringLiteral("readonly")),
                                                       QStringLiteral("num.txt"), "41\r\n");
         if (!t.m_readOnly->reason().empty())
             GTEST_SKIP() << t.m_readOnly->reason();
         QFile::remove(QDir(t.m_data).filePath(QStringLiteral("num.txt")));
         ASSERT_TRUE(QFile::link(t.m_readOnly->path(), QDir(t.m_data).filePath(QStringLiteral("num.txt"))));
     },
     false, "File access denied", "41\r\n"},
};

INSTANTIATE_TEST_SUITE_P(Failures, ArchiveFailureTest, ::testing::ValuesIn(FailureCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(ArchiveTest, PictureThatCannotBeWrittenLeavesNoFileButUsesItsNumber)
{
    put(QStringLiteral("num.txt"), "0\r\n");
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit lowered = saved;
    // A file-size limit below any picture makes writing it fail, for root too, as a full disk
    // would; the counter still fits.
    lowered.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &lowered), 0);
    const QString message = save();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_EQ(message, QStringLiteral("I/O error %1").arg(EFBIG));
    EXPECT_EQ(bytesOf(QStringLiteral("num.txt")), "1\r\n");
    EXPECT_EQ(dataEntries(), QStringList{"num.txt"});
    EXPECT_EQ(QDir::currentPath(), m_home.workingFolder());
    EXPECT_EQ(m_busy.begun, 1);
    EXPECT_EQ(m_busy.ended, 1) << "no longer busy after the failed write";

    ASSERT_EQ(save(), QString()); // the next save goes on from the skipped number
    EXPECT_EQ(dataEntries(), QStringList({"2.gif", "num.txt"}));
}

// Saves that keep the fill the picture was drawn from beside it.
class ArchiveSoundTest : public ArchiveTest {
public:
    QString saveWithSound(const SnapshotSound &sound)
    {
        try {
            storeInArchive(m_home.folder(), m_screen, m_busy, &sound);
        } catch (const ScopeError &e) {
            return e.message();
        }
        return QString();
    }
    SnapshotSound sound() const { return {m_source, m_fill}; }

    FrameSource m_source{shippedSettings(), StartUpFrameControls, {-96, 96}};
    std::vector<std::uint8_t> m_fill = rampFill();

private:
    static std::vector<std::uint8_t> rampFill()
    {
        std::vector<std::uint8_t> fill(SampleLayout::FillBytes);
        for (std::size_t i = 0; i < SampleLayout::FillFrames; ++i)
            for (const Channel channel : BothChannels)
                writeSample(fill, i, channel, std::int16_t(i * (channel == Channel::A ? 3 : -5)));
        return fill;
    }
};

TEST_F(ArchiveSoundTest, TheSoundFileGoesBesideThePictureUnderItsNumber)
{
    put(QStringLiteral("num.txt"), "4\r\n");
    QString path;
    ASSERT_EQ(saveWithSound(sound()), QString());
    EXPECT_EQ(dataEntries(), QStringList({"5.gif", "5.wav", "num.txt"}));
    EXPECT_EQ(bytesOf(QStringLiteral("5.gif")), encodeArchiveGif(m_screen));
    EXPECT_EQ(bytesOf(QStringLiteral("5.wav")), encodeSnapshotSound(sound()));
    EXPECT_EQ(bytesOf(QStringLiteral("num.txt")), "5\r\n");
    EXPECT_EQ(QDir::currentPath(), m_home.workingFolder());
}

TEST_F(ArchiveSoundTest, ANumberWhoseSoundFileIsStoredIsPassedOver)
{
    put(QStringLiteral("num.txt"), "0\r\n");
    put(QStringLiteral("1.wav"), "kept");
    ASSERT_EQ(saveWithSound(sound()), QString());
    EXPECT_EQ(dataEntries(), QStringList({"1.wav", "2.gif", "2.wav", "num.txt"}));
    EXPECT_EQ(bytesOf(QStringLiteral("1.wav")), "kept");
    EXPECT_EQ(bytesOf(QStringLiteral("num.txt")), "2\r\n");
}

TEST_F(ArchiveSoundTest, WhenOnlyTheSoundFileFailsThePictureStaysStored)
{
    const qsizetype pictureSize = encodeArchiveGif(m_screen).size();
    const qsizetype soundSize = encodeSnapshotSound(sound()).size();
    ASSERT_LT(pictureSize * 2, soundSize);
    put(QStringLiteral("num.txt"), "0\r\n");
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit lowered = saved;
    // Room for the picture, not for its sound: as a disk that fills up between the two.
    lowered.rlim_cur = rlim_t(pictureSize * 2);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &lowered), 0);
    const QString message = saveWithSound(sound());
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_EQ(message,
              QStringLiteral("1.gif is stored without its sound file 1.wav: I/O error %1").arg(EFBIG));
    EXPECT_EQ(dataEntries(), QStringList({"1.gif", "num.txt"})) << "no partial sound file";
    EXPECT_EQ(bytesOf(QStringLiteral("1.gif")), encodeArchiveGif(m_screen));
    EXPECT_EQ(m_busy.ended, 1);

    // A sound file the library cannot make.
    m_source.settings.sampleRate = 0;
    EXPECT_EQ(saveWithSound(sound()),
              QStringLiteral("2.gif is stored without its sound file 2.wav: Sound file: sample rate 0 Hz"));
    EXPECT_EQ(dataEntries(), QStringList({"1.gif", "2.gif", "num.txt"}));
}

TEST_F(ArchiveTest, CanOpenForReading)
{
    put(QStringLiteral("17.gif"), "GIF87a");
    const struct {
        QString path;
        bool readable;
    } cases[] = {
        {QDir(m_data).filePath(QStringLiteral("17.gif")), true},
        {QDir(m_data).filePath(QStringLiteral("18.gif")), false},
        {m_data, false}, // a folder is no picture
        {m_home.beside(QStringLiteral("gone/17.gif")), false},
        {QString(), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(canOpenForReading(c.path), c.readable) << c.path.toStdString();
}

// The stored file as ImageMagick sees it: a GIF of the screen's size, at most 20 colours, and the
// palette colour of each band.
TEST_F(ArchiveTest, ImageMagickReadsTheStoredPicture)
{
    const QString identify = QStandardPaths::findExecutable(QStringLiteral("identify"));
    ASSERT_FALSE(identify.isEmpty()) << "ImageMagick's identify is not installed";
    put(QStringLiteral("num.txt"), "0\r\n");
    QString path;
    ASSERT_EQ(save(&path), QString());

    QString format = QStringLiteral("%m %w %h %k %[interlace]");
    int x = 0;
    for (std::size_t i = 0; i < std::size(ColorCases); ++i, x += BandWidth)
        format += QStringLiteral(" %[hex:p{%1,150}]").arg(x + BandWidth / 2);
    QProcess process;
    process.start(identify, {QStringLiteral("-format"), format, path});
    ASSERT_TRUE(process.waitForFinished(30000));
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    const QStringList fields = QString::fromLatin1(process.readAllStandardOutput()).split(QLatin1Char(' '));
    ASSERT_EQ(fields.size(), 5 + static_cast<int>(std::size(ColorCases))) << fields.join(' ').toStdString();
    EXPECT_EQ(fields[0], "GIF");
    EXPECT_EQ(fields[1], "413");
    EXPECT_EQ(fields[2], "300");
    QSet<int> distinct;
    for (const ColorCase &c : ColorCases)
        distinct.insert(c.index);
    EXPECT_EQ(fields[3].toInt(), distinct.size());
    EXPECT_LE(fields[3].toInt(), 20);
    EXPECT_EQ(fields[4], "None");
    for (std::size_t i = 0; i < std::size(ColorCases); ++i) {
        const QString expected =
            QStringLiteral("%1").arg(paletteRgb(ColorCases[i].index) & 0xFFFFFF, 6, 16, QLatin1Char('0'));
        EXPECT_EQ(fields[5 + static_cast<int>(i)].toLower(), expected) << "band " << i;
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.read(6), "GIF87a");
}

} // namespace
