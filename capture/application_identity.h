#pragma once
// How the program names itself to the desktop: the sound server's mixers, the desktop entry and
// the icon all use these, so that the desktop recognises the program from one start to the next.

// The window's title, which is also the name mixers show for the program.
inline constexpr char ApplicationName[] = "Осциллограф";
// The reverse-DNS id of the desktop entry (io.github.osc_scope.Osc.desktop); also the icon's name.
inline constexpr char DesktopEntryId[] = "io.github.osc_scope.Osc";
