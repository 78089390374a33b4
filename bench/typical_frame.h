#pragma once
// The frame the benchmarks measure, set up and drawn as the window draws it: 44 100 Hz, 1000 us per
// division, trigger on, dividers 100, both channels in their colours, continuous sweep.

#include "plotter.h"
#include "scales.h"
#include "scope_state.h"
#include "screen.h"
#include "screen_setup.h"

#include <cstdint>
#include <span>

inline ScopeState typicalScope()
{
    ScopeState scope;
    scope.sampleRate = 44100;
    scope.timeBase = 1000;
    scope.triggerOn = true;
    setTraceColours(scope);
    scope.calibrationA = scope.calibrationB = 10.0;
    scope.dividerA = scope.dividerB = 100;
    scope.refreshMs = 10;
    scope.continuousSweep = true;
    scope.sweepStart = 1000;
    applyTimeBaseScale(scope);
    return scope;
}

// Draws the samples (a capture buffer's worth) on the screen with the window's screen set-up and sweep.
inline void drawTypicalFrame(Screen &screen, std::span<const std::uint8_t> samples)
{
    ScopeState scope = typicalScope();
    prepareScreen(screen);
    drawFrame(screen, scope, samples, sweepOf(scope, ScreenCentreY), true);
}
