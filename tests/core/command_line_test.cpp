// The command-line parser: every form of option GNU programs accept, operands, and the faults that
// end in a usage message.

#include "command_line.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

// clang-format off
constexpr CommandLineOption Table[] = {
    {"help",         'h', "",       "help",    true},
    {"version",      'V', "",       "version", true},
    {"list",         0,   "",       "list"},
    {"source",       's', "NAME",   "source"},
    {"sample-rate",  0,   "HZ",     "rate"},
    {"sample-count", 0,   "N",      "count"},
    {"",             'o', "OUTPUT", "output"},
};
// clang-format on

struct Case {
    // These are views, so the text must outlive the registered cases. The rows below pass string
    // literals, which do; a view of a temporary std::string would dangle by the time the test
    // runs.
    std::vector<std::string_view> arguments;
    // One operand more than this is a fault that names the first surplus one: with a limit of 1,
    // "a.wav" "b.wav" faults on 'b.wav'; with 0, the first operand does.
    std::size_t maxOperands;
    // Holds the long name from the table, however the option was spelled: "-V" and "--v" are both
    // "version".
    std::string answer;                       // the option that answered alone, if any
    std::string fault;                        // GNU's text of the fault, if any
    std::map<std::string, std::string> given; // the last value of each option given
    std::vector<std::string> operands;
};

// GoogleTest finds this overload by argument-dependent lookup, which is why it stands in the
// namespace of Case. A failing case is then shown as its command line instead of a dump of bytes.
void PrintTo(const Case &c, std::ostream *out)
{
    *out << "[";
    for (std::string_view argument : c.arguments)
        *out << " " << argument;
    *out << " ] with " << c.maxOperands << " operands";
}

class CommandLineCases : public ::testing::TestWithParam<Case> {};

// Answer and fault are compared for every row, an absent one standing as an empty string. Options
// and operands are compared just for a line that ends in neither, so the empty last columns of the
// other rows promise nothing.
TEST_P(CommandLineCases, ParseAsGnuProgramsDo)
{
    const Case &c = GetParam();
    const CommandLine parsed = parseCommandLine(c.arguments, Table, c.maxOperands);
    EXPECT_EQ(parsed.answer.value_or(""), c.answer);
    EXPECT_EQ(parsed.fault ? parsed.fault->text() : "", c.fault);
    if (!parsed.fault && !parsed.answer) {
        std::map<std::string, std::string> given;
        // The parser keeps one entry per occurrence, in order. Each assignment replaces the
        // earlier value, so "-s mic -s line" is reduced to source = line.
        for (const auto &[name, value] : parsed.given)
            given[name] = value;
        EXPECT_EQ(given, c.given);
        EXPECT_EQ(parsed.operands, c.operands);
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Table, CommandLineCases, ::testing::Values(
    Case{{},                          0, "",        "", {}, {}},
    Case{{"--"},                      0, "",        "", {}, {}},
    Case{{"--help"},                  0, "help",    "", {}, {}},
    Case{{"-h"},                      0, "help",    "", {}, {}},
    Case{{"--he"},                    0, "help",    "", {}, {}},
    Case{{"--version"},               0, "version", "", {}, {}},
    Case{{"-V"},                      0, "version", "", {}, {}},
    Case{{"--v"},                     0, "version", "", {}, {}},
    Case{{"-Vh"},                     0, "version", "", {}, {}},
    Case{{"--help", "--bogus"},       0, "help",    "", {}, {}},
    Case{{"--bogus", "--help"},       0, "",        "unrecognized option '--bogus'", {}, {}},
    Case{{"---help"},                 0, "",        "unrecognized option '---help'", {}, {}},
    Case{{"--help=yes"},              0, "",        "option '--help' doesn't allow an argument", {}, {}},
    Case{{"-x"},                      0, "",        "invalid option -- 'x'", {}, {}},
    Case{{"-hx"},                     0, "help",    "", {}, {}},
    Case{{"-xh"},                     0, "",        "invalid option -- 'x'", {}, {}},
    Case{{"picture.gif"},             0, "",        "extra operand 'picture.gif'", {}, {}},
    Case{{"-"},                       0, "",        "extra operand '-'", {}, {}},
    Case{{"--", "--help"},            0, "",        "extra operand '--help'", {}, {}},
    Case{{"--list"},                  0, "",        "", {{"list", ""}}, {}},
    Case{{"--source", "mic"},         0, "",        "", {{"source", "mic"}}, {}},
    Case{{"--source=mic"},            0, "",        "", {{"source", "mic"}}, {}},
    Case{{"--source="},               0, "",        "", {{"source", ""}}, {}},
    Case{{"--sou", "-h"},             0, "",        "", {{"source", "-h"}}, {}},
    Case{{"-smic"},                   0, "",        "", {{"source", "mic"}}, {}},
    Case{{"-s", "mic", "-s", "line"}, 0, "",        "", {{"source", "line"}}, {}},
    Case{{"--sample-rate=44100"},     0, "",        "", {{"sample-rate", "44100"}}, {}},
    Case{{"--source"},                0, "",        "option '--source' requires an argument", {}, {}},
    Case{{"-s"},                      0, "",        "option requires an argument -- 's'", {}, {}},
    Case{{"--sample=1"},              0, "",        "option '--sample' is ambiguous; possibilities: '--sample-rate' '--sample-count'", {}, {}},
    Case{{"in.wav", "-o", "-"},       1, "",        "", {{"o", "-"}}, {"in.wav"}},
    Case{{"-oout.gif", "-"},          1, "",        "", {{"o", "out.gif"}}, {"-"}},
    Case{{"-o", "--help", "in.wav"},  1, "",        "", {{"o", "--help"}}, {"in.wav"}},
    Case{{"--", "-in.wav"},           1, "",        "", {}, {"-in.wav"}},
    Case{{"a.wav", "b.wav"},          1, "",        "extra operand 'b.wav'", {}, {}},
    Case{{"--o", "x"},                1, "",        "unrecognized option '--o'", {}, {}},
    Case{{"--list="},                 0, "",        "option '--list' doesn't allow an argument", {}, {}},
    Case{{"-so", "x"},                1, "",        "", {{"source", "o"}}, {"x"}},
    Case{{"-s", "-o"},                0, "",        "", {{"source", "-o"}}, {}},
    Case{{"--", "-x", "--"},          2, "",        "", {}, {"-x", "--"}},
    Case{{"-", "--sou"},              1, "",        "option '--source' requires an argument", {}, {}},
    Case{{"a.wav", "b.wav", "--bogus"}, 1, "",      "extra operand 'b.wav'", {}, {}},
    Case{{"a.wav", "b.wav", "--help"},  1, "",      "extra operand 'b.wav'", {}, {}}
));
// clang-format on

TEST(CommandLine, TheLastValueOfARepeatedOptionCountsAndEveryOneIsKeptInOrder)
{
    const std::vector<std::string_view> arguments{"-s", "mic", "--list", "--source=line"};
    const CommandLine parsed = parseCommandLine(arguments, Table);
    EXPECT_EQ(parsed.value("source"), "line");
    EXPECT_TRUE(parsed.has("list"));
    EXPECT_FALSE(parsed.has("sample-rate"));
    ASSERT_EQ(parsed.given.size(), 3u);
    EXPECT_EQ(parsed.given[0], (std::pair<std::string, std::string>{"source", "mic"}));
}

// "--sample-c" fits --sample-count alone, as --sample-rate parts from it after the hyphen. The
// name is resolved before the value is missed, so the fault carries both the typed spelling and
// the full name.
TEST(CommandLine, AFaultNamesTheOptionAsTheTableHasIt)
{
    const std::vector<std::string_view> arguments{"--sample-c"};
    const CommandLine parsed = parseCommandLine(arguments, Table);
    ASSERT_TRUE(parsed.fault);
    EXPECT_EQ(parsed.fault->kind, CommandLineFault::Kind::MissingValue);
    EXPECT_EQ(parsed.fault->argument, "--sample-c");
    EXPECT_EQ(parsed.fault->options, std::vector<std::string>{"--sample-count"});
}

// A full match wins over a longer name that begins with it: "--sample" fits both entries, yet
// takes 5 as its own value. "--sampl" matches neither in full, so both are possibilities, listed
// in table order.
TEST(CommandLine, ANameThatBeginsAnotherMeansItselfAndItsBeginningIsAmbiguous)
{
    // clang-format off
    constexpr CommandLineOption Names[] = {
        {"sample",      0, "N",  "sample"},
        {"sample-rate", 0, "HZ", "rate"},
    };
    // clang-format on
    const std::vector<std::string_view> exact{"--sample", "5"};
    EXPECT_EQ(parseCommandLine(exact, Names).value("sample"), "5");
    const std::vector<std::string_view> beginning{"--sampl=5"};
    const CommandLine ambiguous = parseCommandLine(beginning, Names);
    ASSERT_TRUE(ambiguous.fault);
    // The joined value is cut off before the name is quoted: the text says '--sampl', not
    // '--sampl=5'.
    EXPECT_EQ(ambiguous.fault->text(),
              "option '--sampl' is ambiguous; possibilities: '--sample' '--sample-rate'");
}

// A value that may be left out is taken only joined: the next argument stays an operand.
TEST(CommandLine, AnOptionalValueIsOnlyEverJoined)
{
    // clang-format off
    constexpr CommandLineOption Optional[] = {
        {"measure", 'm', "FORMAT", "measure", false, true},
        {"",        'o', "OUTPUT", "output"},
    };
    // clang-format on
    struct Row {
        std::vector<std::string_view> arguments;
        // An empty string means the option was given without a value, which differs from an option
        // not given at all. Every row gives it, so none expects an absent optional.
        std::optional<std::string> measure;
        std::vector<std::string> operands;
    };
    const Row rows[] = {
        {{"--measure"}, "", {}},
        {{"--measure=json"}, "json", {}},
        {{"--meas=json"}, "json", {}},
        {{"--measure", "json"}, "", {"json"}},
        {{"-mjson"}, "json", {}},
        {{"-m", "json"}, "", {"json"}},
        {{"-o", "x", "--measure="}, "", {}},
    };
    for (const Row &row : rows) {
        // One operand is allowed because an unjoined "json" is left as one; with a limit of 0
        // those rows would end in a fault.
        const CommandLine parsed = parseCommandLine(row.arguments, Optional, 1);
        // The streamed message is evaluated just when the assertion fails, so fault is
        // dereferenced just when there is one.
        ASSERT_FALSE(parsed.fault) << row.arguments.front() << ": " << parsed.fault->text();
        EXPECT_EQ(parsed.value("measure"), row.measure) << row.arguments.front();
        EXPECT_EQ(parsed.operands, row.operands) << row.arguments.front();
    }
}

// "-hs" stops at the answer with the s of its group unread. A parser that kept its place between
// calls would start the next line there, so three lines of different lengths and endings are
// parsed in a row.
TEST(CommandLine, EachParseStartsAfreshWhereverTheLastOneEnded)
{
    const std::vector<std::string_view> longer{"-s", "mic", "--list"};
    EXPECT_EQ(parseCommandLine(longer, Table).given.size(), 2u);
    const std::vector<std::string_view> endsInsideAGroup{"-hs"};
    EXPECT_EQ(parseCommandLine(endsInsideAGroup, Table).answer, "help");
    const std::vector<std::string_view> next{"-s", "line"};
    EXPECT_EQ(parseCommandLine(next, Table).value("source"), "line");
}

// With POSIXLY_CORRECT set, GNU programs stop reading options at the first operand; ours read the
// whole line as they do without it.
class PosixlyCorrect : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The value is copied before setenv, which may invalidate the pointer from getenv.
        // m_before stays empty if the variable was unset, so that TearDown can tell this from a
        // variable set to an empty string.
        if (const char *value = std::getenv("POSIXLY_CORRECT"))
            m_before = value;
        ASSERT_EQ(setenv("POSIXLY_CORRECT", "1", 1), 0);
    }
    // The environment belongs to the whole process, so later tests would inherit the change. An
    // unset variable is unset again, not set to empty, because GNU getopt goes by its presence.
    void TearDown() override
    {
        if (m_before)
            setenv("POSIXLY_CORRECT", m_before->c_str(), 1);
        else
            unsetenv("POSIXLY_CORRECT");
    }

private:
    std::optional<std::string> m_before;
};

// Stopping at "in.wav" would leave "-o" and "out.gif" as operands, two over the limit of 1, so the
// absence of a fault already shows that reading went on.
TEST_F(PosixlyCorrect, OptionsAfterAnOperandAreStillOptions)
{
    const std::vector<std::string_view> arguments{"in.wav", "-o", "out.gif"};
    const CommandLine parsed = parseCommandLine(arguments, Table, 1);
    EXPECT_FALSE(parsed.fault);
    EXPECT_EQ(parsed.operands, std::vector<std::string>{"in.wav"});
    EXPECT_EQ(parsed.value("o"), "out.gif");
}

} // namespace
