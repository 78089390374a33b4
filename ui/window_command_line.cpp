/*
 * Declares the window's options in one table and builds from it both the parsing and the option
 * list of the help text. The caller parses the arguments first, then hands the result to
 * answerWithoutWindow, which either writes a reply and returns an exit status or returns nothing
 * so that the window can start. The texts are built as strings and written only there, to the
 * streams the caller passes in.
 */
#include "window_command_line.h"

#include "application_identity.h"

#include <algorithm>
#include <array>
#include <vector>

#ifndef OSC_VERSION
// Used when the build defines no version. A definition from the build must be a string too, since
// versionText appends it to one.
#define OSC_VERSION "unknown"
#endif

namespace {

// clang-format off
constexpr std::array Options{
    CommandLineOption{"source",       0,   "NAME", "capture from the sound source NAME instead of the default"},
    CommandLineOption{"list-sources", 0,   "",     "list the sound sources (* marks the default) and exit"},
    CommandLineOption{"help",         'h', "",     "display this help and exit", true},
    CommandLineOption{"version",      'V', "",     "output version information and exit", true},
};
// clang-format on

} // namespace

std::span<const CommandLineOption> windowOptions()
{
    // The span points into a constant with static storage, so it stays valid for the whole run.
    return Options;
}

CommandLine parseWindowCommandLine(std::span<const std::string_view> arguments)
{
    return parseCommandLine(arguments, Options);
}

std::string helpText()
{
    const std::string program = ProgramName;
    std::string text =
        "Usage: " + program +
        " [OPTION]...\n"
        "A two-channel oscilloscope on the sound card's input (Осциллограф): channel A is the\n"
        "left input, channel B the right. It works in the folder it is started in, which holds\n"
        "the settings file osc.dat, the logo kv.gif, the help page help/osc.htm and the stored\n"
        "pictures in data/; " +
        program + "-launcher starts it in the per-user start folder.\n\n";
    // Width of the longest head, found in a first pass so that the descriptions line up in the
    // second.
    std::size_t width = 0;
    std::vector<std::string> heads;
    for (const CommandLineOption &option : Options) {
        // Four spaces stand in for "-h, ", so the long names start in the same column with or
        // without a letter.
        std::string head = option.letter ? std::string("-") + option.letter + ", " : std::string("    ");
        head += "--" + std::string(option.name);
        if (!option.valueName.empty())
            head += "=" + std::string(option.valueName);
        width = std::max(width, head.size());
        heads.push_back(std::move(head));
    }
    // The longest head, "    --list-sources", has 18 characters; "-h, --help" has 10 and gets 18 -
    // 10 + 2 = 10 spaces, so both descriptions start in the same column.
    for (std::size_t i = 0; i < Options.size(); ++i)
        text += "  " + heads[i] + std::string(width - heads[i].size() + 2, ' ') +
                std::string(Options[i].description) + "\n";
    // The two windowless modes are not rows of Options, so their entries are written and aligned
    // by hand.
    text += "      --render INPUT -o OUTPUT [OPTION]...\n"
            "              draw the oscillogram of a sound file without a window\n"
            "              ('" +
            program + " --render --help' lists its options)\n";
    text += "      --capture [-o OUTPUT]... [--measure[=FORMAT]] [OPTION]...\n"
            "              capture live fills without a window: pictures, snapshots, samples,\n"
            "              measurements ('" +
            program + " --capture --help' lists its options)\n";
    text += "\n"
            "Keys: F1 help page, F2 store the screen, F3 open a stored picture, Esc live screen,\n"
            "Left/Right timebase, Up/Down sensitivity, S trigger on/off, 0 offsets to zero.\n";
    return text;
}

std::string versionText()
{
    return std::string(ProgramName) + " " + OSC_VERSION + "\n";
}

std::optional<int> answerWithoutWindow(const CommandLine &commandLine, std::ostream &out, std::ostream &err)
{
    // Tested first, so a fault wins over a help or version answer that is also set.
    if (commandLine.fault) {
        const std::string program = ProgramName;
        err << program << ": " << commandLine.fault->text() << "\n"
            << "Usage: " << program << " [OPTION]...\n"
            << "Try '" << program << " --help' for more information.\n"
            << std::flush;
        return 2;
    }
    if (commandLine.answer == "help") {
        out << helpText() << std::flush;
        return 0;
    }
    if (commandLine.answer == "version") {
        out << versionText() << std::flush;
        return 0;
    }
    // Reached by --list-sources as well, which gets no reply here.
    return std::nullopt;
}
