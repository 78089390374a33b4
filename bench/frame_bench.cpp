// One whole frame (grid, both channels, trigger on, both readouts), heaviest and lightest case.
// Allocations made while drawing are counted per frame: the frame path must not allocate.
#include "allocation_counter.h"
#include "plotter.h"

#include <atomic>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdlib>
#include <new>

namespace {

// A capture buffer's worth of samples, as the window draws from.
SampleBuffer samples{};

void setSample(std::size_t frame, Channel channel, int value)
{
    writeSample(samples, frame, channel, static_cast<std::int16_t>(value));
}

// A 50 Hz sine on A starting at `quietUntil` (negative before it, so that the trigger fires there)
// and 100 Hz on B, at 44100 Hz; both fill most of the screen's height at divider 100.
void fillBuffer(int quietUntil)
{
    for (std::size_t i = 0; i < SampleLayout::FillFrames; ++i) {
        const double t = double(i) / 44100.0;
        const int at = int(i);
        const int a =
            at < quietUntil ? -5000 : int(8000 * std::sin(2 * M_PI * 50 * (at - quietUntil) / 44100.0));
        setSample(i, Channel::A, a);
        setSample(i, Channel::B, int(6000 * std::sin(2 * M_PI * 100 * t)));
    }
}

// The frame set-up of 44100 Hz at `timeBase`, trigger on, in the window's colours.
FrameSetup setupFor(std::int32_t timeBase, bool trigger, std::int32_t divider)
{
    ScopeSettings settings = shippedSettings();
    settings.timeBase = timeBase;
    settings.triggerOn = trigger;
    for (ChannelSettings &channel : settings.channels) {
        channel.divider = divider;
        channel.calibration = 10.0;
    }
    return frameSetup(settings, StartUpFrameControls);
}

void runFrames(benchmark::State &state, int timeBase, int quietUntil, int divider = 100)
{
    Screen screen;
    screen.setFontPointSize(12);
    fillBuffer(quietUntil);
    const FrameSetup setup = setupFor(timeBase, true, divider);
    TraceMemory memory;
    drawFrame(screen, setup, samples, memory); // warm the glyph cache
    long allocations = 0;
    std::int64_t frames = 0;
    for (auto _ : state) {
        const long before = allocationCount();
        drawFrame(screen, setup, samples, memory);
        allocations += allocationCount() - before;
        ++frames;
        benchmark::DoNotOptimize(memory.span[0]);
    }
    state.counters["allocs_per_frame"] = double(allocations) / double(frames ? frames : 1);
    state.counters["span_a"] = memory.span[0];
    state.counters["last_a"] = memory.lastSample[0];
}

} // namespace

// 10000 us/div: sample step 10, and the trigger firing as late as it can (at x = 410, since it
// cannot fire beyond the screen's width), so that both passes examine the most frames: about
// 8200 of the 10001 that the sweep allows.
void BM_FrameHeaviest(benchmark::State &state)
{
    runFrames(state, 10000, 5100);
}
BENCHMARK(BM_FrameHeaviest)->Unit(benchmark::kMicrosecond);

// 100 us/div: sample step -5, the pass ends after some 80 frames.
void BM_FrameLightest(benchmark::State &state)
{
    runFrames(state, 100, 0);
}
BENCHMARK(BM_FrameLightest)->Unit(benchmark::kMicrosecond);

// Full-scale noise at the highest sensitivity: every segment runs tens of thousands of pixels,
// nearly all of them off the screen.
void BM_FrameLoudNoise(benchmark::State &state)
{
    std::uint32_t seed = 12345;
    for (std::size_t i = 0; i < SampleLayout::FillFrames; ++i)
        for (const Channel channel : BothChannels) {
            seed = seed * 1664525u + 1013904223u;
            setSample(i, channel, int(seed >> 16) - 32768);
        }
    Screen screen;
    screen.setFontPointSize(12);
    const FrameSetup setup = setupFor(1000, false, 1);
    TraceMemory memory;
    for (auto _ : state) {
        drawFrame(screen, setup, samples, memory);
        benchmark::DoNotOptimize(memory.span[0]);
    }
}
BENCHMARK(BM_FrameLoudNoise)->Unit(benchmark::kMicrosecond);
