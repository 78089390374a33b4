// The live-screen control puts the screen's pixels into the window: at its own place in the
// window's backing store (what the display shows), only where it is asked to repaint, and the
// same through a painter (grab), whichever way the paint goes.

#include "colors.h"
#include "screen.h"
#include "screen_view.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

namespace {

constexpr QRgb Blue = 0xFF0000FF;
constexpr QRgb Frame = 0xFF336699; // the parent's background around the control
const QPoint ViewAt(7, 5);

// A screen whose every pixel differs from its neighbours', so that a copy shifted by a pixel or cut
// short shows: a lime field, a red box, gray lines and a blue diagonal to the edges.
void drawPattern(Screen &screen, QRgb field)
{
    screen.setPenColor(field);
    screen.setBrushColor(field);
    screen.drawRectangle(0, 0, screen.width(), screen.height());
    screen.setPenColor(ScreenColor::Gray);
    screen.setBrushColor(ScreenColor::Red);
    screen.drawRectangle(20, 10, 61, 33);
    for (int x = 1; x < screen.width(); x += 9) {
        screen.moveTo(x, 0);
        screen.lineTo(x, screen.height());
    }
    screen.setPenColor(Blue);
    screen.moveTo(0, 0);
    screen.lineTo(screen.width(), screen.height());
}

struct ShownScreen {
    ShownScreen() : view(new ScreenView(screen, &window))
    {
        window.setAutoFillBackground(true);
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, QColor::fromRgb(Frame));
        window.setPalette(palette);
        view->setGeometry(QRect(ViewAt, QSize(screen.width(), screen.height())));
        window.resize(screen.width() + 20, screen.height() + 20);
        drawPattern(screen, ScreenColor::Lime);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        view->showFrame();
    }
    // What the window's backing store holds, in window pixels.
    QImage windowPixels() const
    {
        return QGuiApplication::primaryScreen()
            ->grabWindow(window.winId())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }

    Screen screen{120, 80};
    QWidget window;
    ScreenView *view;
};

// Compares the window's pixels over the control with `expected` (control coordinates), and the
// frame around the control with the parent's background; reports the first difference.
::testing::AssertionResult showsAt(const QImage &window, const QImage &expected)
{
    for (int y = 0; y < window.height(); ++y) {
        for (int x = 0; x < window.width(); ++x) {
            const QPoint inView = QPoint(x, y) - ViewAt;
            const QRgb want = expected.rect().contains(inView) ? expected.pixel(inView) : Frame;
            if (window.pixel(x, y) != want) {
                return ::testing::AssertionFailure()
                       << "window pixel (" << x << ", " << y << ") is " << std::hex << window.pixel(x, y)
                       << ", expected " << want;
            }
        }
    }
    return ::testing::AssertionSuccess();
}

TEST(ScreenView, AFrameShownLandsAtTheControlsPlaceInTheWindowPixelForPixel)
{
    ShownScreen shown;
    EXPECT_TRUE(showsAt(shown.windowPixels(), shown.screen.toRgb32()));
}

TEST(ScreenView, ARepaintOfPartOfTheControlChangesThatPartOnly)
{
    ShownScreen shown;
    const QImage before = shown.screen.toRgb32();
    drawPattern(shown.screen, ScreenColor::Black);
    const QRect part(30, 12, 41, 50); // across the box, the lines and the diagonal
    shown.view->repaint(part);

    QImage expected = before;
    const QImage after = shown.screen.toRgb32();
    for (int y = part.top(); y <= part.bottom(); ++y)
        for (int x = part.left(); x <= part.right(); ++x)
            expected.setPixel(x, y, after.pixel(x, y));
    ASSERT_NE(expected, before);
    ASSERT_NE(expected, after);
    EXPECT_TRUE(showsAt(shown.windowPixels(), expected));
}

TEST(ScreenView, AGrabPaintsTheSamePixelsThroughAPainter)
{
    ShownScreen shown;
    EXPECT_EQ(shown.view->grab().toImage().convertToFormat(QImage::Format_RGB32), shown.screen.toRgb32());
}

} // namespace
