// The whole window on a real sound server: started from a start folder at the session's sample
// rate, it draws live frames of the played sines in continuous sweep and single frames on Start
// in waiting sweep. Run inside scripts/pulse-session.sh, which sets OSC_PULSE_RATE.
#include "capture_buffer.h"
#include "error_box.h"
#include "form.h"
#include "pulse_device.h"
#include "qt_printers.h"
#include "scard.h"
#include "screen_view.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// The sines that scripts/pulse-play.sh plays (capture_signal sine): A 12000 and B 24000 counts.
constexpr int SpanOfA = 2 * 12000;
constexpr int SpanOfB = 2 * 24000;

bool near(int span, int expected)
{
    return std::abs(span - expected) <= expected / 50; // the sweep may miss the very peak
}

int limeColumns(const TForm2 &form)
{
    const QImage shown = form.Image1()->grab().toImage();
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
    ASSERT_FALSE(rate.isEmpty()) << "run inside scripts/pulse-session.sh";
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    for (const char *name : {"kv.gif", "help", "data"})
        QFile::link(QStringLiteral(OSC_SOURCE_DIR "/assets/") + QLatin1String(name),
                    home.filePath(QLatin1String(name)));
    QFile settings(home.filePath(QStringLiteral("osc.dat")));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write("1000\r\n100\r\n100\r\n0\r\n0\r\n1\r\n" + rate + "\r\n 1.00000\r\n 1.00000\r\n10\r\n");
    settings.close();
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(home.path()));

    PulseDevice soundCard;
    InstallCaptureDevice(&soundCard);
    {
        TForm2 form;
        int boxes = 0;
        QTimer watcher;
        QObject::connect(&watcher, &QTimer::timeout, [&boxes] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                ++boxes;
                box->done(0);
            }
        });
        watcher.start(10);
        reportErrors([&] { form.FormCreate(); });
        form.show();
        EXPECT_EQ(boxes, 0);

        // Continuous sweep: the fills arrive and are drawn one after the other.
        const auto frameDrawn = [] { return Scope.SpanA >= 0; };
        Scope.SpanA = -1;
        ASSERT_TRUE(QTest::qWaitFor(frameDrawn, 10000));
        Scope.SpanA = -1;
        ASSERT_TRUE(QTest::qWaitFor(frameDrawn, 10000));
        EXPECT_PRED2(near, Scope.SpanA, SpanOfA);
        EXPECT_PRED2(near, Scope.SpanB, SpanOfB);
        EXPECT_GT(limeColumns(form), 300) << "a triggered sine across the screen";

        // Waiting sweep: nothing is drawn until Start, which draws the last fill at once.
        form.SpeedButton11()->click();
        ASSERT_TRUE(form.SpeedButton1()->isVisible());
        QTest::qWait(3 * 10000 * 1000 / rate.toInt() + 200); // a fill or more: one ends, is held
        Scope.SpanA = -1;
        QTest::qWait(10000 * 1000 / rate.toInt() + 200);
        EXPECT_EQ(Scope.SpanA, -1) << "no frame without Start";
        form.SpeedButton1()->click();
        EXPECT_PRED2(near, Scope.SpanA, SpanOfA);
        Scope.SpanA = -1;
        QTest::qWait(10000 * 1000 / rate.toInt() + 200); // the fill begun by Start ends
        form.SpeedButton1()->click();
        EXPECT_PRED2(near, Scope.SpanA, SpanOfA);
        EXPECT_EQ(Scope.SweepStart, 2000);

        form.close();
        watcher.stop();
        EXPECT_EQ(boxes, 0);
    }
    // The closed source is released from the event loop, as in the program after its window closed.
    QTest::qWait(200);
    InstallCaptureDevice(nullptr);
    QDir::setCurrent(previous);
    EXPECT_TRUE(QFile::exists(home.filePath(QStringLiteral("osc.dat"))));
}
