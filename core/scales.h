#pragma once
// The fixed timebase and sensitivity tables and their pure look-ups. The window's spinners hold
// positions (timebase 1..7, sensitivity 1..10); these functions turn them into scope values, and a
// timebase into the way the plotter places frames on the screen.

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>

struct TimeBaseRow {
    std::int32_t timeBase;     // microseconds per division
    std::int32_t sweepSamples; // frames examined per sweep after the first
    std::int32_t sampleStep;   // >0 divides the frame offset, <0 multiplies it by its magnitude
    double scaleX;             // step position to pixels
};

inline constexpr std::array<TimeBaseRow, 7> TimeBaseTable{{
    {100, 1000, -5, 1.0},
    {200, 1000, -5, 0.5},
    {500, 1000, -5, 0.2},
    {1000, 1000, 1, 1.0},
    {2000, 1000, 1, 0.5},
    {5000, 10000, 10, 2.0},
    {10000, 10000, 10, 1.0},
}};

inline constexpr std::array<std::int32_t, 10> DividerTable{1000, 500, 200, 100, 50, 20, 10, 5, 2, 1};

// The plotter corrects a raw sample by this many counts: up on channel A, down on channel B.
inline constexpr std::int32_t SampleCorrection = 96;

// A calibration (counts per millivolt) the readout can divide a span by: 0 is none (the readout
// shows dashes); any other is a finite number of normal size. Where a calibration is read from a
// file or worked out in the window, a value outside this is none or is not taken; typed as an
// option, it is refused.
inline bool isUsableCalibration(double value)
{
    return value == 0.0 || std::isnormal(value);
}

inline constexpr int TimeBasePositions = 7;
inline constexpr int DividerPositions = 10;

// Timebase of a spinner position; only its low 8 bits count, and none outside 1..7.
constexpr std::optional<std::int32_t> timeBaseAt(int position)
{
    const int p = position & 0xFF;
    if (p < 1 || p > TimeBasePositions)
        return std::nullopt;
    return TimeBaseTable[p - 1].timeBase;
}

// Divider of a spinner position; only its low 8 bits count, and none outside 1..10.
constexpr std::optional<std::int32_t> dividerAt(int position)
{
    const int p = position & 0xFF;
    if (p < 1 || p > DividerPositions)
        return std::nullopt;
    return DividerTable[p - 1];
}

// The derived scale row of a timebase; none for a value that is not one of the seven steps.
constexpr const TimeBaseRow *timeBaseRow(std::int32_t timeBase)
{
    for (const auto &row : TimeBaseTable)
        if (row.timeBase == timeBase)
            return &row;
    return nullptr;
}

// Inverse look-ups used by the settings reader: the spinner position of a value, none when the
// value is not in its table.
constexpr std::optional<int> timeBasePosition(std::int32_t timeBase)
{
    for (int i = 0; i < TimeBasePositions; ++i)
        if (TimeBaseTable[i].timeBase == timeBase)
            return i + 1;
    return std::nullopt;
}

constexpr std::optional<int> dividerPosition(std::int32_t divider)
{
    for (int i = 0; i < DividerPositions; ++i)
        if (DividerTable[i] == divider)
            return i + 1;
    return std::nullopt;
}
