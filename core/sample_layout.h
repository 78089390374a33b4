#pragma once
// The layout of the sample buffer that frames are drawn from: interleaved stereo frames of two
// signed 16-bit little-endian samples, channel A (left) first. A fill is the first FillFrames
// frames; the buffer is longer, because a waiting sweep reads on past the fill's end, where the
// bytes are never written and read as zero.

#include <cstddef>

namespace SampleLayout {
inline constexpr std::size_t FrameBytes = 4;
inline constexpr std::size_t FillFrames = 10000;
inline constexpr std::size_t FillBytes = FillFrames * FrameBytes;
inline constexpr std::size_t BufferBytes = 100001;
} // namespace SampleLayout
