/*
 * Keeps control values as plain members and passes changed offsets and the timebase's scale on to
 * the shared scope state, whose TimeBase must be set before ApplyTimeBase is called.
 */
#include "detached_controls.h"

#include "scales.h"

#include <algorithm>

namespace {
constexpr int OffsetLimit = 100;
}

void DetachedControls::ApplyTimeBase()
{
    m_label6 = QString::number(m_scope.TimeBase);
    applyTimeBaseScale(m_scope);
}

void DetachedControls::setTrackBar3Position(int position)
{
    // Limited before comparing: 250 counts as 100, and changes nothing if the bar is already
    // there.
    position = std::clamp(position, -OffsetLimit, OffsetLimit);
    if (position == m_trackBar3)
        return;
    m_trackBar3 = position;
    m_scope.OffsetA = position;
}

void DetachedControls::setTrackBar5Position(int position)
{
    position = std::clamp(position, -OffsetLimit, OffsetLimit);
    if (position == m_trackBar5)
        return;
    m_trackBar5 = position;
    m_scope.OffsetB = position;
}

void DetachedControls::setSpeedButton2(const QString &caption, const QString &hint)
{
    m_speedButton2Caption = caption;
    m_speedButton2Hint = hint;
}
