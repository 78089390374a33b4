#pragma once
// The acquisition cycle: turns completed fills into frames and owns the two sweep modes,
// continuous (every fill is drawn, then a pause of refreshMs and a hand-back) and waiting (a frame
// only when Start is pressed). Its state is the scope record's (continuousSweep, sweepStart,
// sampleRate, refreshMs); it drives the capture service and reaches the window through SweepView.
// Everything runs on the user-interface thread.

#include "plotter.h"

#include <QString>

class CaptureService;
struct ScopeState;

// What the cycle needs of the main window.
class SweepView {
public:
    // The screen a frame is drawn on, and the frame's other inputs that the window's controls hold.
    virtual Screen &scopeScreen() = 0;
    virtual bool channelBOn() const = 0;
    // The traces' zero line: half the screen panel's height.
    virtual int traceCentre() const = 0;
    // A frame has been drawn on the screen: the window repaints it.
    virtual void frameDrawn() = 0;
    // The sweep-mode button shows the mode; Start is offered in waiting sweep only.
    virtual void showSweepMode(bool continuous) = 0;
    // Whether the main window is the active window at this moment.
    virtual bool isActive() const = 0;
    // The refresh entry's text.
    virtual void showRefresh(const QString &text) = 0;
    // The channel B switch takes the keyboard focus.
    virtual void focusChannelSwitch() = 0;

protected:
    ~SweepView() = default;
};

class AcquisitionCycle {
public:
    AcquisitionCycle(ScopeState &scope, CaptureService &capture, SweepView &view);

    // Opens capture at the scope's sample rate. Run by start-up and by a sample-rate change.
    void startCapture();

    // A fill has completed (it is in the capture buffer). In continuous sweep: draw it, pause for
    // refreshMs, hand the buffer back. In waiting sweep: nothing; the buffer keeps the fill.
    void drawCompletedFill();

    // Start (waiting sweep only): pause, hand the buffer back, then draw the last completed fill,
    // which the new fill has not yet replaced.
    void startSingleSweep();

    // Switches between continuous and waiting sweep, shows the mode, sets sweepStart (1000
    // continuous, 2000 waiting) and, on the way to continuous sweep with the window active, hands
    // the buffer back.
    void toggleSweepMode();

    // The sample-rate box: reads `text` strictly as a whole number; a text that is none throws
    // ScopeError "'<text>' is not a valid integer value" and changes nothing. Otherwise the rate is
    // taken (no range check) and capture is reset, closed and opened again at that rate.
    void changeSampleRate(const QString &text);

    // The refresh entry on Enter: reads `text` leniently, limits it to 10..1000 ms, shows the value
    // and moves the focus to the channel B switch.
    void applyRefreshText(const QString &text);

private:
    void drawFrame();
    void refreshPause() const;

    ScopeState &m_scope;
    CaptureService &m_capture;
    SweepView &m_view;
};
