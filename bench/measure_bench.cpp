// Measuring one fill, both channels: a sine (crossings and the sine fit) and a square (crossings
// only), at 44100 Hz.
#include "measurements.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

enum class Shape { Sine, Square };

std::vector<std::uint8_t> fillOf(Shape shape)
{
    std::vector<std::uint8_t> bytes(SampleLayout::FillBytes);
    for (std::size_t i = 0; i < SampleLayout::FillFrames; ++i)
        for (const Channel channel : BothChannels) {
            const double cycles = double(i) / (channel == Channel::A ? 44.1 : 101.3);
            const double s = std::sin(2.0 * std::numbers::pi * cycles);
            const double v = shape == Shape::Sine ? 8000.0 * s : (s >= 0 ? 8000.0 : -8000.0);
            writeSample(bytes, i, channel, static_cast<std::int16_t>(std::lround(v)));
        }
    return bytes;
}

void measure(benchmark::State &state, Shape shape)
{
    const std::vector<std::uint8_t> fill = fillOf(shape);
    for (auto _ : state) {
        FillMeasurement m = measureFill(fill, 44100, {10.0, 10.0});
        benchmark::DoNotOptimize(m);
    }
    state.SetItemsProcessed(state.iterations());
}

void measureLine(benchmark::State &state)
{
    const FillMeasurement m = measureFill(fillOf(Shape::Sine), 44100, {10.0, 10.0});
    for (auto _ : state) {
        std::string line = measurementCsvRow(12.5, m);
        benchmark::DoNotOptimize(line);
    }
}

} // namespace

BENCHMARK_CAPTURE(measure, sine, Shape::Sine)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(measure, square, Shape::Square)->Unit(benchmark::kMicrosecond);
BENCHMARK(measureLine)->Unit(benchmark::kMicrosecond);
