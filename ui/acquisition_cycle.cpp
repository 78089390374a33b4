#include "acquisition_cycle.h"

#include "capture_service.h"
#include "errors.h"
#include "numbers.h"
#include "scope_state.h"

#include <QByteArray>
#include <QThread>
#include <algorithm>

AcquisitionCycle::AcquisitionCycle(ScopeState &scope, CaptureService &capture, SweepView &view)
    : m_scope(scope), m_capture(capture), m_view(view)
{
}

void AcquisitionCycle::drawFrame()
{
    ::drawFrame(m_view.scopeScreen(), m_scope, m_capture.buffer(), sweepOf(m_scope, m_view.traceCentre()),
                m_view.channelBOn());
    m_view.frameDrawn();
}

// The refresh pause blocks the user-interface thread. refreshMs never leaves 10..1000 (the entry and
// the settings reader limit it); the bound here only keeps a stray value from blocking for ever.
void AcquisitionCycle::refreshPause() const
{
    QThread::msleep(static_cast<unsigned long>(std::clamp(m_scope.refreshMs, 0, 1000)));
}

void AcquisitionCycle::startCapture()
{
    m_capture.open(m_scope.sampleRate);
}

void AcquisitionCycle::drawCompletedFill()
{
    if (!m_scope.continuousSweep)
        return;
    drawFrame();
    refreshPause();
    m_capture.handBack();
}

void AcquisitionCycle::startSingleSweep()
{
    if (m_scope.continuousSweep)
        return;
    refreshPause();
    m_capture.handBack();
    drawFrame();
}

void AcquisitionCycle::toggleSweepMode()
{
    m_scope.continuousSweep = !m_scope.continuousSweep;
    m_view.showSweepMode(m_scope.continuousSweep);
    if (!m_scope.continuousSweep) {
        m_scope.sweepStart = 2000;
    } else {
        m_scope.sweepStart = 1000;
        if (m_view.isActive())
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
