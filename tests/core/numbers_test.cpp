/*
 * Pins the conversions between numbers and text with tables of inputs and expected results. The
 * strict integer reader refuses a text it cannot read whole, while the lenient integer and float
 * readers take what they can from the front and fall back to 0. The formatter writes a fixed
 * number of decimals into a caller's buffer.
 */
#include "numbers.h"

#include <gtest/gtest.h>
#include <limits>
#include <string>

TEST(StrictInt, AcceptsWholeNumbersOnly)
{
    struct Case {
        const char *text;
        std::optional<std::int32_t> value;
    };
    // Leading spaces and a sign are accepted, trailing characters and a tab are not. Hexadecimal
    // may fill all 32 bits and is then read as signed, so $FFFFFFFF is -1 while $100000000 has one
    // bit too many; decimal 2147483648 is already out of range.
    const Case cases[] = {
        {"44100", 44100},
        {" 44100", 44100},
        {"  -20", -20},
        {"+7", 7},
        {"$FF", 255},
        {"x10", 16},
        {"X10", 16},
        {"0x1f", 31},
        {"0X1F", 31},
        {"-$10", -16},
        {"$FFFFFFFF", -1},
        {"2147483647", 2147483647},
        {"-2147483648", std::numeric_limits<std::int32_t>::min()},
        {"", std::nullopt},
        {" ", std::nullopt},
        {"44100 ", std::nullopt},
        {"4a", std::nullopt},
        {"-", std::nullopt},
        {"$", std::nullopt},
        {"0x", std::nullopt},
        {"2147483648", std::nullopt},
        {"$100000000", std::nullopt},
        {"1.5", std::nullopt},
        {"\t5", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseStrictInt(c.text), c.value);
    }
}

TEST(LenientInt, ReadsTheDigitsBeforeTheFirstMisfit)
{
    struct Case {
        const char *text;
        std::int32_t value;
    };
    // A minus counts when the text is a whole number, as in -20, but is dropped when other
    // characters follow: -20ms gives 20. Too many digits are cut off without a report, so of
    // eleven nines the first nine remain.
    const Case cases[] = {
        {"5", 5},
        {"2500", 2500},
        {"abc", 0},
        {"", 0},
        {"250ms", 250},
        {"-20ms", 20},
        {" 300", 300},
        {"-20", -20},
        {"$FF", 255},
        {"12abc", 12},
        {"  12", 12},
        {"$10", 16},
        {"-1", -1},
        {"-12ab", 12},
        {"65535", 65535},
        {"70000", 70000},
        {"99999999999", 999999999},
        {"-", 0},
        {"0x", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseLenientInt(c.text), c.value);
    }
}

TEST(LenientFloat, ReadsADecimalNumberWithPointWhateverTheLocale)
{
    struct Case {
        const char *text;
        double value;
    };
    // A comma ends the number as a letter does, an exponent without digits is ignored (1e+ is 1),
    // and inf, nan and an overflowing 1e999 give 0.
    const Case cases[] = {
        {"617", 617.0},   {" 1.50000", 1.5}, {"-0.25", -0.25}, {"+2", 2.0},  {"1e3", 1000.0},
        {"1.5E-1", 0.15}, {"1,5", 1.0},      {"12mV", 12.0},   {"", 0.0},    {"abc", 0.0},
        {".5", 0.5},      {"5.", 5.0},       {"1e", 1.0},      {"1e+", 1.0}, {"inf", 0.0},
        {"nan", 0.0},     {"1e999", 0.0},    {"-", 0.0},       {".", 0.0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_DOUBLE_EQ(parseLenientFloat(c.text), c.value);
    }
}

namespace {
std::string fixed(double v, int decimals)
{
    char buf[64];
    formatFixed(v, decimals, buf, sizeof buf);
    return buf;
}
} // namespace

TEST(FormatFixed, RoundsHalvesAwayFromZeroOnTheDecimalExpansion)
{
    struct Case {
        double value;
        int decimals;
        const char *text;
    };
    // 0.25 and 12.25 are exact in binary, so they are true ties, and rounding half to even would
    // give 0.2 and 12.2. A negative value that rounds to zero loses its sign.
    const Case cases[] = {
        {1.5, 5, "1.50000"},
        {0.0, 5, "0.00000"},
        {-0.25, 5, "-0.25000"},
        {123.456, 5, "123.45600"},
        {617.0, 1, "617.0"},
        {0.25, 1, "0.3"},
        {12.25, 1, "12.3"},
        {999.96, 1, "1000.0"},
        {999.94, 1, "999.9"},
        {-20.0, 1, "-20.0"},
        {1.5, 2, "1.50"},
        {0.0000049, 5, "0.00000"},
        {0.000005, 5, "0.00001"},
        {-0.000001, 5, "0.00000"},
        {1.0 / 3.0, 5, "0.33333"},
        {2.0 / 3.0, 5, "0.66667"},
        {1e20, 2, "100000000000000000000.00"},
        {0.9724473257698541, 5, "0.97245"},
        {9.999995, 5, "10.00000"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(fixed(c.value, c.decimals), c.text);
    }
    EXPECT_EQ(fixed(std::numeric_limits<double>::infinity(), 2), "INF");
    EXPECT_EQ(fixed(-std::numeric_limits<double>::infinity(), 2), "-INF");
    EXPECT_EQ(fixed(std::numeric_limits<double>::quiet_NaN(), 2), "NAN");
}

TEST(FormatFixed, ReportsTheWholeLengthAndCutsToTheCapacity)
{
    char buf[4];
    // The result counts all of 123.46, six characters, though the buffer takes three and the
    // terminator. A length not below the capacity thus tells that the text was cut.
    EXPECT_EQ(formatFixed(123.456, 2, buf, sizeof buf), 6u);
    EXPECT_STREQ(buf, "123");
}
