/*
 * Turns a list of arguments into recorded options, operands and at most one fault, by a table of
 * options that the caller supplies. The parser walks the arguments once, looks each option up by
 * long name or letter, and takes a value from the same argument or the next one. What was recorded
 * before a fault or an option that answers alone stays in the result, so a caller has to look at
 * those two before it relies on the rest. The fault's wording is put together later, from the
 * names stored in it.
 */
#include "command_line.h"

#include <algorithm>

namespace {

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

struct Lookup {
    const CommandLineOption *option = nullptr;
    std::vector<std::string> candidates;
};

// Finds the option that a long name or its beginning stands for. An exact match wins at once, so
// with "list" and "list-sources" in the table, "--list" is not ambiguous. Otherwise the option is
// set when just one name begins so; several candidates leave it null.
Lookup findLong(std::span<const CommandLineOption> options, std::string_view name)
{
    Lookup lookup;
    const CommandLineOption *only = nullptr;
    for (const CommandLineOption &option : options) {
        if (option.name.empty())
            continue;
        if (option.name == name)
            return {&option, {}};
        if (option.name.starts_with(name)) {
            only = &option;
            lookup.candidates.push_back(shownName(option));
        }
    }
    if (lookup.candidates.size() == 1)
        lookup.option = only;
    return lookup;
}

const CommandLineOption *findLetter(std::span<const CommandLineOption> options, char letter)
{
    const auto found = std::find_if(options.begin(), options.end(),
                                    [&](const CommandLineOption &o) { return o.letter == letter; });
    return found == options.end() ? nullptr : &*found;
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
    using Kind = CommandLineFault::Kind;
    const auto fail = [&result](Kind kind, std::string argument, std::vector<std::string> names = {}) {
        result.fault = CommandLineFault{kind, std::move(argument), std::move(names)};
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

    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        // An empty argument and a lone "-" are operands, and after "--" so is everything else, a
        // second "--" included.
        if (optionsEnded || argument == "-" || !argument.starts_with('-')) {
            if (!operand(argument))
                return fail(Kind::ExtraOperand, std::string(argument));
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        if (argument.starts_with("--")) {
            const std::string_view body = argument.substr(2);
            // Without a "=" this is npos, and substr(0, npos) gives the whole body. The first "="
            // splits, so "--name=a=b" has the value "a=b".
            const std::size_t equals = body.find('=');
            const std::string written = "--" + std::string(body.substr(0, equals));
            const Lookup lookup = findLong(options, body.substr(0, equals));
            if (!lookup.option) {
                return lookup.candidates.empty() ? fail(Kind::UnknownOption, written)
                                                 : fail(Kind::AmbiguousOption, written, lookup.candidates);
            }
            const CommandLineOption &option = *lookup.option;
            std::string value;
            if (option.valueName.empty()) {
                if (equals != std::string_view::npos)
                    return fail(Kind::UnwantedValue, written, {shownName(option)});
            } else if (equals != std::string_view::npos) {
                value = body.substr(equals + 1);
            } else if (i + 1 < arguments.size()) {
                // The next argument is taken whatever it looks like, even "--" or "-x"; stepping i
                // keeps it from being parsed again.
                value = arguments[++i];
            } else {
                return fail(Kind::MissingValue, written, {shownName(option)});
            }
            if (take(option, std::move(value)))
                return result;
            continue;
        }
        // Walks a group of letters: with a switch v and an option s that takes a value, "-vsmic"
        // records v, then s with "mic".
        for (std::size_t k = 1; k < argument.size(); ++k) {
            const std::string written = std::string("-") + argument[k];
            const CommandLineOption *option = findLetter(options, argument[k]);
            if (!option)
                return fail(Kind::UnknownLetter, written);
            std::string value;
            if (!option->valueName.empty()) {
                if (k + 1 < argument.size())
                    value = argument.substr(k + 1);
                else if (i + 1 < arguments.size())
                    value = arguments[++i];
                else
                    return fail(Kind::MissingValue, written, {shownName(*option)});
                // The value used up the rest of this argument or came from the next one, so no
                // letters are left to read.
                k = argument.size();
            }
            if (take(*option, std::move(value)))
                return result;
        }
    }
    return result;
}
