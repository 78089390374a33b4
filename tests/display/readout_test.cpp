/*
 * Checks how a span divided by its calibration factor is written as a readout, right-aligned in
 * ten characters before the unit, and that a zero factor still gives a text that can be drawn.
 */
#include "plotter.h"

#include <QString>
#include <gtest/gtest.h>

namespace {
QString readout(std::int32_t span, double calib)
{
    char16_t text[64];
    const std::size_t n = readoutText(span, calib, text, 64);
    return QString::fromUtf16(text, qsizetype(n));
}
} // namespace

TEST(Readout, MillivoltsBelow1000AndVoltsFromThere)
{
    struct Case {
        std::int32_t span;
        double calib;
        const char *text;
    };
    // The unit is chosen before rounding: 99996 / 100 = 999.96 stays in millivolts and shows
    // 1000.0. Halves round away from zero (1 / 4 = 0.25 gives 0.3), and -2000 is below 1000, so it
    // stays in millivolts.
    const Case cases[] = {
        {1234, 2.0, "     617.0 мВ"},  {3000, 2.0, "      1.50 В"},     {2000, 2.0, "      1.00 В"},
        {0, 2.0, "       0.0 мВ"},     {99996, 100.0, "    1000.0 мВ"}, {99994, 100.0, "     999.9 мВ"},
        {40, -2.0, "     -20.0 мВ"},   {1, 4.0, "       0.3 мВ"},       {49, 4.0, "      12.3 мВ"},
        {4000, -2.0, "   -2000.0 мВ"}, {65535, 1e-6, "65535000.00 В"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(readout(c.span, c.calib), QString::fromUtf8(c.text));
    }
}

TEST(Readout, AZeroFactorShowsNoValueAndReturns)
{
    EXPECT_EQ(readout(1234, 0.0), QString::fromUtf8("       --- мВ"));
    Screen screen;
    drawReadout(screen, 1234, 0.0, ScreenColor::Lime, 10, 10);
    bool ink = false;
    for (int x = 10; x < 200 && !ink; ++x)
        for (int y = 10; y < 30 && !ink; ++y)
            ink = screen.pixel(x, y) == ScreenColor::Lime;
    EXPECT_TRUE(ink);
}
