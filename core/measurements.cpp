#include "measurements.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <string_view>
#include <system_error>

// How the frequency is found. Rising crossings of the fill's mean, with hysteresis, interpolated
// linearly between samples, give the crossing times; the period is the least-squares slope of those
// times against their count, which holds on any shape. On a fill that is a sine (the fitted sine
// leaves under SineResidualLimit of its own RMS), a least-squares sine fit started from that period
// refines it.
//
// Why both, measured on synthetic fills at random frequency, phase and offset: the time from the
// first to the last crossing alone is off by up to about 25 ppm on a clean 1000-count sine (its two
// ends carry the whole rounding error), the slope over all crossings by up to about 9 ppm at 20
// periods and 0.1 % at 5 periods of a 100-count sine 40 dB above noise; the sine fit stays within
// 1 ppm and 35 ppm there. The fit is kept off other shapes, whose harmonics pull it off by up to
// 0.7 % at 5 periods, while the crossings stay within 0.02 % on squares, triangles and ramps.
//
// The mean and RMS are taken over whole periods (measurements.h): over n and a fraction periods of
// a sine, the RMS of every sample is off by up to 1/(8 pi n), 0.2 % at 20 periods.
//
// What it costs: the live capture measures every fill, so each sample is read a few times only.
// One pass over a channel's samples gives its extremes and exact integer sums; the crossings are
// found by comparing whole counts; the whole periods' sums are the fill's less its ends when those
// are shorter. Each step of the sine fit is one pass that sums the samples against a cosine and a
// sine, in blocks whose phase a rotation turns; what the fit needs of the cosine and sine alone it
// takes in closed form.

namespace {

// The hysteresis band around the crossing level, as a fraction of the way to each extreme: a
// rising crossing counts once the signal has been below the band and then rises above it.
constexpr double CrossingHysteresis = 0.2;
// Crossings a frequency needs: two whole periods.
constexpr int MinimumCrossings = 3;
// The sine fit is taken when what it leaves is under this fraction of the fitted sine's RMS (26 dB;
// a triangle leaves 12 %) and its frequency stays within SineFitReach of the crossings' one.
constexpr double SineResidualLimit = 0.05;
constexpr double SineFitReach = 0.01;
// The fit at the crossings' period, before any step, may leave more: the period is not yet exact.
constexpr double SineFirstResidualLimit = 2 * SineResidualLimit;
constexpr int SineFitIterations = 12;
// A Gauss-Newton step that turns the phase at the fill's ends by less than this has converged:
// what further steps would add moves the frequency by under 0.002 ppm on the fills the tests draw.
constexpr double SineFitPhaseTolerance = 1e-5;

// One channel's samples, corrected or as read.
class ChannelSamples {
public:
    ChannelSamples(SampleView fill, Channel channel)
        : m_fill(fill), m_channel(channel), m_correction(verticalCorrectionOf(channel))
    {
    }
    std::size_t size() const { return m_fill.frames(); }
    std::int32_t correction() const { return m_correction; }
    std::int16_t raw(std::size_t frame) const { return m_fill.sample(frame, m_channel); }
    std::int32_t operator[](std::size_t frame) const { return raw(frame) + m_correction; }

private:
    SampleView m_fill;
    Channel m_channel;
    std::int32_t m_correction;
};

// Exact sums of samples and of their squares over some frames.
struct Sums {
    std::int64_t frames = 0;
    std::int64_t sum = 0;
    std::int64_t squares = 0;

    Sums operator-(const Sums &other) const
    {
        return {frames - other.frames, sum - other.sum, squares - other.squares};
    }
};

Sums sumsOf(const ChannelSamples &samples, std::size_t first, std::size_t end)
{
    Sums sums;
    for (std::size_t i = first; i < end; ++i) {
        const std::int64_t v = samples[i];
        sums.sum += v;
        sums.squares += v * v;
    }
    sums.frames = std::int64_t(end - first);
    return sums;
}

// The sums of frames [first, end), from those of the whole fill when its two ends are shorter.
Sums sumsOf(const ChannelSamples &samples, const Sums &whole, std::size_t first, std::size_t end)
{
    if (end - first <= samples.size() - (end - first))
        return sumsOf(samples, first, end);
    return whole - sumsOf(samples, 0, first) - sumsOf(samples, end, samples.size());
}

struct Moments {
    double mean = 0.0;
    double rms = 0.0;
};

Moments momentsOf(const Sums &sums)
{
    if (sums.frames <= 0)
        return {};
    const double n = double(sums.frames);
    return {double(sums.sum) / n, std::sqrt(double(sums.squares) / n)};
}

// A channel's extremes and sums over every frame.
struct ChannelTotals {
    std::int32_t minimum = 0;
    std::int32_t maximum = 0;
    Sums sums;
};

// The totals of a non-empty fill. They are taken over the samples as read, in locals, which lets
// the loop run on several samples at once (16-bit extremes, 32-bit squares), and then corrected.
ChannelTotals totalsOf(const ChannelSamples &samples)
{
    std::int16_t minimum = samples.raw(0);
    std::int16_t maximum = minimum;
    std::int64_t sum = 0;
    std::int64_t squares = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const std::int16_t v = samples.raw(i);
        minimum = std::min(minimum, v);
        maximum = std::max(maximum, v);
        sum += v;
        squares += std::int32_t(v) * std::int32_t(v);
    }
    const std::int64_t n = std::int64_t(samples.size());
    const std::int64_t c = samples.correction();
    return {minimum + samples.correction(), maximum + samples.correction(),
            Sums{n, sum + n * c, squares + 2 * c * sum + n * c * c}};
}

// Rising crossings and the straight line through their times, in frames.
struct Crossings {
    int count = 0;
    double first = 0.0;
    double last = 0.0;
    double period = 0.0; // the least-squares slope; set from MinimumCrossings on
};

Crossings risingCrossings(const ChannelSamples &samples, double level, double low, double high)
{
    // The band's edges as whole counts: a whole v is below x when it is below ceil(x), above x when
    // it is above floor(x).
    const auto below = std::int32_t(std::ceil(low));
    const auto reached = std::int32_t(std::ceil(level));
    const auto above = std::int32_t(std::floor(high));
    const std::size_t n = samples.size();
    Crossings found;
    // Sums of k, t, k^2 and k t over the crossings (k = 0, 1, ...; t from the first crossing).
    double sumK = 0.0, sumT = 0.0, sumKK = 0.0, sumKT = 0.0;
    std::size_t i = 0;
    while (true) {
        // A sample below the band arms; the next one above it makes the crossing.
        while (i < n && samples[i] >= below)
            ++i;
        std::size_t rise = i + 1;
        while (rise < n && samples[rise] <= above)
            ++rise;
        if (rise >= n)
            break;
        // The crossing is the last one of the level before the rise: after the last sample below
        // the level, which the arming sample is at the latest.
        std::size_t under = rise - 1;
        while (samples[under] >= reached)
            --under;
        const std::int32_t from = samples[under];
        const double candidate = double(under) + (level - from) / double(samples[under + 1] - from);
        if (found.count == 0)
            found.first = candidate;
        found.last = candidate;
        const double k = found.count;
        const double t = candidate - found.first;
        sumK += k;
        sumT += t;
        sumKK += k * k;
        sumKT += k * t;
        ++found.count;
        i = rise + 1;
    }
    if (found.count >= MinimumCrossings) {
        const double n = found.count;
        found.period = (n * sumKT - sumK * sumT) / (n * sumKK - sumK * sumK);
    }
    return found;
}

// Solves the N x N system whose right-hand side is column N; none when it is singular.
template <std::size_t N>
std::optional<std::array<double, N>> solveLinear(std::array<std::array<double, N + 1>, N> m)
{
    for (std::size_t col = 0; col < N; ++col) {
        std::size_t pivot = col;
        for (std::size_t r = col + 1; r < N; ++r)
            if (std::abs(m[r][col]) > std::abs(m[pivot][col]))
                pivot = r;
        if (m[pivot][col] == 0.0)
            return std::nullopt;
        std::swap(m[col], m[pivot]);
        for (std::size_t r = 0; r < N; ++r) {
            if (r == col)
                continue;
            const double f = m[r][col] / m[col][col];
            for (std::size_t k = col; k <= N; ++k)
                m[r][k] -= f * m[col][k];
        }
    }
    std::array<double, N> x{};
    for (std::size_t r = 0; r < N; ++r)
        x[r] = m[r][N] / m[r][r];
    return x;
}

// Over t = i - centre for the frames i = 0 ... n - 1 (centre = (n - 1) / 2), the sums of
// cos(theta t), t sin(theta t) and t^2 cos(theta t): the Dirichlet kernel sin(n u) / sin(u) at
// u = theta / 2 and its derivatives. The sums of sin(theta t), t cos(theta t) and t^2 sin(theta t)
// are 0, as t runs symmetrically about 0.
struct KernelSums {
    double cos = 0.0;
    double tSin = 0.0;
    double ttCos = 0.0;
};

KernelSums kernelSums(double theta, std::size_t frames)
{
    const double u = theta / 2.0;
    const double n = double(frames);
    const double s = std::sin(u), c = std::cos(u);
    const double sn = std::sin(n * u), cn = std::cos(n * u);
    const double g = n * cn * s - sn * c; // sin(u)^2 times the kernel's derivative in u
    const double secondDerivative = ((1.0 - n * n) * sn * s * s - 2.0 * c * g) / (s * s * s);
    return {sn / s, -g / (s * s) / 2.0, -secondDerivative / 4.0};
}

// cos and sin of omega * (start + k step) for k = 0, 1, ..., advanced by a rotation: some 1e-16 of
// drift per step.
class Phasor {
public:
    Phasor(double omega, double start, double step)
        : m_cos(std::cos(omega * start)), m_sin(std::sin(omega * start)), m_stepCos(std::cos(omega * step)),
          m_stepSin(std::sin(omega * step))
    {
    }
    double cos() const { return m_cos; }
    double sin() const { return m_sin; }
    void advance()
    {
        const double c = m_cos * m_stepCos - m_sin * m_stepSin;
        m_sin = m_sin * m_stepCos + m_cos * m_stepSin;
        m_cos = c;
    }

private:
    double m_cos, m_sin, m_stepCos, m_stepSin;
};

// The sums over the frames of x cos(omega t), x sin(omega t), tau x cos(omega t) and
// tau x sin(omega t), x the sample less `mean`, tau = t / centre.
struct SampleSums {
    double cos = 0.0;
    double sin = 0.0;
    double tauCos = 0.0;
    double tauSin = 0.0;
};

SampleSums sampleSums(const ChannelSamples &samples, double mean, double omega, double centre)
{
    // The frames are taken in blocks: frame start + j has t = t0 + j, t0 = start - centre, so
    // cos(omega t) = cos(omega t0) cos(omega j) - sin(omega t0) sin(omega j), and likewise the sine.
    // The sums are gathered per place j in a block, over the blocks, with the block's cos and sin
    // of omega t0 only; the cos and sin of omega j join them at the end. The loop over a block then
    // multiplies and adds side by side, with no rotation inside it.
    constexpr std::size_t Block = 16;
    std::array<double, Block> cosSum{}, sinSum{}, tCosSum{}, tSinSum{}; // x times cos, sin, t0 cos, t0 sin
    const std::size_t n = samples.size();
    Phasor block(omega, -centre, double(Block));
    for (std::size_t start = 0; start < n; start += Block, block.advance()) {
        const std::size_t length = std::min(Block, n - start);
        const double c = block.cos(), s = block.sin();
        const double t0 = double(start) - centre;
        const double tc = t0 * c, ts = t0 * s;
        for (std::size_t j = 0; j < length; ++j) {
            const double x = samples[start + j] - mean;
            cosSum[j] += c * x;
            sinSum[j] += s * x;
            tCosSum[j] += tc * x;
            tSinSum[j] += ts * x;
        }
    }
    SampleSums sums;
    Phasor place(omega, 0.0, 1.0);
    for (std::size_t j = 0; j < Block; ++j, place.advance()) {
        const double c = place.cos(), s = place.sin();
        const double xCos = c * cosSum[j] - s * sinSum[j];
        const double xSin = s * cosSum[j] + c * sinSum[j];
        sums.cos += xCos;
        sums.sin += xSin;
        sums.tauCos += c * tCosSum[j] - s * tSinSum[j] + double(j) * xCos;
        sums.tauSin += s * tCosSum[j] + c * tSinSum[j] + double(j) * xSin;
    }
    sums.tauCos /= centre;
    sums.tauSin /= centre;
    return sums;
}

// The period in frames of the sine x = a cos(w t) + b sin(w t) + c (t from the fill's middle) that
// fits the samples best, by Gauss-Newton from `periodGuess`; none unless it converges close to the
// guess and leaves little beside the sine (the constants above). `sums` are the fill's.
std::optional<double> sineFitPeriod(const ChannelSamples &samples, const Sums &sums, double mean,
                                    double periodGuess)
{
    const std::size_t frames = samples.size();
    const double n = double(frames);
    const double centre = (n - 1.0) / 2.0;
    const double sumX = double(sums.sum) - n * mean;
    const double sumXX = double(sums.squares) - double(sums.sum) * mean;
    const double sumTT = n * (n * n - 1.0) / 12.0;
    const double omegaGuess = 2.0 * std::numbers::pi / periodGuess;
    double omega = omegaGuess;
    // Each pass fits a, b and c at omega, then a, b, c and the step in omega together, the step's
    // column tau (b cos - a sin) scaled by the centre so that the system stays well conditioned.
    for (int pass = 0; pass < SineFitIterations; ++pass) {
        const KernelSums once = kernelSums(omega, frames);
        const KernelSums twice = kernelSums(2.0 * omega, frames);
        const double sumCc = (n + twice.cos) / 2.0, sumSs = (n - twice.cos) / 2.0;
        const double sumTauS = once.tSin / centre, sumTauCs = twice.tSin / (2.0 * centre);
        const double sumTauTauCc = (sumTT + twice.ttCos) / (2.0 * centre * centre);
        const double sumTauTauSs = (sumTT - twice.ttCos) / (2.0 * centre * centre);
        const SampleSums x = sampleSums(samples, mean, omega, centre);

        const auto linear = solveLinear<3>({{
            {sumCc, 0.0, once.cos, x.cos},
            {0.0, sumSs, 0.0, x.sin},
            {once.cos, 0.0, n, sumX},
        }});
        if (!linear)
            return std::nullopt;
        const auto [a, b, c] = *linear;
        // What the sine at the guess leaves (the squares less the fitted part) tells a shape that
        // is no sine at once, without iterating.
        if (pass == 0) {
            const double left = sumXX - (a * x.cos + b * x.sin + c * sumX);
            if (!(left / n <= SineFirstResidualLimit * SineFirstResidualLimit * (a * a + b * b) / 2.0))
                return std::nullopt;
        }

        const double stepRight = b * x.tauCos - a * x.tauSin;
        const auto step = solveLinear<4>({{
            {sumCc, 0.0, once.cos, -a * sumTauCs, x.cos},
            {0.0, sumSs, 0.0, b * sumTauCs, x.sin},
            {once.cos, 0.0, n, -a * sumTauS, sumX},
            {-a * sumTauCs, b * sumTauCs, -a * sumTauS, b * b * sumTauTauCc + a * a * sumTauTauSs, stepRight},
        }});
        if (!step)
            return std::nullopt;
        const auto [fittedA, fittedB, fittedC, phaseStep] = *step; // phaseStep: omega's step times the centre
        if (!std::isfinite(phaseStep))
            return std::nullopt;
        omega += phaseStep / centre;
        if (!(std::abs(phaseStep) < SineFitPhaseTolerance))
            continue;

        if (!(std::abs(omega - omegaGuess) <= SineFitReach * omegaGuess))
            return std::nullopt;
        // The step is too small to change what the fit leaves, so the squares less the fitted
        // part at this pass tell it.
        const double left =
            sumXX - (fittedA * x.cos + fittedB * x.sin + fittedC * sumX + phaseStep * stepRight);
        const double sineSquare = (fittedA * fittedA + fittedB * fittedB) / 2.0;
        if (!(left / n <= SineResidualLimit * SineResidualLimit * sineSquare))
            return std::nullopt;
        return 2.0 * std::numbers::pi / omega;
    }
    return std::nullopt;
}

ChannelMeasurement measureChannel(const ChannelSamples &samples, int sampleRate, double calibration)
{
    ChannelMeasurement m;
    if (samples.size() == 0)
        return m;
    const ChannelTotals totals = totalsOf(samples);
    const std::int32_t minimum = totals.minimum;
    const std::int32_t maximum = totals.maximum;
    const Moments whole = momentsOf(totals.sums);
    m.counts = {double(minimum), double(maximum), double(maximum - minimum), whole.mean, whole.rms};

    const double level = whole.mean;
    const Crossings crossings =
        risingCrossings(samples, level, level - CrossingHysteresis * (level - minimum),
                        level + CrossingHysteresis * (maximum - level));
    if (crossings.count >= MinimumCrossings && sampleRate > 0) {
        // The frames from the first crossing's to the last's, as near whole periods as frames go.
        const Moments periods =
            momentsOf(sumsOf(samples, totals.sums, std::size_t(std::ceil(crossings.first)),
                             std::size_t(std::ceil(crossings.last))));
        m.counts.mean = periods.mean;
        m.counts.rms = periods.rms;
        const double period =
            sineFitPeriod(samples, totals.sums, whole.mean, crossings.period).value_or(crossings.period);
        m.frequencyHz = sampleRate / period;
        m.periodSeconds = period / sampleRate;
    }
    if (calibration != 0.0 && isUsableCalibration(calibration)) {
        const Levels &c = m.counts;
        m.millivolts = Levels{c.min / calibration, c.max / calibration, c.peakToPeak / calibration,
                              c.mean / calibration, c.rms / calibration};
    }
    return m;
}

// The text of a number in a line: 9 significant digits (or `decimals` fixed ones), "." as the
// point; none for an absent or non-finite value.
std::string numberText(std::optional<double> value, std::optional<int> decimals = std::nullopt)
{
    if (!value || !std::isfinite(*value))
        return {};
    const double v = *value == 0.0 ? 0.0 : *value; // no "-0"
    char text[64];
    const auto written = decimals
                             ? std::to_chars(text, text + sizeof text, v, std::chars_format::fixed, *decimals)
                             : std::to_chars(text, text + sizeof text, v, std::chars_format::general, 9);
    if (written.ec != std::errc())
        return {};
    return std::string(text, written.ptr);
}

constexpr int TimeDecimals = 6;

// The five levels in their column order, each printed in counts and in millivolts.
struct LevelColumn {
    std::string_view name;
    double Levels::*value;
};
constexpr std::array<LevelColumn, 5> LevelColumns{{
    {"min", &Levels::min},
    {"max", &Levels::max},
    {"pp", &Levels::peakToPeak},
    {"mean", &Levels::mean},
    {"rms", &Levels::rms},
}};

constexpr PerChannel<std::string_view> ChannelPrefixes{"a_", "b_"};

// Calls field(name, text) for every column in order, text empty for an absent value.
template <typename Field>
void forEachField(double startSeconds, const FillMeasurement &measurement, Field field)
{
    field(std::string("time_s"), numberText(startSeconds, TimeDecimals));
    for (const Channel channel : BothChannels) {
        const ChannelMeasurement &m = measurement[indexOf(channel)];
        const std::string prefix(ChannelPrefixes[indexOf(channel)]);
        for (const LevelColumn &column : LevelColumns) {
            const std::string name = prefix + std::string(column.name);
            field(name + "_counts", numberText(m.counts.*column.value));
            field(name + "_mv",
                  numberText(m.millivolts ? std::optional(*m.millivolts.*column.value) : std::nullopt));
        }
        field(prefix + "frequency_hz", numberText(m.frequencyHz));
        field(prefix + "period_s", numberText(m.periodSeconds));
    }
}

} // namespace

FillMeasurement measureFill(SampleView fill, int sampleRate, PerChannel<double> calibration)
{
    FillMeasurement measurement;
    for (const Channel channel : BothChannels)
        measurement[indexOf(channel)] =
            measureChannel(ChannelSamples(fill, channel), sampleRate, calibration[indexOf(channel)]);
    return measurement;
}

std::string measurementCsvHeader()
{
    std::string line;
    forEachField(0.0, FillMeasurement{}, [&](const std::string &name, const std::string &) {
        line += line.empty() ? "" : ",";
        line += name;
    });
    return line;
}

std::string measurementCsvRow(double startSeconds, const FillMeasurement &measurement)
{
    std::string line;
    bool first = true;
    forEachField(startSeconds, measurement, [&](const std::string &, const std::string &text) {
        line += first ? "" : ",";
        line += text;
        first = false;
    });
    return line;
}

std::string measurementJson(double startSeconds, const FillMeasurement &measurement)
{
    std::string line = "{";
    forEachField(startSeconds, measurement, [&](const std::string &name, const std::string &text) {
        line += line.size() == 1 ? "\"" : ",\"";
        line += name;
        line += "\":";
        line += text.empty() ? "null" : text;
    });
    return line + "}";
}
