#pragma once
// A fill's samples as CSV text, for `-o NAME.csv`: the header line
//
//   time_s,a_mv,b_mv,a_counts,b_counts
//
// then one line per frame: the time from the fill's start in seconds (nine decimals), each
// channel's sample in millivolts (the raw count divided by the channel's calibration, as the
// readouts turn counts into millivolts; empty when the channel is not calibrated), then the raw
// counts. "." is the decimal point whatever the locale; lines end with LF.

#include "measurements.h"
#include "render_options.h"
#include "samples.h"
#include "scope_settings.h"

#include <QByteArray>
#include <string>

QByteArray fillCsv(SampleView fill, const ScopeSettings &settings);

// The measurements of `fill` (measurements.h) under `settings`' rate and calibrations, as the
// line --measure prints for it, with its line end: a CSV row, after the header line when
// `first`, or one JSON object. `seconds` is where the fill begins.
std::string measurementLines(MeasureFormat format, bool first, double seconds, SampleView fill,
                             const ScopeSettings &settings);
