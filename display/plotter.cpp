#include "plotter.h"

#include "numbers.h"
#include "scales.h"
#include "screen_setup.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace {

// Nearest integer, ties to even (the default rounding mode).
std::int64_t roundEven(double v)
{
    return std::llrint(v);
}

// x of successive frames k = 0, 1, 2, ... of a pass: the step position u is k divided by a
// positive sample step (truncated) or k times the magnitude of a negative one, and x is u x scaleX
// rounded to the nearest integer, ties to even. u is advanced rather than recomputed, and x is
// rounded only when u changes.
class PositionWalk {
public:
    PositionWalk(std::int32_t sampleStep, double scaleX) : m_step(sampleStep), m_scale(scaleX) {}
    std::int32_t next()
    {
        if (m_k == 0 || (m_step > 0 ? ++m_phase == m_step : true)) {
            if (m_k != 0)
                m_u += m_step > 0 ? 1 : -m_step;
            m_phase = 0;
            m_x = static_cast<std::int32_t>(roundEven(m_u * m_scale));
        }
        ++m_k;
        return m_x;
    }

private:
    std::int32_t m_step;
    double m_scale;
    std::int32_t m_k = 0;
    std::int32_t m_phase = 0;
    std::int32_t m_u = 0;
    std::int32_t m_x = 0;
};

// Start value of lastX for every frame: below any x a sample can have, so the first sample drawn
// (channel A's first, or its firing sample) is always joined to the frame's start point.
constexpr std::int32_t LastXAtFrameStart = -1;

// Where each trace's polyline begins, relative to the centre line: deliberately mirrored, the last
// sample of the previous frame added where a sample point subtracts it, and channel B's offset
// turned as well.
constexpr PerChannel<std::int32_t> StartPointOffsetSign{-1, +1};

// Where the readouts are printed: channel A in the top-left corner, channel B in the bottom-left.
constexpr int ReadoutX = 10;
constexpr int ReadoutTopY = 10;
constexpr int ReadoutFromBottom = 30;

// What the passes of one frame share: channel A's trigger origin, and the x of the last sample
// examined, which channel B's pass takes on from channel A's.
struct PassState {
    std::int32_t triggerOrigin = 0;
    std::int32_t lastX = LastXAtFrameStart;
};

// What a pass draws with when only its memory is wanted: a screen that keeps no pixels.
struct NoPixels {
    void setPenColor(QRgb) {}
    void moveTo(int, int) {}
    void lineTo(int, int) {}
};

// One channel's pass over the sweep: draws its polyline with `pen` (a Screen, or NoPixels) on a
// screen `width` pixels wide (channel A fires the trigger when it is on; channel B follows channel
// A's trigger origin) and returns its span. `lastSample` is the previous frame's last corrected
// sample on the way in and this frame's on the way out.
template <class Pen>
std::int32_t passTrace(Pen &pen, std::int32_t width, const FrameSetup &setup, Channel channel,
                       SampleView samples, std::int32_t lastFrame, PassState &pass, std::int32_t &lastSample)
{
    const TraceLook &look = setup.traces[indexOf(channel)];
    const std::int32_t divider = look.divider == 0 ? 1 : look.divider;
    const std::int32_t correction = VerticalCorrection[indexOf(channel)];
    const std::int32_t base = setup.centreY - look.offset;
    const bool triggering = channel == Channel::A && setup.triggerOn;

    pen.setPenColor(look.colour);
    pen.moveTo(setup.shift,
               setup.centreY + StartPointOffsetSign[indexOf(channel)] * look.offset + lastSample / divider);
    bool triggerFired = false;
    bool triggerArmed = false;
    // Running extremes; every pass examines at least its first frame.
    std::int32_t minSample = INT32_MAX;
    std::int32_t maxSample = INT32_MIN;
    std::int32_t sample = lastSample;
    PositionWalk walk(setup.sweep.sampleStep, setup.sweep.scaleX);
    for (std::int32_t i = setup.sweep.firstFrame; i <= lastFrame; ++i) {
        sample = samples.sample(std::size_t(i), channel) + correction;
        const std::int32_t x = walk.next();
        minSample = std::min(minSample, sample);
        maxSample = std::max(maxSample, sample);
        // Only channel B meets this: channel A's origin never lies ahead of its own x.
        if (x < pass.triggerOrigin)
            continue;
        if (x - pass.triggerOrigin > width)
            break;
        if (triggering) {
            if (sample < 0 && !triggerFired)
                triggerArmed = true;
            if (triggerArmed && sample > 0) {
                triggerFired = true;
                triggerArmed = false;
                pass.triggerOrigin = x;
            }
            if (!triggerFired)
                continue;
        }
        if (x > pass.lastX)
            pen.lineTo(setup.shift + x - pass.triggerOrigin, base - sample / divider);
        pass.lastX = x;
    }
    lastSample = sample;
    return maxSample >= minSample ? maxSample - minSample : 0;
}

// The last frame whose bytes lie inside `samples`.
std::int32_t lastFrameIn(const FrameSetup &setup, SampleView samples)
{
    return std::int32_t(std::min<std::int64_t>(setup.sweep.lastFrame, std::int64_t(samples.frames()) - 1));
}

} // namespace

void drawGraticule(Screen &screen, std::int32_t sampleRate, std::int32_t timeBase)
{
    const int w = screen.width();
    const int h = screen.height();

    // The division spacing is kept whole: rates above 255 kHz (the sound server accepts up to
    // 384 kHz) give spacings of 256 pixels and more, which must not wrap.
    double q = sampleRate / 100.0 / w;
    if (timeBase < 1000)
        q /= 2;
    const auto d = static_cast<std::int32_t>(std::clamp<std::int64_t>(roundEven(w / 10.0 * q), 0, INT32_MAX));

    screen.setPenColor(ScreenColor::Gray);
    screen.setBrushColor(ScreenColor::Black);
    screen.drawRectangle(0, 0, w, h);

    // A sample rate whose division spacing comes out as 0 pixels (below about 500 Hz) leaves no
    // spacing to repeat: only the centre vertical line is drawn then.
    const std::uint8_t n = d == 0 ? 0 : static_cast<std::uint8_t>(roundEven(double(h) / d));
    for (int k = 0; k <= n; ++k) {
        const int x = w / 2 + k * d;
        screen.moveTo(x, 0);
        screen.lineTo(x, h);
    }
    for (int k = 1; k <= n; ++k) {
        const int x = w / 2 - k * d;
        screen.moveTo(x, 0);
        screen.lineTo(x, h);
    }

    const std::uint8_t m = static_cast<std::uint8_t>(roundEven(h / 6.0));
    screen.moveTo(0, h / 2);
    screen.lineTo(w, h / 2);
    for (int k = 0; k <= 3; ++k) {
        const int y = h / 2 + k * m;
        screen.moveTo(0, y);
        screen.lineTo(w, y);
    }
    for (int k = 1; k <= 3; ++k) {
        const int y = h / 2 - k * m;
        screen.moveTo(0, y);
        screen.lineTo(w, y);
    }
}

Sweep sweepFor(std::int32_t timeBase, SweepMode mode)
{
    const std::int32_t first = sweepStart(mode);
    const TimeBaseRow *row = timeBaseRow(timeBase);
    if (!row)
        return {0, 0.0, first, first};
    return {row->sampleStep, row->scaleX, first, first + row->sweepSamples};
}

FrameSetup frameSetup(const ScopeSettings &settings, const FrameControls &controls)
{
    FrameSetup setup;
    setup.sampleRate = settings.sampleRate;
    setup.timeBase = settings.timeBase;
    setup.sweep = sweepFor(settings.timeBase, controls.sweepMode);
    setup.centreY = ScreenCentreY;
    setup.shift = controls.horizontalShift;
    setup.triggerOn = settings.triggerOn;
    setup.channelBOn = controls.channelBOn;
    for (const Channel channel : BothChannels) {
        const ChannelSettings &values = settings.channel(channel);
        setup.traces[indexOf(channel)] = {values.divider, values.offset(), values.calibration,
                                          controls.traceColours[indexOf(channel)]};
    }
    return setup;
}

void drawFrame(Screen &screen, const FrameSetup &setup, SampleView samples, TraceMemory &memory)
{
    drawGraticule(screen, setup.sampleRate, setup.timeBase);
    const std::int32_t last = lastFrameIn(setup, samples);
    PassState pass;
    for (const Channel channel : BothChannels) {
        if (channel == Channel::B && !setup.channelBOn)
            break;
        const std::size_t c = indexOf(channel);
        memory.span[c] =
            passTrace(screen, screen.width(), setup, channel, samples, last, pass, memory.lastSample[c]);
        const int y = channel == Channel::A ? ReadoutTopY : screen.height() - ReadoutFromBottom;
        drawReadout(screen, memory.span[c], setup.traces[c].calibration, setup.traces[c].colour, ReadoutX, y);
    }
}

void passFrame(std::int32_t screenWidth, const FrameSetup &setup, SampleView samples, TraceMemory &memory)
{
    const std::int32_t last = lastFrameIn(setup, samples);
    PassState pass;
    NoPixels pen;
    for (const Channel channel : BothChannels) {
        if (channel == Channel::B && !setup.channelBOn)
            break;
        const std::size_t c = indexOf(channel);
        memory.span[c] =
            passTrace(pen, screenWidth, setup, channel, samples, last, pass, memory.lastSample[c]);
    }
}

std::size_t readoutText(std::int32_t span, double calib, char16_t *out, std::size_t capacity)
{
    constexpr std::size_t FieldWidth = 10;
    constexpr std::size_t MaxText = 64;
    char number[MaxText + 1];
    const char16_t *suffix = u" мВ";
    std::size_t numberLength = 0;
    if (calib == 0.0) {
        // Without a calibration factor there is no millivolt value to show: the field shows dashes
        // in place of the number, in millivolts, until a calibration sets the factor.
        std::strcpy(number, "---");
        numberLength = 3;
    } else {
        const double v = span / calib;
        if (v >= 1000) {
            numberLength = formatFixed(v / 1000, 2, number, sizeof number);
            suffix = u" В";
        } else {
            numberLength = formatFixed(v, 1, number, sizeof number);
        }
        if (numberLength > MaxText)
            numberLength = MaxText;
    }

    std::size_t length = 0;
    auto put = [&](char16_t c) {
        if (length < MaxText && length < capacity)
            out[length] = c;
        if (length < MaxText)
            ++length;
    };
    for (std::size_t pad = numberLength; pad < FieldWidth; ++pad)
        put(u' ');
    for (std::size_t k = 0; k < numberLength; ++k)
        put(char16_t(number[k]));
    for (const char16_t *c = suffix; *c; ++c)
        put(*c);
    return length < capacity ? length : capacity;
}

void drawReadout(Screen &screen, std::int32_t span, double calibration, QRgb colour, int x, int y)
{
    char16_t text[64];
    const std::size_t length = readoutText(span, calibration, text, 64);
    screen.setFontColor(colour);
    screen.drawText(x, y, QStringView(text, qsizetype(length)));
}
