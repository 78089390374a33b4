#pragma once
// `osc --render`: oscillograms of a sound file drawn as the window would draw them had the sound
// been captured, written as GIF or PNG pictures, without a display or a sound server.

#include <QStringList>
#include <ostream>

// Runs the command with the arguments that follow "--render". Pictures for "-o -" go to `out`;
// messages (each one line, beginning "osc: ") go to `err`. Returns the exit status: 0 when every
// picture was written, 1 for a bad input, option value or output, 2 for a wrong command line.
// Creates a GUI application on the offscreen platform for the screen's font when none exists.
int runRender(const QStringList &args, std::ostream &out, std::ostream &err);
