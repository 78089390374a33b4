#pragma once
// The renderer's command line: `osc --render INPUT -o OUTPUT [options]`. The options are described
// by one table, which also writes the help text.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

struct RenderOptions {
    QString input;
    QString output;       // "-" is the standard output
    QString settingsFile; // empty: osc.dat in the working folder when present, else the defaults
    std::optional<std::int32_t> timeBase;
    std::optional<std::int32_t> dividerA;
    std::optional<std::int32_t> dividerB;
    std::optional<std::int32_t> offsetA;
    std::optional<std::int32_t> offsetB;
    std::optional<std::int32_t> shift;
    std::optional<bool> trigger;
    std::optional<double> calibrationA;
    std::optional<double> calibrationB;
    std::optional<bool> continuous;
    std::optional<std::int32_t> sampleRate; // the file's own rate when not given
    double at = 0;                          // seconds from the file's start
    std::int32_t frames = 1;
    std::optional<double> every; // seconds between a series' pictures; one fill when not given
    bool help = false;
};

// Reads the arguments that follow "--render". Options take their value as the next argument or
// after "=". Raises RenderError with status Usage for an unknown option, a missing value, a missing
// or second input, a missing output, or a series to the standard output; with status Failure for a
// value the option does not accept. With --help, nothing else is checked.
RenderOptions parseRenderOptions(const QStringList &args);

// The help text: the command's form and one line per option.
QString renderUsage();
