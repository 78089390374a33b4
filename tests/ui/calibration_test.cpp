// Calibration: the button gives way to the entry, Enter in the entry sets both factors from one
// true value and the last spans, and ends the entry.

#include "capture_service.h"
#include "plotter.h"
#include "ui_fixture.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QToolButton>
#include <vector>

namespace {

class CalibrationTest : public WindowTest {
protected:
    void startEntry()
    {
        QTest::mouseClick(control<QToolButton>(*window, "calibrateButton"), Qt::LeftButton);
        ASSERT_TRUE(control<QLineEdit>(*window, "calibrationEntry")->isVisible());
        focus(control<QLineEdit>(*window, "calibrationEntry"));
    }
};

TEST_F(CalibrationTest, ButtonShowsTheEntryAndLeavesTheFocus)
{
    focus(control<QLineEdit>(*window, "refreshEntry"));
    QTest::mouseClick(control<QToolButton>(*window, "calibrateButton"), Qt::LeftButton);
    EXPECT_FALSE(control<QToolButton>(*window, "calibrateButton")->isVisible());
    EXPECT_TRUE(control<QLineEdit>(*window, "calibrationEntry")->isVisible());
    EXPECT_EQ(control<QLineEdit>(*window, "calibrationEntry")->geometry(), QRect(8, 16, 65, 21));
    EXPECT_EQ(QApplication::focusWidget(), control<QLineEdit>(*window, "refreshEntry"));
}

struct EntryCase {
    const char *name;
    const char *typed;
    std::int32_t spanA, spanB;
    double calibA, calibB; // expected; both start at 3.5 and 4.5
};

const EntryCase EntryCases[] = {
    {"TrueValue", "617", 1234, 600, 2.0, 600.0 / 617.0},
    {"Empty", "", 1234, 600, 3.5, 4.5},
    {"Negative", "-617", 1234, 600, -2.0, -600.0 / 617.0},
    {"DecimalCommaStopsAtTheComma", "1,5", 1234, 600, 1234.0, 600.0},
    {"DecimalPoint", "0.5", 1234, 600, 2468.0, 1200.0},
    {"Exponent", "1.234e3", 1234, 600, 1.0, 600.0 / 1234.0},
    {"BlanksAndUnit", "  617 мВ", 1234, 600, 2.0, 600.0 / 617.0},
    {"NoNumber", "abc", 1234, 600, 3.5, 4.5},
    {"Zero", "0", 1234, 600, 3.5, 4.5},
    {"ZeroSpanGivesZeroFactor", "100", 0, 600, 0.0, 6.0},
    {"LettersThatAreWindowKeys", "s0", 1234, 600, 3.5, 4.5},
};

class CalibrationEntryTest : public CalibrationTest, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(CalibrationEntryTest, EnterSetsBothFactorsAndEndsTheEntry)
{
    const EntryCase &c = GetParam();
    scope.spanA = c.spanA;
    scope.spanB = c.spanB;
    scope.calibrationA = 3.5;
    scope.calibrationB = 4.5;
    startEntry();
    control<QLineEdit>(*window, "calibrationEntry")->clear();
    typeText(control<QLineEdit>(*window, "calibrationEntry"), QString::fromUtf8(c.typed));
    // Keys other than Enter only edit the field (no synchronisation toggled, no offsets reset).
    EXPECT_EQ(control<QLineEdit>(*window, "calibrationEntry")->text(), QString::fromUtf8(c.typed));
    EXPECT_FALSE(scope.triggerOn);

    QSignalSpy entered(control<QLineEdit>(*window, "calibrationEntry"), &QLineEdit::returnPressed);
    QTest::keyClick(control<QLineEdit>(*window, "calibrationEntry"), Qt::Key_Return);

    EXPECT_DOUBLE_EQ(scope.calibrationA, c.calibA);
    EXPECT_DOUBLE_EQ(scope.calibrationB, c.calibB);
    EXPECT_EQ(entered.count(), 0) << "Enter reached the field";
    EXPECT_FALSE(control<QLineEdit>(*window, "calibrationEntry")->isVisible());
    EXPECT_TRUE(control<QToolButton>(*window, "calibrateButton")->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), control<QCheckBox>(*window, "channelBSwitch"));
    EXPECT_EQ(control<QLineEdit>(*window, "calibrationEntry")->text(), QString::fromUtf8(c.typed))
        << "the field keeps its text";
}

INSTANTIATE_TEST_SUITE_P(Entries, CalibrationEntryTest, ::testing::ValuesIn(EntryCases),
                         [](const ::testing::TestParamInfo<EntryCase> &info) {
                             return std::string(info.param.name);
                         });

TEST_F(CalibrationTest, KeypadEnterEndsTheEntryToo)
{
    scope.spanA = 1000;
    scope.spanB = 500;
    startEntry();
    QTest::keyClicks(control<QLineEdit>(*window, "calibrationEntry"), QStringLiteral("250"));
    QTest::keyClick(control<QLineEdit>(*window, "calibrationEntry"), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_DOUBLE_EQ(scope.calibrationA, 4.0);
    EXPECT_DOUBLE_EQ(scope.calibrationB, 2.0);
    EXPECT_FALSE(control<QLineEdit>(*window, "calibrationEntry")->isVisible());
}

// With channel B off its last span stays in SpanB and still serves the calibration; the next entry
// starts from the text of the last one.
TEST_F(CalibrationTest, LastSpanOfChannelBAndLastTextAreKept)
{
    // A frame drawn with channel B off measures A and leaves B's last span as it was.
    scope.spanB = 600;
    control<QCheckBox>(*window, "channelBSwitch")->setChecked(false);
    std::vector<std::uint8_t> buffer(CaptureService::BufferBytes, 0);
    for (std::size_t frame = 0; frame < 10000; ++frame) {
        const std::int16_t a = frame % 2 ? 1234 - 96 : -96; // corrected 0 and 1234
        const std::int16_t b = frame % 2 ? 999 : -999;
        buffer[frame * 4] = std::uint8_t(a & 0xFF);
        buffer[frame * 4 + 1] = std::uint8_t((a >> 8) & 0xFF);
        buffer[frame * 4 + 2] = std::uint8_t(b & 0xFF);
        buffer[frame * 4 + 3] = std::uint8_t((b >> 8) & 0xFF);
    }
    scope.sampleRate = 44100;
    scope.timeBase = 1000;
    scope.scaleX = 1.0;
    drawFrame(window->scopeScreen(), scope, buffer, {1, 1000, 2000, 1, 1, 152},
              control<QCheckBox>(*window, "channelBSwitch")->isChecked());
    ASSERT_EQ(scope.spanA, 1234);
    ASSERT_EQ(scope.spanB, 600);

    startEntry();
    QTest::keyClicks(control<QLineEdit>(*window, "calibrationEntry"), QStringLiteral("617"));
    QTest::keyClick(control<QLineEdit>(*window, "calibrationEntry"), Qt::Key_Return);
    EXPECT_DOUBLE_EQ(scope.calibrationA, 2.0);
    EXPECT_DOUBLE_EQ(scope.calibrationB, 600.0 / 617.0);

    startEntry();
    EXPECT_EQ(control<QLineEdit>(*window, "calibrationEntry")->text(), QStringLiteral("617"));
}

} // namespace
