#pragma once
// The settings file osc.dat: ten lines of at most 16 single-byte (Windows-1251) characters, in this
// order:
//
//   1 timebase, us per division        2, 3 dividers A and B (their texts as kept)
//   4, 5 offsets A and B, pixels       6 trigger flag "1"/"0"
//   7 sample rate, Hz                  8, 9 calibrations A and B, counts per mV ("%8.5f")
//  10 refresh pause, ms
//
// Lines end with CR LF when written; LF alone, a stray CR and a Ctrl+Z end are read too. Failures
// carry the error box's text: a file error ("File not found", "Invalid filename", "Too many open
// files", "File access denied", "I/O error %d") or "'<line>' is not a valid integer value".

#include "channel.h"
#include "errors.h"
#include "scope_settings.h"

#include <QString>
#include <optional>

// The file's lines by what they hold.
enum class SettingsLine {
    TimeBase = 1,
    DividerA,
    DividerB,
    OffsetA,
    OffsetB,
    Trigger,
    SampleRate,
    CalibrationA,
    CalibrationB,
    Refresh,
};
inline constexpr int SettingsLineCount = 10;

constexpr SettingsLine dividerLine(Channel channel)
{
    return channel == Channel::A ? SettingsLine::DividerA : SettingsLine::DividerB;
}
constexpr SettingsLine offsetLine(Channel channel)
{
    return channel == Channel::A ? SettingsLine::OffsetA : SettingsLine::OffsetB;
}

// What reading a settings file gave. The lines are applied in file order, each to the settings it
// holds; a line that fails ends the reading there, and the lines before it stay applied.
struct SettingsRead {
    // A new ScopeSettings with the lines applied: complete when there is no error.
    ScopeSettings settings;
    // How many lines were applied, in file order: all ten unless there is an error.
    int linesApplied = 0;
    // The refresh line's text as the refresh entry shows it: the line as read, or the limited value
    // when the value had to be limited to 10..1000.
    QString refreshText;
    // Why the reading stopped.
    std::optional<ScopeError> error;

    bool applied(SettingsLine line) const { return static_cast<int>(line) <= linesApplied; }
    // A divider line's text is taken before its number is read, so the text of a divider line
    // that failed is in the settings too.
    bool dividerTextRead(Channel channel) const
    {
        const int line = static_cast<int>(dividerLine(channel));
        return line <= linesApplied || (error && line == linesApplied + 1);
    }
};

// Reads the settings file `path`:
//  - lines 1..5, 7 and 10 must each be a whole 32-bit integer (numbers.h, parseStrictInt);
//  - a timebase that is none of the seven steps is taken as 1000 us per division, so that the
//    settings always hold a step (only an edited file holds another value);
//  - a divider keeps its line's text and its value, whether or not the value is a step;
//  - offsets are limited to -100..100 and the refresh pause to 10..1000 ms;
//  - the trigger is off only for a line that is exactly "0";
//  - a calibration line is never refused: it counts as the number it begins with, 0 for none.
// A line longer than 16 characters is read as its first 16. Lines after the tenth are not read.
// The file is closed on every path.
SettingsRead readSettings(const QString &path);

// Writes `settings` as the settings file `path`, replacing it whole or not at all: a failed write
// leaves the previous file as it was. Raises ScopeError.
void writeSettings(const QString &path, const ScopeSettings &settings);
