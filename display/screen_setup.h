#pragma once
// How the window prepares its screen and scope record before the first frame, in one place, so that
// the window and the command-line renderer draw the same picture from the same samples.

#include "scope_state.h"
#include "screen.h"

// The screen's readout face is 12 points; the readouts start in lime.
inline constexpr int ScreenFontPointSize = 12;

// The plotter's centre line: half the height of the 304-pixel panel that holds the 300-pixel screen
// inside its 2-pixel bevel, so a sample of 0 at offset 0 lies 2 pixels below the graticule's centre.
inline constexpr int ScreenPanelHeight = 304;
inline constexpr int ScreenCentreY = ScreenPanelHeight / 2;

// Gives the screen its readout font and font colour.
void prepareScreen(Screen &screen);

// Sets the trace colours: channel A lime, channel B red. The background stays black.
void setTraceColours(ScopeState &scope);
