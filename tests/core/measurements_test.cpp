/*
 * Checks the levels, frequency and period measured from a fill against synthetic signals whose
 * true values are known, then the CSV and JSON lines made from a measurement. Most tests describe
 * each channel by a Signal, let makeFill turn the pair into 16-bit frames, and hand the bytes to
 * measureFill with a sample rate and one calibration per channel. The truth comes from the
 * signal's formula or from the extremes makeFill notes while writing, with the channel's vertical
 * correction added. Random draws use fixed seeds. The output tests skip the measuring and start
 * from a fixed measurement.
 */
#include "measurements.h"

#include "plotter.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <numbers>
#include <optional>
#include <ostream>
#include <random>
#include <vector>

namespace {

constexpr std::size_t FillFrames = SampleLayout::FillFrames;
// Signals are laid out in periods per fill, so a rate changes the expected hertz but not how a
// given wave falls on the frames.
constexpr int Rates[] = {22050, 44100, 48000, 96000, 192000};

enum class Shape { Sine, Square, Triangle, RisingRamp, FallingRamp };

// One channel's signal in raw counts: offset + amplitude * shape(cycles), plus Gaussian noise.
struct Signal {
    // Many tests set these members by position, as in {Shape::Sine, 8000, 0, 1.9, 0.9, 0}, so a
    // new or moved member changes what those rows mean.
    Shape shape = Shape::Sine;
    double amplitude = 0.0;
    double offset = 0.0;
    double periodsInFill = 0.0; // frequency = periodsInFill * rate / FillFrames
    double phase = 0.0;         // cycles at frame 0
    double noiseRms = 0.0;

    double frequency(int rate) const { return periodsInFill * rate / double(FillFrames); }
};

// Gives the shape's value in -1..1 at a position counted in cycles; just the fractional part of
// the position matters.
double wave(Shape shape, double cycles)
{
    // Rounding down, not towards zero, keeps c in 0..1 for a negative position as well: -0.25
    // gives -0.25 + 1 = 0.75.
    const double c = cycles - std::floor(cycles);
    switch (shape) {
    case Shape::Sine:
        return std::sin(2.0 * std::numbers::pi * c);
    case Shape::Square:
        return c < 0.5 ? 1.0 : -1.0;
    case Shape::Triangle:
        // Rises from -1 at c = 0 to 1 at c = 0.5 and falls back: c = 0.25 gives 0, and c = 0.75
        // gives 3 - 3 = 0.
        return c < 0.5 ? 4.0 * c - 1.0 : 3.0 - 4.0 * c;
    case Shape::RisingRamp:
        return 2.0 * c - 1.0;
    case Shape::FallingRamp:
        return 1.0 - 2.0 * c;
    }
    return 0.0;
}

// A fill with `a` on channel A and `b` on channel B, rounded to int16, and the corrected extremes
// of what was written.
struct Fill {
    std::vector<std::uint8_t> bytes;
    // Taken from the samples after rounding and clamping, so tests can ask for these extremes
    // exactly, without a tolerance.
    PerChannel<std::int32_t> min{};
    PerChannel<std::int32_t> max{};
};

// One generator serves channel A and then B, so B's noise also depends on whether A drew any.
// Equal arguments give equal bytes, and without noise the seed has no effect. A shorter fill keeps
// the signal's frequency and just ends earlier.
Fill makeFill(const PerChannel<Signal> &channelSignals, std::uint64_t seed, std::size_t frames = FillFrames)
{
    Fill fill;
    fill.bytes.resize(frames * SampleLayout::FrameBytes);
    std::mt19937_64 random(seed);
    for (const Channel channel : BothChannels) {
        const Signal &s = channelSignals[indexOf(channel)];
        // The distribution requires a deviation above zero. The 1.0 for a noiseless signal is a
        // placeholder, as nothing is drawn from it then.
        std::normal_distribution<double> noise(0.0, s.noiseRms > 0.0 ? s.noiseRms : 1.0);
        // Any sample replaces these starting limits. With no frames they would remain, and adding
        // the correction to them would overflow, hence the check for frames == 0 below.
        std::int32_t low = INT32_MAX;
        std::int32_t high = INT32_MIN;
        for (std::size_t i = 0; i < frames; ++i) {
            // The position is computed from i each time instead of being summed up frame by frame,
            // so no rounding error builds up towards the end of the fill.
            double v = s.offset + s.amplitude * wave(s.shape, s.phase + s.periodsInFill * double(i) /
                                                                            double(FillFrames));
            if (s.noiseRms > 0.0)
                v += noise(random);
            // Rounding alone could leave the 16-bit range, for example through noise on a loud
            // signal; clamping first makes such a value the nearest limit instead of wrapping to
            // the opposite sign.
            const auto raw = static_cast<std::int16_t>(std::clamp(std::lround(v), -32768L, 32767L));
            writeSample(fill.bytes, i, channel, raw);
            low = std::min<std::int32_t>(low, raw);
            high = std::max<std::int32_t>(high, raw);
        }
        // An empty fill has no extremes: its levels are all 0.
        fill.min[indexOf(channel)] = frames == 0 ? 0 : low + verticalCorrectionOf(channel);
        fill.max[indexOf(channel)] = frames == 0 ? 0 : high + verticalCorrectionOf(channel);
    }
    return fill;
}

// The truth must not be zero. Measured 1001 against 1000 gives 0.001, a tenth of a percent.
double relativeError(double measured, double truth)
{
    return std::abs(measured / truth - 1.0);
}

// A row of the frequency goals: every sine drawn from it at every rate and offset is measured
// within `tolerance`.
struct FrequencyGoal {
    // Also becomes part of the GoogleTest name, which takes letters, digits and underscores and
    // must be unique; hence "0p1pct" and not "0.1%".
    const char *name;
    double amplitude;
    double minPeriods, maxPeriods;
    double snrDb; // 0: no noise beyond the rounding
    // A fraction, not a percentage: 10e-6 is ten parts per million.
    double tolerance;
};

void PrintTo(const FrequencyGoal &goal, std::ostream *out)
{
    *out << goal.name;
}

class SineFrequency : public testing::TestWithParam<FrequencyGoal> {};

} // namespace

// makeFill takes its expected extremes from verticalCorrectionOf, so this check is what ties them
// to the VerticalCorrection table.
TEST(MeasurementCounts, AreCorrectedAsTheScreenCorrectsThem)
{
    for (const Channel channel : BothChannels)
        EXPECT_EQ(verticalCorrectionOf(channel), VerticalCorrection[indexOf(channel)]);
}

// Random frequency (log-uniform between the goal's periods per fill), phase and offset for each of
// several draws per rate; the generator is seeded, so a failure repeats.
TEST_P(SineFrequency, IsWithinItsGoalAtEveryRateAndOffset)
{
    const FrequencyGoal goal = GetParam();
    const double offsets[] = {-10000.0, -2345.6, 0.0, 777.0, 10000.0};
    std::mt19937_64 random(20240611);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    double worst = 0.0;
    for (const int rate : Rates)
        for (const double offset : offsets)
            for (int draw = 0; draw < 6; ++draw) {
                Signal a;
                a.amplitude = goal.amplitude;
                a.offset = offset;
                // Equal ratios are equally likely, so low counts are drawn as readily as high
                // ones. From 20 to 3000 periods, a draw of 0.5 gives 20 * sqrt(150), about 245,
                // where an even spread would give 1510.
                a.periodsInFill = goal.minPeriods * std::pow(goal.maxPeriods / goal.minPeriods, unit(random));
                a.phase = unit(random);
                // A sine's RMS is its amplitude over sqrt(2), and 20 dB is a factor of ten.
                // Amplitude 1000 at 40 dB gives 707.1 * 0.01, about 7.07 counts of noise.
                a.noiseRms =
                    goal.snrDb > 0 ? goal.amplitude / std::sqrt(2.0) * std::pow(10.0, -goal.snrDb / 20) : 0;
                Signal b = a; // B: another phase and 1.37 times the frequency, where it still fits
                b.phase = unit(random);
                // The cap keeps B inside the goal's range: with a maximum of 3000, an A of 2500
                // periods would put B at 3425, so B gets 3000.
                b.periodsInFill = std::min(a.periodsInFill * 1.37, goal.maxPeriods);
                // The seed leaves out the offset, so the five offsets of one rate and draw number
                // start from the same noise sequence.
                const Fill fill = makeFill({a, b}, std::uint64_t(draw * 1000 + rate));
                const FillMeasurement m = measureFill(fill.bytes, rate, {1.0, 1.0});
                for (const Channel channel : BothChannels) {
                    const Signal &s = channel == Channel::A ? a : b;
                    const ChannelMeasurement &c = m[indexOf(channel)];
                    SCOPED_TRACE(testing::Message()
                                 << "rate " << rate << " offset " << offset << " periods " << s.periodsInFill
                                 << " phase " << s.phase << " channel " << indexOf(channel));
                    // Stops the test before an absent value is dereferenced; a missing frequency
                    // is itself a failure, since every goal has at least five periods.
                    ASSERT_TRUE(c.frequencyHz && c.periodSeconds);
                    const double error = relativeError(*c.frequencyHz, s.frequency(rate));
                    EXPECT_LE(error, goal.tolerance);
                    EXPECT_LE(relativeError(*c.periodSeconds, 1.0 / s.frequency(rate)), goal.tolerance);
                    worst = std::max(worst, error);
                }
            }
    // Goes into GoogleTest's report even when all is within tolerance, so a loss of precision can
    // be noticed before a goal is missed. An assertion that ends the test early skips it.
    RecordProperty("worst_ppm", std::to_string(worst * 1e6));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Goals, SineFrequency, testing::Values(
    FrequencyGoal{"A1000_20to25periods_10ppm",     1000, 20, 25,   0, 10e-6},
    FrequencyGoal{"A1000_20to3000periods_10ppm",   1000, 20, 3000, 0, 10e-6},
    FrequencyGoal{"A20000_20to3000periods_10ppm", 20000, 20, 3000, 0, 10e-6},
    FrequencyGoal{"A100_5to8periods_0p1pct",        100, 5,  8,    0, 1e-3},
    FrequencyGoal{"A100_5to2000periods_0p1pct",     100, 5,  2000, 0, 1e-3},
    FrequencyGoal{"A1000_40dB_5to2000periods",     1000, 5,  2000, 40, 1e-3},
    FrequencyGoal{"A100_40dB_5to8periods",          100, 5,  8,    40, 1e-3},
    FrequencyGoal{"A100_40dB_5to2000periods",       100, 5,  2000, 40, 1e-3}),
    [](const testing::TestParamInfo<FrequencyGoal> &info) { return std::string(info.param.name); });
// clang-format on

// Fills of other lengths than the capture's: odd (the middle falls on a frame) and not a whole
// number of the fit's blocks of frames, so that a partial block ends the fill.
TEST(SineFrequencyOnOtherLengths, IsWithinTenPpmAtTwentyPeriodsAndMore)
{
    const std::size_t lengths[] = {9999, 9990, 5003, 4097};
    std::mt19937_64 random(31);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (const std::size_t frames : lengths)
        for (int draw = 0; draw < 20; ++draw) {
            Signal s;
            s.amplitude = 1000.0;
            s.offset = 20000.0 * unit(random) - 10000.0;
            // From 20 periods to 3.3 frames a period, as in the goals above; periodsInFill counts
            // periods in FillFrames frames.
            const double periods = 20.0 * std::pow(0.3 * double(frames) / 20.0, unit(random));
            // makeFill advances periodsInFill / FillFrames cycles per frame, so after this scaling
            // the shorter fill holds exactly `periods` of them, and frequency() still gives the
            // true hertz.
            s.periodsInFill = periods * double(FillFrames) / double(frames);
            s.phase = unit(random);
            const Fill fill = makeFill({s, s}, 1, frames);
            const FillMeasurement m = measureFill(fill.bytes, 48000, {1.0, 1.0});
            SCOPED_TRACE(testing::Message()
                         << frames << " frames, " << periods << " periods, offset " << s.offset);
            for (const ChannelMeasurement &c : m) {
                ASSERT_TRUE(c.frequencyHz);
                EXPECT_LE(relativeError(*c.frequencyHz, s.frequency(48000)), 10e-6);
            }
        }
}

TEST(ShapeMeasurement, FrequencyWithinATenthOfAPercentAndExactExtremes)
{
    struct Case {
        Shape shape;
        const char *name;
    };
    const Case shapes[] = {{Shape::Square, "square"},
                           {Shape::Triangle, "triangle"},
                           {Shape::RisingRamp, "rising ramp"},
                           {Shape::FallingRamp, "falling ramp"}};
    // None is a whole number, so the fill ends partway through a period. B gets 0.77 times as
    // many, at the least 5.31 * 0.77, about 4.09 periods.
    const double periods[] = {5.31, 23.7, 311.9, 1234.5};
    std::mt19937_64 random(77);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (const Case &shape : shapes)
        for (const int rate : Rates)
            for (const double n : periods) {
                // The channels differ in amplitude, offset and frequency, so results swapped or
                // mixed between them cannot pass.
                const Signal a{shape.shape, 3000.0, -1500.0, n, unit(random), 0.0};
                const Signal b{shape.shape, 120.0, 9000.0, n * 0.77, unit(random), 0.0};
                const Fill fill = makeFill({a, b}, 1);
                // A calibration of 0 yields no millivolts; this test looks at counts alone.
                const FillMeasurement m = measureFill(fill.bytes, rate, {0.0, 0.0});
                for (const Channel channel : BothChannels) {
                    const Signal &s = channel == Channel::A ? a : b;
                    const ChannelMeasurement &c = m[indexOf(channel)];
                    const std::size_t k = indexOf(channel);
                    SCOPED_TRACE(testing::Message() << shape.name << " rate " << rate << " periods "
                                                    << s.periodsInFill << " channel " << k);
                    ASSERT_TRUE(c.frequencyHz);
                    EXPECT_LE(relativeError(*c.frequencyHz, s.frequency(rate)), 1e-3);
                    EXPECT_EQ(c.counts.min, fill.min[k]);
                    EXPECT_EQ(c.counts.max, fill.max[k]);
                    // The correction shifts both extremes alike and cancels out, so this is also
                    // the span of the raw samples.
                    EXPECT_EQ(c.counts.peakToPeak, fill.max[k] - fill.min[k]);
                }
            }
}

// The raw levels are 400 - 2500 = -2100 and 400 + 2500 = 2900. The correction of 96 is added on A
// and subtracted on B, giving -2004 and 2996 on A, -2196 and 2804 on B, and a span of 5000 on
// both.
TEST(ShapeMeasurement, SquareExtremesAreItsLevelsCorrected)
{
    const Signal square{Shape::Square, 2500.0, 400.0, 47.3, 0.2, 0.0};
    const Fill fill = makeFill({square, square}, 1);
    const FillMeasurement m = measureFill(fill.bytes, 48000, {0.0, 0.0});
    EXPECT_EQ(m[0].counts.min, 400 - 2500 + SampleCorrection);
    EXPECT_EQ(m[0].counts.max, 400 + 2500 + SampleCorrection);
    EXPECT_EQ(m[1].counts.min, 400 - 2500 - SampleCorrection);
    EXPECT_EQ(m[1].counts.max, 400 + 2500 - SampleCorrection);
    EXPECT_EQ(m[0].counts.peakToPeak, 5000);
    EXPECT_EQ(m[1].counts.peakToPeak, 5000);
}

// The RMS is of the samples, DC included: sqrt(offset^2 + A^2 / 2) for a sine, offset corrected.
TEST(SineLevels, RmsWithinAHundredthOfAPercentAndMeanAtTheOffset)
{
    const double amplitudes[] = {1000.0, 5000.0, 20000.0};
    // The offset -96 cancels the correction on A, leaving a true mean of 0 there, while B ends at
    // -192.
    const double offsets[] = {-10000.0, -96.0, 0.0, 4321.0, 10000.0};
    const double periods[] = {20.3, 150.71, 1234.56};
    std::mt19937_64 random(5);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (const double amplitude : amplitudes)
        for (const double offset : offsets)
            for (const double n : periods) {
                // Keeps the samples clear of makeFill's clamp, which would flatten the sine and
                // make the formula below untrue. The largest pair listed, 20000 with 10000,
                // reaches 30000 and still runs.
                if (std::abs(offset) + amplitude > 32000)
                    continue;
                const Signal s{Shape::Sine, amplitude, offset, n, unit(random), 0.0};
                const Fill fill = makeFill({s, s}, 1);
                const FillMeasurement m = measureFill(fill.bytes, 44100, {0.0, 0.0});
                for (const Channel channel : BothChannels) {
                    const double dc = offset + verticalCorrectionOf(channel);
                    // With amplitude 1000 and offset 0, dc is 96 on A, and the expected RMS is
                    // sqrt(9216 + 500000), about 713.6.
                    const double rms = std::sqrt(dc * dc + amplitude * amplitude / 2.0);
                    const ChannelMeasurement &c = m[indexOf(channel)];
                    SCOPED_TRACE(testing::Message() << "amplitude " << amplitude << " offset " << offset
                                                    << " periods " << n << " channel " << indexOf(channel));
                    EXPECT_LE(relativeError(c.counts.rms, rms), 1e-4);
                    // The true mean can be 0, where a relative error has no meaning, so the
                    // allowance follows the amplitude: 1 count for 1000, 20 for 20000.
                    EXPECT_NEAR(c.counts.mean, dc, 1e-3 * amplitude);
                }
            }
}

// The RMS over every frame would be off by far more than a hundredth of a percent here: 20.25
// periods of a sine leave a quarter period over.
TEST(SineLevels, MeanAndRmsAreOverWholePeriodsOnly)
{
    const Signal s{Shape::Sine, 10000.0, 0.0, 20.25, 0.0, 0.0};
    const Fill fill = makeFill({s, s}, 1);
    const FillMeasurement m = measureFill(fill.bytes, 44100, {0.0, 0.0});
    const double correction = SampleCorrection;
    const double rms = std::sqrt(correction * correction + 10000.0 * 10000.0 / 2.0);
    EXPECT_LE(relativeError(m[0].counts.rms, rms), 1e-4);
    // The quarter period left over lies wholly above zero and averages about 6366 counts. Spread
    // over 20.25 periods it would lift the mean by some 79 counts, far outside the 5 allowed.
    EXPECT_NEAR(m[0].counts.mean, correction, 5.0);
}

TEST(NoFrequency, WhenTheFillHoldsNoTwoPeriods)
{
    struct Case {
        const char *name;
        // The phase decides where cycles begin within the fill. From 0.9, a fill of 1.9 periods
        // runs to 2.8 and holds the starts of cycles 1 and 2, with just one whole period between
        // them.
        Signal signal;
        std::size_t frames;
        int rate;
    };
    // clang-format off
    const Case cases[] = {
        {"1.9 periods, phase 0",    {Shape::Sine, 8000, 0, 1.9, 0.0, 0},   FillFrames, 44100},
        {"1.9 periods, phase 0.9",  {Shape::Sine, 8000, 0, 1.9, 0.9, 0},   FillFrames, 44100},
        {"1.9 periods of a square", {Shape::Square, 8000, 0, 1.9, 0.6, 0}, FillFrames, 44100},
        {"DC",                      {Shape::Sine, 0, -1234, 0, 0, 0},      FillFrames, 44100},
        {"silence",                 {Shape::Sine, 0, 0, 0, 0, 0},          FillFrames, 44100},
        {"full-scale DC",           {Shape::Sine, 0, 32767, 0, 0, 0},      FillFrames, 44100},
        {"one frame",               {Shape::Sine, 8000, 0, 50, 0.3, 0},    1,          44100},
        {"no frames",               {Shape::Sine, 8000, 0, 50, 0.3, 0},    0,          44100},
        {"sample rate 0",           {Shape::Sine, 8000, 0, 50, 0.3, 0},    FillFrames, 0},
        {"negative sample rate",    {Shape::Sine, 8000, 0, 50, 0.3, 0},    FillFrames, -44100},
    };
    // clang-format on
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Fill fill = makeFill({c.signal, c.signal}, 1, c.frames);
        const FillMeasurement m = measureFill(fill.bytes, c.rate, {1.0, 1.0});
        for (const ChannelMeasurement &channel : m) {
            EXPECT_FALSE(channel.frequencyHz);
            EXPECT_FALSE(channel.periodSeconds);
            // Levels are still due when there is no frequency. Without frames, a plain sum over
            // count would be 0 / 0 and give NaN.
            EXPECT_TRUE(std::isfinite(channel.counts.mean) && std::isfinite(channel.counts.rms));
        }
    }
}

// With no whole periods to average over, mean and RMS cover all frames. The frames at rest are not
// 0 but the correction, 96 on A and -96 on B.
TEST(NoFrequency, ASingleSpikeIsNoPeriodAndItsLevelsAreTheWholeFill)
{
    std::vector<std::uint8_t> bytes(FillFrames * SampleLayout::FrameBytes, 0);
    writeSample(bytes, 4321, Channel::A, 20000);
    writeSample(bytes, 4321, Channel::B, -20000);
    const FillMeasurement m = measureFill(bytes, 44100, {1.0, 1.0});
    EXPECT_FALSE(m[0].frequencyHz);
    EXPECT_FALSE(m[1].frequencyHz);
    EXPECT_EQ(m[0].counts.min, SampleCorrection);
    EXPECT_EQ(m[0].counts.max, 20000 + SampleCorrection);
    EXPECT_EQ(m[1].counts.min, -20000 - SampleCorrection);
    // From the spike at -20096 up to the resting level of -96.
    EXPECT_EQ(m[1].counts.peakToPeak, 20000);
    // Every frame contributes the correction, and the single spike adds its 20000 shared out over
    // the whole fill.
    EXPECT_DOUBLE_EQ(m[0].counts.mean, SampleCorrection + 20000.0 / FillFrames);
    // One frame holds 20000 + 96 = 20096; the other FillFrames - 1 hold the correction alone.
    EXPECT_DOUBLE_EQ(
        m[0].counts.rms,
        std::sqrt((double(SampleCorrection) * SampleCorrection * (FillFrames - 1) + 20096.0 * 20096.0) /
                  FillFrames));
}

TEST(NoFrequency, DcLevelsAreTheCorrectedValue)
{
    const Signal dc{Shape::Sine, 0, -1234, 0, 0, 0};
    const FillMeasurement m = measureFill(makeFill({dc, dc}, 1).bytes, 44100, {1.0, 1.0});
    // The fields are min, max, peak-to-peak, mean and RMS. A gives -1234 + 96 = -1138 and B -1234
    // - 96 = -1330; the RMS of a constant is its absolute value.
    EXPECT_EQ(m[0].counts, (Levels{-1138, -1138, 0, -1138, 1138}));
    EXPECT_EQ(m[1].counts, (Levels{-1330, -1330, 0, -1330, 1330}));
}

TEST(Millivolts, AreCountsOverTheCalibrationAndNoneWithoutOne)
{
    struct Case {
        // Counts per millivolt. 1e-310 is refused although it is not zero, because dividing counts
        // in the thousands by it exceeds the range of a double; 1e300 passes, as its quotients are
        // tiny but finite.
        double calibration;
        bool shown;
    };
    // clang-format off
    const Case cases[] = {
        {2.0, true}, {0.37, true}, {-4.0, true}, {1e300, true},
        {0.0, false}, {std::nan(""), false}, {INFINITY, false}, {1e-310, false},
    };
    // clang-format on
    const Signal s{Shape::Triangle, 2000.0, 100.0, 40.5, 0.1, 0.0};
    const Fill fill = makeFill({s, s}, 1);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.calibration);
        const FillMeasurement m = measureFill(fill.bytes, 48000, {c.calibration, 1.0});
        const ChannelMeasurement &a = m[0];
        ASSERT_EQ(a.millivolts.has_value(), c.shown);
        ASSERT_TRUE(m[1].millivolts); // each channel has its own calibration
        if (!c.shown)
            continue;
        // Each field is divided on its own, with no reordering: a calibration of -4.0 turns min
        // into the larger of the two and makes peak-to-peak and RMS negative.
        EXPECT_DOUBLE_EQ(a.millivolts->min, a.counts.min / c.calibration);
        EXPECT_DOUBLE_EQ(a.millivolts->max, a.counts.max / c.calibration);
        EXPECT_DOUBLE_EQ(a.millivolts->peakToPeak, a.counts.peakToPeak / c.calibration);
        EXPECT_DOUBLE_EQ(a.millivolts->mean, a.counts.mean / c.calibration);
        EXPECT_DOUBLE_EQ(a.millivolts->rms, a.counts.rms / c.calibration);
    }
}

// For a signal whose period the drawn part of the sweep holds, the screen's readout span and the
// measured peak-to-peak are the same number, at every timebase.
TEST(MeasurementAndScreen, PeakToPeakIsTheReadoutSpan)
{
    // 40-frame periods repeat the same samples, so every period holds the fill's extremes.
    const Signal a{Shape::Sine, 7000.0, -300.0, FillFrames / 40.0, 0.13, 0.0};
    // Repeats every 50 frames, against 40 on A, so the two channels' spans are found in different
    // stretches of the sweep.
    const Signal b{Shape::Triangle, 1234.0, 2000.0, FillFrames / 50.0, 0.6, 0.0};
    const Fill fill = makeFill({a, b}, 1);
    const FillMeasurement m = measureFill(fill.bytes, 44100, {1.0, 1.0});
    for (const TimeBaseRow &row : TimeBaseTable) {
        SCOPED_TRACE(row.timeBase);
        ScopeSettings settings = shippedSettings();
        settings.timeBase = row.timeBase;
        // Screen and trace memory are new for each timebase, so the span compared below comes from
        // this one drawing and not from an earlier row.
        Screen screen;
        TraceMemory memory;
        drawFrame(screen, frameSetup(settings, StartUpFrameControls), fill.bytes, memory);
        for (const Channel channel : BothChannels)
            EXPECT_EQ(m[indexOf(channel)].counts.peakToPeak, memory.span[indexOf(channel)]);
    }
}

namespace {

// A measurement with every kind of field: A calibrated with a frequency, B neither.
FillMeasurement knownMeasurement()
{
    FillMeasurement m;
    m[0].counts = {-904, 1096, 2000, 96.25, 707.5};
    // The counts above at two counts per millivolt: -904 / 2 = -452, 96.25 / 2 = 48.125.
    m[0].millivolts = Levels{-452, 548, 1000, 48.125, 353.75};
    // Has more than nine significant digits, so the output tests can see it rounded to 1234.56789.
    m[0].frequencyHz = 1234.56789012;
    m[0].periodSeconds = 1.0 / 1234.56789012;
    // The corrected limits of a full-range B: -32768 - 96 = -32864 and 32767 - 96 = 32671. The
    // mean of -0.0 must come out as "0", without a sign.
    m[1].counts = {-32864, 32671, 65535, -0.0, 12345.6789};
    return m;
}

} // namespace

// The time comes first, followed by twelve columns for A and the same twelve for B. A reader that
// goes by position depends on this order.
TEST(MeasurementLines, CsvHeaderNamesEveryColumnInOrder)
{
    EXPECT_EQ(measurementCsvHeader(),
              "time_s,"
              "a_min_counts,a_min_mv,a_max_counts,a_max_mv,a_pp_counts,a_pp_mv,a_mean_counts,a_mean_mv,"
              "a_rms_counts,a_rms_mv,a_frequency_hz,a_period_s,"
              "b_min_counts,b_min_mv,b_max_counts,b_max_mv,b_pp_counts,b_pp_mv,b_mean_counts,b_mean_mv,"
              "b_rms_counts,b_rms_mv,b_frequency_hz,b_period_s");
}

// An absent value still gets its comma, so the columns after it stay under their headings; B's row
// ends in three empty fields for the RMS in millivolts, the frequency and the period.
TEST(MeasurementLines, CsvRowHasNineDigitsAndEmptyFieldsForAbsentValues)
{
    EXPECT_EQ(measurementCsvRow(12.5, knownMeasurement()),
              "12.500000,"
              "-904,-452,1096,548,2000,1000,96.25,48.125,707.5,353.75,1234.56789,0.000810000007,"
              "-32864,,32671,,65535,,0,,12345.6789,,,");
    // The time is written with six decimals instead of nine significant digits, which would round
    // 1712345678.25 to 1712345680 and lose the seconds. The 18 characters compared are the time
    // and its comma.
    EXPECT_EQ(measurementCsvRow(1712345678.25, FillMeasurement{}).substr(0, 18), "1712345678.250000,");
}

TEST(MeasurementLines, JsonIsOneObjectWithTheCsvColumnsAsKeysAndNullForAbsentValues)
{
    const std::string line = measurementJson(0.25, knownMeasurement());
    EXPECT_EQ(line.find('\n'), std::string::npos);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(line), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << line;
    const QJsonObject object = document.object();
    const QStringList columns = QString::fromStdString(measurementCsvHeader()).split(',');
    // Equal counts together with the check of each column below mean that the object has no key
    // beyond the columns.
    EXPECT_EQ(QStringList(object.keys()).size(), columns.size());
    for (const QString &column : columns)
        EXPECT_TRUE(object.contains(column)) << column.toStdString();
    EXPECT_EQ(object["time_s"].toDouble(), 0.25);
    EXPECT_EQ(object["a_frequency_hz"].toDouble(), 1234.56789);
    EXPECT_EQ(object["a_mean_mv"].toDouble(), 48.125);
    // A key that was left out would read as undefined, for which isNull() is false, so this
    // demands a written null.
    EXPECT_TRUE(object["b_min_mv"].isNull());
    EXPECT_TRUE(object["b_frequency_hz"].isNull());
    // The keys in the columns' order.
    std::size_t at = 0;
    for (const QString &column : columns) {
        // QJsonObject does not keep the order of the text, so the line itself is searched. Each
        // search starts at the previous key, and one that comes too early is not found. The quotes
        // and colon make sure a whole key is matched.
        const std::size_t found = line.find("\"" + column.toStdString() + "\":", at);
        ASSERT_NE(found, std::string::npos) << column.toStdString();
        at = found;
    }
}
