#pragma once
// The window's light face. Its captions have fixed dark colours (navy, green, maroon) chosen for a
// light gray face, so the program keeps that face whatever palette the desktop offers, a dark one
// included: the Fusion style with the fixed palette below. The screen is black in any case.

#include <QPalette>

// The fixed light palette: black text on light gray, white entry fields, gray text when disabled.
QPalette lightPalette();

// Sets the Fusion style and the light palette for the whole application; call it after the
// application object exists and before any window is made.
void useLightFace();
