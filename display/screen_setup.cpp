#include "screen_setup.h"

void prepareScreen(Screen &screen)
{
    screen.setFontColor(ScreenColor::Lime);
    screen.setFontPointSize(ScreenFontPointSize);
}

void setTraceColours(ScopeState &scope)
{
    scope.colorA = ScreenColor::Lime;
    scope.colorB = ScreenColor::Red;
}
