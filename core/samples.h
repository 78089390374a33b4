#pragma once
// The layout of the sound the scope draws: interleaved stereo frames of two signed 16-bit
// little-endian samples, channel A (left) first. The sound input delivers it, the capture buffer
// holds it, the plotter and the sound-file reader read and write it through the functions here and
// nowhere else.
//
// A fill is the first FillFrames frames of the capture buffer. The buffer is longer, because a
// waiting sweep reads on past the fill's end, where the bytes are never written and read as zero.

#include "channel.h"

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>

namespace SampleLayout {
inline constexpr std::size_t SampleBytes = 2;
inline constexpr std::size_t FrameBytes = SampleBytes * ChannelCount;
inline constexpr std::size_t FillFrames = 10000;
inline constexpr std::size_t FillBytes = FillFrames * FrameBytes;
inline constexpr std::size_t BufferBytes = 100001;

// Where the sample of `channel` in frame `frame` begins.
constexpr std::size_t sampleOffset(std::size_t frame, Channel channel)
{
    return frame * FrameBytes + indexOf(channel) * SampleBytes;
}
} // namespace SampleLayout

// The capture buffer: one fill and the silence after it.
using SampleBuffer = std::array<std::uint8_t, SampleLayout::BufferBytes>;

// What a SampleView can be made of.
template <typename T>
concept ContiguousBytes = std::convertible_to<const T &, std::span<const std::uint8_t>>;

// Read-only frames in the layout above. A frame whose bytes are not all inside the view does not
// exist: frames() counts whole frames only.
class SampleView {
public:
    // Any contiguous bytes: a span, the capture buffer, a vector.
    template <ContiguousBytes Bytes> SampleView(const Bytes &bytes) : m_bytes(bytes) {}

    std::size_t frames() const { return m_bytes.size() / SampleLayout::FrameBytes; }
    std::span<const std::uint8_t> bytes() const { return m_bytes; }

    // The sample of `channel` in frame `frame`, which must be below frames().
    std::int16_t sample(std::size_t frame, Channel channel) const
    {
        const std::uint8_t *at = m_bytes.data() + SampleLayout::sampleOffset(frame, channel);
        return static_cast<std::int16_t>(static_cast<std::uint16_t>(at[0] | (at[1] << 8)));
    }

private:
    std::span<const std::uint8_t> m_bytes;
};

// Writes `value` as the sample of `channel` in frame `frame` of `bytes`.
inline void writeSample(std::span<std::uint8_t> bytes, std::size_t frame, Channel channel, std::int16_t value)
{
    const auto bits = static_cast<std::uint16_t>(value);
    std::uint8_t *at = bytes.data() + SampleLayout::sampleOffset(frame, channel);
    at[0] = static_cast<std::uint8_t>(bits & 0xFF);
    at[1] = static_cast<std::uint8_t>(bits >> 8);
}
