// The whole window on a real sound server: started from a start folder at the session's sample
// rate, it draws live frames of the played sines in continuous sweep and single frames on Start
// in waiting sweep. Run inside scripts/sound-server/session.sh, which sets OSC_PULSE_RATE.
#include "error_box.h"
#include "find_control.h"
#include "pulse_device.h"
#include "qt_printers.h"
#include "scope_window.h"
#include "screen_view.h"
#include "start_folder_fixture.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// The sines that scripts/sound-server/play.sh plays (capture_signal sine): A 12000 and B 24000 counts.
constexpr int SpanOfA = 2 * 12000;
constexpr int SpanOfB = 2 * 24000;

bool near(int span, int expected)
{
    return std::abs(span - expected) <= expected / 50; // the sweep may miss the very peak
}

int limeColumns(const ScopeWindow &window)
{
    const QImage shown = control<ScreenView>(window, "liveScreen")->grab().toImage();
    int columns = 0;
    for (int x = 0; x < shown.width(); ++x)
        for (int y = 40; y < 260; ++y)
            if (shown.pixel(x, y) == qRgb(0, 255, 0)) {
                ++columns;
                break;
            }
    return columns;
}

} // namespace

TEST(LiveWindow, DrawsTheSignalInBothSweeps)
{
    const QByteArray rate = qgetenv("OSC_PULSE_RATE");
    ASSERT_FALSE(rate.isEmpty()) << "run inside scripts/sound-server/session.sh";
    TemporaryStartFolder home;
    ASSERT_TRUE(home.isValid());
    ASSERT_TRUE(home.linkAssets({"kv.gif", "help", "data"}));
    // 2000 us per division: the screen then shows at least 826 frames, more than a period of B at
    // every rate (512 frames at 192 kHz). At 1000 us per division it shows 414 to 600 frames there,
    // and B's readout falls short of its span for about one fill start in twenty.
    ASSERT_TRUE(home.write(QStringLiteral("osc.dat"), "2000\r\n100\r\n100\r\n0\r\n0\r\n1\r\n" + rate +
                                                          "\r\n 1.00000\r\n 1.00000\r\n10\r\n"));

    // The source whose content the test server passes on unchanged (see scripts/sound-server/start.sh).
    PulseDevice soundCard(qEnvironmentVariable("OSC_TEST_CAPTURE_SOURCE").toStdString());
    {
        ScopeWindow window(soundCard);
        QSignalSpy frames(&window.acquisition(), &AcquisitionCycle::frameDrawn);
        const auto span = [&window](Channel channel) { return window.traceMemory().span[indexOf(channel)]; };
        int boxes = 0;
        QTimer watcher;
        QObject::connect(&watcher, &QTimer::timeout, [&boxes] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                ++boxes;
                box->done(0);
            }
        });
        watcher.start(10);
        reportErrors([&] { window.startUp(home.folder()); });
        window.show();
        EXPECT_EQ(boxes, 0);

        // Continuous sweep: the fills arrive and are drawn one after the other.
        ASSERT_TRUE(QTest::qWaitFor([&frames] { return frames.size() >= 2; }, 20000));
        EXPECT_PRED2(near, span(Channel::A), SpanOfA);
        EXPECT_PRED2(near, span(Channel::B), SpanOfB);
        EXPECT_GT(limeColumns(window), 300) << "a triggered sine across the screen";

        // Waiting sweep: nothing is drawn until Start, which draws the last fill at once.
        control<QToolButton>(window, "sweepModeButton")->click();
        ASSERT_TRUE(control<QToolButton>(window, "startButton")->isVisible());
        QTest::qWait(3 * 10000 * 1000 / rate.toInt() + 200); // a fill or more: one ends, is held
        frames.clear();
        QTest::qWait(10000 * 1000 / rate.toInt() + 200);
        EXPECT_EQ(frames.size(), 0) << "no frame without Start";
        control<QToolButton>(window, "startButton")->click();
        EXPECT_EQ(frames.size(), 1);
        EXPECT_PRED2(near, span(Channel::A), SpanOfA);
        QTest::qWait(10000 * 1000 / rate.toInt() + 200); // the fill begun by Start ends
        control<QToolButton>(window, "startButton")->click();
        EXPECT_EQ(frames.size(), 2);
        EXPECT_PRED2(near, span(Channel::A), SpanOfA);
        EXPECT_EQ(window.frameControls().sweepMode, SweepMode::Waiting);

        window.close();
        watcher.stop();
        EXPECT_EQ(boxes, 0);
    }
    // The closed source is released from the event loop, as in the program after its window closed.
    QTest::qWait(200);
    EXPECT_EQ(QDir::currentPath(), home.workingFolder());
    EXPECT_TRUE(QFile::exists(home.filePath(QStringLiteral("osc.dat"))));
}
