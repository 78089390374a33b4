#pragma once
// The command lines of the tools without a window: `--render INPUT -o OUTPUT [options]` and
// `--capture [-o OUTPUT] [options]`, parsed by the program's one command-line parser
// (command_line.h). Their options are described by one table, which also writes both help texts;
// an option that sets a scope's value reads it by its word (scope_words.h).

#include "scope_words.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The scope's values the options set (timebase, dividers, offsets, shift, trigger, calibrations,
// channel B, sweep, rate: the file's own when not given) are overrides over the settings and the
// frame controls; the rest says what is read and drawn.
// How measurements are printed (measurements.h): CSV with a header line, or one JSON object a line.
enum class MeasureFormat { Csv, Json };

struct RenderOptions : ScopeOverrides {
    bool live = false; // the options of --capture, not of --render
    QString input;
    QString output;               // the last -o; "-" (or "-.gif", "-.png", "-.csv") is the standard output
    std::vector<QString> outputs; // every -o in order (the live capture writes each fill to all)
    QString settingsFile;    // empty: osc.dat in the working folder when present, else the shipped settings
    double at = 0;           // seconds from the file's start
    std::int32_t frames = 1; // 0: live fills until interrupted
    std::optional<double> every; // seconds between a series' pictures; one fill when not given
    std::optional<MeasureFormat> measure;
    QString source;                // the live capture's source; empty for the default
    std::optional<double> timeout; // seconds the live capture waits for a fill; for ever when not given
    bool help = false;

    std::optional<std::int32_t> jobs; // pictures of a series encoded at once; the processors when not given
    bool quiet = false;               // no progress line on a terminal
};

// Reads the arguments that follow "--render". Raises RenderError with status Usage for a wrong
// command line: an unknown option, a missing value, a value the option does not take, a missing
// or second input, a missing output, or a series to the standard output. With --help, nothing
// after it is read.
RenderOptions parseRenderOptions(std::span<const std::string_view> args);

// Reads the arguments that follow "--capture" in the same way: no input; -o may be given more
// than once and is needed only without --measure; --frames takes 0; an output that is the standard
// output beside --measure, or a series to the standard output, is a wrong command line.
RenderOptions parseCaptureOptions(std::span<const std::string_view> args);

// What the output takes: a picture as GIF or PNG, the fill's samples as CSV text, or (live
// capture only) the fill as a snapshot WAV.
enum class OutputFormat { Gif, Png, Csv, Wav };

// The extension of the file's name in `name`, without its dot; nothing when the name has none. A
// dot that starts the file's name (".out") is no extension.
std::optional<QString> extensionOf(const QString &name);

// The format the output `name` takes, chosen by its extension in any case: .gif, .png or .csv,
// and .wav when `live`. A name without one ("-", a FIFO's, a device's) takes a GIF; any other
// extension, nothing.
std::optional<OutputFormat> outputFormatOf(const QString &name, bool live = false);

// The refusal of an output whose extension is no format (outputFormatOf gives nothing): one line
// naming the formats there are.
std::string unknownOutputFormat(const QString &name, bool live = false);

// Whether the output `name` is the standard output: "-" for a GIF, or "-" with a format's
// extension in any case ("-.png", "-.CSV").
bool isStandardOutput(const QString &name, bool live = false);

// The help texts: the command's form and one line per option.
QString renderUsage();
QString captureUsage();
