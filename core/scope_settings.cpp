/*
 * Clamps the bounded settings as they are stored and builds the default set through those same
 * setters.
 */
#include "scope_settings.h"

#include <algorithm>

void ChannelSettings::setOffset(std::int32_t pixels)
{
    // Out-of-range input is pulled to the nearer limit, not refused: 150 becomes 100.
    m_offset = std::clamp(pixels, -OffsetLimit, OffsetLimit);
}

void ChannelSettings::setDivider(std::int32_t value)
{
    divider = value;
    // Overwrites any text kept from a file: "0100" becomes "100".
    dividerText = QString::number(value);
}

void ScopeSettings::setRefreshMs(std::int32_t ms)
{
    m_refreshMs = std::clamp(ms, RefreshMinMs, RefreshMaxMs);
}

ScopeSettings shippedSettings()
{
    ScopeSettings settings;
    settings.timeBase = 1000;
    for (ChannelSettings &channel : settings.channels) {
        channel.setDivider(100);
        channel.setOffset(0);
        channel.calibration = 1.0;
    }
    settings.triggerOn = false;
    settings.sampleRate = 44100;
    settings.setRefreshMs(100);
    return settings;
}
