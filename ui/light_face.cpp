/*
 * Replaces the desktop's look with one fixed set of colours for the whole application. A table
 * gives each listed palette role an enabled and a disabled colour, lightPalette turns the table
 * into a QPalette, and useLightFace installs that palette after choosing the style.
 */
#include "light_face.h"

#include <QApplication>
#include <QStyleFactory>

namespace {

// One palette role with its colours as 0xAARRGGBB; `active` also serves windows that are not in
// front.
struct RoleColour {
    QPalette::ColorRole role;
    QRgb active;
    QRgb disabled;
};

// clang-format off
constexpr RoleColour LightColours[] = {
    {QPalette::Window,          0xffefefef, 0xffefefef},
    {QPalette::WindowText,      0xff000000, 0xff9f9f9f},
    {QPalette::Base,            0xffffffff, 0xffefefef},
    {QPalette::AlternateBase,   0xfff7f7f7, 0xfff7f7f7},
    {QPalette::ToolTipBase,     0xffffffdc, 0xffffffdc},
    {QPalette::ToolTipText,     0xff000000, 0xff000000},
    {QPalette::PlaceholderText, 0x80000000, 0x80000000},
    {QPalette::Text,            0xff000000, 0xff9f9f9f},
    {QPalette::Button,          0xffefefef, 0xffefefef},
    {QPalette::ButtonText,      0xff000000, 0xff9f9f9f},
    {QPalette::BrightText,      0xffffffff, 0xffffffff},
    {QPalette::Light,           0xffffffff, 0xffffffff},
    {QPalette::Midlight,        0xffcacaca, 0xffcacaca},
    {QPalette::Dark,            0xff9f9f9f, 0xffbebebe},
    {QPalette::Mid,             0xffb8b8b8, 0xffb8b8b8},
    {QPalette::Shadow,          0xff767676, 0xffb1b1b1},
    {QPalette::Highlight,       0xff308cc6, 0xff919191},
    {QPalette::HighlightedText, 0xffffffff, 0xffffffff},
    {QPalette::Link,            0xff0000ff, 0xff0000ff},
    {QPalette::LinkVisited,     0xffff00ff, 0xffff00ff},
};
// clang-format on

} // namespace

QPalette lightPalette()
{
    QPalette palette;
    for (const RoleColour &entry : LightColours) {
        // fromRgba keeps the alpha byte, so the placeholder text's 0x80000000 stays
        // half-transparent black; building a QColor straight from the value would make it opaque.
        const QColor active = QColor::fromRgba(entry.active);
        palette.setColor(QPalette::Active, entry.role, active);
        palette.setColor(QPalette::Inactive, entry.role, active);
        palette.setColor(QPalette::Disabled, entry.role, QColor::fromRgba(entry.disabled));
    }
    return palette;
}

void useLightFace()
{
    // create returns null when the style is not available; the current style then stays and only
    // the colours change. QApplication takes ownership of the style.
    if (QStyle *fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(fusion);
    QApplication::setPalette(lightPalette());
}
