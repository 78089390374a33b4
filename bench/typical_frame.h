#pragma once
// The frame the benchmarks measure, set up and drawn as the window draws it: 44 100 Hz, 1000 us per
// division, trigger on, dividers 100, both channels in their colours, continuous sweep, over a fill
// of sines.

#include "plotter.h"
#include "samples.h"
#include "scope_settings.h"
#include "screen.h"
#include "screen_setup.h"

#include <cmath>
#include <cstdint>
#include <memory>

inline ScopeSettings typicalSettings()
{
    ScopeSettings settings = shippedSettings();
    settings.triggerOn = true;
    for (ChannelSettings &channel : settings.channels)
        channel.calibration = 10.0;
    settings.setRefreshMs(10);
    return settings;
}

// A capture buffer holding a fill of 50 Hz on A and 100 Hz on B at 44100 Hz, both most of the
// screen's height at divider 100; `noise` adds a little to B.
inline std::unique_ptr<SampleBuffer> typicalFill(bool noise = false)
{
    auto buffer = std::make_unique<SampleBuffer>();
    buffer->fill(0);
    std::uint32_t seed = 12345;
    for (std::size_t i = 0; i < SampleLayout::FillFrames; ++i) {
        const double t = double(i) / 44100.0;
        seed = seed * 1103515245u + 12345u;
        const int jitter = noise ? int((seed >> 16) % 400) - 200 : 0;
        writeSample(*buffer, i, Channel::A, std::int16_t(8000 * std::sin(2 * M_PI * 50 * t)));
        writeSample(*buffer, i, Channel::B, std::int16_t(int(6000 * std::sin(2 * M_PI * 100 * t)) + jitter));
    }
    return buffer;
}

// Draws the samples on the screen with the window's screen set-up and sweep.
inline void drawTypicalFrame(Screen &screen, SampleView samples)
{
    prepareScreen(screen);
    TraceMemory memory;
    drawFrame(screen, frameSetup(typicalSettings(), StartUpFrameControls), samples, memory);
}
