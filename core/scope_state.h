#pragma once
// The one record of oscillograph settings and run-time values. Every subsystem reads and
// assigns its fields directly; there is exactly one instance, `Scope`, for the whole run.
// At process start every field is zero, false or empty (colours included: zero is black).

#include <QString>
#include <cstdint>

// Colours as 0x00BBGGRR values.
using ColorRef = std::uint32_t;
constexpr ColorRef Rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    return ColorRef(r) | (ColorRef(g) << 8) | (ColorRef(b) << 16);
}
constexpr ColorRef clBlack = Rgb(0, 0, 0);
constexpr ColorRef clGray = Rgb(128, 128, 128);
constexpr ColorRef clLime = Rgb(0, 255, 0);
constexpr ColorRef clRed = Rgb(255, 0, 0);

struct ScopeState {
    // Saved settings and the scale derived from TimeBase.
    std::int32_t TimeBase = 0;     // microseconds per division
    std::int32_t SweepSamples = 0; // frames examined per sweep after the first
    std::int32_t SampleStep = 0;   // >0 divides the frame offset, <0 multiplies it by its magnitude
    double ScaleX = 0.0;           // step position to pixels
    std::int32_t SweepStart = 0;   // first frame examined: 1000 continuous, 2000 waiting
    std::int32_t DividerA = 0;
    std::int32_t DividerB = 0;
    std::int32_t OffsetA = 0; // pixels, positive moves the trace up
    std::int32_t OffsetB = 0;
    std::int16_t OffsetX = 0; // pixels, both traces
    bool SyncOn = false;      // rising-edge trigger on channel A
    bool Continuous = false;  // continuous (true) or waiting (false) sweep
    std::int32_t RefreshMs = 0;
    std::int32_t SampleRate = 0;
    double CalibA = 0.0; // counts per millivolt
    double CalibB = 0.0;

    // Results of the last frame.
    std::int32_t SpanA = 0;
    std::int32_t SpanB = 0; // kept while channel B is off

    ColorRef ColorA = 0;
    ColorRef ColorB = 0;
    ColorRef ColorBack = 0; // nothing assigns it: the screen is always black

    QString HomeDir; // the start folder, kept whole

    std::uint16_t ScreenWidth = 0; // refreshed at every frame
    std::uint16_t ScreenHeight = 0;
    std::int32_t SampleA = 0; // last corrected samples; the next frame starts from them
    std::int32_t SampleB = 0;
};

extern ScopeState Scope;
