// Measures how soon a fill reaches the capture module after its last frame was captured, and what
// the capture device costs, on the sound server the environment names (run it inside
// scripts/sound-server/session.sh; scripts/measure/latency.sh does so at every offered rate).
//
//   fill_delivery RATE [SECONDS]
//
// Fills of 10000 frames are counted back to back from the device's input. Each fill's lateness is
// measured two ways:
//  - by the server's timing report: the age of its last frame when it is handed over (the age of
//    the first frame of the chunk it ends in, less the frames between). The client library works
//    the age out from timing replies, whose travel time it takes for transport latency; replies
//    that wait in the socket while the device reads in batches inflate it.
//  - by the clock: its hand-over time less the time its frames take at the rate, against the
//    earliest fill (which counts as on time). Needs no timing report; assumes the server's clock
//    keeps the rate.
// Prints the fill's duration, the median and largest lateness both ways, the deliveries per
// second, the frames delivered per second (about the rate, when no input is lost) and the
// process's processor time as a share of one core.
#include "pulse_device.h"
#include "samples.h"

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>
#include <vector>

namespace {

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

class FillClock final : public CaptureSink {
public:
    FillClock(PulseDevice &device, std::uint32_t rate) : m_device(device), m_rate(rate)
    {
        m_lateUs.reserve(4096);
        m_clockOffsetsUs.reserve(4096);
    }

    void captured(const std::uint8_t *, std::size_t bytes) override
    {
        ++m_deliveries;
        if (!m_counting) {
            m_streamBytes += bytes;
            m_collected = (m_collected + bytes) % SampleLayout::FillBytes;
            return;
        }
        const std::int64_t firstAgeUs = m_device.pendingInputAgeUs();
        const double nowUs = double(std::chrono::duration_cast<std::chrono::microseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
        std::size_t offset = 0;
        while (m_collected + (bytes - offset) >= SampleLayout::FillBytes) {
            offset += SampleLayout::FillBytes - m_collected;
            m_collected = 0;
            const double lastFrameAfterFirstUs = double(offset / 4 - 1) * 1e6 / m_rate;
            if (firstAgeUs >= 0)
                m_lateUs.push_back(double(firstAgeUs) - lastFrameAfterFirstUs);
            const double framesSoFar = double(m_streamBytes + offset) / SampleLayout::FrameBytes;
            m_clockOffsetsUs.push_back(nowUs - framesSoFar * 1e6 / m_rate);
        }
        m_bytes += bytes;
        m_streamBytes += bytes;
        m_collected += bytes - offset;
    }

    std::size_t bytesWanted() const override { return SampleLayout::FillBytes - m_collected; }
    // A break only shifts the fills' boundaries; the lateness of each is measured the same.
    void inputBroken(InputBreak) override {}

    void startCounting()
    {
        m_counting = true;
        m_deliveries = 0;
        m_bytes = 0;
    }
    const std::vector<double> &lateUs() const { return m_lateUs; }
    // Each fill's hand-over time less the time its frames take at the rate: a fill handed over
    // later than the earliest one, relative to the input's flow, is late by the difference. Does
    // not depend on the server's timing reports; assumes the server's clock keeps the rate.
    std::vector<double> lateByClockUs() const
    {
        std::vector<double> late = m_clockOffsetsUs;
        if (!late.empty()) {
            const double earliest = *std::min_element(late.begin(), late.end());
            for (double &value : late)
                value -= earliest;
        }
        return late;
    }
    long deliveries() const { return m_deliveries; }
    // Frames delivered while counting.
    double frames() const { return double(m_bytes) / SampleLayout::FrameBytes; }

private:
    PulseDevice &m_device;
    std::uint32_t m_rate;
    bool m_counting = false;
    std::size_t m_collected = 0;
    long m_deliveries = 0;
    std::size_t m_bytes = 0;       // delivered while counting
    std::size_t m_streamBytes = 0; // delivered since the stream began
    std::vector<double> m_lateUs;
    std::vector<double> m_clockOffsetsUs;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s RATE [SECONDS]\n", argv[0]);
        return 2;
    }
    const auto rate = std::uint32_t(std::strtoul(argv[1], nullptr, 10));
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 10;

    PulseDevice device;
    FillClock clock(device, rate);
    if (device.open(int(rate), clock) != DeviceResult::Ok || device.start() != DeviceResult::Ok) {
        std::fprintf(stderr, "the device did not open at %u Hz\n", rate);
        return 1;
    }
    double cpuAtStart = 0;
    // The first second settles the stream and the server's timing.
    QTimer::singleShot(1000, [&] {
        clock.startCounting();
        cpuAtStart = cpuSeconds();
    });
    QTimer::singleShot(1000 + seconds * 1000, &app, &QCoreApplication::quit);
    app.exec();
    const double cpu = cpuSeconds() - cpuAtStart;
    device.stop();
    device.close();

    std::vector<double> late = clock.lateUs();
    std::vector<double> lateByClock = clock.lateByClockUs();
    if (late.empty() || lateByClock.empty()) {
        std::fprintf(stderr, "no fill was timed\n");
        return 1;
    }
    std::sort(late.begin(), late.end());
    std::sort(lateByClock.begin(), lateByClock.end());
    std::printf(
        "rate %6u Hz  fill %6.1f ms  fills %4zu  late by server timing: median %5.1f max %5.1f ms  "
        "by clock: median %5.1f max %5.1f ms  deliveries %5.1f/s  input %6.0f frames/s  cpu %5.2f %%\n",
        rate, 1000.0 * SampleLayout::FillFrames / rate, lateByClock.size(), late[late.size() / 2] / 1000.0,
        late.back() / 1000.0, lateByClock[lateByClock.size() / 2] / 1000.0, lateByClock.back() / 1000.0,
        double(clock.deliveries()) / seconds, clock.frames() / seconds, 100.0 * cpu / seconds);
    return 0;
}
