#include "screen_setup.h"

void prepareScreen(Screen &screen)
{
    screen.setFontColor(clLime);
    screen.setFontPointSize(ScreenFontPointSize);
}

void setTraceColours(ScopeState &scope)
{
    scope.ColorA = clLime;
    scope.ColorB = clRed;
}
