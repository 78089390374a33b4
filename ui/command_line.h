#pragma once
// The program's command line: the options it takes and their parse, which runs before the
// application object exists, so that --help and --version answer on a machine with no display and
// no sound server. A new option is one row in the table of command_line.cpp.

#include <map>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// One option: its long name (without "--"), its one-letter name (0 for none), the name of its value
// in --help (empty for a switch) and the text --help shows for it.
struct CommandLineOption {
    std::string_view name;
    char letter;
    std::string_view valueName;
    std::string_view description;
};

// Every option, in the order --help lists them.
std::span<const CommandLineOption> commandLineOptions();

struct CommandLine {
    enum class Action { Run, ShowHelp, ShowVersion, Fail };
    Action action = Action::Run;
    // The options given, by long name; a switch holds an empty value, a repeated option its last value.
    std::map<std::string, std::string, std::less<>> options;
    // For Fail: what is wrong, e.g. "unrecognized option '--foo'".
    std::string error;

    bool has(std::string_view name) const { return options.find(name) != options.end(); }
};

// Parses the arguments that follow the program's name, GNU fashion: "--name", "--name=value" or
// "--name value", a long name shortened to any unambiguous beginning, "-x" letters (grouped, a value
// joined or next), "--" ending the options. The first --help or --version decides; the first fault
// fails. The program takes no operands. `options` is the program's table unless a test gives one.
CommandLine parseCommandLine(const std::vector<std::string_view> &arguments,
                             std::span<const CommandLineOption> options = commandLineOptions());
CommandLine parseCommandLine(int argc, const char *const argv[]);

std::string helpText();
std::string versionText();

// Answers a command line that asks for no window: help or version on `out` (exit status 0), a fault
// with a short usage on `err` (exit status 2). Returns nothing when the program is to run.
std::optional<int> answerWithoutWindow(const CommandLine &commandLine, std::ostream &out, std::ostream &err);
