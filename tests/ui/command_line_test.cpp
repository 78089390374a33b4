// The command line: every form of option GNU programs accept, the faults that end in a usage
// message, and the answers that need no window.

#include "command_line.h"

#include <gtest/gtest.h>
#include <regex>
#include <sstream>

namespace {

using Action = CommandLine::Action;

// The program's switches plus options with values, as later options will have them.
// clang-format off
constexpr CommandLineOption WiderTable[] = {
    {"help",         'h', "",     "help"},
    {"version",      'V', "",     "version"},
    {"source",       's', "NAME", "source"},
    {"sample-rate",  0,   "HZ",   "rate"},
    {"sample-count", 0,   "N",    "count"},
};
// clang-format on

struct Case {
    std::vector<std::string_view> arguments;
    Action action;
    std::string error;                        // for Fail
    std::map<std::string, std::string> given; // for Run
    bool wider = false;                       // parse with WiderTable
};

void PrintTo(const Case &c, std::ostream *out)
{
    *out << "[";
    for (std::string_view argument : c.arguments)
        *out << " " << argument;
    *out << " ]";
}

class CommandLineCases : public ::testing::TestWithParam<Case> {};

TEST_P(CommandLineCases, ParseAsGnuProgramsDo)
{
    const Case &c = GetParam();
    const CommandLine parsed =
        c.wider ? parseCommandLine(c.arguments, WiderTable) : parseCommandLine(c.arguments);
    EXPECT_EQ(parsed.action, c.action);
    EXPECT_EQ(parsed.error, c.error);
    using Given = std::map<std::string, std::string>;
    if (c.action == Action::Run) {
        EXPECT_EQ(Given(parsed.options.begin(), parsed.options.end()), c.given);
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Table, CommandLineCases, ::testing::Values(
    Case{{},                          Action::Run,         "", {}},
    Case{{"--"},                      Action::Run,         "", {}},
    Case{{"--help"},                  Action::ShowHelp,    "", {}},
    Case{{"-h"},                      Action::ShowHelp,    "", {}},
    Case{{"--he"},                    Action::ShowHelp,    "", {}},
    Case{{"--version"},               Action::ShowVersion, "", {}},
    Case{{"-V"},                      Action::ShowVersion, "", {}},
    Case{{"--v"},                     Action::ShowVersion, "", {}},
    Case{{"-Vh"},                     Action::ShowVersion, "", {}},
    Case{{"--help", "--bogus"},       Action::ShowHelp,    "", {}},
    Case{{"--bogus", "--help"},       Action::Fail,        "unrecognized option '--bogus'", {}},
    Case{{"---help"},                 Action::Fail,        "unrecognized option '---help'", {}},
    Case{{"--help=yes"},              Action::Fail,        "option '--help' doesn't allow an argument", {}},
    Case{{"-x"},                      Action::Fail,        "invalid option -- 'x'", {}},
    Case{{"-hx"},                     Action::ShowHelp,    "", {}},
    Case{{"-xh"},                     Action::Fail,        "invalid option -- 'x'", {}},
    Case{{"picture.gif"},             Action::Fail,        "extra operand 'picture.gif'", {}},
    Case{{"-"},                       Action::Fail,        "extra operand '-'", {}},
    Case{{"--", "--help"},            Action::Fail,        "extra operand '--help'", {}},
    Case{{"--source", "mic"},         Action::Run,         "", {{"source", "mic"}}, true},
    Case{{"--source=mic"},            Action::Run,         "", {{"source", "mic"}}, true},
    Case{{"--source="},               Action::Run,         "", {{"source", ""}}, true},
    Case{{"--sou", "-h"},             Action::Run,         "", {{"source", "-h"}}, true},
    Case{{"-smic"},                   Action::Run,         "", {{"source", "mic"}}, true},
    Case{{"-s", "mic", "-s", "line"}, Action::Run,         "", {{"source", "line"}}, true},
    Case{{"--sample-rate=44100"},     Action::Run,         "", {{"sample-rate", "44100"}}, true},
    Case{{"--source"},                Action::Fail,        "option '--source' requires an argument", {}, true},
    Case{{"-s"},                      Action::Fail,        "option requires an argument -- 's'", {}, true},
    Case{{"--sample=1"},              Action::Fail,
         "option '--sample' is ambiguous; possibilities: '--sample-rate' '--sample-count'", {}, true}
));
// clang-format on

struct Answer {
    std::optional<int> exitCode;
    std::string out, err;
};

Answer answer(std::vector<std::string_view> arguments)
{
    std::ostringstream out, err;
    const std::optional<int> exitCode = answerWithoutWindow(parseCommandLine(arguments), out, err);
    return {exitCode, out.str(), err.str()};
}

TEST(CommandLineAnswer, HelpListsEveryOptionAndExitsZero)
{
    const Answer help = answer({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.starts_with("Usage: osc [OPTION]...\n")) << help.out;
    EXPECT_EQ(help.err, "");
    ASSERT_FALSE(commandLineOptions().empty());
    for (const CommandLineOption &option : commandLineOptions()) {
        EXPECT_NE(help.out.find("--" + std::string(option.name)), std::string::npos) << option.name;
        EXPECT_NE(help.out.find(option.description), std::string::npos) << option.name;
    }
}

TEST(CommandLineAnswer, VersionIsOneLineWithTheNumber)
{
    const Answer version = answer({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_TRUE(std::regex_match(version.out, std::regex("osc [0-9]+\\.[0-9]+(\\.[0-9]+)?\n")))
        << version.out;
    EXPECT_EQ(version.err, "");
}

TEST(CommandLineAnswer, FaultGivesShortUsageOnErrorStreamAndExitsTwo)
{
    const Answer fault = answer({"--bogus"});
    EXPECT_EQ(fault.exitCode, 2);
    EXPECT_EQ(fault.out, "");
    EXPECT_EQ(fault.err, "osc: unrecognized option '--bogus'\n"
                         "Usage: osc [OPTION]...\n"
                         "Try 'osc --help' for more information.\n");
}

TEST(CommandLineAnswer, NoArgumentsRunTheWindowSilently)
{
    const Answer run = answer({});
    EXPECT_EQ(run.exitCode, std::nullopt);
    EXPECT_EQ(run.out + run.err, "");
}

} // namespace
