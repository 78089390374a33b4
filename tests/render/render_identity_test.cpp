// The pictures `--render` writes, against the pictures of the program before the series ran on
// several threads: for a table of settings, the GIF files byte for byte and the PNG files pixel for
// pixel, whatever the number of jobs. The expected digests were taken from the program's
// single-threaded series writer (Qt's 32-bit PNG, giflib's own LZW coder) run on the same input.

#include "png_picture.h"
#include "render_fixture.h"
#include "renderer.h"

#include <QCryptographicHash>
#include <QFile>

namespace {

struct IdentityCase {
    const char *name;
    QStringList options; // after "in.wav -o out.EXT"
    int pictures;
    const char *gifDigest; // SHA-256 of the GIF files' bytes, one after the other
    const char *pngDigest; // SHA-256 of the PNG pictures' 32-bit pixels, row after row
};

void PrintTo(const IdentityCase &c, std::ostream *out)
{
    *out << c.name;
}

QString outputName(const QString &base, int index, int pictures)
{
    return pictures > 1 ? seriesName(base, index, pictures) : base;
}

// The digest of every picture of a run, in the series' order.
QByteArray seriesDigest(const QString &base, int pictures, bool pixels)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (int index = 1; index <= pictures; ++index) {
        const QString name = outputName(base, index, pictures);
        if (pixels) {
            const QImage image = QImage(name).convertToFormat(QImage::Format_RGB32);
            EXPECT_EQ(image.size(), QSize(ScreenWidth, ScreenHeight)) << name.toStdString();
            for (int y = 0; y < image.height(); ++y)
                hash.addData(QByteArrayView(image.constScanLine(y), image.width() * 4));
        } else {
            QFile file(name);
            EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
            hash.addData(file.readAll());
        }
    }
    return hash.result().toHex();
}

class RenderIdentity : public RenderTest, public ::testing::WithParamInterface<IdentityCase> {};

QStringList words(const char *text)
{
    return QString::fromLatin1(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

} // namespace

// The input is testSignal(200000): 4.5 s. "past_the_end" pads its last pictures with silence.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Table, RenderIdentity, ::testing::Values(
    IdentityCase{"single_shipped_settings",  {}, 1, "320feb522f59feda1bf5e8d1798210e84542cfbcb109735f6a69becdab843ae9", "9037b7205c7efa77b45734e56a06756c1c065f78ae72a0a2e9d3ff994a8be948"},
    IdentityCase{"fast_timebase_trigger",    words("--frames 12 --timebase 100 --trigger on"), 12, "6080c8985281e032b7632e6abec0d9b4e5eecf762b046c362201eac1341d8fe7", "7e36472af03bb2cd6e609c99e41bd4f23d425d1a494c0ffcb57a827f33b752b8"},
    IdentityCase{"slow_waiting_offsets",     words("--frames 9 --every 0.3 --timebase 10000 --divider-a 20 --divider-b 500 --offset-a 30 --offset-b -40 --shift -25 --sweep waiting"), 9, "7a7f52eecb621134957cfc3830658ed628edc3a66567f448d4b55a705cfcec66", "694da430611aac3fe9b8bdaf2fb89e28aa60c8e86af4e9957b58f4b2e9e6b255"},
    IdentityCase{"overlapping_calibrated",   words("--frames 10 --every 0.05 --at 0.5 --timebase 200 --divider-a 50 --calibration-a 2.5 --calibration-b -1"), 10, "4ce264a11560cace96b8ec0a36aaf22efa9a49628bbcdd936406a2b5ec04f6c1", "17bed561041a60c84fe4e77dc6fad4cbd20b2836ff2b96cabaf1288e1ea40aea"},
    IdentityCase{"past_the_end",             words("--frames 6 --every 1 --at 2 --timebase 5000 --trigger on --shift 60"), 6, "40151aca205c9d7dfce2da243dec1861588fe194b11a6229ba938ce943fa6be4", "bc724f7a9ab679b10bb0b6379d90b818f62fa3ccba98ec6851e2c1a4319f66aa"},
    IdentityCase{"highest_sensitivity",      words("--frames 7 --timebase 2000 --divider-a 1 --divider-b 2 --offset-a 100 --offset-b -100 --shift 100 --trigger on --sweep waiting"), 7, "352b07f9b12f1150abfdd17010e5ee3d8f052f9604a3d63b46a19c818ea47436", "652317b575791af5f323527e439de23b26d373b01cdaaf8af3be35c08704b14b"}),
    [](const auto &info) { return std::string(info.param.name); });
// clang-format on

TEST_P(RenderIdentity, picturesAreThoseOfTheSingleThreadedWriterWhateverTheJobs)
{
    const IdentityCase &c = GetParam();
    ASSERT_TRUE(writeSound(path(QStringLiteral("in.wav")), testSignal(200000)));
    for (const char *jobs : {"1", "2", "5", "8"}) {
        for (const bool png : {false, true}) {
            const QString base = QStringLiteral("j%1.%2").arg(QLatin1String(jobs), png ? "png" : "gif");
            const RunResult result = run(QStringList{QStringLiteral("in.wav"), QStringLiteral("-o"), base,
                                                     QStringLiteral("--jobs"), QLatin1String(jobs)} +
                                         c.options);
            ASSERT_EQ(result.status, 0) << result.err;
            EXPECT_EQ(seriesDigest(path(base), c.pictures, png), QByteArray(png ? c.pngDigest : c.gifDigest))
                << base.toStdString() << " with " << jobs << " jobs";
        }
    }
}

TEST(PngPicture, everyPixelReadsBackWhateverTheNumberOfColours)
{
    // Four colours or fewer take two bits a pixel, up to 256 a byte, more are RGB; widths that
    // leave a part-filled byte at a row's end.
    const struct {
        int width;
        int colours;
        int bits;
        int colourType;
    } cases[] = {{1, 1, 2, 3}, {7, 3, 2, 3}, {413, 4, 2, 3}, {13, 5, 8, 3}, {64, 256, 8, 3}, {64, 257, 8, 2}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " pixels wide, " + std::to_string(c.colours) + " colours");
        QImage picture(c.width, 40, QImage::Format_RGB32);
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) {
                const int k = (x * 7 + y * 3) % c.colours;
                picture.setPixel(x, y, qRgb(k % 256, (k * 37) % 256, k / 256 * 80));
            }
        const QByteArray png = encodePng(picture);
        ASSERT_TRUE(png.startsWith("\x89PNG\r\n\x1a\n"));
        EXPECT_EQ(int(std::uint8_t(png[24])), c.bits) << "bit depth";
        EXPECT_EQ(int(std::uint8_t(png[25])), c.colourType) << "colour type";
        EXPECT_EQ(QImage::fromData(png).convertToFormat(QImage::Format_RGB32), picture);
    }
}

TEST(PngPicture, coloursThatDifferOnlyInAlphaAreOnePaletteEntry)
{
    // Alpha is not kept: a pixel's colour is its red, green and blue, four pixels at a time or one.
    QImage picture(413, 20, QImage::Format_ARGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y,
                             (x + y) % 3 == 0 ? qRgba(0, 255, 0, x % 256) : qRgba(128, 128, 128, 255 - y));
    const QByteArray png = encodePng(picture);
    ASSERT_TRUE(png.startsWith("\x89PNG\r\n\x1a\n"));
    EXPECT_EQ(int(std::uint8_t(png[24])), 2) << "bit depth";
    const qsizetype palette = png.indexOf("PLTE");
    ASSERT_GE(palette, 4);
    const auto chunkLength = [&png](qsizetype at) {
        return (std::uint8_t(png[at]) << 24) | (std::uint8_t(png[at + 1]) << 16) |
               (std::uint8_t(png[at + 2]) << 8) | std::uint8_t(png[at + 3]);
    };
    EXPECT_EQ(chunkLength(palette - 4), 2 * 3) << "two colours";
    EXPECT_EQ(QImage::fromData(png).convertToFormat(QImage::Format_RGB32),
              picture.convertToFormat(QImage::Format_RGB32));
}
