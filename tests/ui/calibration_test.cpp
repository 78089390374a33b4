// Calibration: the button gives way to the entry, Enter in the entry sets both factors from one
// true value and the last spans, and ends the entry.

#include "capture_buffer.h"
#include "plotter.h"
#include "ui_fixture.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QToolButton>
#include <vector>

namespace {

class CalibrationTest : public FormTest {
protected:
    void startEntry()
    {
        QTest::mouseClick(form->SpeedButton4(), Qt::LeftButton);
        ASSERT_TRUE(form->Edit1()->isVisible());
        focus(form->Edit1());
    }
};

TEST_F(CalibrationTest, ButtonShowsTheEntryAndLeavesTheFocus)
{
    focus(form->Edit2());
    QTest::mouseClick(form->SpeedButton4(), Qt::LeftButton);
    EXPECT_FALSE(form->SpeedButton4()->isVisible());
    EXPECT_TRUE(form->Edit1()->isVisible());
    EXPECT_EQ(form->Edit1()->geometry(), QRect(8, 16, 65, 21));
    EXPECT_EQ(QApplication::focusWidget(), form->Edit2());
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
    Scope.SpanA = c.spanA;
    Scope.SpanB = c.spanB;
    Scope.CalibA = 3.5;
    Scope.CalibB = 4.5;
    startEntry();
    form->Edit1()->clear();
    typeText(form->Edit1(), QString::fromUtf8(c.typed));
    // Keys other than Enter only edit the field (no synchronisation toggled, no offsets reset).
    EXPECT_EQ(form->Edit1()->text(), QString::fromUtf8(c.typed));
    EXPECT_FALSE(Scope.SyncOn);

    QSignalSpy entered(form->Edit1(), &QLineEdit::returnPressed);
    QTest::keyClick(form->Edit1(), Qt::Key_Return);

    EXPECT_DOUBLE_EQ(Scope.CalibA, c.calibA);
    EXPECT_DOUBLE_EQ(Scope.CalibB, c.calibB);
    EXPECT_EQ(entered.count(), 0) << "Enter reached the field";
    EXPECT_FALSE(form->Edit1()->isVisible());
    EXPECT_TRUE(form->SpeedButton4()->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), form->CheckBox1());
    EXPECT_EQ(form->Edit1()->text(), QString::fromUtf8(c.typed)) << "the field keeps its text";
}

INSTANTIATE_TEST_SUITE_P(Entries, CalibrationEntryTest, ::testing::ValuesIn(EntryCases),
                         [](const ::testing::TestParamInfo<EntryCase> &info) {
                             return std::string(info.param.name);
                         });

TEST_F(CalibrationTest, KeypadEnterEndsTheEntryToo)
{
    Scope.SpanA = 1000;
    Scope.SpanB = 500;
    startEntry();
    QTest::keyClicks(form->Edit1(), QStringLiteral("250"));
    QTest::keyClick(form->Edit1(), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_DOUBLE_EQ(Scope.CalibA, 4.0);
    EXPECT_DOUBLE_EQ(Scope.CalibB, 2.0);
    EXPECT_FALSE(form->Edit1()->isVisible());
}

// With channel B off its last span stays in SpanB and still serves the calibration; the next entry
// starts from the text of the last one.
TEST_F(CalibrationTest, LastSpanOfChannelBAndLastTextAreKept)
{
    // A frame drawn with channel B off measures A and leaves B's last span as it was.
    Scope.SpanB = 600;
    form->CheckBox1()->setChecked(false);
    std::vector<std::uint8_t> buffer(CaptureBufferSize, 0);
    for (std::size_t frame = 0; frame < 10000; ++frame) {
        const std::int16_t a = frame % 2 ? 1234 - 96 : -96; // corrected 0 and 1234
        const std::int16_t b = frame % 2 ? 999 : -999;
        buffer[frame * 4] = std::uint8_t(a & 0xFF);
        buffer[frame * 4 + 1] = std::uint8_t((a >> 8) & 0xFF);
        buffer[frame * 4 + 2] = std::uint8_t(b & 0xFF);
        buffer[frame * 4 + 3] = std::uint8_t((b >> 8) & 0xFF);
    }
    Scope.SampleRate = 44100;
    Scope.TimeBase = 1000;
    Scope.ScaleX = 1.0;
    FrameContext frame{form->screen(), Scope, buffer.data(),
                       [this] { return form->CheckBox1()->isChecked(); }};
    DrawTraces(frame, 1, 1000, 2000, 1, 1, 152);
    ASSERT_EQ(Scope.SpanA, 1234);
    ASSERT_EQ(Scope.SpanB, 600);

    startEntry();
    QTest::keyClicks(form->Edit1(), QStringLiteral("617"));
    QTest::keyClick(form->Edit1(), Qt::Key_Return);
    EXPECT_DOUBLE_EQ(Scope.CalibA, 2.0);
    EXPECT_DOUBLE_EQ(Scope.CalibB, 600.0 / 617.0);

    startEntry();
    EXPECT_EQ(form->Edit1()->text(), QStringLiteral("617"));
}

} // namespace
