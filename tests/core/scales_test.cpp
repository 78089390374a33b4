/*
 * Checks the lookups between positions, counted from 1, and the time bases and dividers they stand
 * for. Positions are turned into values and back again, and a time base also leads to its row of
 * sweep length, sample step and horizontal scale. Inputs outside the tables must give nothing.
 */
#include "scales.h"

#include <bit>
#include <gtest/gtest.h>

TEST(Scales, TimeBaseRowsAsTheSpinnerSeesThem)
{
    struct Case {
        int position;
        std::int32_t timeBase, sweep, step;
        double scale;
    };
    const Case cases[] = {
        {1, 100, 1000, -5, 1.0},    {2, 200, 1000, -5, 0.5}, {3, 500, 1000, -5, 0.2},
        {4, 1000, 1000, 1, 1.0},    {5, 2000, 1000, 1, 0.5}, {6, 5000, 10000, 10, 2.0},
        {7, 10000, 10000, 10, 1.0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.position);
        ASSERT_EQ(timeBaseAt(c.position), c.timeBase);
        const TimeBaseRow *row = timeBaseRow(c.timeBase);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->sweepSamples, c.sweep);
        EXPECT_EQ(row->sampleStep, c.step);
        EXPECT_EQ(row->scaleX, c.scale);
        EXPECT_EQ(timeBasePosition(c.timeBase), c.position);
    }
    // Bit pattern of the double nearest to 0.2, so that an error in the last place shows.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(timeBaseRow(500)->scaleX), 0x3FC999999999999Aull);
}

TEST(Scales, DividersAndTheirPositions)
{
    const std::int32_t dividers[] = {1000, 500, 200, 100, 50, 20, 10, 5, 2, 1};
    for (int p = 1; p <= 10; ++p) {
        EXPECT_EQ(dividerAt(p), dividers[p - 1]);
        EXPECT_EQ(dividerPosition(dividers[p - 1]), p);
    }
}

TEST(Scales, PositionsOutsideTheTablesGiveNothingAndOnlyTheLowByteCounts)
{
    EXPECT_FALSE(timeBaseAt(0));
    EXPECT_FALSE(timeBaseAt(8));
    EXPECT_FALSE(dividerAt(0));
    EXPECT_FALSE(dividerAt(11));
    // 260 is 0x104, whose low byte 4 picks 1000; likewise 522 is 0x20A and picks the tenth
    // divider, 1.
    EXPECT_EQ(timeBaseAt(256 + 4), 1000);
    EXPECT_EQ(dividerAt(512 + 10), 1);
    // 300 lies between the rows 200 and 500 and is not rounded to either.
    EXPECT_FALSE(timeBasePosition(300));
    EXPECT_FALSE(timeBaseRow(0));
    EXPECT_FALSE(dividerPosition(30));
    EXPECT_FALSE(dividerPosition(0));
}
