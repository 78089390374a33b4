// The window's commands other than keys: synchronisation, the offset track bars with their zero
// buttons, the spinners under the mouse, returning to the live screen, and the screen's repaint.

#include "screen_view.h"
#include "text_label.h"
#include "ui_fixture.h"
#include "updown.h"

#include <QSignalSpy>
#include <QSlider>
#include <QToolButton>

namespace {

class CommandsTest : public WindowTest {};

TEST_F(CommandsTest, TriggerToggleShowsTheStateAndOffersTheOpposite)
{
    struct Step {
        bool syncOn;
        const char *caption;
        const char *hint;
    };
    const Step on{true, "Вкл", "Выключить синхронизацию (S)"};
    const Step off{false, "Выкл", "Включить синхронизацию (S)"};
    // Button, key, button, key: each press flips the state.
    const std::function<void()> presses[] = {
        [&] { QTest::mouseClick(control<QToolButton>(*window, "triggerButton"), Qt::LeftButton); },
        [&] {
            QTest::sendKeyEvent(QTest::Click, window.get(), Qt::Key_S, QStringLiteral("s"), Qt::NoModifier);
        },
        [&] { QTest::mouseClick(control<QToolButton>(*window, "triggerButton"), Qt::LeftButton); },
        [&] {
            QTest::sendKeyEvent(QTest::Click, window.get(), Qt::Key_S, QStringLiteral("S"),
                                Qt::ShiftModifier);
        },
    };
    focus(window.get());
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        presses[i]();
        const Step &expected = i % 2 == 0 ? on : off;
        EXPECT_EQ(scope.triggerOn, expected.syncOn);
        EXPECT_EQ(control<QToolButton>(*window, "triggerButton")->text(),
                  QString::fromUtf8(expected.caption));
        EXPECT_EQ(control<QToolButton>(*window, "triggerButton")->toolTip(),
                  QString::fromUtf8(expected.hint));
    }
}

TEST_F(CommandsTest, OffsetsFollowTheirSliders)
{
    struct Bar {
        QSlider *bar;
        std::function<int()> offset;
    };
    const Bar bars[] = {
        {control<QSlider>(*window, "offsetASlider"), [this] { return scope.offsetA; }},
        {control<QSlider>(*window, "offsetBSlider"), [this] { return scope.offsetB; }},
        {control<QSlider>(*window, "horizontalOffsetSlider"), [this] { return int(scope.offsetX); }},
    };
    for (const Bar &b : bars) {
        SCOPED_TRACE(b.bar->objectName().toStdString());
        for (int position : {-100, -37, 0, 55, 100}) {
            b.bar->setValue(position);
            EXPECT_EQ(b.offset(), position);
        }
        // Assignments beyond the range stop at its ends, and so does the offset.
        b.bar->setValue(250);
        EXPECT_EQ(b.offset(), 100);
        // The user's keys on a focused bar move it too.
        b.bar->setValue(0);
        focus(b.bar);
        QTest::keyClick(b.bar, Qt::Key_PageDown);
        EXPECT_EQ(b.offset(), b.bar->value());
        EXPECT_LT(b.offset(), 0);
    }
}

// A zero button sets its offset and moves its bar to 0; the bar's change event fires only when the
// bar actually moves.
TEST_F(CommandsTest, ZeroButtonsAndTheirChangeEvents)
{
    struct Zero {
        QToolButton *button;
        QSlider *bar;
        std::function<int &()> offset;
    };
    const Zero zeros[] = {
        {control<QToolButton>(*window, "zeroOffsetAButton"), control<QSlider>(*window, "offsetASlider"),
         [this]() -> int & { return scope.offsetA; }},
        {control<QToolButton>(*window, "zeroOffsetBButton"), control<QSlider>(*window, "offsetBSlider"),
         [this]() -> int & { return scope.offsetB; }},
    };
    for (const Zero &z : zeros) {
        for (int start : {40, -1, 0}) {
            SCOPED_TRACE(z.button->objectName().toStdString() + " from " + std::to_string(start));
            z.bar->setValue(start);
            // An offset out of step with its bar is put right by the button all the same.
            z.offset() = 77;
            QSignalSpy changes(z.bar, &QSlider::valueChanged);
            QTest::mouseClick(z.button, Qt::LeftButton);
            EXPECT_EQ(z.bar->value(), 0);
            EXPECT_EQ(z.offset(), 0);
            EXPECT_EQ(changes.count(), start == 0 ? 0 : 1);
        }
    }

    // The horizontal one, in its 16 bits.
    for (int start : {-100, 0}) {
        SCOPED_TRACE(start);
        control<QSlider>(*window, "horizontalOffsetSlider")->setValue(start);
        scope.offsetX = 9;
        QSignalSpy changes(control<QSlider>(*window, "horizontalOffsetSlider"), &QSlider::valueChanged);
        QTest::mouseClick(control<QToolButton>(*window, "zeroHorizontalOffsetButton"), Qt::LeftButton);
        EXPECT_EQ(scope.offsetX, 0);
        EXPECT_EQ(control<QSlider>(*window, "horizontalOffsetSlider")->value(), 0);
        EXPECT_EQ(changes.count(), start == 0 ? 0 : 1);
    }
}

TEST_F(CommandsTest, ZeroKeyCentresBothVerticalOffsetsOnly)
{
    control<QSlider>(*window, "offsetASlider")->setValue(-60);
    control<QSlider>(*window, "offsetBSlider")->setValue(35);
    control<QSlider>(*window, "horizontalOffsetSlider")->setValue(-12);
    focus(window.get());
    QTest::sendKeyEvent(QTest::Click, window.get(), Qt::Key_0, QStringLiteral("0"), Qt::NoModifier);
    EXPECT_EQ(scope.offsetA, 0);
    EXPECT_EQ(control<QSlider>(*window, "offsetASlider")->value(), 0);
    EXPECT_EQ(scope.offsetB, 0);
    EXPECT_EQ(control<QSlider>(*window, "offsetBSlider")->value(), 0);
    EXPECT_EQ(scope.offsetX, -12);
    EXPECT_EQ(control<QSlider>(*window, "horizontalOffsetSlider")->value(), -12);
}

// The spinners under the mouse read their new position: the left button steps (with wrap), other
// buttons only read.
TEST_F(CommandsTest, SpinnerPressesReadTheirStep)
{
    struct Press {
        const char *name;
        UpDown *spinner;
        int start;
        UpDown::Arrow arrow;
        Qt::MouseButton button;
        std::function<int()> field;
        TextLabel *label;
        int expected;
    };
    const Press presses[] = {
        {"timebase spinner wraps 7 to 1", control<UpDown>(*window, "timeBaseSpinner"), 7,
         UpDown::Arrow::Raise, Qt::LeftButton, [this] { return scope.timeBase; },
         control<TextLabel>(*window, "timeBaseLabel"), 100},
        {"timebase spinner down", control<UpDown>(*window, "timeBaseSpinner"), 4, UpDown::Arrow::Lower,
         Qt::LeftButton, [this] { return scope.timeBase; }, control<TextLabel>(*window, "timeBaseLabel"),
         500},
        {"timebase spinner right button", control<UpDown>(*window, "timeBaseSpinner"), 4,
         UpDown::Arrow::Raise, Qt::RightButton, [this] { return scope.timeBase; },
         control<TextLabel>(*window, "timeBaseLabel"), 1000},
        {"sensitivity A spinner wraps 10 to 1", control<UpDown>(*window, "sensitivityASpinner"), 10,
         UpDown::Arrow::Raise, Qt::LeftButton, [this] { return scope.dividerA; },
         control<TextLabel>(*window, "dividerALabel"), 1000},
        {"sensitivity A spinner up", control<UpDown>(*window, "sensitivityASpinner"), 2, UpDown::Arrow::Raise,
         Qt::LeftButton, [this] { return scope.dividerA; }, control<TextLabel>(*window, "dividerALabel"),
         200},
        {"sensitivity B spinner wraps 1 to 10", control<UpDown>(*window, "sensitivityBSpinner"), 1,
         UpDown::Arrow::Lower, Qt::LeftButton, [this] { return scope.dividerB; },
         control<TextLabel>(*window, "dividerBLabel"), 1},
        {"sensitivity B spinner right button", control<UpDown>(*window, "sensitivityBSpinner"), 6,
         UpDown::Arrow::Lower, Qt::RightButton, [this] { return scope.dividerB; },
         control<TextLabel>(*window, "dividerBLabel"), 20},
    };
    for (const Press &p : presses) {
        SCOPED_TRACE(p.name);
        p.spinner->setPosition(p.start);
        p.label->setText(QStringLiteral("?"));
        QTest::mousePress(p.spinner, p.button, Qt::NoModifier, p.spinner->arrowRect(p.arrow).center());
        QTest::mouseRelease(p.spinner, p.button, Qt::NoModifier, p.spinner->arrowRect(p.arrow).center());
        EXPECT_EQ(p.field(), p.expected);
        EXPECT_EQ(p.label->text(), QString::number(p.expected));
    }
}

TEST_F(CommandsTest, ReturnToLiveShowsTheScreenAgain)
{
    control<ScreenView>(*window, "liveScreen")->hide();
    control<QLabel>(*window, "archivePicture")->show();
    control<TextLabel>(*window, "archiveBanner")->show();
    window->setWindowTitle(QStringLiteral("Файл 12.gif"));
    QTest::mouseClick(control<QToolButton>(*window, "backToLiveButton"), Qt::LeftButton);
    EXPECT_TRUE(control<ScreenView>(*window, "liveScreen")->isVisible());
    EXPECT_FALSE(control<QLabel>(*window, "archivePicture")->isVisible());
    EXPECT_FALSE(control<TextLabel>(*window, "archiveBanner")->isVisible());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Осциллограф"));
}

// The live screen shows what was drawn on the window's screen once the frame is reported drawn.
TEST_F(CommandsTest, ScreenRepaintsWhenAFrameIsDrawn)
{
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Paint)
                ++paints;
            return false;
        }
    } counter;
    QTest::qWait(20); // let the first showing paint settle
    control<ScreenView>(*window, "liveScreen")->installEventFilter(&counter);

    Screen &screen = window->scopeScreen();
    EXPECT_EQ(screen.width(), 413);
    EXPECT_EQ(screen.height(), 300);
    screen.setPenColor(ScreenColor::Lime);
    screen.setBrushColor(ScreenColor::Red);
    screen.drawRectangle(100, 50, 200, 150);
    control<ScreenView>(*window, "liveScreen")->update();
    for (int wait = 0; wait < 200 && counter.paints == 0; ++wait)
        QTest::qWait(10);
    EXPECT_GT(counter.paints, 0);

    const QImage shown = control<ScreenView>(*window, "liveScreen")->grab().toImage();
    ASSERT_EQ(shown.size(), QSize(413, 300));
    EXPECT_EQ(QColor(shown.pixel(150, 100)), QColor(255, 0, 0));
    EXPECT_EQ(QColor(shown.pixel(100, 50)), QColor(0, 255, 0));
    EXPECT_EQ(QColor(shown.pixel(10, 10)), QColor(screen.image().pixel(10, 10)));
}

} // namespace

namespace {

// A sound-input fault is told once in a box that waits for nothing, and the box goes when input
// flows again.
TEST_F(CommandsTest, AnInputFaultIsToldOnceWithoutWaitingAndClearedWhenInputReturns)
{
    window->showInputLost(true);
    auto *box = window->findChild<QMessageBox *>(QStringLiteral("inputLostBox"));
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the window goes on taking keys and clicks";
    EXPECT_TRUE(box->text().contains(QStringLiteral("звуковым сервером")));

    window->showInputLost(false);
    EXPECT_EQ(window->findChildren<QMessageBox *>(QStringLiteral("inputLostBox")).size(), 1);
    EXPECT_TRUE(box->text().contains(QStringLiteral("Источник звука")));

    window->clearInputLost();
    EXPECT_FALSE(box->isVisible());
}

} // namespace
