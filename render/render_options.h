#pragma once
// The renderer's command line: `--render INPUT -o OUTPUT [options]`, parsed by the program's
// one command-line parser (command_line.h). The options are described by one table, which also
// writes the help text; an option that sets a scope's value reads it by its word (scope_words.h).

#include "scope_words.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// The scope's values the options set (timebase, dividers, offsets, shift, trigger, calibrations,
// channel B, sweep, rate: the file's own when not given) are overrides over the settings and the
// frame controls; the rest says what is read and drawn.
struct RenderOptions : ScopeOverrides {
    QString input;
    QString output;       // "-" (or "-.gif", "-.png", "-.csv") is the standard output
    QString settingsFile; // empty: osc.dat in the working folder when present, else the shipped settings
    double at = 0;        // seconds from the file's start
    std::int32_t frames = 1;
    std::optional<double> every; // seconds between a series' pictures; one fill when not given
    bool help = false;

    std::optional<std::int32_t> jobs; // pictures of a series encoded at once; the processors when not given
    bool quiet = false;               // no progress line on a terminal
};

// Reads the arguments that follow "--render". Raises RenderError with status Usage for a wrong
// command line: an unknown option, a missing value, a value the option does not take, a missing
// or second input, a missing output, or a series to the standard output. With --help, nothing
// after it is read.
RenderOptions parseRenderOptions(std::span<const std::string_view> args);

// What the output takes: a picture as GIF or PNG, or the fill's samples as CSV text.
enum class OutputFormat { Gif, Png, Csv };

// The extension of the file's name in `name`, without its dot; nothing when the name has none. A
// dot that starts the file's name (".out") is no extension.
std::optional<QString> extensionOf(const QString &name);

// The format the output `name` takes, chosen by its extension in any case: .gif, .png or .csv. A
// name without one ("-", a FIFO's, a device's) takes a GIF; any other extension, nothing.
std::optional<OutputFormat> outputFormatOf(const QString &name);

// The refusal of an output whose extension is no format (outputFormatOf gives nothing): one line
// naming the formats there are.
std::string unknownOutputFormat(const QString &name);

// Whether the output `name` is the standard output: "-" for a GIF, or "-" with a format's
// extension in any case ("-.png", "-.CSV").
bool isStandardOutput(const QString &name);

// The help text: the command's form and one line per option.
QString renderUsage();
