#pragma once
// The ramp signal as a capture device delivers it (interleaved stereo frames of two signed 16-bit
// little-endian samples, channel A first), and the samples of captured frames read back.

#include "test_signals.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// `count` ramp frames from frame number `first`.
inline std::vector<std::uint8_t> rampFrames(std::uint32_t first, std::size_t count)
{
    std::vector<std::uint8_t> bytes(count * 4);
    for (std::size_t i = 0; i < count; ++i) {
        const auto a = static_cast<std::uint16_t>(testsignal::rampA(first + std::uint32_t(i)));
        const auto b = static_cast<std::uint16_t>(testsignal::rampB(first + std::uint32_t(i)));
        bytes[4 * i] = std::uint8_t(a & 0xFF);
        bytes[4 * i + 1] = std::uint8_t(a >> 8);
        bytes[4 * i + 2] = std::uint8_t(b & 0xFF);
        bytes[4 * i + 3] = std::uint8_t(b >> 8);
    }
    return bytes;
}

// The signed 16-bit sample of `channel` (0 = A, 1 = B) of frame `frame` in `buffer`.
inline std::int16_t sampleAt(const std::uint8_t *buffer, std::size_t frame, int channel)
{
    const std::size_t at = frame * 4 + std::size_t(channel) * 2;
    return static_cast<std::int16_t>(std::uint16_t(buffer[at] | (buffer[at + 1] << 8)));
}

// Channel A of a ramp frame read back as its frame number modulo 65536.
inline std::uint16_t rampNumberAt(const std::uint8_t *buffer, std::size_t frame)
{
    return static_cast<std::uint16_t>(sampleAt(buffer, frame, 0));
}
