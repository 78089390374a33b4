#pragma once
// What a frame is drawn with besides the settings: the controls the settings file does not keep.
// The window holds them for the run and the acquisition cycle draws with them;
// `oscillograf --render` draws with the values start-up gives them.

#include "channel.h"
#include "colors.h"

#include <cstdint>

// Continuous sweep draws every fill; waiting sweep draws one when Start is pressed.
enum class SweepMode { Waiting, Continuous };

// The first frame of the capture buffer that a sweep examines.
inline constexpr std::int32_t ContinuousSweepStart = 1000;
inline constexpr std::int32_t WaitingSweepStart = 2000;

constexpr std::int32_t sweepStart(SweepMode mode)
{
    return mode == SweepMode::Continuous ? ContinuousSweepStart : WaitingSweepStart;
}

// A new value is the window's before start-up: waiting sweep, no shift, channel B off and both
// traces black. A start-up that stops early (the settings or the logo cannot be read) leaves the
// rest so, and frames drawn afterwards show it.
struct FrameControls {
    SweepMode sweepMode = SweepMode::Waiting;
    // Horizontal shift of both traces in pixels, -OffsetLimit..OffsetLimit; the slider's low 16 bits.
    std::int16_t horizontalShift = 0;
    bool channelBOn = false;
    PerChannel<QRgb> traceColours{ScreenColor::Black, ScreenColor::Black};

    bool operator==(const FrameControls &) const = default;
};

// The values start-up gives the controls: continuous sweep, no shift, channel B on, channel A in
// lime and channel B in red.
inline constexpr FrameControls StartUpFrameControls{
    SweepMode::Continuous, 0, true, {ScreenColor::Lime, ScreenColor::Red}};
