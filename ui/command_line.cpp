/*
 * Turns the program's arguments into a CommandLine and answers help, version and faults as text on
 * the caller's streams. The parser walks the arguments once, looks each option up by long name or
 * letter in a constant table, and records it under its full long name. It stops at the first fault
 * or at the first option that decides the action. answerWithoutWindow then turns the result into
 * an exit status, or into nothing when the program is to run. The same table feeds the help text.
 */
#include "command_line.h"

#include <algorithm>
#include <array>

#ifndef OSC_VERSION
// A build that defines OSC_VERSION must give it as a quoted string, because versionText appends it
// to a std::string.
#define OSC_VERSION "unknown"
#endif

namespace {

constexpr std::string_view Program = "osc";

// clang-format off
constexpr std::array Options{
    CommandLineOption{"source",       0,   "NAME", "capture from the sound source NAME instead of the default"},
    CommandLineOption{"list-sources", 0,   "",     "list the sound sources (* marks the default) and exit"},
    CommandLineOption{"help",         'h', "",     "display this help and exit"},
    CommandLineOption{"version",      'V', "",     "output version information and exit"},
};
// clang-format on

struct Lookup {
    // Null exactly when error is filled. Otherwise it points into the table passed to the lookup,
    // which must outlive it.
    const CommandLineOption *option = nullptr;
    std::string error;
};

Lookup findLong(std::span<const CommandLineOption> options, std::string_view name)
{
    // Collects options that merely begin with the name. An exact match returns at once, even after
    // candidates were found, so a name that also begins a longer one stays reachable. With the
    // program's table "--l" finds list-sources, while "--=x" has an empty name, which begins every
    // option and so is ambiguous.
    std::vector<const CommandLineOption *> candidates;
    for (const CommandLineOption &option : options) {
        if (option.name == name)
            return {&option, {}};
        if (option.name.starts_with(name))
            candidates.push_back(&option);
    }
    if (candidates.size() == 1)
        return {candidates.front(), {}};
    if (candidates.empty())
        return {nullptr, "unrecognized option '--" + std::string(name) + "'"};
    std::string error = "option '--" + std::string(name) + "' is ambiguous; possibilities:";
    for (const CommandLineOption *option : candidates)
        error += " '--" + std::string(option->name) + "'";
    return {nullptr, error};
}

const CommandLineOption *findLetter(std::span<const CommandLineOption> options, char letter)
{
    // A letter of 0 means the option has none. Arguments from argv contain no null character, so
    // such an option is not matched by accident.
    const auto found = std::find_if(options.begin(), options.end(),
                                    [&](const CommandLineOption &o) { return o.letter == letter; });
    return found == options.end() ? nullptr : &*found;
}

CommandLine failed(std::string error)
{
    // Starts from a fresh result, so options recorded before the fault are dropped.
    CommandLine result;
    result.action = CommandLine::Action::Fail;
    result.error = std::move(error);
    return result;
}

// Records a given option; returns true when it decides the action on its own (help, version).
bool take(CommandLine &result, const CommandLineOption &option, std::string value)
{
    if (option.name == "help")
        result.action = CommandLine::Action::ShowHelp;
    else if (option.name == "version")
        result.action = CommandLine::Action::ShowVersion;
    // Assignment makes a repeated option keep its last value. Help and version are recorded too,
    // with an empty value.
    result.options[std::string(option.name)] = std::move(value);
    return result.action != CommandLine::Action::Run;
}

} // namespace

std::span<const CommandLineOption> commandLineOptions()
{
    return Options;
}

CommandLine parseCommandLine(const std::vector<std::string_view> &arguments,
                             std::span<const CommandLineOption> options)
{
    CommandLine result;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        // After "--" anything left is an operand, and the program takes none. A closing "--" with
        // nothing behind it is accepted.
        if (argument == "--") {
            if (i + 1 < arguments.size())
                return failed("extra operand '" + std::string(arguments[i + 1]) + "'");
            break;
        }
        // Tested before the single dash below, which would also match these arguments.
        if (argument.starts_with("--")) {
            const std::string_view body = argument.substr(2);
            const std::size_t equals = body.find('=');
            // Without '=' the position is npos and substr takes the whole body. Only the first '='
            // splits: "--source=a=b" gives the value "a=b".
            const Lookup lookup = findLong(options, body.substr(0, equals));
            if (!lookup.option)
                return failed(lookup.error);
            const CommandLineOption &option = *lookup.option;
            const std::string shown = "--" + std::string(option.name);
            std::string value;
            if (option.valueName.empty()) {
                // Tests for the sign, not for a value, so "--help=" is refused as well.
                if (equals != std::string_view::npos)
                    return failed("option '" + shown + "' doesn't allow an argument");
            } else if (equals != std::string_view::npos) {
                value = body.substr(equals + 1);
            } else if (i + 1 < arguments.size()) {
                // The next argument is the value whatever it looks like: "--source --help" records
                // "--help" as the source. Advancing i keeps it from being parsed again.
                value = arguments[++i];
            } else {
                return failed("option '" + shown + "' requires an argument");
            }
            // Later arguments stay unread: "--help --foo" shows help, but "--foo --help" fails.
            if (take(result, option, std::move(value)))
                return result;
            continue;
        }
        // A lone "-" is too short for a letter group and falls through to the operand fault.
        if (argument.size() > 1 && argument.front() == '-') {
            for (std::size_t k = 1; k < argument.size(); ++k) {
                const CommandLineOption *option = findLetter(options, argument[k]);
                if (!option)
                    return failed(std::string("invalid option -- '") + argument[k] + "'");
                std::string value;
                // A letter that takes a value uses the rest of its group, or the next argument if
                // nothing is left. For such a letter o, "-ofile" and "-o file" both give "file".
                if (!option->valueName.empty()) {
                    if (k + 1 < argument.size())
                        value = argument.substr(k + 1);
                    else if (i + 1 < arguments.size())
                        value = arguments[++i];
                    else
                        return failed(std::string("option requires an argument -- '") + argument[k] + "'");
                    // Ends the letter loop, since the rest of the group was the value and holds no
                    // more letters.
                    k = argument.size();
                }
                if (take(result, *option, std::move(value)))
                    return result;
            }
            continue;
        }
        return failed("extra operand '" + std::string(argument) + "'");
    }
    return result;
}

CommandLine parseCommandLine(int argc, const char *const argv[])
{
    // The views point into argv without copying. The result holds its own strings, so it does not
    // depend on them.
    std::vector<std::string_view> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.emplace_back(argv[i]);
    return parseCommandLine(arguments);
}

std::string helpText()
{
    std::string text =
        "Usage: " + std::string(Program) +
        " [OPTION]...\n"
        "A two-channel oscilloscope on the sound card's input (Осциллограф): channel A is the\n"
        "left input, channel B the right. It works in the folder it is started in, which holds\n"
        "the settings file osc.dat, the logo kv.gif, the help page help/osc.htm and the stored\n"
        "pictures in data/; osc-launcher starts it in the per-user start folder.\n"
        "\n";
    // The heads are built first because the padding needs the longest one. Here that is "
    // --list-sources" with 18 characters, so "-h, --help" with 10 gets 18 - 10 + 2 = 10 blanks.
    std::size_t width = 0;
    std::vector<std::string> heads;
    for (const CommandLineOption &option : Options) {
        // Four blanks stand in for "-h, ", so the long names line up.
        std::string head = option.letter ? std::string("-") + option.letter + ", " : std::string("    ");
        head += "--" + std::string(option.name);
        if (!option.valueName.empty())
            head += "=" + std::string(option.valueName);
        width = std::max(width, head.size());
        heads.push_back(std::move(head));
    }
    for (std::size_t i = 0; i < Options.size(); ++i)
        text += "  " + heads[i] + std::string(width - heads[i].size() + 2, ' ') +
                std::string(Options[i].description) + "\n";
    text += "      --render INPUT -o OUTPUT [OPTION]...\n"
            "              draw the oscillogram of a sound file without a window\n"
            "              ('" +
            std::string(Program) + " --render --help' lists its options)\n";
    text += "\n"
            "Keys: F1 help page, F2 store the screen, F3 open a stored picture, Esc live screen,\n"
            "Left/Right timebase, Up/Down sensitivity, S trigger on/off, 0 offsets to zero.\n";
    return text;
}

std::string versionText()
{
    return std::string(Program) + " " + OSC_VERSION + "\n";
}

std::optional<int> answerWithoutWindow(const CommandLine &commandLine, std::ostream &out, std::ostream &err)
{
    switch (commandLine.action) {
    case CommandLine::Action::Run:
        return std::nullopt;
    case CommandLine::Action::ShowHelp:
        out << helpText() << std::flush;
        return 0;
    case CommandLine::Action::ShowVersion:
        out << versionText() << std::flush;
        return 0;
    // Leaves the switch for the fault message below, the one case that writes to err and returns
    // 2.
    case CommandLine::Action::Fail:
        break;
    }
    err << Program << ": " << commandLine.error << "\n"
        << "Usage: " << Program << " [OPTION]...\n"
        << "Try '" << Program << " --help' for more information.\n"
        << std::flush;
    return 2;
}
