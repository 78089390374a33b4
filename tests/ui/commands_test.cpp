// The window's commands other than keys: synchronisation, the offset track bars with their zero
// buttons, the spinners under the mouse, returning to the live screen, and the input-fault box.

#include "screen_view.h"
#include "text_label.h"
#include "ui_fixture.h"
#include "updown.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSlider>
#include <QToolButton>
#include <optional>

namespace {

// Adds nothing to WindowTest; it gives these tests a suite name of their own.
class CommandsTest : public WindowTest {};

TEST_F(CommandsTest, TriggerToggleShowsTheStateAndOffersTheOpposite)
{
    struct Step {
        bool syncOn;
        const char *caption;
        const char *hint;
    };
    // The caption tells the present state and the hint what the next press will do: while
    // synchronisation is on, the caption reads "Вкл" and the hint offers to switch it off.
    const Step on{true, "Вкл", "Выключить синхронизацию (S)"};
    const Step off{false, "Выкл", "Включить синхронизацию (S)"};
    // Button, key, button, key: each press flips the state.
    const std::function<void()> presses[] = {
        [&] { QTest::mouseClick(control<QToolButton>(*window, "triggerButton"), Qt::LeftButton); },
        [&] {
            // This press sends a small "s" and the last one a capital "S" with Shift, so both
            // forms of the letter have to toggle.
            QTest::sendKeyEvent(QTest::Click, window.get(), Qt::Key_S, QStringLiteral("s"), Qt::NoModifier);
        },
        [&] { QTest::mouseClick(control<QToolButton>(*window, "triggerButton"), Qt::LeftButton); },
        [&] {
            QTest::sendKeyEvent(QTest::Click, window.get(), Qt::Key_S, QStringLiteral("S"),
                                Qt::ShiftModifier);
        },
    };
    // The window itself holds the focus, so the letters are not meant for an entry field.
    focus(window.get());
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        presses[i]();
        // Presses 0 and 2 switch on, 1 and 3 switch off. This holds only if synchronisation is off
        // when the test starts.
        const Step &expected = i % 2 == 0 ? on : off;
        EXPECT_EQ(settings().triggerOn, expected.syncOn);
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
        // A function rather than a value, because the offset has to be read afresh after each
        // move, and the horizontal one is kept in the frame controls instead of a channel.
        std::function<int()> offset;
    };
    const Bar bars[] = {
        {control<QSlider>(*window, "offsetASlider"), [this] { return channel(Channel::A).offset(); }},
        {control<QSlider>(*window, "offsetBSlider"), [this] { return channel(Channel::B).offset(); }},
        {control<QSlider>(*window, "horizontalOffsetSlider"),
         [this] { return int(window->frameControls().horizontalShift); }},
    };
    for (const Bar &b : bars) {
        SCOPED_TRACE(b.bar->objectName().toStdString());
        for (int position : {-100, -37, 0, 55, 100}) {
            b.bar->setValue(position);
            EXPECT_EQ(b.offset(), position);
        }
        // Assignments beyond the range stop at its ends, and so does the offset.
        b.bar->setValue(250);
        // QSlider itself limits the value to its range, so the 250 arrives as 100 and the offset
        // must not see the larger number.
        EXPECT_EQ(b.offset(), 100);
        // The user's keys on a focused bar move it too.
        b.bar->setValue(0);
        focus(b.bar);
        // How far the key moves the bar is left open: the test asks only that the offset agrees
        // with the bar and that Page Down goes below 0.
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
        Channel channel;
    };
    const Zero zeros[] = {
        {control<QToolButton>(*window, "zeroOffsetAButton"), control<QSlider>(*window, "offsetASlider"),
         Channel::A},
        {control<QToolButton>(*window, "zeroOffsetBButton"), control<QSlider>(*window, "offsetBSlider"),
         Channel::B},
    };
    for (const Zero &z : zeros) {
        // The bar's place before any settings (1, while the offset is 0) is put right too.
        EXPECT_EQ(z.bar->value(), 1);
        EXPECT_EQ(channel(z.channel).offset(), 0);
        // The order matters: 1 comes first because it is where the bar stands untouched, and 0
        // comes last, when the pass before has already brought the bar to 0.
        for (int start : {1, 40, -1, 0}) {
            SCOPED_TRACE(z.button->objectName().toStdString() + " from " + std::to_string(start));
            // The first pass leaves the bar alone, so it tests the mismatch found at the start:
            // bar at 1, offset 0.
            if (start != 1)
                z.bar->setValue(start);
            // Made after the bar is placed, so that it counts only the change caused by the
            // button.
            QSignalSpy changes(z.bar, &QSlider::valueChanged);
            QTest::mouseClick(z.button, Qt::LeftButton);
            EXPECT_EQ(z.bar->value(), 0);
            EXPECT_EQ(channel(z.channel).offset(), 0);
            // QSlider emits valueChanged only for a new value: from 40 the click gives one signal,
            // from 0 none.
            EXPECT_EQ(changes.count(), start == 0 ? 0 : 1);
        }
    }

    // The horizontal one, in its 16 bits.
    for (int start : {-100, 0}) {
        SCOPED_TRACE(start);
        // The second pass finds the bar at 0 already, so neither this call nor the click moves it
        // and the count stays 0.
        control<QSlider>(*window, "horizontalOffsetSlider")->setValue(start);
        QSignalSpy changes(control<QSlider>(*window, "horizontalOffsetSlider"), &QSlider::valueChanged);
        QTest::mouseClick(control<QToolButton>(*window, "zeroHorizontalOffsetButton"), Qt::LeftButton);
        EXPECT_EQ(window->frameControls().horizontalShift, 0);
        EXPECT_EQ(control<QSlider>(*window, "horizontalOffsetSlider")->value(), 0);
        EXPECT_EQ(changes.count(), start == 0 ? 0 : 1);
    }
}

TEST_F(CommandsTest, ZeroKeyCentresBothVerticalOffsetsOnly)
{
    control<QSlider>(*window, "offsetASlider")->setValue(-60);
    control<QSlider>(*window, "offsetBSlider")->setValue(35);
    // A value other than 0, so that it would show if the key reset the horizontal offset along
    // with the vertical ones.
    control<QSlider>(*window, "horizontalOffsetSlider")->setValue(-12);
    focus(window.get());
    QTest::sendKeyEvent(QTest::Click, window.get(), Qt::Key_0, QStringLiteral("0"), Qt::NoModifier);
    EXPECT_EQ(channel(Channel::A).offset(), 0);
    EXPECT_EQ(control<QSlider>(*window, "offsetASlider")->value(), 0);
    EXPECT_EQ(channel(Channel::B).offset(), 0);
    EXPECT_EQ(control<QSlider>(*window, "offsetBSlider")->value(), 0);
    EXPECT_EQ(window->frameControls().horizontalShift, -12);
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
        // Reads the setting that the spinner controls; the same expected number must also stand in
        // the label.
        std::function<int()> field;
        TextLabel *label;
        int expected;
    };
    // These lambdas read the settings when called, not here, so each check sees the value left by
    // the press.
    const auto timeBase = [this] { return settings().timeBase; };
    const auto dividerA = [this] { return channel(Channel::A).divider; };
    const auto dividerB = [this] { return channel(Channel::B).divider; };
    UpDown *timeBaseSpinner = control<UpDown>(*window, "timeBaseSpinner");
    UpDown *spinnerA = control<UpDown>(*window, "sensitivityASpinner");
    UpDown *spinnerB = control<UpDown>(*window, "sensitivityBSpinner");
    TextLabel *timeBaseLabel = control<TextLabel>(*window, "timeBaseLabel");
    TextLabel *dividerALabel = control<TextLabel>(*window, "dividerALabel");
    TextLabel *dividerBLabel = control<TextLabel>(*window, "dividerBLabel");
    // clang-format off
    const Press presses[] = {
        {"timebase spinner wraps 7 to 1",        timeBaseSpinner, 7,  UpDown::Arrow::Raise, Qt::LeftButton,  timeBase, timeBaseLabel, 100},
        {"timebase spinner down",                timeBaseSpinner, 4,  UpDown::Arrow::Lower, Qt::LeftButton,  timeBase, timeBaseLabel, 500},
        {"timebase spinner right button",        timeBaseSpinner, 4,  UpDown::Arrow::Raise, Qt::RightButton, timeBase, timeBaseLabel, 1000},
        {"sensitivity A spinner wraps 10 to 1",  spinnerA,        10, UpDown::Arrow::Raise, Qt::LeftButton,  dividerA, dividerALabel, 1000},
        {"sensitivity A spinner up",             spinnerA,        2,  UpDown::Arrow::Raise, Qt::LeftButton,  dividerA, dividerALabel, 200},
        {"sensitivity B spinner wraps 1 to 10",  spinnerB,        1,  UpDown::Arrow::Lower, Qt::LeftButton,  dividerB, dividerBLabel, 1},
        {"sensitivity B spinner right button",   spinnerB,        6,  UpDown::Arrow::Lower, Qt::RightButton, dividerB, dividerBLabel, 20},
    };
    // clang-format on
    for (const Press &p : presses) {
        SCOPED_TRACE(p.name);
        // The starting step is set directly. For the time base, step 4 stands for 1000 and step 3
        // for 500, so a left press on the lower arrow from 4 must give 500.
        p.spinner->setPosition(p.start);
        // A mark that no step produces: the label can match below only if the press wrote it anew.
        p.label->setText(QStringLiteral("?"));
        // The arrow is aimed at through the spinner's own arrowRect. With the right button the
        // step stays: the time base at 4 gives 1000 although the raising arrow is pressed, yet the
        // setting and label are still updated from it.
        QTest::mousePress(p.spinner, p.button, Qt::NoModifier, p.spinner->arrowRect(p.arrow).center());
        QTest::mouseRelease(p.spinner, p.button, Qt::NoModifier, p.spinner->arrowRect(p.arrow).center());
        EXPECT_EQ(p.field(), p.expected);
        EXPECT_EQ(p.label->text(), QString::number(p.expected));
    }
}

TEST_F(CommandsTest, ReturnToLiveShowsTheScreenAgain)
{
    // The archive view is set up by hand, without opening a picture, so the test covers only the
    // way back. All four changes made here must be undone by the one click.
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

// A sound-input fault is told once in a box that waits for nothing, and the box goes when input
// flows again.
TEST_F(CommandsTest, AnInputFaultIsToldOnceWithoutWaitingAndClearedWhenInputReturns)
{
    window->showInputLost(true);
    // The box is found by its object name among the window's children, so both its name and its
    // parent are part of what is tested.
    auto *box = window->findChild<QMessageBox *>(QStringLiteral("inputLostBox"));
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the window goes on taking keys and clicks";
    EXPECT_TRUE(box->text().contains(QStringLiteral("звуковым сервером")));

    window->showInputLost(false);
    // A second fault reuses the first box: there is still one, and the same pointer now shows the
    // other text. The flag chooses between the wording about the sound server and the one about
    // the source.
    EXPECT_EQ(window->findChildren<QMessageBox *>(QStringLiteral("inputLostBox")).size(), 1);
    EXPECT_TRUE(box->text().contains(QStringLiteral("Источник звука")));

    window->clearInputLost();
    // The box is hidden rather than deleted, or this pointer could not be used here.
    EXPECT_FALSE(box->isVisible());
}

// A text of the sample-rate box, and the rate it gives (none: the text is no whole number).
struct RateText {
    const char *text;
    // Empty means that the text must be refused, with the rate and the device left as they were.
    std::optional<std::int32_t> rate;
};
// GoogleTest finds this by argument-dependent lookup and uses it to name the case in its messages,
// instead of dumping the bytes of the struct.
void PrintTo(const RateText &r, std::ostream *out)
{
    *out << '"' << r.text << '"';
}

class SampleRateTextTest : public WindowTest, public ::testing::WithParamInterface<RateText> {};

TEST_P(SampleRateTextTest, AWholeNumberRestartsCaptureAtThatRateAndAnythingElseChangesNothing)
{
    const RateText &c = GetParam();
    // Capture has to be open first, since the expected calls begin with stopping and closing it.
    window->capture().open(44100);
    const std::int32_t before = settings().sampleRate;
    // Drops the calls made by opening, so that the list holds only what the change of rate causes.
    device.calls.clear();
    const QString text = QString::fromUtf8(c.text);
    QString message;
    try {
        // Called directly, so a refusal arrives here as a ScopeError and its message can be
        // compared.
        window->changeSampleRate(text);
    } catch (const ScopeError &error) {
        message = error.message();
    }
    if (c.rate) {
        EXPECT_EQ(message, QString());
        EXPECT_EQ(settings().sampleRate, *c.rate);
        // The device is stopped and closed before it is opened at the new rate. "$BB80" is
        // hexadecimal for 48000, so the device is asked for "open 48000".
        EXPECT_EQ(device.callsWithoutFlush(),
                  QStringList({"stop", "close", QStringLiteral("open %1").arg(*c.rate), "start"}));
    } else {
        // The message quotes the text as typed, blanks included: "48000 " is refused for its
        // trailing blank, while the leading one in " 22050" is accepted.
        EXPECT_EQ(message, QStringLiteral("'%1' is not a valid integer value").arg(text));
        EXPECT_EQ(settings().sampleRate, before);
        // The text must be checked before the device is touched; otherwise a typing error would
        // interrupt a running capture.
        EXPECT_TRUE(device.calls.isEmpty()) << device.calls.join(", ").toStdString();
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Texts, SampleRateTextTest, ::testing::Values(
    RateText{"48000",      48000},
    RateText{" 22050",     22050},
    RateText{"$BB80",      48000},
    RateText{"0x2EE00",    192000},
    RateText{"4",          4}, // a partly typed "44100": no range check, the device gets 4 Hz
    RateText{"48000 ",     std::nullopt},
    RateText{"441OO",      std::nullopt},
    RateText{"",           std::nullopt},
    RateText{"-",          std::nullopt},
    RateText{"48000.0",    std::nullopt},
    RateText{"9999999999", std::nullopt}
));
// clang-format on

// A text of the refresh entry and the pause it gives, on Enter.
struct RefreshText {
    const char *text;
    // The pause after limiting to 10 to 1000 ms, not the number typed: "2500" gives 1000 and "5"
    // gives 10.
    std::int32_t refreshMs;
};
void PrintTo(const RefreshText &r, std::ostream *out)
{
    *out << '"' << r.text << "\" -> " << r.refreshMs << " ms";
}

class RefreshTextTest : public WindowTest, public ::testing::WithParamInterface<RefreshText> {};

TEST_P(RefreshTextTest, IsReadLimitedShownAndTheFocusMovesOn)
{
    const RefreshText &c = GetParam();
    auto *entry = control<QLineEdit>(*window, "refreshEntry");
    // The entry must hold the focus first, or the check at the end would not show that Enter moved
    // it on.
    focus(entry);
    entry->setText(QString::fromUtf8(c.text));
    QTest::keyClick(entry, Qt::Key_Return);
    // No text is refused here: "abc" and an empty entry give the lower limit, 10. "-20" also ends
    // at 10, but "-20ms" gives 20, so a unit after the number changes how the sign counts.
    EXPECT_EQ(settings().refreshMs(), c.refreshMs);
    // The entry is rewritten with the pause in use, so "2500" turns into "1000" and "$FF" into
    // "255".
    EXPECT_EQ(entry->text(), QString::number(c.refreshMs));
    EXPECT_EQ(QApplication::focusWidget(), control<QCheckBox>(*window, "channelBSwitch"));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Entries, RefreshTextTest, ::testing::Values(
    RefreshText{"5",     10},
    RefreshText{"2500",  1000},
    RefreshText{"abc",   10},
    RefreshText{"",      10},
    RefreshText{"250ms", 250},
    RefreshText{"-20ms", 20},
    RefreshText{" 300",  300},
    RefreshText{"-20",   10},
    RefreshText{"$FF",   255},
    RefreshText{"1000",  1000},
    RefreshText{"10",    10},
    RefreshText{"9",     10},
    RefreshText{"1001",  1000},
    RefreshText{"0x64",  100}
));
// clang-format on

} // namespace
