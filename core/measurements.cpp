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
// A Gauss-Newton step that turns the phase at the fill's ends by less than this has converged.
constexpr double SineFitPhaseTolerance = 1e-10;

// One channel's corrected samples.
class ChannelSamples {
public:
    ChannelSamples(SampleView fill, Channel channel)
        : m_fill(fill), m_channel(channel), m_correction(verticalCorrectionOf(channel))
    {
    }
    std::size_t size() const { return m_fill.frames(); }
    std::int32_t operator[](std::size_t frame) const
    {
        return m_fill.sample(frame, m_channel) + m_correction;
    }

private:
    SampleView m_fill;
    Channel m_channel;
    std::int32_t m_correction;
};

struct Moments {
    double mean = 0.0;
    double rms = 0.0;
};

// Mean and RMS of frames [first, end); the sums are exact.
Moments momentsOf(const ChannelSamples &samples, std::size_t first, std::size_t end)
{
    if (end <= first)
        return {};
    std::int64_t sum = 0;
    std::int64_t squares = 0;
    for (std::size_t i = first; i < end; ++i) {
        const std::int64_t v = samples[i];
        sum += v;
        squares += v * v;
    }
    const double n = double(end - first);
    return {double(sum) / n, std::sqrt(double(squares) / n)};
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
    Crossings found;
    // Sums of k, t, k^2 and k t over the crossings (k = 0, 1, ...; t from the first crossing).
    double sumK = 0.0, sumT = 0.0, sumKK = 0.0, sumKT = 0.0;
    bool armed = false;
    double candidate = 0.0;
    std::int32_t previous = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const std::int32_t v = samples[i];
        if (!armed) {
            armed = v < low;
        } else {
            // The last crossing of the level before the signal leaves the band upwards; there is
            // one, since the sample that armed lies below the level.
            if (previous < level && v >= level)
                candidate = double(i - 1) + (level - previous) / double(v - previous);
            if (v > high) {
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
                armed = false;
            }
        }
        previous = v;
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

// cos and sin of omega * t for t = -centre, -centre + 1, ..., advanced by a rotation.
class Oscillator {
public:
    Oscillator(double omega, double centre)
        : m_cos(std::cos(omega * centre)), m_sin(-std::sin(omega * centre)), m_stepCos(std::cos(omega)),
          m_stepSin(std::sin(omega))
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

// The period in frames of the sine x = a cos(w t) + b sin(w t) + c (t from the fill's middle) that
// fits the samples best, by Gauss-Newton from `periodGuess`; none unless it converges close to the
// guess and leaves little beside the sine (the constants above).
std::optional<double> sineFitPeriod(const ChannelSamples &samples, double mean, double periodGuess)
{
    const std::size_t n = samples.size();
    const double centre = double(n - 1) / 2.0;
    const double omegaGuess = 2.0 * std::numbers::pi / periodGuess;
    double omega = omegaGuess;
    double a = 0.0, b = 0.0, c = 0.0;
    // The first pass fits a, b and c at the guess; each later one also the step in omega, its
    // column scaled by the centre so that the system stays well conditioned.
    bool converged = false;
    for (int pass = 0; pass <= SineFitIterations && !converged; ++pass) {
        std::array<std::array<double, 5>, 4> normal{};
        double squares = 0.0;
        const std::size_t unknowns = pass == 0 ? 3 : 4;
        Oscillator wave(omega, centre);
        for (std::size_t i = 0; i < n; ++i, wave.advance()) {
            const double tau = (double(i) - centre) / centre;
            const double column[4] = {wave.cos(), wave.sin(), 1.0, tau * (b * wave.cos() - a * wave.sin())};
            const double x = samples[i] - mean;
            squares += x * x;
            for (std::size_t p = 0; p < unknowns; ++p) {
                for (std::size_t q = 0; q < unknowns; ++q)
                    normal[p][q] += column[p] * column[q];
                normal[p][4] += column[p] * x;
            }
        }
        if (pass == 0) {
            std::array<std::array<double, 4>, 3> three{};
            for (std::size_t p = 0; p < 3; ++p)
                three[p] = {normal[p][0], normal[p][1], normal[p][2], normal[p][4]};
            const auto x = solveLinear<3>(three);
            if (!x)
                return std::nullopt;
            a = (*x)[0];
            b = (*x)[1];
            c = (*x)[2];
            // What the sine at the guess leaves (the squares less the fitted part) tells a shape
            // that is no sine at once, without iterating.
            const double left = squares - (a * normal[0][4] + b * normal[1][4] + c * normal[2][4]);
            if (!(left / double(n) <=
                  SineFirstResidualLimit * SineFirstResidualLimit * (a * a + b * b) / 2.0))
                return std::nullopt;
            continue;
        }
        const auto x = solveLinear<4>(normal);
        if (!x)
            return std::nullopt;
        a = (*x)[0];
        b = (*x)[1];
        c = (*x)[2];
        const double phaseStep = (*x)[3]; // omega step times the centre
        omega += phaseStep / centre;
        converged = std::abs(phaseStep) < SineFitPhaseTolerance;
    }
    if (!converged || !(std::abs(omega - omegaGuess) <= SineFitReach * omegaGuess))
        return std::nullopt;

    double residual = 0.0;
    Oscillator wave(omega, centre);
    for (std::size_t i = 0; i < n; ++i, wave.advance()) {
        const double r = samples[i] - mean - (a * wave.cos() + b * wave.sin() + c);
        residual += r * r;
    }
    const double sineSquare = (a * a + b * b) / 2.0;
    if (!(residual / double(n) <= SineResidualLimit * SineResidualLimit * sineSquare))
        return std::nullopt;
    return 2.0 * std::numbers::pi / omega;
}

ChannelMeasurement measureChannel(const ChannelSamples &samples, int sampleRate, double calibration)
{
    ChannelMeasurement m;
    const std::size_t n = samples.size();
    if (n == 0)
        return m;
    std::int32_t minimum = samples[0];
    std::int32_t maximum = samples[0];
    for (std::size_t i = 1; i < n; ++i) {
        minimum = std::min(minimum, samples[i]);
        maximum = std::max(maximum, samples[i]);
    }
    const Moments whole = momentsOf(samples, 0, n);
    m.counts = {double(minimum), double(maximum), double(maximum - minimum), whole.mean, whole.rms};

    const double level = whole.mean;
    const Crossings crossings =
        risingCrossings(samples, level, level - CrossingHysteresis * (level - minimum),
                        level + CrossingHysteresis * (maximum - level));
    if (crossings.count >= MinimumCrossings && sampleRate > 0) {
        // The frames from the first crossing's to the last's, as near whole periods as frames go.
        const Moments periods = momentsOf(samples, std::size_t(std::ceil(crossings.first)),
                                          std::size_t(std::ceil(crossings.last)));
        m.counts.mean = periods.mean;
        m.counts.rms = periods.rms;
        const double period = sineFitPeriod(samples, whole.mean, crossings.period).value_or(crossings.period);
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
