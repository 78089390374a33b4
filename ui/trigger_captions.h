#pragma once
// The trigger button's texts: the caption shows the trigger's state, the hint offers the opposite.

#include <QString>

inline QString triggerCaption(bool on)
{
    return on ? QStringLiteral("Вкл") : QStringLiteral("Выкл");
}

inline QString triggerHint(bool on)
{
    return on ? QStringLiteral("Выключить синхронизацию (S)") : QStringLiteral("Включить синхронизацию (S)");
}
