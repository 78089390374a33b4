#pragma once
// The scope's two channels: A is the left input, B the right. What is done alike for both is done
// once, over an index: per-channel values are kept in a PerChannel array indexed by the channel.

#include <array>
#include <cstddef>
#include <cstdint>

enum class Channel : std::uint8_t { A, B };

inline constexpr std::size_t ChannelCount = 2;
inline constexpr std::array<Channel, ChannelCount> BothChannels{Channel::A, Channel::B};

// The channel's place in a PerChannel array and in a stereo frame.
constexpr std::size_t indexOf(Channel channel)
{
    return static_cast<std::size_t>(channel);
}

template <typename T> using PerChannel = std::array<T, ChannelCount>;
