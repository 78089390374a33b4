#pragma once
// `--render`: oscillograms of a sound file drawn as the window would draw them had the sound
// been captured, written as GIF or PNG pictures, without a display or a sound server.

#include <ostream>
#include <span>
#include <string_view>

// Runs the command with the arguments that follow "--render". Pictures for "-o -" go to `out`;
// messages (each one line, beginning with the program's name and ": ") go to `err`. When `err` is
// a terminal (`errIsTerminal`), a series that takes longer than a second also shows its progress
// there on one line, which is cleared at the end. Returns the exit status: 0 when every picture
// was written, 1 for a bad input or output, 2 for a wrong command line (an option's value
// included).
// Creates a GUI application on the offscreen platform for the screen's font when none exists.
int runRender(std::span<const std::string_view> args, std::ostream &out, std::ostream &err,
              bool errIsTerminal = false);
