#pragma once
// The oscilloscope's settings and run-time values: what the controls set, what a frame is drawn
// with, and what the settings file keeps. The window owns the one record for the whole run and
// hands it by reference to whoever reads or writes it; every field is assigned only by the
// operations that own it (see each comment). A new record is all zero, false or empty, the
// colours included: the window's start-up gives them their values.

#include "colors.h"

#include <QString>
#include <cstdint>

struct ScopeState {
    // Saved settings, and the horizontal scale derived from the timebase (applyTimeBaseScale).
    std::int32_t timeBase = 0;     // microseconds per division
    std::int32_t sweepSamples = 0; // frames examined per sweep after the first
    std::int32_t sampleStep = 0;   // >0 divides the frame offset, <0 multiplies it by its magnitude
    double scaleX = 0.0;           // step position to pixels
    std::int32_t sweepStart = 0;   // first frame examined: 1000 continuous, 2000 waiting
    std::int32_t dividerA = 0;     // a corrected sample is divided by it; 0 draws as 1
    std::int32_t dividerB = 0;
    std::int32_t offsetA = 0; // pixels, positive moves the trace up; -100..100 once set by its slider
    std::int32_t offsetB = 0;
    std::int16_t offsetX = 0; // pixels, both traces
    bool triggerOn = false;   // rising-edge trigger on channel A
    bool continuousSweep = false;
    std::int32_t refreshMs = 0; // pause between a drawn frame and the next fill, 10..1000
    std::int32_t sampleRate = 0;
    double calibrationA = 0.0; // sample counts per millivolt; 0 means not calibrated
    double calibrationB = 0.0;

    // Peak-to-peak of the last frame, in sample counts.
    std::int32_t spanA = 0;
    std::int32_t spanB = 0; // kept while channel B is off

    QRgb colorA = 0; // trace and readout colours
    QRgb colorB = 0;

    QString homeDir; // the start folder, kept whole

    std::uint16_t screenWidth = 0; // the screen's size, taken afresh at every frame
    std::uint16_t screenHeight = 0;
    // The last corrected samples of each channel; the next frame starts its traces from them.
    std::int32_t lastSampleA = 0;
    std::int32_t lastSampleB = 0;
};
