#pragma once
// The screen's named colours, as Qt's 0xAARRGGBB values.

#include <QtGui/qrgb.h>

namespace ScreenColor {
inline constexpr QRgb Black = 0xFF000000;
inline constexpr QRgb Gray = 0xFF808080;
inline constexpr QRgb Lime = 0xFF00FF00;
inline constexpr QRgb Red = 0xFFFF0000;
} // namespace ScreenColor
