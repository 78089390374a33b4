/*
 * Reads integers and floating-point numbers from text and writes a number with a fixed count of
 * decimals. Both integer readers share one scanner, which reports how far the text made sense: the
 * strict reader refuses anything but a complete number, the lenient one keeps the digits read
 * before the misfit. The float reader cuts out the number at the start of the text and hands it to
 * from_chars. The formatter rounds on a string of 18 significant decimal digits, not on the binary
 * value.
 */
#include "numbers.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct IntScan {
    std::uint64_t magnitude = 0;
    bool negative = false;
    bool anyDigit = false;
    bool wholeText = false; // every character belonged to the number
};

// A digit outside the base gives -1 like any other character, so an "a" ends a decimal number.
int digitValue(char c, int base)
{
    int v = -1;
    if (c >= '0' && c <= '9')
        v = c - '0';
    else if (c >= 'a' && c <= 'f')
        v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
        v = c - 'A' + 10;
    return v < base ? v : -1;
}

// Shared scanner of both integer readers. Stops at the first misfit or at a digit that would take
// the magnitude past `decimalLimit` (decimal) or 0xFFFFFFFF (hexadecimal).
IntScan scanInt(std::string_view text)
{
    IntScan s;
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        s.negative = text[i] == '-';
        ++i;
    }
    int base = 10;
    if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    // Decimal text has to fit a signed 32-bit value, whose negative side reaches one further;
    // hexadecimal may use all 32 bits, so "$FFFFFFFF" is read as -1.
    const std::uint64_t limit = base == 16 ? 0xFFFFFFFFull : (s.negative ? 0x80000000ull : 0x7FFFFFFFull);
    for (; i < text.size(); ++i) {
        const int d = digitValue(text[i], base);
        if (d < 0)
            return s;
        const std::uint64_t next = s.magnitude * base + d;
        // The digit that goes over is left out: "2147483648" stops with the magnitude 214748364
        // and wholeText false.
        if (next > limit)
            return s;
        s.magnitude = next;
        s.anyDigit = true;
    }
    s.wholeText = true;
    return s;
}

// Negates in unsigned arithmetic, where 0x80000000 wraps to itself and gives -2147483648 without
// signed overflow.
std::int32_t signedValue(std::uint64_t magnitude, bool negative)
{
    const auto bits = static_cast<std::uint32_t>(magnitude);
    return static_cast<std::int32_t>(negative ? 0u - bits : bits);
}

} // namespace

std::optional<std::int32_t> parseStrictInt(std::string_view text)
{
    const IntScan s = scanInt(text);
    // Empty text and a bare "0x" run to the end without a misfit, so wholeText alone does not
    // prove a number.
    if (!s.wholeText || !s.anyDigit)
        return std::nullopt;
    return signedValue(s.magnitude, s.negative);
}

std::int32_t parseLenientInt(std::string_view text)
{
    const IntScan s = scanInt(text);
    // The minus counts only for a complete number: "-12" gives -12, but "-12x" gives 12. Text
    // without digits gives 0.
    return signedValue(s.magnitude, s.negative && s.wholeText && s.anyDigit);
}

double parseLenientFloat(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const std::size_t start = i;
    std::size_t end = i;
    bool digits = false;
    auto skipDigits = [&](std::size_t &p) {
        bool any = false;
        while (p < text.size() && text[p] >= '0' && text[p] <= '9') {
            ++p;
            any = true;
        }
        return any;
    };
    std::size_t p = i;
    digits = skipDigits(p);
    if (p < text.size() && text[p] == '.') {
        ++p;
        // The call stands first so that it runs even when digits is already true; otherwise p
        // would stay in front of the decimals.
        digits = skipDigits(p) || digits;
    }
    if (!digits)
        return 0.0;
    end = p;
    if (p < text.size() && (text[p] == 'e' || text[p] == 'E')) {
        // An exponent counts only with digits of its own: "2e" and "2e+" are read as 2.
        std::size_t q = p + 1;
        if (q < text.size() && (text[q] == '+' || text[q] == '-'))
            ++q;
        if (skipDigits(q))
            end = q;
    }
    // from_chars does not take "5." or ".5" in every form; copy the scanned number with a "0"
    // in front of a bare point so that it always matches its grammar.
    char buf[128];
    std::size_t n = 0;
    for (std::size_t k = start; k < end && n + 2 < sizeof buf; ++k) {
        if (text[k] == '.' && (k == start))
            buf[n++] = '0';
        buf[n++] = text[k];
    }
    double value = 0.0;
    const auto result = std::from_chars(buf, buf + n, value, std::chars_format::general);
    // A number outside the range of double, such as "1e999", gives 0 and not infinity.
    if (result.ec != std::errc())
        return 0.0;
    return negative ? -value : value;
}

// Returns the length of the full text even when out is too small for it; out gets at most capacity
// - 1 of its characters.
std::size_t formatFixed(double value, int decimals, char *out, std::size_t capacity)
{
    char text[400];
    std::size_t len = 0;
    auto put = [&](char c) {
        if (len + 1 < sizeof text)
            text[len] = c;
        ++len;
    };
    if (std::isnan(value) || std::isinf(value)) {
        const char *s = std::isnan(value) ? "NAN" : (value < 0 ? "-INF" : "INF");
        len = std::strlen(s);
        std::memcpy(text, s, len);
    } else {
        // 18 significant digits: d.ddddddddddddddddde±x
        char expansion[40];
        std::snprintf(expansion, sizeof expansion, "%.17e", std::fabs(value));
        char digits[24];
        int count = 0;
        const char *c = expansion;
        // Picking out digits alone also drops the decimal separator, whatever the locale makes it.
        for (; *c && *c != 'e'; ++c)
            if (*c >= '0' && *c <= '9')
                digits[count++] = *c;
        const int exponent = std::atoi(c + 1);
        // digits[0] has weight 10^exponent; keep the ones of weight 10^-decimals and above.
        int intDigits = exponent + 1; // digits before the point (may be <= 0)
        // For 9.96 with one decimal, intDigits is 1 and keep is 2; digits[2] is 6, so "099" is
        // rounded up to "100" and, with intDigits then 2, comes out as "10.0".
        int keep = intDigits + decimals;
        char rounded[24 + 1] = {};
        int roundedCount = 0;
        // Below 0, even the first digit lies too far past the last decimal to round up, and the
        // value comes out as zero.
        if (keep >= 0) {
            const bool up = keep < count && digits[keep] >= '5';
            const int kept = keep < count ? keep : count;
            // one spare digit in front for a carry
            rounded[0] = '0';
            std::memcpy(rounded + 1, digits, kept);
            roundedCount = kept + 1;
            if (up) {
                int k = roundedCount - 1;
                while (k >= 0 && rounded[k] == '9') {
                    rounded[k] = '0';
                    --k;
                }
                if (k >= 0)
                    ++rounded[k];
            }
            ++intDigits; // the spare digit
            keep = roundedCount;
        }
        auto digitAt = [&](int index) -> char { // index into rounded; zeros past its end
            return index >= 0 && index < roundedCount ? rounded[index] : '0';
        };
        bool nonZero = false;
        for (int k = 0; k < roundedCount; ++k)
            nonZero = nonZero || rounded[k] != '0';
        // A value that rounds to zero loses its minus: -0.001 with two decimals gives "0.00".
        if (value < 0 && nonZero)
            put('-');
        // integer part without leading zeros
        bool started = false;
        for (int k = 0; k < intDigits; ++k) {
            const char d = digitAt(k);
            if (d != '0' || started || k == intDigits - 1) {
                put(d);
                started = true;
            }
        }
        if (!started)
            put('0');
        if (decimals > 0) {
            put('.');
            for (int k = 0; k < decimals; ++k)
                put(digitAt(intDigits + k));
        }
    }
    if (capacity > 0) {
        const std::size_t n = len < capacity - 1 ? len : capacity - 1;
        std::memcpy(out, text, n < sizeof text ? n : sizeof text - 1);
        out[n] = '\0';
    }
    return len;
}
