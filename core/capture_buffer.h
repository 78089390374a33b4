#pragma once
// The one sample buffer: interleaved stereo frames of four bytes, channel A (left) first, each
// sample signed 16-bit little-endian. A fill writes frames 0..9999 (bytes 0..39999); the bytes
// after them are never written and read as zero for the whole run.

#include <array>
#include <cstddef>
#include <cstdint>

inline constexpr std::size_t CaptureBufferSize = 100001;
inline constexpr std::size_t CaptureFillBytes = 40000;
inline constexpr std::size_t CaptureFillFrames = CaptureFillBytes / 4;

extern std::array<std::uint8_t, CaptureBufferSize> CaptureBuffer;
