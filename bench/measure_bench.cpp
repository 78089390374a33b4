// Measuring one fill, both channels, at 44100 Hz: a sine (crossings and the sine fit), a square
// (crossings only), and a small noisy sine of a few periods, which takes the fit the most steps.
#include "measurements.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace {

enum class Shape { Sine, Square, NoisySine };

std::vector<std::uint8_t> fillOf(Shape shape)
{
    std::vector<std::uint8_t> bytes(SampleLayout::FillBytes);
    std::mt19937_64 random(1);
    std::normal_distribution<double> noise(0.0, 0.71); // 40 dB under a 100-count sine
    for (std::size_t i = 0; i < SampleLayout::FillFrames; ++i)
        for (const Channel channel : BothChannels) {
            const bool a = channel == Channel::A;
            const double framesPerPeriod =
                shape == Shape::NoisySine ? (a ? 1876.3 : 1369.6) : (a ? 44.1 : 101.3);
            const double s = std::sin(2.0 * std::numbers::pi * double(i) / framesPerPeriod);
            const double v = shape == Shape::Sine     ? 8000.0 * s
                             : shape == Shape::Square ? (s >= 0 ? 8000.0 : -8000.0)
                                                      : 3000.0 + 100.0 * s + noise(random);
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
BENCHMARK_CAPTURE(measure, noisy_sine, Shape::NoisySine)->Unit(benchmark::kMicrosecond);
BENCHMARK(measureLine)->Unit(benchmark::kMicrosecond);
