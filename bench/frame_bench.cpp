// One whole frame (grid, both channels, trigger on, both readouts), heaviest and lightest case.
// Allocations made while drawing are counted per frame: the frame path must not allocate.
#include "allocation_counter.h"
#include "plotter.h"
#include "scales.h"
#include <array>

#include <atomic>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdlib>
#include <new>


namespace {

// A capture buffer's worth of samples, as the window draws from.
std::array<std::uint8_t, 100001> samples{};
constexpr int FillFrames = 10000;

void setSample(int frame, int channel, int value)
{
    const auto v = static_cast<std::uint16_t>(static_cast<std::int16_t>(value));
    samples[std::size_t(frame) * 4 + channel * 2] = v & 0xFF;
    samples[std::size_t(frame) * 4 + channel * 2 + 1] = v >> 8;
}

// A 50 Hz sine on A starting at `quietUntil` (negative before it, so that the trigger fires there)
// and 100 Hz on B, at 44100 Hz; both fill most of the screen's height at divider 100.
void fillBuffer(int quietUntil)
{
    for (int i = 0; i < int(FillFrames); ++i) {
        const double t = i / 44100.0;
        const int a =
            i < quietUntil ? -5000 : int(8000 * std::sin(2 * M_PI * 50 * (i - quietUntil) / 44100.0));
        setSample(i, 0, a);
        setSample(i, 1, int(6000 * std::sin(2 * M_PI * 100 * t)));
    }
}

void runFrames(benchmark::State &state, int timeBase, int sweepStart, int quietUntil, int divider = 100)
{
    Screen screen;
    screen.setFontPointSize(12);
    ScopeState scope;
    scope.sampleRate = 44100;
    scope.timeBase = timeBase;
    scope.triggerOn = true;
    scope.colorA = ScreenColor::Lime;
    scope.colorB = ScreenColor::Red;
    scope.calibrationA = scope.calibrationB = 10.0;
    applyTimeBaseScale(scope);
    fillBuffer(quietUntil);
    drawFrame(screen, scope, samples, {1, sweepStart, sweepStart, 1, 1, 152}, true); // warm the glyph cache
    long allocations = 0;
    std::int64_t frames = 0;
    for (auto _ : state) {
        const long before = allocationCount();
        drawFrame(screen, scope, samples,
                  {scope.sampleStep, sweepStart, sweepStart + scope.sweepSamples, divider, divider, 152},
                  true);
        allocations += allocationCount() - before;
        ++frames;
        benchmark::DoNotOptimize(scope.spanA);
    }
    state.counters["allocs_per_frame"] = double(allocations) / double(frames ? frames : 1);
    state.counters["span_a"] = scope.spanA;
    state.counters["last_a"] = scope.lastSampleA;
}

} // namespace

// 10000 us/div: SampleStep 10, and the trigger firing as late as it can (at x = 410, since it
// cannot fire beyond the screen's width), so that both passes examine the most frames: about
// 8200 of the 10001 that the sweep allows.
void BM_FrameHeaviest(benchmark::State &state)
{
    runFrames(state, 10000, 1000, 5100);
}
BENCHMARK(BM_FrameHeaviest)->Unit(benchmark::kMicrosecond);

// 100 us/div: SampleStep -5, the pass ends after some 80 frames.
void BM_FrameLightest(benchmark::State &state)
{
    runFrames(state, 100, 1000, 0);
}
BENCHMARK(BM_FrameLightest)->Unit(benchmark::kMicrosecond);

// Full-scale noise at the highest sensitivity: every segment runs tens of thousands of pixels,
// nearly all of them off the screen.
void BM_FrameLoudNoise(benchmark::State &state)
{
    std::uint32_t seed = 12345;
    for (int i = 0; i < int(FillFrames); ++i)
        for (int channel = 0; channel < 2; ++channel) {
            seed = seed * 1664525u + 1013904223u;
            setSample(i, channel, int(seed >> 16) - 32768);
        }
    Screen screen;
    screen.setFontPointSize(12);
    ScopeState scope;
    scope.sampleRate = 44100;
    scope.timeBase = 1000;
    scope.colorA = ScreenColor::Lime;
    scope.colorB = ScreenColor::Red;
    scope.calibrationA = scope.calibrationB = 10.0;
    applyTimeBaseScale(scope);
    for (auto _ : state) {
        drawFrame(screen, scope, samples, {scope.sampleStep, 1000, 1000 + scope.sweepSamples, 1, 1, 152},
                  true);
        benchmark::DoNotOptimize(scope.spanA);
    }
}
BENCHMARK(BM_FrameLoudNoise)->Unit(benchmark::kMicrosecond);
