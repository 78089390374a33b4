// The renderer against the window itself: the window started in a start folder, the same fills put
// into its capture buffer and drawn by its acquisition cycle, its screen compared with the pictures.

#include "capture_buffer.h"
#include "render_fixture.h"
#include "start_folder.h"

#include <algorithm>

namespace {

// Frames start .. start + 9999 of `sound` as a fill of the capture buffer.
void putFill(const Sound &sound, std::int64_t start)
{
    CaptureBuffer.fill(0);
    for (std::int64_t i = 0; i < std::int64_t(CaptureFillFrames) && start + i < sound.frames(); ++i)
        for (int channel = 0; channel < 2; ++channel) {
            const auto v = static_cast<std::uint16_t>(sound.at(start + i, channel));
            CaptureBuffer[std::size_t(i) * 4 + channel * 2] = std::uint8_t(v & 0xFF);
            CaptureBuffer[std::size_t(i) * 4 + channel * 2 + 1] = std::uint8_t(v >> 8);
        }
}

const QByteArray WindowSettings =
    "500\r\n20\r\n200\r\n10\r\n-30\r\n1\r\n44100\r\n 2.00000\r\n 0.50000\r\n10\r\n";

} // namespace

class WindowMatch : public StartFolderTest {};

TEST_F(WindowMatch, continuousSweepPicturesAreTheWindowsFrames)
{
    write(QStringLiteral("osc.dat"), WindowSettings);
    const BoxesSeen boxes = start();
    ASSERT_EQ(boxes.count, 0) << boxes.text.toStdString();
    const Sound sound = testSignal(25000);
    ASSERT_TRUE(writeSound(path(QStringLiteral("in.wav")), sound));

    std::vector<QImage> window;
    for (const std::int64_t start : {0, 10000}) {
        putFill(sound, start);
        form->MMOutOpen();
        window.push_back(form->screen().toRgb32());
    }

    // The start folder's osc.dat gives the scales, as it does to the window.
    const RunResult result =
        runCommand({QStringLiteral("in.wav"), QStringLiteral("-o"), QStringLiteral("out.png"),
                    QStringLiteral("--frames"), QStringLiteral("2")});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(QImage(path(QStringLiteral("out-0001.png"))).convertToFormat(QImage::Format_RGB32), window[0]);
    EXPECT_EQ(QImage(path(QStringLiteral("out-0002.png"))).convertToFormat(QImage::Format_RGB32), window[1]);
    EXPECT_NE(window[0], window[1]);
}

TEST_F(WindowMatch, waitingSweepPictureIsTheFrameStartDraws)
{
    write(QStringLiteral("osc.dat"), WindowSettings);
    const BoxesSeen boxes = start();
    ASSERT_EQ(boxes.count, 0) << boxes.text.toStdString();
    const Sound sound = testSignal(12000);
    ASSERT_TRUE(writeSound(path(QStringLiteral("in.wav")), sound));

    form->SpeedButton11Click();
    putFill(sound, 0);
    form->SpeedButton1Click();
    const QImage window = form->screen().toRgb32();

    const RunResult result =
        runCommand({QStringLiteral("in.wav"), QStringLiteral("-o"), QStringLiteral("out.gif"),
                    QStringLiteral("--sweep"), QStringLiteral("waiting")});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(QImage(path(QStringLiteral("out.gif"))).convertToFormat(QImage::Format_RGB32), window);
}
