#pragma once
// A sound source asked for by a name (--source NAME) that the sound server does not list. The user
// is told once, before the window opens: on standard error in English, as in the program's other
// lines there, and in a box in Russian, as in the window's other boxes. The capture then waits for
// the source without more boxes, and begins when it appears (pulse_device.h).

#include "sound_sources.h"

#include <QString>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

// The box's text: the source is not there, capture begins when it appears, and the sources there
// are, one a line as --list-sources prints them (* the default one).
QString unknownSourceBoxText(std::string_view name, const std::vector<SoundSource> &sources);

// When a server answers and lists no source called `name`: writes unknownSourceMessage on `err`
// and shows the box until the user closes it. Returns whether it told. Nothing is told for an
// empty name, nor when no server answers (the capture's boxes say so then).
bool tellAboutUnknownSource(const std::string &name, std::ostream &err);
