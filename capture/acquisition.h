#pragma once
// The acquisition cycle: turns the buffer-full notifications into frames and owns the two sweep
// modes, continuous (every fill is drawn, then a pause of RefreshMs and a hand-back) and waiting
// (a frame only when Start is pressed). It keeps no state of its own: it works on the scope record
// Scope (Continuous, SweepStart, SampleRate, RefreshMs) and the capture module, and reaches the
// window through SweepView. Everything runs on the user-interface thread.
//
// The window's part:
//  - its event() hands every MM_WIM_DATA event to TakeFill() and then to MMOutOpen;
//  - SpeedButton1 and SpeedButton11 clicks call SpeedButton1Click and SpeedButton11Click;
//  - every change of ComboBox4's text (an item chosen, or each edit) calls ComboBox4Change, whose
//    ScopeError goes to the error box;
//  - every character typed in Edit2 goes through Edit2KeyPress, Enter arriving as character 13;
//    the entry receives the character as the call leaves it (0: none).

#include "plotter.h"

#include <QChar>
#include <QString>

class QObject;

// What the cycle needs of the main window.
class SweepView {
public:
    virtual ~SweepView() = default;
    // The window that receives the buffer-full notification.
    virtual QObject *notificationTarget() = 0;
    // Screen, scope, capture buffer and channel B switch of a frame.
    virtual FrameContext &frame() = 0;
    // The plotter's centre line: Panel2's height halved (152).
    virtual int centreY() const = 0;
    // A frame has been drawn on the screen: the window repaints it.
    virtual void frameDrawn() = 0;
    // SpeedButton11's caption and hint, and whether SpeedButton1 (Start) is visible.
    virtual void showSweepMode(const QString &caption, const QString &hint, bool startVisible) = 0;
    // Whether the main window is the active window at this moment.
    virtual bool isActiveWindow() const = 0;
    // Edit2's text.
    virtual void showRefresh(const QString &text) = 0;
    // CheckBox1 (the channel B switch) takes the keyboard focus.
    virtual void focusChannelSwitch() = 0;
};

// Sets up and opens the capture device for Scope.SampleRate (stereo, 16 bits, 40000-byte fills)
// with the window as the notification target. Run by start-up and by a sample-rate change.
void StartCapture(SweepView &view);

// A fill has ended (the buffer is in CaptureBuffer). In continuous sweep: draw it, pause for
// RefreshMs, hand the buffer back. In waiting sweep: nothing; the buffer keeps the fill.
void MMOutOpen(SweepView &view);

// Start (waiting sweep only): pause, hand the buffer back, then draw the last completed fill,
// which the new fill has not yet replaced.
void SpeedButton1Click(SweepView &view);

// The sweep-mode button: switches Continuous, shows the mode, sets SweepStart (1000 continuous,
// 2000 waiting) and, on the way to continuous sweep with the window active, hands the buffer back.
void SpeedButton11Click(SweepView &view);

// The sample-rate box: reads `text` strictly as a whole number; a text that is none throws
// ScopeError "'<text>' is not a valid integer value" and changes nothing. Otherwise SampleRate is
// set (no range check) and the device is reset, closed and started again at that rate.
void ComboBox4Change(SweepView &view, const QString &text);

// The refresh entry: on Enter (replaced by character 0) reads `text` leniently, limits it to
// 10..1000 ms into RefreshMs, shows the value and moves the focus to CheckBox1. Any other
// character is left alone.
void Edit2KeyPress(SweepView &view, const QString &text, QChar &key);
