// The window's command line: the answers that need no window.

#include "window_command_line.h"

#include <gtest/gtest.h>
#include <regex>
#include <sstream>

namespace {

// What one command line gave: an empty exitCode means that the window is to run, and out and err
// hold whatever was written to each stream.
struct Answer {
    std::optional<int> exitCode;
    std::string out, err;
};

// Parses and answers in one step, with string streams in place of the real ones so that both texts
// can be compared.
Answer answer(std::vector<std::string_view> arguments)
{
    std::ostringstream out, err;
    const std::optional<int> exitCode = answerWithoutWindow(parseWindowCommandLine(arguments), out, err);
    return {exitCode, out.str(), err.str()};
}

TEST(CommandLineAnswer, HelpListsEveryOptionAndExitsZero)
{
    const Answer help = answer({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.starts_with("Usage: oscillograf [OPTION]...\n")) << help.out;
    EXPECT_EQ(help.err, "");
    // With an empty option table the loop below would pass without checking anything.
    ASSERT_FALSE(windowOptions().empty());
    for (const CommandLineOption &option : windowOptions()) {
        EXPECT_NE(help.out.find("--" + std::string(option.name)), std::string::npos) << option.name;
        EXPECT_NE(help.out.find(option.description), std::string::npos) << option.name;
    }
}

TEST(CommandLineAnswer, VersionIsOneLineWithTheNumber)
{
    const Answer version = answer({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    // regex_match has to cover the whole output, so a second line or a lacking line end fails;
    // both 1.2 and 1.2.3 fit.
    EXPECT_TRUE(std::regex_match(version.out, std::regex("oscillograf [0-9]+\\.[0-9]+(\\.[0-9]+)?\n")))
        << version.out;
    EXPECT_EQ(version.err, "");
}

TEST(CommandLineAnswer, FaultGivesShortUsageOnErrorStreamAndExitsTwo)
{
    // An unknown option, a plain argument and an option without its value. Only the first list
    // names its type; the loop deduces the others from it.
    for (const std::vector<std::string_view> &arguments :
         {std::vector<std::string_view>{"--bogus"}, {"picture.gif"}, {"--source"}}) {
        const Answer fault = answer(arguments);
        EXPECT_EQ(fault.exitCode, 2) << arguments.front();
        EXPECT_EQ(fault.out, "");
        // Only the end is compared, since the line before it differs with the fault; the check
        // after the loop pins one whole text.
        EXPECT_TRUE(fault.err.ends_with("Usage: oscillograf [OPTION]...\n"
                                        "Try 'oscillograf --help' for more information.\n"))
            << fault.err;
    }
    EXPECT_EQ(answer({"--bogus"}).err, "oscillograf: unrecognized option '--bogus'\n"
                                       "Usage: oscillograf [OPTION]...\n"
                                       "Try 'oscillograf --help' for more information.\n");
}

TEST(CommandLineAnswer, NoArgumentsAndTheWindowsOwnOptionsRunTheWindowSilently)
{
    // No arguments at all is a case too. An empty exitCode differs from 0: it tells the caller to
    // go on, not to exit with success.
    for (const std::vector<std::string_view> &arguments :
         {std::vector<std::string_view>{}, {"--source", "mic"}, {"--list-sources"}}) {
        const Answer run = answer(arguments);
        EXPECT_EQ(run.exitCode, std::nullopt);
        EXPECT_EQ(run.out + run.err, "");
    }
}

} // namespace
