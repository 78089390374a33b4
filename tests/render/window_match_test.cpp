// The renderer against the window itself: the window started in a start folder, the same fills
// captured through its sound card and drawn by its acquisition cycle, its screen compared with the
// pictures.

#include "render_fixture.h"
#include "started_window.h"

#include <QSignalSpy>
#include <QToolButton>
#include <algorithm>

namespace {

const QByteArray WindowSettings =
    "500\r\n20\r\n200\r\n10\r\n-30\r\n1\r\n44100\r\n 2.00000\r\n 0.50000\r\n10\r\n";

} // namespace

class WindowMatch : public StartedWindowTest {};

TEST_F(WindowMatch, continuousSweepPicturesAreTheWindowsFrames)
{
    write(QStringLiteral("osc.dat"), WindowSettings);
    const BoxesSeen boxes = start();
    ASSERT_EQ(boxes.count, 0) << boxes.text.toStdString();
    const Sound sound = testSignal(25000);
    ASSERT_TRUE(writeSound(path(QStringLiteral("in.wav")), sound));

    std::vector<QImage> frames;
    // A fill is drawn, then the refresh pause runs, then the buffer goes back to the sound card:
    // once it is back, the frame is on the screen and the next fill can come.
    const auto handBacks = [this] { return device.calls.count(QStringLiteral("flush")); };
    for (const std::int64_t start : {0, 10000}) {
        const auto before = handBacks();
        device.feed(fillBytes(sound, start));
        ASSERT_TRUE(QTest::qWaitFor([&] { return handBacks() > before; }, 10000));
        frames.push_back(window->screen().toRgb32());
    }

    // Started in the start folder, the program takes its scales from the osc.dat there, as the
    // window does.
    const ProgramRun result =
        runProgram(home.path(), {QStringLiteral("in.wav"), QStringLiteral("-o"), QStringLiteral("out.png"),
                                 QStringLiteral("--frames"), QStringLiteral("2")});
    ASSERT_EQ(result.status, 0) << result.err.toStdString();
    EXPECT_EQ(QImage(path(QStringLiteral("out-0001.png"))).convertToFormat(QImage::Format_RGB32), frames[0]);
    EXPECT_EQ(QImage(path(QStringLiteral("out-0002.png"))).convertToFormat(QImage::Format_RGB32), frames[1]);
    EXPECT_NE(frames[0], frames[1]);
}

TEST_F(WindowMatch, waitingSweepPictureIsTheFrameStartDraws)
{
    write(QStringLiteral("osc.dat"), WindowSettings);
    const BoxesSeen boxes = start();
    ASSERT_EQ(boxes.count, 0) << boxes.text.toStdString();
    const Sound sound = testSignal(12000);
    ASSERT_TRUE(writeSound(path(QStringLiteral("in.wav")), sound));

    control<QToolButton>(*window, "sweepModeButton")->click();
    QSignalSpy filled(&window->capture(), &CaptureService::fillCompleted);
    device.feed(fillBytes(sound, 0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return filled.count() > 0; }, 10000)); // completed and held
    control<QToolButton>(*window, "startButton")->click();
    const QImage frame = window->screen().toRgb32();

    const ProgramRun result =
        runProgram(home.path(), {QStringLiteral("in.wav"), QStringLiteral("-o"), QStringLiteral("out.gif"),
                                 QStringLiteral("--sweep"), QStringLiteral("waiting")});
    ASSERT_EQ(result.status, 0) << result.err.toStdString();
    EXPECT_EQ(QImage(path(QStringLiteral("out.gif"))).convertToFormat(QImage::Format_RGB32), frame);
}
