#pragma once
// The window's pictures: the program's icon, from its resources, and the glyphs of the three
// archive buttons, drawn in code.

#include <QIcon>

// The program's icon at every size drawn from its artwork.
QIcon applicationIcon();
// An open yellow folder (archive view), with its own greyed image for the disabled state.
QIcon folderGlyph();
// A black diskette (store in archive), with its own greyed image for the disabled state.
QIcon diskGlyph();
// Two waves, green above maroon (back to the live screen).
QIcon wavesGlyph();
