#pragma once
// The settings file osc.dat: ten lines of at most 16 single-byte characters, read at start-up into
// the scope record and the controls that show the values, written back when the window closes.
//
//   1 timebase (as its label shows it)   2, 3 dividers A and B (as their labels show them)
//   4, 5 offsets A and B (their slider positions)        6 trigger flag "1"/"0"
//   7 sample rate                8 calibration A          9 calibration B
//  10 refresh pause, ms
//
// Failures are raised as ScopeError with the error box's text: a file error ("File not found",
// "Invalid filename", "Too many open files", "File access denied", "I/O error %d") or
// "'<line>' is not a valid integer value".

#include "scope_state.h"

#include <QString>

enum class Channel { A, B };

// What the reader and the writer touch besides the scope record: the controls that show the
// settings. The window implements it over its real controls.
class SettingsView {
public:
    virtual ~SettingsView() = default;

    // Spinner positions (timebase 1..7, sensitivity 1..10); assigning one runs no handler.
    virtual void setTimeBasePosition(int position) = 0;
    virtual void setSensitivityPosition(Channel channel, int position) = 0;

    // Shows the scope's timebase in its label and derives the sweep scale from it.
    virtual void applyTimeBase() = 0;

    // The labels' texts, written to the file as they stand.
    virtual QString timeBaseText() const = 0;
    virtual QString dividerText(Channel channel) const = 0;
    virtual void setDividerText(Channel channel, const QString &text) = 0;

    // The offset sliders. An assigned position is limited to -100..100; when the slider moves,
    // the window copies its position into the scope's offset.
    virtual int offsetPosition(Channel channel) const = 0;
    virtual void setOffsetPosition(Channel channel, int position) = 0;

    virtual void showTrigger(bool on) = 0;
    // The sample-rate box's text, set without restarting capture (start-up starts it later).
    virtual void showSampleRate(const QString &text) = 0;
    virtual void showRefresh(const QString &text) = 0;
};

// Reads osc.dat from the working directory and applies its ten lines in order to `scope` and
// `view`. A failure ends the reading at the failing line: the lines before it stay applied, the
// file is closed, and the error is raised.
void readSettings(ScopeState &scope, SettingsView &view);

// Makes scope.homeDir the working directory and writes osc.dat there. The file is replaced whole
// or not at all: a failed write leaves the previous osc.dat as it was. homeDir stays the working
// directory when the change to it succeeded.
void writeSettings(const ScopeState &scope, const SettingsView &view);

// Writes the default settings (1000 us/div, dividers 100, offsets 0, trigger off, 44100 Hz,
// calibrations 1, refresh 100 ms) as osc.dat in `homeDir`, replacing it whole.
void writeDefaultSettings(const QString &homeDir);
