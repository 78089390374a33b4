// The window's face under a dark desktop palette: with the light face it stays light gray with
// black text, and the screen stays black, exactly as under a light desktop.

#include "fake_capture_device.h"
#include "light_face.h"
#include "scope_window.h"

#include <QApplication>
#include <QStyle>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A desktop's dark palette, as a dark theme hands it to the application.
QPalette darkDesktopPalette()
{
    QPalette dark(QColor(0x35, 0x35, 0x35));
    dark.setColor(QPalette::Window, QColor(0x35, 0x35, 0x35));
    dark.setColor(QPalette::WindowText, Qt::white);
    dark.setColor(QPalette::Base, QColor(0x2a, 0x2a, 0x2a));
    dark.setColor(QPalette::Text, Qt::white);
    dark.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
    dark.setColor(QPalette::ButtonText, Qt::white);
    return dark;
}

// A point of the control panel's face that no control covers.
constexpr QPoint FaceSpot(4, 340);

class LightFace : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_savedStyle = QApplication::style()->name();
        m_savedPalette = QApplication::palette();
        QApplication::setPalette(darkDesktopPalette());
    }
    void TearDown() override
    {
        QApplication::setStyle(m_savedStyle);
        QApplication::setPalette(m_savedPalette);
    }

    static QImage picture(ScopeWindow &window)
    {
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        return window.grab().toImage();
    }

private:
    QString m_savedStyle;
    QPalette m_savedPalette;
};

TEST_F(LightFace, DarkDesktopPaletteLeavesTheWindowLightAndTheScreenBlack)
{
    // Without the light face the dark palette reaches the window: this is what the test guards.
    FakeCaptureDevice device;
    {
        ScopeWindow window(device);
        EXPECT_EQ(picture(window).pixelColor(FaceSpot), QColor(0x35, 0x35, 0x35));
    }

    useLightFace();
    EXPECT_EQ(QApplication::style()->name(), QStringLiteral("fusion"));
    ScopeWindow window(device);
    const QImage face = picture(window);
    const QPalette light = lightPalette();
    EXPECT_EQ(face.pixelColor(FaceSpot), light.color(QPalette::Window));
    EXPECT_EQ(light.color(QPalette::Window), QColor(0xef, 0xef, 0xef));
    for (QPalette::ColorRole role : {QPalette::Window, QPalette::WindowText, QPalette::Base, QPalette::Text,
                                     QPalette::Button, QPalette::ButtonText})
        EXPECT_EQ(window.palette().color(role), light.color(role)) << role;

    // The screen: every pixel black before the first frame.
    auto *screen = window.findChild<QWidget *>(QStringLiteral("liveScreen"));
    ASSERT_NE(screen, nullptr);
    const QImage screenPicture = screen->grab().toImage();
    ASSERT_EQ(screenPicture.size(), QSize(413, 300));
    int notBlack = 0;
    for (int y = 0; y < screenPicture.height(); ++y)
        for (int x = 0; x < screenPicture.width(); ++x)
            notBlack += screenPicture.pixelColor(x, y) != QColor(Qt::black);
    EXPECT_EQ(notBlack, 0);
}

} // namespace
