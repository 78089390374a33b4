#pragma once
// The acquisition cycle: turns completed fills into frames and owns the two sweep modes,
// continuous (every fill is drawn, then a pause of refreshMs and a hand-back) and waiting (a frame
// only when Start is pressed). It draws with the window's settings and frame controls, on the
// window's screen, from the capture service's buffer, and keeps what each frame leaves for the
// next. Of the frame controls it writes the sweep mode, and nothing else does; the window writes
// the rest. Everything runs on the user-interface thread.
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

#include "frame_controls.h"
#include "plotter.h"
#include "scope_settings.h"
#include "snapshot_sound.h"

#include <QObject>
#include <QTimer>
#include <memory>
#include <optional>

class CaptureService;
class Screen;

class AcquisitionCycle : public QObject {
    Q_OBJECT
public:
    // All four outlive the cycle.
    AcquisitionCycle(const ScopeSettings &settings, FrameControls &controls, CaptureService &capture,
                     Screen &screen, QObject *parent = nullptr);

    // Opens capture at the settings' sample rate. Run by start-up.
    void startCapture();

    // A fill has completed (it is in the capture buffer). In continuous sweep: draw it, then
    // pause for refreshMs and hand the buffer back when the pause ends. In waiting sweep: nothing;
    // the buffer keeps the fill.
    void drawCompletedFill();

    // Start (waiting sweep only): draw the last completed fill at once, then pause and hand the
    // buffer back for a new fill when the pause ends.
    void startSingleSweep();

    // Sets the sweep mode and tells sweepModeChanged; the buffer stays where it is. Run by
    // start-up, before capture starts.
    void setSweepMode(SweepMode mode);

    // Switches between continuous and waiting sweep and tells sweepModeChanged. On the way to
    // continuous sweep with the window active, the buffer is handed back (at the end of a pause
    // under way).
    void toggleSweepMode(bool windowActive);

    // The sample rate has changed: a pause under way ends, and capture is reset, closed and opened
    // again at the settings' rate.
    void restartCapture();

    // Whether a refresh pause is under way: a frame is on screen and its buffer is still held.
    bool isPausing() const { return m_pause.isActive(); }

    // What the frames drawn so far left: the last samples and the spans.
    const TraceMemory &traceMemory() const { return m_memory; }

    // The frame on the screen: the fill it was drawn from and what drew it, kept as they were when
    // it was drawn (the buffer and the settings may have changed since). Nothing before the first
    // frame. The fill's bytes stay until the next frame is drawn.
    std::optional<SnapshotSound> lastFrameSound() const;

signals:
    // A frame has been drawn on the screen.
    void frameDrawn();
    void sweepModeChanged(SweepMode mode);

private:
    void drawFrame();
    void startPause();

    const ScopeSettings &m_settings;
    FrameControls &m_controls;
    CaptureService &m_capture;
    Screen &m_screen;
    TraceMemory m_memory;
    // What the last frame was drawn from: the capture buffer it was drawn from is kept, not copied
    // (the service gathers later fills elsewhere); none before the first frame.
    FrameSource m_lastFrameSource;
    std::shared_ptr<const SampleBuffer> m_lastFrameFill;
    QTimer m_pause; // single shot; hands the buffer back when it runs out
};
