#pragma once
// The window's own small pictures, drawn in code: the 16 x 16 window icon and the glyphs of the
// three archive buttons.

#include <QIcon>

// A scope screen: a black face with a green wave in a grey bezel.
QIcon windowIconPicture();
// An open yellow folder (archive view), with its own greyed image for the disabled state.
QIcon folderGlyph();
// A black diskette (store in archive), with its own greyed image for the disabled state.
QIcon diskGlyph();
// Two waves, green above maroon (back to the live screen).
QIcon wavesGlyph();
