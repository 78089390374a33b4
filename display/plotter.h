#pragma once
// The graticule, the two traces with the channel A trigger, and the peak-to-peak readouts.

#include "scope_state.h"
#include "screen.h"

#include <cstddef>
#include <cstdint>
#include <span>

// Which frames of the sample buffer a sweep examines and how it places them.
struct Sweep {
    std::int32_t sampleStep;
    std::int32_t firstFrame;
    std::int32_t lastFrame;
    std::int32_t dividerA;
    std::int32_t dividerB;
    std::int32_t centreY; // the traces' zero line
};

// The sweep the scope's current settings ask for: frames sweepStart .. sweepStart + sweepSamples.
Sweep sweepOf(const ScopeState &scope, std::int32_t centreY);

// Clears the screen and draws the graticule for the scope's sample rate and timebase; refreshes
// screenWidth and screenHeight. Leaves the pen gray and the brush black.
void drawGraticule(Screen &screen, ScopeState &scope);

// Draws one whole frame from `samples` (interleaved stereo frames of two signed 16-bit
// little-endian samples, channel A first; frames past the end are not read): the graticule,
// channel A (triggered when triggerOn), A's readout, then channel B and its readout when
// `channelBOn`. Updates the spans and last samples in `scope`.
void drawFrame(Screen &screen, ScopeState &scope, std::span<const std::uint8_t> samples, const Sweep &sweep,
               bool channelBOn);

// Prints span / calibration millivolts (volts from 1000 mV up) at (x, y) in `colour`.
void drawReadout(Screen &screen, std::int32_t span, double calibration, QRgb colour, int x, int y);

// The readout's text for a span and calibration: the number right-aligned in 10 characters,
// then " мВ" or " В". Returns its length; `out` receives at most `capacity` UTF-16 units.
std::size_t readoutText(std::int32_t span, double calibration, char16_t *out, std::size_t capacity);
