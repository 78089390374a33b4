#include "plotter.h"

#include <gtest/gtest.h>
#include <set>

namespace {

// Columns of the screen's row `y` that are gray, the border columns left out.
std::set<int> grayColumns(const Screen &screen, int y)
{
    std::set<int> columns;
    for (int x = 1; x < screen.width() - 1; ++x)
        if (screen.pixel(x, y) == ScreenColor::Gray)
            columns.insert(x);
    return columns;
}

} // namespace

TEST(Graticule, VerticalLinesFollowTheSampleRateAndTimebase)
{
    struct Case {
        int rate;
        int timeBase;
        int d;
    };
    const Case cases[] = {
        {22050, 1000, 22}, {22050, 500, 11},  {44100, 1000, 44}, {44100, 100, 22},    {48000, 10000, 48},
        {48000, 500, 24},  {96000, 2000, 96}, {96000, 200, 48},  {192000, 5000, 192}, {192000, 100, 96},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.timeBase << " us/div");
        Screen screen;
        drawGraticule(screen, c.rate, c.timeBase);
        std::set<int> expected;
        for (int x = 206 % c.d; x < 412; x += c.d)
            if (x > 0)
                expected.insert(x);
        EXPECT_EQ(grayColumns(screen, 20), expected);
    }
}

TEST(Graticule, At44100HzTheLinesLieWhereTheUserSeesThem)
{
    Screen screen;
    drawGraticule(screen, 44100, 1000);
    EXPECT_EQ(grayColumns(screen, 120), (std::set<int>{30, 74, 118, 162, 206, 250, 294, 338, 382}));
}

TEST(Graticule, LineCountComesFromTheHeightRoundedToEven)
{
    // 48000 Hz at 500 us/div: d = 24 and 300 / 24 = 12.5 gives 12 lines each side, plus the
    // centre line. A wide screen shows where the lines stop.
    Screen screen(1001, 300);
    drawGraticule(screen, 48000, 500);
    const auto columns = grayColumns(screen, 20);
    EXPECT_TRUE(columns.count(500 + 12 * 24));
    EXPECT_FALSE(columns.count(500 + 13 * 24));
    EXPECT_TRUE(columns.count(500 - 12 * 24));
    EXPECT_FALSE(columns.count(500 - 13 * 24));
}

TEST(Graticule, BorderRowsAndBackground)
{
    Screen screen;
    screen.setPenColor(ScreenColor::Red);
    screen.moveTo(0, 10);
    screen.lineTo(413, 10); // the grid clears whatever was there
    drawGraticule(screen, 44100, 1000);
    for (int x = 0; x < 413; ++x) {
        ASSERT_EQ(screen.pixel(x, 0), ScreenColor::Gray) << x;
        ASSERT_EQ(screen.pixel(x, 299), ScreenColor::Gray) << x;
        for (int y : {50, 100, 150, 200, 250})
            ASSERT_EQ(screen.pixel(x, y), ScreenColor::Gray) << x << "," << y;
    }
    for (int y = 0; y < 300; ++y) {
        ASSERT_EQ(screen.pixel(0, y), ScreenColor::Gray) << y;
        ASSERT_EQ(screen.pixel(412, y), ScreenColor::Gray) << y;
    }
    EXPECT_EQ(screen.pixel(10, 10), ScreenColor::Black);
    EXPECT_EQ(screen.pixel(10, 298), ScreenColor::Black) << "row 300 falls outside";
    EXPECT_EQ(screen.penColor(), ScreenColor::Gray);
    EXPECT_EQ(screen.brushColor(), ScreenColor::Black);
}

TEST(Graticule, RatesWithoutAUsableSpacingDrawOnlyTheCentreLine)
{
    for (int rate : {0, 400}) { // d rounds to 0
        SCOPED_TRACE(rate);
        Screen screen;
        drawGraticule(screen, rate, 1000);
        EXPECT_EQ(grayColumns(screen, 20), std::set<int>{206});
    }
}

TEST(Graticule, RatesAbove255kHzKeepTheirWholeSpacing)
{
    // A spacing of 256 pixels or more must not wrap (kept in 8 bits, 256 kHz would draw only the
    // centre line, 300 kHz a 44-pixel grid, 384 kHz a 128-pixel one). A wide screen shows the
    // lines; n lines each side come from the height of 300 divided by the spacing.
    struct Case {
        int rate;
        int timeBase;
        int d;
        int n;
    };
    // clang-format off
    const Case cases[] = {
        {256000, 1000, 256, 1},
        {300000, 2000, 300, 1},
        {384000, 1000, 384, 1},
        {384000,  500, 192, 2},
    };
    // clang-format on
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.timeBase << " us/div");
        Screen screen(1201, 300);
        drawGraticule(screen, c.rate, c.timeBase);
        std::set<int> expected{600};
        for (int k = 1; k <= c.n; ++k) {
            expected.insert(600 + k * c.d);
            expected.insert(600 - k * c.d);
        }
        EXPECT_EQ(grayColumns(screen, 20), expected);
    }
}
