#include "acquisition_cycle.h"

#include "capture_service.h"
#include "errors.h"
#include "numbers.h"
#include "scope_state.h"

#include <QByteArray>
#include <algorithm>

AcquisitionCycle::AcquisitionCycle(ScopeState &scope, CaptureService &capture, SweepView &view)
    : m_scope(scope), m_capture(capture), m_view(view)
{
    // A precise timer: a pause of 10 ms must not grow by the coarse timer's slack.
    m_pause.setSingleShot(true);
    m_pause.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_pause, &QTimer::timeout, &m_pause, [this] { m_capture.handBack(); });
}

void AcquisitionCycle::drawFrame()
{
    ::drawFrame(m_view.scopeScreen(), m_scope, m_capture.buffer(), sweepOf(m_scope, m_view.traceCentre()),
                m_view.channelBOn());
    m_view.frameDrawn();
}

// Starts the refresh pause, or starts a pause under way again. refreshMs never leaves 10..1000
// (the entry and the settings reader limit it); the bound here only keeps a stray value sane.
void AcquisitionCycle::startPause()
{
    m_pause.start(std::clamp(m_scope.refreshMs, 0, 1000));
}

void AcquisitionCycle::startCapture()
{
    m_capture.open(m_scope.sampleRate);
}

void AcquisitionCycle::drawCompletedFill()
{
    // Only a buffer with the device completes a fill, so a pause under way had nothing to hand
    // back: it ends here, and in waiting sweep the buffer keeps this fill.
    m_pause.stop();
    if (!m_scope.continuousSweep)
        return;
    drawFrame();
    startPause();
}

void AcquisitionCycle::startSingleSweep()
{
    if (m_scope.continuousSweep)
        return;
    // The buffer is still the last completed fill: the new one begins when the pause ends.
    drawFrame();
    startPause();
}

void AcquisitionCycle::toggleSweepMode()
{
    m_scope.continuousSweep = !m_scope.continuousSweep;
    m_view.showSweepMode(m_scope.continuousSweep);
    if (!m_scope.continuousSweep) {
        m_scope.sweepStart = 2000;
    } else {
        m_scope.sweepStart = 1000;
        if (m_view.isActive() && !isPausing()) // a pause under way hands back when it ends
            m_capture.handBack();
    }
}

void AcquisitionCycle::changeSampleRate(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    const auto rate = parseStrictInt(std::string_view(utf8.constData(), std::size_t(utf8.size())));
    if (!rate)
        throw invalidInteger(text);
    m_scope.sampleRate = *rate;
    // The reopened device takes the buffer; the pause's hand-back belonged to the closed capture.
    m_pause.stop();
    m_capture.reset();
    m_capture.close();
    startCapture();
}

void AcquisitionCycle::applyRefreshText(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    const std::int32_t value = parseLenientInt(std::string_view(utf8.constData(), std::size_t(utf8.size())));
    m_scope.refreshMs = std::clamp(value, 10, 1000);
    m_view.showRefresh(QString::number(m_scope.refreshMs));
    m_view.focusChannelSwitch();
}
