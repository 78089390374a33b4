/*
 * Readies text colour and face only; pen and brush stay unchanged.
 */
#include "screen_setup.h"

void prepareScreen(Screen &screen)
{
    screen.setFontColor(ScreenColor::Lime);
    screen.setFontPointSize(ScreenFontPointSize);
}
