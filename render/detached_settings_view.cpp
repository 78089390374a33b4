/*
 * Mirrors the timebase and offset controls in plain members and carries their effects into the
 * shared scope state.
 */
#include "detached_settings_view.h"

#include "scales.h"

#include <algorithm>

namespace {
constexpr int OffsetLimit = 100;
}

void DetachedSettingsView::applyTimeBase()
{
    m_timeBaseText = QString::number(m_scope.timeBase);
    applyTimeBaseScale(m_scope);
}

void DetachedSettingsView::setOffsetPosition(Channel channel, int position)
{
    position = std::clamp(position, -OffsetLimit, OffsetLimit);
    int &slider = channel == Channel::A ? m_offsetAPosition : m_offsetBPosition;
    // An unchanged position, compared after limiting, leaves the scope's offset as it is.
    if (position == slider)
        return;
    slider = position;
    (channel == Channel::A ? m_scope.offsetA : m_scope.offsetB) = position;
}
