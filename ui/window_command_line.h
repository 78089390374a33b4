#pragma once
// The window's command line: its options, parsed before the application object exists, so that
// --help and --version answer on a machine with no display and no sound server. A new option is
// one row in the table of window_command_line.cpp. (`--render` as the first argument runs the renderer
// instead, with options of its own.)

#include "command_line.h"

#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

// Every option of the window, in the order --help lists them.
std::span<const CommandLineOption> windowOptions();

// The window's command line: `arguments` follow the program's name.
CommandLine parseWindowCommandLine(std::span<const std::string_view> arguments);

std::string helpText();
std::string versionText();

// Answers a command line that asks for no window: help or version on `out` (exit status 0), a fault
// with a short usage on `err` (exit status 2). Returns nothing when the window is to run.
std::optional<int> answerWithoutWindow(const CommandLine &commandLine, std::ostream &out, std::ostream &err);
