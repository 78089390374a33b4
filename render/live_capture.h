#pragma once
// `--capture`: the live input captured as the window captures it, without a window or a display
// (only a sound server is needed), and each fill written as `--render` writes a file's: the picture
// the window would have drawn, the fill as a snapshot WAV that `--render` draws again byte for
// byte, its samples as CSV, and its measurements on the standard output.

#include <ostream>
#include <span>
#include <string_view>

// Runs the command with the arguments that follow "--capture". Pictures and measurements for the
// standard output go to `out`; messages (each one line, beginning with the program's name and
// ": ") go to `err`. Returns the exit status: 0 when every fill asked for was written, or when an
// interrupt (SIGINT, SIGTERM, SIGHUP) or a closed standard output ended the run, as a recording
// tool ends; 1 when there is no sound server, no such source, the rate is refused, no fill came
// within --timeout, or an output could not be written; 2 for a wrong command line.
int runCapture(std::span<const std::string_view> args, std::ostream &out, std::ostream &err);
