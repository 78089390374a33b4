// Calibration: the button gives way to the entry, Enter in the entry sets both factors from one
// true value and the spans of the last frame drawn, and ends the entry.

#include "started_window.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QToolButton>

namespace {

// The example settings with calibrations 3.5 and 4.5, so that a factor left alone shows.
const QByteArray CalibratedSettings =
    "1000\r\n100\r\n100\r\n0\r\n0\r\n0\r\n44100\r\n 3.50000\r\n 4.50000\r\n10\r\n";

// Runs on factors 3.5 and 4.5, values a test can tell from any newly computed factor, so an
// untouched channel is recognisable. The tests feed a frame first, then open the entry, type and
// press Enter, because the factors are worked out from the spans already measured at that moment.
class CalibrationTest : public StartedWindowTest {
protected:
    void SetUp() override
    {
        StartedWindowTest::SetUp();
        // Written before start(), so that the window comes up with these factors; the cases that
        // expect 3.5 and 4.5 to survive depend on this order.
        write(QStringLiteral("osc.dat"), CalibratedSettings);
        ASSERT_EQ(start().count, 0);
    }
    // Clicking the button shows the field but does not move the focus into it, so the helper
    // focuses the field itself. A failed ASSERT in here ends only this helper, and the calling
    // test runs on.
    void startEntry()
    {
        QTest::mouseClick(control<QToolButton>(*window, "calibrateButton"), Qt::LeftButton);
        ASSERT_TRUE(control<QLineEdit>(*window, "calibrationEntry")->isVisible());
        focus(control<QLineEdit>(*window, "calibrationEntry"));
    }
    void focus(QWidget *widget)
    {
        widget->setFocus();
        // Qt gives the focus only to a widget that can take it at that moment, so the result is
        // checked before keys are sent.
        ASSERT_EQ(QApplication::focusWidget(), widget);
    }
};

TEST_F(CalibrationTest, ButtonShowsTheEntryAndLeavesTheFocus)
{
    // The focus is parked on another field first; otherwise the last check could not tell a kept
    // focus from a moved one.
    focus(control<QLineEdit>(*window, "refreshEntry"));
    QTest::mouseClick(control<QToolButton>(*window, "calibrateButton"), Qt::LeftButton);
    EXPECT_FALSE(control<QToolButton>(*window, "calibrateButton")->isVisible());
    EXPECT_TRUE(control<QLineEdit>(*window, "calibrationEntry")->isVisible());
    EXPECT_EQ(control<QLineEdit>(*window, "calibrationEntry")->geometry(), QRect(8, 16, 65, 21));
    EXPECT_EQ(QApplication::focusWidget(), control<QLineEdit>(*window, "refreshEntry"));
}

// Each expected factor is the span divided by the typed value: 1234 / 617 = 2.0 for A and 600 /
// 617 for B. "1,5" is read as 1, giving 1234 and 600. A zero span is a valid result, 0 / 100 = 0.
// The channels are judged separately: with 1e308, A gets 1234 / 1e308, while 1 / 1e308 is below
// the smallest normal double, so B stays at 4.5.
struct EntryCase {
    const char *name;
    const char *typed;
    std::int16_t spanA, spanB;
    double calibA, calibB; // expected; both start at 3.5 and 4.5
};
// GoogleTest finds this overload by the argument's type and prints the case name in place of the
// raw bytes.
void PrintTo(const EntryCase &c, std::ostream *out)
{
    *out << c.name;
}

// clang-format off
const EntryCase EntryCases[] = {
    {"TrueValue",                   "617",      1234, 600, 2.0,    600.0 / 617.0},
    {"Empty",                       "",         1234, 600, 3.5,    4.5},
    {"Negative",                    "-617",     1234, 600, -2.0,   -600.0 / 617.0},
    {"DecimalCommaStopsAtTheComma", "1,5",      1234, 600, 1234.0, 600.0},
    {"DecimalPoint",                "0.5",      1234, 600, 2468.0, 1200.0},
    {"Exponent",                    "1.234e3",  1234, 600, 1.0,    600.0 / 1234.0},
    {"BlanksAndUnit",               "  617 мВ", 1234, 600, 2.0,    600.0 / 617.0},
    {"NoNumber",                    "abc",      1234, 600, 3.5,    4.5},
    {"Zero",                        "0",        1234, 600, 3.5,    4.5},
    {"ZeroSpanGivesZeroFactor",     "100",      0,    600, 0.0,    6.0},
    {"LettersThatAreWindowKeys",    "s0",       1234, 600, 3.5,    4.5},
    {"TooSmallToDivideBy",          "1e-310",   1234, 600, 3.5,    4.5},
    {"AFactorTooSmallToHoldIsLeft", "1e308",    1234, 1,   1234.0 / 1e308, 4.5},
};
// clang-format on

class CalibrationEntryTest : public CalibrationTest, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(CalibrationEntryTest, EnterSetsBothFactorsAndEndsTheEntry)
{
    const EntryCase &c = GetParam();
    feedFillWithSpans(c.spanA, c.spanB);
    // Confirms that the frame was measured as intended, so a wrong factor later points to the
    // calibration and not to the feed.
    ASSERT_EQ(window->traceMemory().span, (PerChannel<std::int32_t>{c.spanA, c.spanB}));
    startEntry();
    control<QLineEdit>(*window, "calibrationEntry")->clear();
    typeText(control<QLineEdit>(*window, "calibrationEntry"), QString::fromUtf8(c.typed));
    // Keys other than Enter only edit the field (no synchronisation toggled, no offsets reset).
    EXPECT_EQ(control<QLineEdit>(*window, "calibrationEntry")->text(), QString::fromUtf8(c.typed));
    EXPECT_FALSE(settings().triggerOn);

    // The field would emit returnPressed if Enter got to it, so a count of zero shows that the key
    // was taken before the field handled it.
    QSignalSpy entered(control<QLineEdit>(*window, "calibrationEntry"), &QLineEdit::returnPressed);
    QTest::keyClick(control<QLineEdit>(*window, "calibrationEntry"), Qt::Key_Return);

    // Compares within a few units in the last place, as quotients such as 600 / 617 have no exact
    // binary form.
    EXPECT_DOUBLE_EQ(channel(Channel::A).calibration, c.calibA);
    EXPECT_DOUBLE_EQ(channel(Channel::B).calibration, c.calibB);
    EXPECT_EQ(entered.count(), 0) << "Enter reached the field";
    EXPECT_FALSE(control<QLineEdit>(*window, "calibrationEntry")->isVisible());
    EXPECT_TRUE(control<QToolButton>(*window, "calibrateButton")->isVisible());
    // The focused field is hidden when the entry ends, so the focus has to land elsewhere: on this
    // switch.
    EXPECT_EQ(QApplication::focusWidget(), control<QCheckBox>(*window, "channelBSwitch"));
    EXPECT_EQ(control<QLineEdit>(*window, "calibrationEntry")->text(), QString::fromUtf8(c.typed))
        << "the field keeps its text";
}

// The case name becomes part of the test name, so it must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Entries, CalibrationEntryTest, ::testing::ValuesIn(EntryCases),
                         [](const ::testing::TestParamInfo<EntryCase> &info) {
                             return std::string(info.param.name);
                         });

TEST_F(CalibrationTest, KeypadEnterEndsTheEntryToo)
{
    feedFillWithSpans(1000, 500);
    startEntry();
    QTest::keyClicks(control<QLineEdit>(*window, "calibrationEntry"), QStringLiteral("250"));
    // Qt reports the keypad's Enter as Key_Enter, a different code from the main Key_Return. The
    // factors are 1000 / 250 = 4 and 500 / 250 = 2.
    QTest::keyClick(control<QLineEdit>(*window, "calibrationEntry"), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_DOUBLE_EQ(channel(Channel::A).calibration, 4.0);
    EXPECT_DOUBLE_EQ(channel(Channel::B).calibration, 2.0);
    EXPECT_FALSE(control<QLineEdit>(*window, "calibrationEntry")->isVisible());
}

// With channel B off its last span stays and still serves the calibration; the next entry starts
// from the text of the last one.
TEST_F(CalibrationTest, LastSpanOfChannelBAndLastTextAreKept)
{
    feedFillWithSpans(1000, 600);
    control<QCheckBox>(*window, "channelBSwitch")->setChecked(false);
    // A frame drawn with channel B off measures A and leaves B's last span as it was.
    feedFillWithSpans(1234, 999);
    // B keeps 600 from the first frame; the 999 fed while it was off is not taken, so its factor
    // below is 600 / 617 and not 999 / 617.
    ASSERT_EQ(window->traceMemory().span, (PerChannel<std::int32_t>{1234, 600}));

    startEntry();
    QTest::keyClicks(control<QLineEdit>(*window, "calibrationEntry"), QStringLiteral("617"));
    QTest::keyClick(control<QLineEdit>(*window, "calibrationEntry"), Qt::Key_Return);
    EXPECT_DOUBLE_EQ(channel(Channel::A).calibration, 2.0);
    EXPECT_DOUBLE_EQ(channel(Channel::B).calibration, 600.0 / 617.0);

    startEntry();
    EXPECT_EQ(control<QLineEdit>(*window, "calibrationEntry")->text(), QStringLiteral("617"));
}

} // namespace
