#pragma once
// The settings file osc.dat: ten lines of at most 16 single-byte characters, read at start-up into
// the scope record and the controls that show the values, written back when the window closes.
//
//   1 timebase (from Label6)     2 divider A (Label9)     3 divider B (Label10)
//   4 offset A (TrackBar3)       5 offset B (TrackBar5)   6 trigger flag "1"/"0"
//   7 sample rate                8 calibration A          9 calibration B
//  10 refresh pause, ms
//
// Failures are raised as ScopeError with the error box's text: a file error ("File not found",
// "Invalid filename", "Too many open files", "File access denied", "I/O error %d") or
// "'<line>' is not a valid integer value".

#include "scope_state.h"

#include <QString>

// What the reader and the writer touch besides the scope record: the window's controls. The
// window implements it over its real controls.
class SettingsControls {
public:
    virtual ~SettingsControls() = default;

    // Spinner positions; assigning one does not run the spinner's handlers.
    virtual void setUpDown1Position(int position) = 0;
    virtual void setUpDown2Position(int position) = 0;
    virtual void setUpDown3Position(int position) = 0;

    // Shows TimeBase in Label6 and derives SweepSamples, SampleStep and ScaleX from it.
    virtual void ApplyTimeBase() = 0;

    virtual QString label6Caption() const = 0;
    virtual QString label9Caption() const = 0;
    virtual void setLabel9Caption(const QString &text) = 0;
    virtual QString label10Caption() const = 0;
    virtual void setLabel10Caption(const QString &text) = 0;

    // Offset track bars. An assigned position is limited to -100..100; when the bar's position
    // changes, its change handler (TrackBar3Change, TrackBar5Change) copies it into the offset.
    virtual int trackBar3Position() const = 0;
    virtual void setTrackBar3Position(int position) = 0;
    virtual int trackBar5Position() const = 0;
    virtual void setTrackBar5Position(int position) = 0;

    // SpeedButton2's caption and hint, which show the trigger state.
    virtual void setSpeedButton2(const QString &caption, const QString &hint) = 0;
    // ComboBox4's text, set without running ComboBox4Change (capture is started later).
    virtual void setComboBox4Text(const QString &text) = 0;
    virtual void setEdit2Text(const QString &text) = 0;
};

// Reads osc.dat from the working directory and applies its ten lines in order to `scope` and
// `controls`. A failure ends the reading at the failing line: the lines before it stay applied,
// the file is closed, and the error is raised.
void ReadSettings(ScopeState &scope, SettingsControls &controls);

// Makes scope.HomeDir the working directory and writes osc.dat there. The file is replaced whole
// or not at all: a failed write leaves the previous osc.dat as it was. HomeDir stays the working
// directory when the change to it succeeded.
void WriteSettings(const ScopeState &scope, const SettingsControls &controls);

// The texts of SpeedButton2 for a trigger state: the caption shows the state, the hint offers the
// opposite operation.
QString syncCaption(bool on);
QString syncHint(bool on);
