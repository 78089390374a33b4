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

class CommandsTest : public FormTest {};

TEST_F(CommandsTest, ToggleSyncShowsTheStateAndOffersTheOpposite)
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
        [&] { QTest::mouseClick(form->SpeedButton2(), Qt::LeftButton); },
        [&] {
            QTest::sendKeyEvent(QTest::Click, form.get(), Qt::Key_S, QStringLiteral("s"), Qt::NoModifier);
        },
        [&] { QTest::mouseClick(form->SpeedButton2(), Qt::LeftButton); },
        [&] {
            QTest::sendKeyEvent(QTest::Click, form.get(), Qt::Key_S, QStringLiteral("S"), Qt::ShiftModifier);
        },
    };
    focus(form.get());
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        presses[i]();
        const Step &expected = i % 2 == 0 ? on : off;
        EXPECT_EQ(Scope.SyncOn, expected.syncOn);
        EXPECT_EQ(form->SpeedButton2()->text(), QString::fromUtf8(expected.caption));
        EXPECT_EQ(form->SpeedButton2()->toolTip(), QString::fromUtf8(expected.hint));
    }
}

TEST_F(CommandsTest, OffsetsFollowTheirTrackBars)
{
    struct Bar {
        QSlider *bar;
        std::function<int()> offset;
    };
    const Bar bars[] = {
        {form->TrackBar3(), [] { return Scope.OffsetA; }},
        {form->TrackBar5(), [] { return Scope.OffsetB; }},
        {form->TrackBar1(), [] { return int(Scope.OffsetX); }},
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
        {form->SpeedButton9(), form->TrackBar3(), []() -> int & { return Scope.OffsetA; }},
        {form->SpeedButton10(), form->TrackBar5(), []() -> int & { return Scope.OffsetB; }},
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
        form->TrackBar1()->setValue(start);
        Scope.OffsetX = 9;
        QSignalSpy changes(form->TrackBar1(), &QSlider::valueChanged);
        QTest::mouseClick(form->SpeedButton3(), Qt::LeftButton);
        EXPECT_EQ(Scope.OffsetX, 0);
        EXPECT_EQ(form->TrackBar1()->value(), 0);
        EXPECT_EQ(changes.count(), start == 0 ? 0 : 1);
    }
}

TEST_F(CommandsTest, ZeroKeyCentresBothVerticalOffsetsOnly)
{
    form->TrackBar3()->setValue(-60);
    form->TrackBar5()->setValue(35);
    form->TrackBar1()->setValue(-12);
    focus(form.get());
    QTest::sendKeyEvent(QTest::Click, form.get(), Qt::Key_0, QStringLiteral("0"), Qt::NoModifier);
    EXPECT_EQ(Scope.OffsetA, 0);
    EXPECT_EQ(form->TrackBar3()->value(), 0);
    EXPECT_EQ(Scope.OffsetB, 0);
    EXPECT_EQ(form->TrackBar5()->value(), 0);
    EXPECT_EQ(Scope.OffsetX, -12);
    EXPECT_EQ(form->TrackBar1()->value(), -12);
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
        {"UpDown1 wraps 7 to 1", form->UpDown1(), 7, UpDown::Arrow::Raise, Qt::LeftButton,
         [] { return Scope.TimeBase; }, form->Label6(), 100},
        {"UpDown1 down", form->UpDown1(), 4, UpDown::Arrow::Lower, Qt::LeftButton,
         [] { return Scope.TimeBase; }, form->Label6(), 500},
        {"UpDown1 right button", form->UpDown1(), 4, UpDown::Arrow::Raise, Qt::RightButton,
         [] { return Scope.TimeBase; }, form->Label6(), 1000},
        {"UpDown2 wraps 10 to 1", form->UpDown2(), 10, UpDown::Arrow::Raise, Qt::LeftButton,
         [] { return Scope.DividerA; }, form->Label9(), 1000},
        {"UpDown2 up", form->UpDown2(), 2, UpDown::Arrow::Raise, Qt::LeftButton,
         [] { return Scope.DividerA; }, form->Label9(), 200},
        {"UpDown3 wraps 1 to 10", form->UpDown3(), 1, UpDown::Arrow::Lower, Qt::LeftButton,
         [] { return Scope.DividerB; }, form->Label10(), 1},
        {"UpDown3 right button", form->UpDown3(), 6, UpDown::Arrow::Lower, Qt::RightButton,
         [] { return Scope.DividerB; }, form->Label10(), 20},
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
    form->Image1()->hide();
    form->Image3()->show();
    form->Label1()->show();
    form->setWindowTitle(QStringLiteral("Файл 12.gif"));
    QTest::mouseClick(form->SpeedButton8(), Qt::LeftButton);
    EXPECT_TRUE(form->Image1()->isVisible());
    EXPECT_FALSE(form->Image3()->isVisible());
    EXPECT_FALSE(form->Label1()->isVisible());
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Осциллограф"));
}

// Image1 shows what was drawn on the window's screen once the frame is reported drawn.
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
    form->Image1()->installEventFilter(&counter);

    Screen &screen = form->screen();
    EXPECT_EQ(screen.width(), 413);
    EXPECT_EQ(screen.height(), 300);
    screen.setPenColor(clLime);
    screen.setBrushColor(clRed);
    screen.Rectangle(100, 50, 200, 150);
    form->frameDrawn();
    for (int wait = 0; wait < 200 && counter.paints == 0; ++wait)
        QTest::qWait(10);
    EXPECT_GT(counter.paints, 0);

    const QImage shown = form->Image1()->grab().toImage();
    ASSERT_EQ(shown.size(), QSize(413, 300));
    EXPECT_EQ(QColor(shown.pixel(150, 100)), QColor(255, 0, 0));
    EXPECT_EQ(QColor(shown.pixel(100, 50)), QColor(0, 255, 0));
    EXPECT_EQ(QColor(shown.pixel(10, 10)), QColor(screen.image().pixel(10, 10)));
}

} // namespace
