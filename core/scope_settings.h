#pragma once
// The oscilloscope's settings: the ten values the settings file keeps from one run to the next.
// The window shows a ScopeSettings and edits it, the settings file's reader returns one and its
// writer takes one, and `oscillograf --render` draws with one.
//
// A new ScopeSettings is the window's before any settings were read: every value zero, the
// divider texts empty. shippedSettings() are the values a fresh start folder holds.

#include "channel.h"

#include <QString>
#include <cstdint>

// The vertical offsets' range in pixels, also the horizontal shift's.
inline constexpr std::int32_t OffsetLimit = 100;
// The refresh pause's range in milliseconds.
inline constexpr std::int32_t RefreshMinMs = 10;
inline constexpr std::int32_t RefreshMaxMs = 1000;

class ChannelSettings {
public:
    // A corrected sample is divided by it to give pixels; 0 (before any settings) draws as 1. A
    // settings file may hold a value that is no step of the sensitivity table; it is kept.
    std::int32_t divider = 0;
    // The divider as its label shows it and the settings file keeps it: a settings line exactly as
    // it was read ("0100" stays "0100" through any number of runs) until a sensitivity step writes
    // the number.
    QString dividerText;
    // Sample counts per millivolt, for the readout; 0 means not calibrated.
    double calibration = 0.0;

    // Vertical offset in pixels, positive moves the trace up; always within -OffsetLimit..OffsetLimit.
    std::int32_t offset() const { return m_offset; }
    void setOffset(std::int32_t pixels);

    // A sensitivity step: the divider and the text that shows it.
    void setDivider(std::int32_t value);

    bool operator==(const ChannelSettings &) const = default;

private:
    std::int32_t m_offset = 0;
};

class ScopeSettings {
public:
    // Microseconds per division: one of the seven steps of the timebase table once settings are
    // read (0 before).
    std::int32_t timeBase = 0;
    PerChannel<ChannelSettings> channels;
    // Rising-edge trigger on channel A.
    bool triggerOn = false;
    // Hertz; whatever the user typed or the file held (the sound server decides what it takes).
    std::int32_t sampleRate = 0;

    ChannelSettings &channel(Channel c) { return channels[indexOf(c)]; }
    const ChannelSettings &channel(Channel c) const { return channels[indexOf(c)]; }

    // The pause between a drawn frame and the next fill, within RefreshMinMs..RefreshMaxMs once
    // settings are read (0 before).
    std::int32_t refreshMs() const { return m_refreshMs; }
    void setRefreshMs(std::int32_t ms);

    bool operator==(const ScopeSettings &) const = default;

private:
    std::int32_t m_refreshMs = 0;
};

// The settings a fresh start folder holds, and `oscillograf --render` uses where no settings file
// is found: 1000 us per division, dividers 100, offsets 0, trigger off, 44100 Hz, calibrations 1,
// refresh pause 100 ms.
ScopeSettings shippedSettings();
