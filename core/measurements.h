#pragma once
// Measurements of one fill, per channel: the extremes, peak-to-peak, mean and RMS in counts and in
// millivolts, and the frequency and period; and the lines that print them, as CSV or as JSON.
//
// Counts are corrected samples (raw plus VerticalCorrectionOf), the values the screen places and
// the trigger compares: a trace on the centre line has a mean of 0, and the peak-to-peak is the
// readout's span when the screen shows whole periods of the same signal.
//
// Use:
//   const FillMeasurement m = measureFill(fill, settings.sampleRate, {calibrationA, calibrationB});
//   out << measurementCsvHeader() << '\n';   // once
//   out << measurementCsvRow(startSeconds, m) << '\n';   // or measurementJson(startSeconds, m)

#include "channel.h"
#include "samples.h"
#include "scales.h"

#include <cstdint>
#include <optional>
#include <string>

// The correction the plotter adds to a raw sample of `channel`: up on A, down on B.
constexpr std::int32_t verticalCorrectionOf(Channel channel)
{
    return channel == Channel::A ? SampleCorrection : -SampleCorrection;
}

// One set of levels in one unit.
struct Levels {
    double min = 0.0;
    double max = 0.0;
    double peakToPeak = 0.0;
    // The mean and the RMS are taken over the whole periods between the first and the last rising
    // crossing when a frequency is found (so that a partial period does not bias them), over the
    // whole fill otherwise. The RMS is of the samples themselves, DC included: the square root of
    // mean^2 + (AC RMS)^2.
    double mean = 0.0;
    double rms = 0.0;

    bool operator==(const Levels &) const = default;
};

struct ChannelMeasurement {
    // Min, max and peak-to-peak are whole counts over every frame of the fill.
    Levels counts;
    // The counts divided by the calibration (counts per millivolt), as the readout divides its
    // span: none when the calibration is 0 or not usable (isUsableCalibration). A negative
    // calibration gives the image of every level, so min may then lie above max.
    std::optional<Levels> millivolts;
    // None when the fill holds fewer than two whole periods, or the sample rate is not positive.
    std::optional<double> frequencyHz;
    std::optional<double> periodSeconds;
};

using FillMeasurement = PerChannel<ChannelMeasurement>;

// Measures every frame of `fill` (pass the fill, SampleLayout::FillFrames frames, not the whole
// capture buffer, whose silent tail would count). An empty view measures all levels as 0.
// `sampleRate` is in frames per second; `calibration` is counts per millivolt per channel.
FillMeasurement measureFill(SampleView fill, int sampleRate, PerChannel<double> calibration);

// The CSV lines, without a line end. The columns, in this order: time_s, then for a_ (channel A)
// and b_ (channel B) min, max, pp, mean and rms each as _counts and _mv, then frequency_hz and
// period_s. Numbers have "." as the decimal point whatever the locale and 9 significant digits,
// time_s 6 decimals; an absent value is an empty field.
//
// `startSeconds` is where the fill begins: seconds from the start of a file, or seconds since the
// epoch (UTC) for live input; the caller chooses and says which.
std::string measurementCsvHeader();
std::string measurementCsvRow(double startSeconds, const FillMeasurement &measurement);

// The same fields as one JSON object on one line, keyed by the CSV column names, in the same order;
// an absent value is null.
std::string measurementJson(double startSeconds, const FillMeasurement &measurement);
