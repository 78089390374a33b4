#pragma once
// The graticule, the two traces with the channel A trigger, and the peak-to-peak readouts.

#include "channel.h"
#include "frame_controls.h"
#include "samples.h"
#include "scales.h"
#include "scope_settings.h"
#include "screen.h"

#include <cstddef>
#include <cstdint>

// A corrected sample is the raw one plus this, per channel: the trigger, the span and the screen
// position all use the corrected value.
inline constexpr PerChannel<std::int32_t> VerticalCorrection{SampleCorrection, -SampleCorrection};

// Which frames of the sample buffer a sweep examines and how it places them: frame i lies at step
// position u = (i - firstFrame) divided by a positive sampleStep (truncated) or times the magnitude
// of a negative one, at x = u * scaleX rounded to the nearest integer, ties to even.
struct Sweep {
    std::int32_t sampleStep = 0;
    double scaleX = 0.0;
    std::int32_t firstFrame = 0;
    std::int32_t lastFrame = 0; // inclusive
};

// The sweep of a timebase in a sweep mode: frames sweepStart(mode) .. sweepStart(mode) +
// sweepSamples of the timebase's row. A timebase that is no step (0 before any settings are read)
// has no row and places every frame at x = 0.
Sweep sweepFor(std::int32_t timeBase, SweepMode mode);

// One channel as a frame draws it.
struct TraceLook {
    std::int32_t divider = 1; // 0 draws as 1
    std::int32_t offset = 0;  // pixels, up when positive
    double calibration = 0.0; // counts per millivolt for the readout
    QRgb colour = ScreenColor::Black;
};

// Everything a frame is drawn with besides the samples.
struct FrameSetup {
    std::int32_t sampleRate = 0; // for the graticule's spacing
    std::int32_t timeBase = 0;
    Sweep sweep;
    std::int32_t centreY = 0; // screen y of a corrected sample 0 at offset 0
    std::int32_t shift = 0;   // horizontal, both traces
    bool triggerOn = false;
    bool channelBOn = false;
    PerChannel<TraceLook> traces;
};

// The frame that the settings and the controls ask for, on the window's screen.
FrameSetup frameSetup(const ScopeSettings &settings, const FrameControls &controls);

// What one frame leaves behind: each channel's last corrected sample, from which the next frame
// starts its trace, and its peak-to-peak span in counts, which the readouts and the calibration
// use. A channel that is not drawn keeps both. A new value is the state before the first frame.
struct TraceMemory {
    PerChannel<std::int32_t> lastSample{};
    PerChannel<std::int32_t> span{};

    bool operator==(const TraceMemory &) const = default;
};

// Clears the screen and draws the graticule for the sample rate and timebase. Leaves the pen gray
// and the brush black.
void drawGraticule(Screen &screen, std::int32_t sampleRate, std::int32_t timeBase);

// Draws one whole frame from `samples` (frames past its end are not read): the graticule,
// channel A (triggered when triggerOn), A's readout, then channel B and its readout when
// channelBOn. Updates `memory` for the channels drawn.
void drawFrame(Screen &screen, const FrameSetup &setup, SampleView samples, TraceMemory &memory);

// Updates `memory` as drawFrame on a screen `screenWidth` pixels wide does, drawing nothing: what a
// frame leaves to the next is known from its samples alone, without its picture.
void passFrame(std::int32_t screenWidth, const FrameSetup &setup, SampleView samples, TraceMemory &memory);

// Prints span / calibration millivolts (volts from 1000 mV up) at (x, y) in `colour`.
void drawReadout(Screen &screen, std::int32_t span, double calibration, QRgb colour, int x, int y);

// The readout's text for a span and calibration: the number right-aligned in 10 characters,
// then " мВ" or " В". Returns its length; `out` receives at most `capacity` UTF-16 units.
std::size_t readoutText(std::int32_t span, double calibration, char16_t *out, std::size_t capacity);
