#pragma once
// The known stereo signals that the capture integration tests play through the sound server and
// recognise in the captured fills. The generator program and the tests share these definitions.

#include <cmath>
#include <cstdint>
#include <numbers>

namespace testsignal {

// Ramp: channel A is the frame number (modulo 65536), channel B its bitwise inverse. A captured
// stretch of it shows at once whether samples were lost, repeated, reordered or swapped.
constexpr std::int16_t rampA(std::uint32_t frame)
{
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(frame));
}
constexpr std::int16_t rampB(std::uint32_t frame)
{
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(~frame));
}

// Sines of fixed frequency (Hz) and amplitude (counts), starting at phase 0; A and B differ in both
// so that a swap of the channels shows.
struct Sine {
    double frequency;
    int amplitude;
};
inline constexpr Sine SineA{1000.0, 12000};
inline constexpr Sine SineB{375.0, 24000};

inline std::int16_t sineSample(const Sine &sine, std::uint64_t frame, int rate)
{
    // The cycles elapsed are reduced to their fraction before the sine is taken, so that hours of
    // signal keep full precision (frequency times frame is exact for whole-hertz frequencies).
    const double cycles = std::fmod(sine.frequency * double(frame), double(rate)) / double(rate);
    return static_cast<std::int16_t>(std::lround(sine.amplitude * std::sin(2.0 * std::numbers::pi * cycles)));
}

} // namespace testsignal
