#pragma once
// The one parser of the program's command lines, the window's and `--render`'s: GNU fashion,
// "--name", "--name=value" or "--name value", a long name shortened to any unambiguous beginning,
// "-x" letters (grouped, a value joined or next), "--" ending the options, "-" an operand. An
// option that answers on its own (help, version) ends the parse where it stands; the first fault
// ends it too. Each front end keeps its table of options and says what a fault means to its user;
// a fault, like a value an option does not take, is a wrong command line (exit status 2).

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// One option: its long name (without "--"; empty for a letter only), its one-letter name (0 for
// none), the name of its value in help texts (empty for a switch), its help text, whether it
// answers on its own (help, version), so that nothing after it is parsed, and whether its value
// may be left out: such a value is only ever joined ("--name=value"; given without one, the
// option's value is empty).
struct CommandLineOption {
    std::string_view name;
    char letter;
    std::string_view valueName;
    std::string_view description;
    bool answersAlone = false;
    bool optionalValue = false;
};

struct CommandLineFault {
    enum class Kind {
        UnknownOption,   // "--name" that no option begins with
        AmbiguousOption, // "--name" that several options begin with
        UnknownLetter,   // "-x" that names no option
        MissingValue,    // an option with a value, last on the line
        UnwantedValue,   // "--switch=value"
        ExtraOperand,    // an operand beyond the ones the front end takes
    };
    Kind kind;
    // The option as it was written ("--name", "-x"), or the extra operand.
    std::string argument;
    // The option's own name as the table has it ("--source", "-s"); for an ambiguous one, every
    // option it may mean.
    std::vector<std::string> options;

    // GNU's wording, e.g. "unrecognized option '--foo'".
    std::string text() const;
};

struct CommandLine {
    // The options given, in order, by the table's name ("source", or the letter for an option
    // without a long name); a switch holds an empty value.
    std::vector<std::pair<std::string, std::string>> given;
    std::vector<std::string> operands;
    // The option that answered alone, when one did.
    std::optional<std::string> answer;
    std::optional<CommandLineFault> fault;

    bool has(std::string_view name) const;
    // The last value given for `name`; none when it was not given.
    std::optional<std::string> value(std::string_view name) const;
};

// Parses `arguments` (without the program's name) by `options`; at most `maxOperands` operands are
// taken, the next one is a fault. Not reentrant: it runs on glibc's getopt_long, whose state is
// global, so the program parses its command lines on one thread.
CommandLine parseCommandLine(std::span<const std::string_view> arguments,
                             std::span<const CommandLineOption> options, std::size_t maxOperands = 0);
