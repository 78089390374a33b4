#pragma once
// How the window prepares its screen before the first frame, in one place, so that the window and
// the command-line renderer draw the same picture from the same samples.

#include "screen.h"

// The screen's readout face is 12 points.
inline constexpr int ScreenFontPointSize = 12;

// The plotter's centre line: half the height of the 304-pixel panel that holds the 300-pixel screen
// inside its 2-pixel bevel, so a sample of 0 at offset 0 lies 2 pixels below the graticule's centre.
inline constexpr int ScreenPanelHeight = 304;
inline constexpr int ScreenCentreY = ScreenPanelHeight / 2;

// Gives the screen its readout font.
void prepareScreen(Screen &screen);
