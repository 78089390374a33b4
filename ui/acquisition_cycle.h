#pragma once
// The acquisition cycle: turns completed fills into frames and owns the two sweep modes,
// continuous (every fill is drawn, then a pause of refreshMs and a hand-back) and waiting (a frame
// only when Start is pressed). Its state is the scope record's (continuousSweep, sweepStart,
// sampleRate, refreshMs) and the one refresh pause under way; it drives the capture service and
// reaches the window through SweepView. Everything runs on the user-interface thread.
//
// The refresh pause is a single-shot timer, not a sleep: a frame is shown as soon as it is drawn,
// and during the pause the window repaints and takes keys and clicks while the buffer stays held.
// The buffer goes back when the pause ends, so a frame still takes a fill, the drawing and
// refreshMs. A command given during the pause acts at once, and the hand-back stays where it was:
//  - a fill that completes ends the pause without a hand-back (the buffer was with the device all
//    along, so there was nothing to hand back);
//  - Start draws at once and starts the pause again; the one hand-back comes at its end;
//  - the mode button changes the mode at once; a hand-back it asks for is the pause's own;
//  - a sample-rate change ends the pause: the reopened device takes the buffer, and nothing of
//    the closed capture is handed back;
//  - a new refresh value applies from the next pause; the one under way keeps its length.

#include "plotter.h"

#include <QString>
#include <QTimer>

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
    // A frame has been drawn on the screen: the window shows it at once.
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

    // A fill has completed (it is in the capture buffer). In continuous sweep: draw it, then
    // pause for refreshMs and hand the buffer back when the pause ends. In waiting sweep: nothing;
    // the buffer keeps the fill.
    void drawCompletedFill();

    // Start (waiting sweep only): draw the last completed fill at once, then pause and hand the
    // buffer back for a new fill when the pause ends.
    void startSingleSweep();

    // Switches between continuous and waiting sweep, shows the mode, sets sweepStart (1000
    // continuous, 2000 waiting) and, on the way to continuous sweep with the window active, hands
    // the buffer back (at the end of a pause under way).
    void toggleSweepMode();

    // The sample-rate box: reads `text` strictly as a whole number; a text that is none throws
    // ScopeError "'<text>' is not a valid integer value" and changes nothing. Otherwise the rate is
    // taken (no range check), a pause under way ends, and capture is reset, closed and opened
    // again at that rate.
    void changeSampleRate(const QString &text);

    // The refresh entry on Enter: reads `text` leniently, limits it to 10..1000 ms, shows the value
    // and moves the focus to the channel B switch.
    void applyRefreshText(const QString &text);

    // Whether a refresh pause is under way: a frame is on screen and its buffer is still held.
    bool isPausing() const { return m_pause.isActive(); }

private:
    void drawFrame();
    void startPause();

    ScopeState &m_scope;
    CaptureService &m_capture;
    SweepView &m_view;
    QTimer m_pause; // single shot; hands the buffer back when it runs out
};
