#include "acquisition_cycle.h"

#include "capture_service.h"

#include <span>

AcquisitionCycle::AcquisitionCycle(const ScopeSettings &settings, FrameControls &controls,
                                   CaptureService &capture, Screen &screen, QObject *parent)
    : QObject(parent), m_settings(settings), m_controls(controls), m_capture(capture), m_screen(screen)
{
    // A precise timer: a pause of 10 ms must not grow by the coarse timer's slack.
    m_pause.setSingleShot(true);
    m_pause.setTimerType(Qt::PreciseTimer);
    connect(&m_pause, &QTimer::timeout, this, [this] { m_capture.handBack(); });
}

void AcquisitionCycle::drawFrame()
{
    m_lastFrameFill = m_capture.sharedBuffer();
    m_lastFrameSource = {m_settings, m_controls, m_memory.lastSample};
    ::drawFrame(m_screen, frameSetup(m_settings, m_controls), *m_lastFrameFill, m_memory);
    emit frameDrawn();
}

// Starts the refresh pause, or starts a pause under way again. Before any settings were read the
// refresh pause is 0: the buffer goes back at the next pass of the event loop.
void AcquisitionCycle::startPause()
{
    m_pause.start(m_settings.refreshMs());
}

std::optional<SnapshotSound> AcquisitionCycle::lastFrameSound() const
{
    if (!m_lastFrameFill)
        return std::nullopt;
    // Past the fill the buffer is always silence, so the fill alone gives the frame again.
    return SnapshotSound{m_lastFrameSource, std::span(*m_lastFrameFill).first(SampleLayout::FillBytes)};
}

void AcquisitionCycle::startCapture()
{
    m_capture.open(m_settings.sampleRate);
}

void AcquisitionCycle::drawCompletedFill()
{
    // Only a buffer with the device completes a fill, so a pause under way had nothing to hand
    // back: it ends here, and in waiting sweep the buffer keeps this fill.
    m_pause.stop();
    if (m_controls.sweepMode != SweepMode::Continuous)
        return;
    drawFrame();
    startPause();
}

void AcquisitionCycle::startSingleSweep()
{
    if (m_controls.sweepMode == SweepMode::Continuous)
        return;
    // The buffer is still the last completed fill: the new one begins when the pause ends.
    drawFrame();
    startPause();
}

void AcquisitionCycle::setSweepMode(SweepMode mode)
{
    m_controls.sweepMode = mode;
    emit sweepModeChanged(mode);
}

void AcquisitionCycle::toggleSweepMode(bool windowActive)
{
    const bool continuous = m_controls.sweepMode != SweepMode::Continuous;
    setSweepMode(continuous ? SweepMode::Continuous : SweepMode::Waiting);
    if (continuous && windowActive && !isPausing()) // a pause under way hands back when it ends
        m_capture.handBack();
}

void AcquisitionCycle::restartCapture()
{
    // The reopened device takes the buffer; the pause's hand-back belonged to the closed capture.
    m_pause.stop();
    m_capture.reset();
    m_capture.close();
    startCapture();
}
