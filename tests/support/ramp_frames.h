#pragma once
// The ramp signal as a capture device delivers it (samples.h), and the frame numbers of captured
// ramp frames read back.

#include "samples.h"
#include "test_signals.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// `count` ramp frames from frame number `first`.
inline std::vector<std::uint8_t> rampFrames(std::uint32_t first, std::size_t count)
{
    std::vector<std::uint8_t> bytes(count * SampleLayout::FrameBytes);
    for (std::size_t i = 0; i < count; ++i) {
        writeSample(bytes, i, Channel::A, testsignal::rampA(first + std::uint32_t(i)));
        writeSample(bytes, i, Channel::B, testsignal::rampB(first + std::uint32_t(i)));
    }
    return bytes;
}

// Channel A of a ramp frame read back as its frame number modulo 65536.
inline std::uint16_t rampNumberAt(SampleView samples, std::size_t frame)
{
    return static_cast<std::uint16_t>(samples.sample(frame, Channel::A));
}
