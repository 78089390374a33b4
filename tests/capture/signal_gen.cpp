// Writes one of the test signals to standard output as raw stereo signed 16-bit little-endian
// frames, without end, until the reader goes away.
//
//   capture_signal ramp
//   capture_signal sine RATE
#include "samples.h"
#include "test_signals.h"

#include <array>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <unistd.h>

namespace {

int usage()
{
    std::fputs("usage: capture_signal ramp | capture_signal sine RATE\n", stderr);
    return 2;
}

bool writeAll(const std::uint8_t *data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(STDOUT_FILENO, data, size);
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2)
        return usage();
    const std::string_view kind = argv[1];
    int rate = 0;
    if (kind == "sine") {
        if (argc != 3)
            return usage();
        rate = std::atoi(argv[2]);
        if (rate <= 0)
            return usage();
    } else if (kind != "ramp" || argc != 2) {
        return usage();
    }
    // A reader that goes away ends the program through a failed write, not a signal.
    std::signal(SIGPIPE, SIG_IGN);

    constexpr std::size_t FramesPerBlock = 4096;
    std::array<std::uint8_t, FramesPerBlock * SampleLayout::FrameBytes> block{};
    for (std::uint64_t frame = 0;;) {
        for (std::size_t i = 0; i < FramesPerBlock; ++i, ++frame) {
            if (kind == "ramp") {
                writeSample(block, i, Channel::A, testsignal::rampA(static_cast<std::uint32_t>(frame)));
                writeSample(block, i, Channel::B, testsignal::rampB(static_cast<std::uint32_t>(frame)));
            } else {
                writeSample(block, i, Channel::A, testsignal::sineSample(testsignal::SineA, frame, rate));
                writeSample(block, i, Channel::B, testsignal::sineSample(testsignal::SineB, frame, rate));
            }
        }
        if (!writeAll(block.data(), block.size()))
            return 0;
    }
}
