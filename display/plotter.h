#pragma once
// The graticule, the two traces with the channel A trigger, and the peak-to-peak readouts.

#include "scope_state.h"
#include "screen.h"

#include <cstddef>
#include <cstdint>
#include <functional>

// What a frame is drawn from and on. The window passes the one scope record, the capture buffer
// and its screen; `channelBOn` reports the channel B switch and is asked once per frame, after
// channel A's readout.
struct FrameContext {
    Screen &screen;
    ScopeState &scope;
    const std::uint8_t *buffer; // the capture buffer, CaptureBufferSize bytes
    std::function<bool()> channelBOn;
};

// Clears the screen and draws the graticule for the scope's SampleRate and TimeBase; refreshes
// ScreenWidth and ScreenHeight. Leaves the pen gray and the brush at ColorBack.
void DrawGrid(Screen &screen, ScopeState &scope);

// Draws one whole frame: graticule, channel A (triggered when SyncOn), A's readout, then channel B
// and its readout while channel B is on. Frames SweepStart..LastFrame of the buffer are examined.
void DrawTraces(FrameContext &frame, std::int32_t SampleStep, std::int32_t SweepStart, std::int32_t LastFrame,
                std::int32_t DividerA, std::int32_t DividerB, std::int32_t CentreY);

// Prints Span / Calib millivolts (volts from 1000 mV up) at (X, Y) in Colour.
void DrawReadout(Screen &screen, std::int32_t Span, double Calib, ColorRef Colour, int X, int Y);

// The readout's text for a span and calibration: the number right-aligned in 10 characters,
// then " мВ" or " В". Returns its length; `out` receives at most `capacity` UTF-16 units.
std::size_t ReadoutText(std::int32_t span, double calib, char16_t *out, std::size_t capacity);
