#include "command_line.h"

#include "application_identity.h"

#include <algorithm>
#include <getopt.h>

namespace {

// getopt_long answers a long option with this plus the option's place in the table, above every
// letter, so that no two options share a code and glibc finds every ambiguity.
constexpr int FirstLongOptionCode = 256;
// With "-" leading the letters, getopt_long hands over each operand where it stands, as this code;
// so operands and options are read in the order given, whatever POSIXLY_CORRECT says.
constexpr int OperandCode = 1;

// The key under which an option is recorded and later looked up; a shortened "--sou" is thus found
// as "source".
std::string optionName(const CommandLineOption &option)
{
    return option.name.empty() ? std::string(1, option.letter) : std::string(option.name);
}

std::string shownName(const CommandLineOption &option)
{
    return option.name.empty() ? "-" + std::string(1, option.letter) : "--" + std::string(option.name);
}

// The option getopt_long answered with `letter`, which it takes only from the table.
const CommandLineOption &optionWithLetter(std::span<const CommandLineOption> options, char letter)
{
    return *std::find_if(options.begin(), options.end(),
                         [&](const CommandLineOption &o) { return o.letter == letter; });
}

// The table in getopt_long's terms. It owns the strings glibc points into.
class GetoptTable {
public:
    explicit GetoptTable(std::span<const CommandLineOption> options)
    {
        // ":" after the ordering tells a missing value (':') from an unknown letter ('?').
        m_letters = "-:";
        for (std::size_t i = 0; i < options.size(); ++i) {
            const CommandLineOption &option = options[i];
            const int hasValue = option.valueName.empty() ? no_argument
                                 : option.optionalValue   ? optional_argument
                                                          : required_argument;
            if (option.letter) {
                m_letters += option.letter;
                if (hasValue != no_argument)
                    m_letters += hasValue == optional_argument ? "::" : ":";
            }
            if (!option.name.empty()) {
                m_names.emplace_back(option.name);
                m_longOptions.push_back({nullptr, hasValue, nullptr, FirstLongOptionCode + int(i)});
            }
        }
        // The names are all in place now, so their characters stay where they are.
        for (std::size_t i = 0; i < m_names.size(); ++i)
            m_longOptions[i].name = m_names[i].c_str();
        m_longOptions.push_back({nullptr, 0, nullptr, 0});
    }

    const char *letters() const { return m_letters.c_str(); }
    const option *longOptions() const { return m_longOptions.data(); }

private:
    std::string m_letters;
    std::vector<std::string> m_names;
    std::vector<option> m_longOptions;
};

// The arguments as getopt_long takes them: the program's name in front, each one a C string (a
// string_view need not end in one), the list ending in a null pointer. It is a copy of its own, as
// glibc's getopt_long may reorder the list it is given.
class GetoptArguments {
public:
    explicit GetoptArguments(std::span<const std::string_view> arguments)
    {
        m_strings.emplace_back(ProgramName);
        m_strings.insert(m_strings.end(), arguments.begin(), arguments.end());
        for (std::string &string : m_strings)
            m_pointers.push_back(string.data());
        m_pointers.push_back(nullptr);
    }

    int count() const { return int(m_strings.size()); }
    char **data() { return m_pointers.data(); }

private:
    std::vector<std::string> m_strings;
    std::vector<char *> m_pointers;
};

// "--name" as written, without the "=value".
std::string writtenLongOption(std::string_view argument)
{
    return std::string(argument.substr(0, argument.find('=')));
}

// Every option whose long name begins with `name`, in the table's order.
std::vector<std::string> optionsBeginningWith(std::span<const CommandLineOption> options,
                                              std::string_view name)
{
    std::vector<std::string> found;
    for (const CommandLineOption &option : options)
        if (!option.name.empty() && option.name.starts_with(name))
            found.push_back(shownName(option));
    return found;
}

// The fault behind getopt_long's '?' or ':'. `optopt` holds the letter, the long option's code, or
// 0 for a long name that no option, or several, begin with; `argument` is the one just read.
CommandLineFault faultOf(int code, std::span<const CommandLineOption> options, std::string_view argument)
{
    using Kind = CommandLineFault::Kind;
    if (optopt == 0) {
        const std::string written = writtenLongOption(argument);
        std::vector<std::string> candidates =
            optionsBeginningWith(options, std::string_view(written).substr(2));
        if (candidates.empty())
            return {Kind::UnknownOption, written, {}};
        return {Kind::AmbiguousOption, written, std::move(candidates)};
    }
    if (optopt >= FirstLongOptionCode) {
        const CommandLineOption &option = options[std::size_t(optopt - FirstLongOptionCode)];
        return {code == ':' ? Kind::MissingValue : Kind::UnwantedValue,
                writtenLongOption(argument),
                {shownName(option)}};
    }
    const char letter = char(optopt);
    const std::string written = std::string("-") + letter;
    if (code == ':')
        return {Kind::MissingValue, written, {shownName(optionWithLetter(options, letter))}};
    return {Kind::UnknownLetter, written, {}};
}

} // namespace

std::string CommandLineFault::text() const
{
    switch (kind) {
    case Kind::UnknownOption:
        return "unrecognized option '" + argument + "'";
    case Kind::AmbiguousOption: {
        std::string text = "option '" + argument + "' is ambiguous; possibilities:";
        for (const std::string &option : options)
            text += " '" + option + "'";
        return text;
    }
    case Kind::UnknownLetter:
        return "invalid option -- '" + argument.substr(1) + "'";
    case Kind::MissingValue:
        // The written form tells the two wordings apart: a long option is stored as "--name", a
        // letter as "-x". The long wording needs a name in options, which the parser stores with
        // this kind.
        if (argument.starts_with("--"))
            return "option '" + options.front() + "' requires an argument";
        return "option requires an argument -- '" + argument.substr(1) + "'";
    case Kind::UnwantedValue:
        return "option '" + options.front() + "' doesn't allow an argument";
    case Kind::ExtraOperand:
        return "extra operand '" + argument + "'";
    }
    return {};
}

bool CommandLine::has(std::string_view name) const
{
    return value(name).has_value();
}

std::optional<std::string> CommandLine::value(std::string_view name) const
{
    // Searched from the end, so that the last value of a repeated option counts: "--rate 1 --rate
    // 2" gives "2".
    for (auto given = this->given.rbegin(); given != this->given.rend(); ++given)
        if (given->first == name)
            return given->second;
    return std::nullopt;
}

CommandLine parseCommandLine(std::span<const std::string_view> arguments,
                             std::span<const CommandLineOption> options, std::size_t maxOperands)
{
    CommandLine result;
    const auto fail = [&result](CommandLineFault fault) {
        result.fault = std::move(fault);
        return result;
    };
    // Records a given option; true when it answers alone and the parse ends here.
    const auto take = [&result](const CommandLineOption &option, std::string value) {
        result.given.emplace_back(optionName(option), std::move(value));
        if (option.answersAlone)
            result.answer = optionName(option);
        return option.answersAlone;
    };
    const auto operand = [&](std::string_view argument) {
        if (result.operands.size() >= maxOperands)
            return false;
        result.operands.emplace_back(argument);
        return true;
    };
    const auto extraOperand = [](std::string_view argument) {
        return CommandLineFault{CommandLineFault::Kind::ExtraOperand, std::string(argument), {}};
    };

    const GetoptTable table(options);
    GetoptArguments argv(arguments);
    // glibc keeps getopt_long's state in globals, so this parser is not reentrant: the program
    // parses its command lines on one thread, one at a time. optind = 0 has glibc start afresh;
    // opterr = 0 keeps it silent, as each front end tells a fault in its own words.
    opterr = 0;
    optind = 0;
    for (;;) {
        const int code =
            getopt_long(argv.count(), argv.data(), table.letters(), table.longOptions(), nullptr);
        if (code == -1)
            break;
        if (code == OperandCode) {
            if (!operand(optarg))
                return fail(extraOperand(optarg));
            continue;
        }
        if (code == '?' || code == ':')
            return fail(faultOf(code, options, argv.data()[optind - 1]));
        const CommandLineOption &option = code >= FirstLongOptionCode
                                              ? options[std::size_t(code - FirstLongOptionCode)]
                                              : optionWithLetter(options, char(code));
        if (take(option, optarg ? optarg : ""))
            return result;
    }
    // What follows "--".
    for (int i = optind; i < argv.count(); ++i)
        if (!operand(argv.data()[i]))
            return fail(extraOperand(argv.data()[i]));
    return result;
}
