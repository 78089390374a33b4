#include "acquisition_cycle.h"

#include "capture_service.h"

#include <algorithm>

AcquisitionCycle::AcquisitionCycle(const ScopeSettings &settings, FrameControls &controls,
                                   CaptureService &capture, Screen &screen, QObject *parent)
    : QObject(parent), m_settings(settings), m_controls(controls), m_capture(capture), m_screen(screen),
      m_lastFrameFill(SampleLayout::FillBytes)
{
    // A precise timer: a pause of 10 ms must not grow by the coarse timer's slack.
    m_pause.setSingleShot(true);
    m_pause.setTimerType(Qt::PreciseTimer);
    connect(&m_pause, &QTimer::timeout, this, [this] { m_capture.handBack(); });
}

void AcquisitionCycle::drawFrame()
{
    // Past the fill the buffer is always silence, so the fill alone gives the frame again.
    const std::span<const std::uint8_t> buffer = m_capture.buffer().bytes();
    std::copy_n(buffer.begin(), m_lastFrameFill.size(), m_lastFrameFill.begin());
    m_lastFrameSource = {m_settings, m_controls, m_memory.lastSample};
    m_frameDrawn = true;
    ::drawFrame(m_screen, frameSetup(m_settings, m_controls), m_capture.buffer(), m_memory);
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
    if (!m_frameDrawn)
        return std::nullopt;
    return SnapshotSound{m_lastFrameSource, m_lastFrameFill};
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

void AcquisitionCycle::toggleSweepMode(bool windowActive)
{
    const bool continuous = m_controls.sweepMode != SweepMode::Continuous;
    m_controls.sweepMode = continuous ? SweepMode::Continuous : SweepMode::Waiting;
    emit sweepModeChanged(m_controls.sweepMode);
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
