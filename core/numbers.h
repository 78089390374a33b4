#pragma once
// Reading and writing numbers, shared by the settings file, the archive counter and the entry
// fields. Nothing here allocates, so the per-frame readout can use it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

// A whole text read strictly as a 32-bit integer: leading blanks, an optional sign, then decimal
// digits, or hexadecimal digits after "$", "x", "X", "0x" or "0X", and nothing after them. A
// decimal magnitude must fit the signed range; hexadecimal digits may fill all 32 bits and are
// taken as the two's-complement value. Anything else gives no value.
std::optional<std::int32_t> parseStrictInt(std::string_view text);

// Leniently read integer: leading blanks, an optional sign, decimal digits or hexadecimal ones
// after the same prefixes. Reading stops at the first character that does not fit or at a digit
// that would leave the 32-bit range; the value read so far is the result (0 when no digit was
// read). A minus sign is applied only when the whole text was read.
std::int32_t parseLenientInt(std::string_view text);

// Leniently read decimal number: leading blanks, an optional sign, digits with "." as the decimal
// point whatever the locale, and an optional exponent after "E" or "e". Reading stops at the first
// character that does not fit; no number at all, or one beyond the range of a double, reads as 0.
double parseLenientFloat(std::string_view text);

// `value` in fixed point with `decimals` digits after ".", rounded on its 18-significant-digit
// decimal expansion with halves away from zero; a leading "-" for a negative value that does not
// round to zero. Writes at most `capacity` - 1 characters and a terminating zero; returns the
// length of the whole text (which may exceed what fitted). Infinities and NaN are written as
// "INF", "-INF" and "NAN".
std::size_t formatFixed(double value, int decimals, char *out, std::size_t capacity);
